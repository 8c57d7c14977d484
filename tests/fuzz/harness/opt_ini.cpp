// opt.ini's bytes through decode, parse and merge: what the program merges always decodes
// again, and parses to the same controllers and keys as the text it came from.
#include "harness.h"
#include "input/identity_record.h"
#include "settings/companion_sections.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"

#include <cwchar>

namespace {
constexpr const char* HarnessName = "opt_ini";
constexpr const wchar_t* Path = L"C:\\Quelna\\opt.ini";

wchar_t text[CompanionTextLength + 1];
wchar_t merged[CompanionTextLength];
// Two bytes for each unit of the merged text, which the harness turns back into bytes because the
// decoder takes a file's bytes, not units.
uint8_t mergedBytes[2 * CompanionTextLength];
wchar_t again[CompanionTextLength + 1];

// What a parse took: its result, the controllers and every key.
struct Taken {
    bool parsed;
    IdentityState identities;
    wchar_t keys[static_cast<size_t>(SimKey::Count)][SimKeyTextLength];
    SimKeySet named;
};

// Parses from a clean start: the parser's results land partly in program-wide records, so both are
// reset first, or the second parse could pass on what the first one left. The results are copied
// out because the next call overwrites those records. The settings go into couplingState as well,
// since the merge is handed no settings of its own.
Taken Parse(const wchar_t* from, size_t length) {
    identityState = IdentityState{};
    settingsFileState = SettingsFileState{};
    SimSettings sim;
    Taken taken{};
    taken.parsed = ParseCompanionText(Path, from, length, true, sim);
    taken.identities = identityState;
    taken.named = settingsFileState.deskKeysNamed;
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        // Each key is kept as the text the file would hold. The array starts zeroed because the
        // harness later compares it whole with memcmp, units after the terminators included.
        FormatSimKey(static_cast<SimKey>(k), sim, taken.keys[k]);
    }
    couplingState.settings = sim;
    return taken;
}

bool SameIdentity(const ControllerIdentity& a, const ControllerIdentity& b) {
    // Two unknown controllers are equal whatever their other fields hold; the GUIDs and the name
    // count only when both are known.
    return a.known == b.known &&
           (!a.known || (std::memcmp(&a.instance, &b.instance, sizeof a.instance) == 0 &&
                         std::memcmp(&a.product, &b.product, sizeof a.product) == 0 &&
                         wcscmp(a.name, b.name) == 0));
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    // Bytes that do not decode are an ordinary outcome, not a broken property, and leave nothing
    // to merge.
    if (!DecodeCompanionText(data, size, text, length)) {
        return 0;
    }
    REQUIRE(length <= LongestCompanionText && text[length] == L'\0',
            "a decoded text fits and is terminated");
    const Taken first = Parse(text, length);
    if (!first.parsed) {
        // As the program does after a refused file: no controller is known, no key taken.
        identityState = IdentityState{};
        couplingState.settings = SimSettings{};
    }
    // Unlike the controllers and the settings, the named keys are kept after a refused parse, so
    // the merge runs with what that parse had recorded.
    settingsFileState.deskKeysNamed = first.named;
    const size_t units = MergeCompanionText(text, length, true, merged);
    if (units == 0) {
        return 0;
    }
    // This has to hold before the copy below: with fewer than CompanionTextLength units, twice
    // that many bytes fit mergedBytes.
    REQUIRE(units < CompanionTextLength && merged[0] == ByteOrderMark, "a merged text is marked");
    std::memcpy(mergedBytes, merged, units * 2);
    size_t againLength = 0;
    REQUIRE(DecodeCompanionText(mergedBytes, units * 2, again, againLength),
            "what the program merges decodes again");
    const Taken second = Parse(again, againLength);
    // For a text whose first parse was refused, the check ends at decoding again; there are no
    // accepted values to compare the second parse with.
    if (!first.parsed) {
        return 0;
    }
    REQUIRE(second.parsed, "a merged text parses as the one it came from");
    REQUIRE(SameIdentity(first.identities.trim, second.identities.trim) &&
                SameIdentity(first.identities.forceFeedback, second.identities.forceFeedback),
            "decode, merge, decode again gives the same controllers");
    REQUIRE(std::memcmp(first.keys, second.keys, sizeof first.keys) == 0,
            "decode, merge, decode again gives the same keys");
    return 0;
}
