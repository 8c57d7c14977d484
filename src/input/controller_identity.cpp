/*
 * Turns rows of the device table into identities that outlast the table, and later finds where
 * those controllers stand. IdentityOfRow copies a row's data by value, so an identity holds no
 * device. The rows from FindIdentityRows are positions in the present table and go stale when it
 * is relisted.
 */
#include "input/controller_identity.h"

#include <cwchar>

IdentityState identityState;

namespace {

// Compares no more characters than IdentityOfRow keeps, so a name that fills the table's whole
// array still matches its shortened copy.
bool SameName(const ControllerIdentity& identity, const DeviceEntry& entry) {
    return wcsncmp(identity.name, entry.name, MAX_PATH - 1) == 0;
}

int InstanceRow(const ControllerIdentity& identity) {
    return identity.known ? FindInstanceRow(identity.instance) : -1;
}

// The row of the identity, leaving out the row `claimed` that another identity holds.
int FindRow(const ControllerIdentity& identity, int claimed) {
    if (!identity.known) {
        return -1;
    }
    const int row = FindInstanceRow(identity.instance);
    if (row >= 0) {
        return row;
    }
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        const DeviceEntry& entry = inputContext.DeviceTable[i];
        if (i != claimed && IsEqualGUID(entry.product, identity.product) &&
            SameName(identity, entry)) {
            return i;
        }
    }
    return -1;
}

} // namespace

ControllerIdentity IdentityOfRow(int row) {
    ControllerIdentity identity{};
    if (row < 0 || row >= inputContext.deviceCount) {
        return identity;
    }
    const DeviceEntry& entry = inputContext.DeviceTable[row];
    identity.known = true;
    identity.instance = entry.instance;
    identity.product = entry.product;
    // A name of the table's full length carries no terminator.
    wcsncpy(identity.name, entry.name, MAX_PATH - 1);
    identity.name[MAX_PATH - 1] = L'\0';
    return identity;
}

bool SameController(const ControllerIdentity& a, const ControllerIdentity& b) {
    return a.known && b.known && IsEqualGUID(a.instance, b.instance);
}

IdentityRows FindIdentityRows() {
    const ControllerIdentity& trim = identityState.trim;
    const ControllerIdentity& forceFeedback = identityState.forceFeedback;
    // One controller may be both; two others never share a row.
    const bool same = SameController(trim, forceFeedback);
    IdentityRows rows;
    // An instance match outranks one by name: trim may not take the row that the force-feedback
    // identity holds by instance. The second search then avoids whichever row trim got.
    rows.trim = FindRow(trim, same ? -1 : InstanceRow(forceFeedback));
    rows.forceFeedback = FindRow(forceFeedback, same ? -1 : rows.trim);
    return rows;
}
