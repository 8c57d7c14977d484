/*
 * Keeps the device table in inputContext: fills it by enumeration, sets up and acquires the
 * devices, reads them, and rebuilds the rows when the attached controllers change. Enumeration
 * comes first, since it settles ffDevice, which decides the cooperative level given in
 * SetUpDevices; data format and level must be set before a device is acquired. The table's rows
 * own the device references, while ffDevice is a second pointer to one of them. PollDevice goes
 * through ReadDevice, which recovers a lost device, and then advances the button edges of that
 * device's row.
 */
#include "input/game_controllers.h"

#include "input/condition_effects.h"

#include <cstring>

InputContext inputContext;

namespace {

// A device that keeps reporting a lost input must not hold the program's only thread.
constexpr int MaxAcquireTries = 5;
constexpr BYTE PressedButton = 0x80;
// Only the force-feedback device needs to keep the stick to itself; the other controllers are
// read for their buttons, and a simulator may want them for its own.
constexpr DWORD ForceFeedbackLevel = DISCL_EXCLUSIVE | DISCL_BACKGROUND;
// Background access in both levels keeps the devices readable while another program's window has
// the focus.
constexpr DWORD SharedLevel = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;

// Only the first field of the driver's GUID tells a force-feedback controller.
bool HasForceFeedback(const DIDEVICEINSTANCEW& instance) {
    return instance.guidFFDriver.Data1 != 0;
}

ListedController Listed(const DIDEVICEINSTANCEW& instance) {
    ListedController listed;
    std::memcpy(listed.name, instance.tszInstanceName, sizeof listed.name);
    listed.instance = instance.guidInstance;
    listed.product = instance.guidProduct;
    listed.forceFeedback = HasForceFeedback(instance);
    return listed;
}

// Makes the controller's device into the row; false, with the row untouched, when it cannot be
// made.
bool MakeRow(const ListedController& listed, DeviceEntry& entry) {
    // The device goes into a local first, so a failed creation leaves the row alone. On success
    // the row takes over the single reference that CreateDevice gave.
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(inputContext.directInput->CreateDevice(listed.instance, &device, nullptr)) ||
        device == nullptr) {
        return false;
    }
    std::memcpy(entry.name, listed.name, sizeof entry.name);
    entry.device = device;
    entry.instance = listed.instance;
    entry.product = listed.product;
    entry.forceFeedback = listed.forceFeedback;
    return true;
}

bool IsListed(const ControllerList& list, const GUID& instance) {
    for (int i = 0; i < list.count; ++i) {
        if (IsEqualGUID(list.controllers[i].instance, instance)) {
            return true;
        }
    }
    return false;
}

DIPROPDWORD AutoCenter(DWORD setting) {
    DIPROPDWORD autoCenter{};
    autoCenter.diph.dwSize = sizeof autoCenter;
    autoCenter.diph.dwHeaderSize = sizeof autoCenter.diph;
    // With DIPH_DEVICE the property belongs to the whole device, and dwObj has to be 0.
    autoCenter.diph.dwObj = 0;
    autoCenter.diph.dwHow = DIPH_DEVICE;
    autoCenter.dwData = setting;
    return autoCenter;
}

// After the input was lost or another program let the device go. Getting the force-feedback
// device back unloaded its effects from it: they start again, with the parameters they last had.
HRESULT AcquireAgain(IDirectInputDevice8W* device) {
    HRESULT acquired = AcquireDevice(device);
    // The call above counts as the first try, so a device that stays lost costs five Acquire calls
    // at most. Any other result ends the loop at once.
    for (int tries = 1; acquired == kInputLost && tries < MaxAcquireTries; ++tries) {
        acquired = AcquireDevice(device);
    }
    // Acquire gives S_FALSE, not DI_OK, when the device was still acquired. Its effects were not
    // unloaded then and need no new start.
    if (acquired == DI_OK && device == inputContext.ffDevice) {
        StartEffects();
    }
    return acquired;
}

} // namespace

HRESULT EnumerateGameControllers() {
    const HRESULT created = CreateDirectInput(&inputContext.directInput);
    if (FAILED(created)) {
        return created;
    }
    if (inputContext.directInput == nullptr) {
        return E_FAIL;
    }
    return inputContext.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoysticksCallback,
                                                 nullptr, DIEDFL_ATTACHEDONLY);
}

BOOL CALLBACK EnumJoysticksCallback(const DIDEVICEINSTANCEW* instance, void*) {
    if (inputContext.deviceCount >= MaxDevices) {
        return DIENUM_STOP;
    }
    // This row lies just past the counted ones. If the device cannot be made the count stays, and
    // the next controller uses the same row.
    DeviceEntry& entry = inputContext.DeviceTable[inputContext.deviceCount];
    if (!MakeRow(Listed(*instance), entry)) {
        return DIENUM_CONTINUE;
    }
    // Each force-feedback controller overwrites the one before, so the last one listed stays.
    if (entry.forceFeedback) {
        inputContext.ffDevice = entry.device;
    }
    ++inputContext.deviceCount;
    return inputContext.deviceCount == MaxDevices ? DIENUM_STOP : DIENUM_CONTINUE;
}

void SetUpDevices(HWND window) {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        SetUpDevice(inputContext.DeviceTable[i].device, window);
    }
}

void SetUpDevice(IDirectInputDevice8W* device, HWND window) {
    // This format lays the data out as a DIJOYSTATE2, the type of lastState that ReadDevice fills.
    device->SetDataFormat(&c_dfDIJoystick2);
    SetCooperation(device, window);
}

void SetCooperation(IDirectInputDevice8W* device, HWND window) {
    // The choice follows ffDevice at the moment of the call. After ffDevice changes, the devices
    // concerned need this call again, while unacquired.
    device->SetCooperativeLevel(window,
                                device == inputContext.ffDevice ? ForceFeedbackLevel : SharedLevel);
}

HRESULT SetUpForceFeedbackDevice() {
    const DIPROPDWORD autoCenter = AutoCenter(DIPROPAUTOCENTER_OFF);
    const HRESULT property =
        inputContext.ffDevice->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph);
    // A stick without centring of its own has none to switch off.
    if (FAILED(property) && property != DIERR_UNSUPPORTED && property != E_NOTIMPL) {
        return property;
    }

    // EnumAxesCallback only adds to the counter, so without this reset a second setup would count
    // the same axes twice.
    inputContext.ffAxisCount = 0;
    const HRESULT counted =
        inputContext.ffDevice->EnumObjects(EnumAxesCallback, &inputContext.ffAxisCount, DIDFT_AXIS);
    if (FAILED(counted)) {
        return counted;
    }
    // The effects act on X and Y only.
    if (inputContext.ffAxisCount > 2) {
        // A stick with a third driven axis counts 3 and is cut to 2, the number of elements in a
        // ConditionPair.
        inputContext.ffAxisCount = 2;
    }
    return S_OK;
}

// Counts only axes that have a force-feedback actuator: a stick with X, Y and a slider, but motors
// on X and Y alone, gives 2.
BOOL CALLBACK EnumAxesCallback(const DIDEVICEOBJECTINSTANCEW* object, void* counter) {
    if (object->dwFlags & DIDOI_FFACTUATOR) {
        ++*static_cast<DWORD*>(counter);
    }
    return DIENUM_CONTINUE;
}

void HandBackForceFeedbackDevice(IDirectInputDevice8W* device) {
    if (device == nullptr) {
        return;
    }
    // Without it the stick would stay limp after the program is gone; a stick without centring
    // of its own refuses, which changes nothing.
    const DIPROPDWORD autoCenter = AutoCenter(DIPROPAUTOCENTER_ON);
    device->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph);
}

HRESULT AcquireDevice(IDirectInputDevice8W* device) {
    const HRESULT acquired = device->Acquire();
    if (device == inputContext.ffDevice) {
        // Set anew by each attempt, so the mark goes away with the first attempt that is not
        // refused for priority.
        inputContext.ffHeldElsewhere = acquired == kOtherAppHasPriority;
    }
    return acquired;
}

// Results are not looked at: a device that cannot be acquired now is tried again by ReadDevice
// once its Poll fails.
void AcquireAllDevices() {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (inputContext.DeviceTable[i].device != nullptr) {
            AcquireDevice(inputContext.DeviceTable[i].device);
        }
    }
}

void CheckForceFeedbackDevice() {
    inputContext.ffTicksUnpolled = 0;
    IDirectInputDevice8W* device = inputContext.ffDevice;
    // While another program holds the device, Poll is skipped and Acquire is tried directly. That
    // is the way out of the held state, because ReadDevice turns a held device away before
    // reaching it.
    if (device != nullptr && (inputContext.ffHeldElsewhere || FAILED(device->Poll()))) {
        AcquireAgain(device);
    }
}

void UnacquireAllDevices() {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (inputContext.DeviceTable[i].device != nullptr) {
            inputContext.DeviceTable[i].device->Unacquire();
        }
    }
}

// Devices go before the root object that made them. ffDevice has no reference of its own and is
// only cleared. The pointers set to null make a second call harmless.
void ReleaseDevices() {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        DeviceEntry& entry = inputContext.DeviceTable[i];
        if (entry.device != nullptr) {
            entry.device->Release();
            entry.device = nullptr;
        }
    }
    if (inputContext.directInput != nullptr) {
        inputContext.directInput->Release();
        inputContext.directInput = nullptr;
    }
    inputContext.deviceCount = 0;
    inputContext.ffDevice = nullptr;
    inputContext.ffHeldElsewhere = false;
    inputContext.ffTicksUnpolled = 0;
}

HRESULT ListGameControllers(ControllerList& list) {
    // Emptied before the check, so a caller without a root object gets a list of no controllers,
    // not an old one.
    list.count = 0;
    if (inputContext.directInput == nullptr) {
        return E_FAIL;
    }
    return inputContext.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, ListControllerCallback,
                                                 &list, DIEDFL_ATTACHEDONLY);
}

BOOL CALLBACK ListControllerCallback(const DIDEVICEINSTANCEW* instance, void* context) {
    ControllerList& list = *static_cast<ControllerList*>(context);
    if (list.count >= MaxDevices) {
        return DIENUM_STOP;
    }
    list.controllers[list.count] = Listed(*instance);
    ++list.count;
    return list.count == MaxDevices ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Compares row by row: the same two controllers listed in the opposite order do not match. A
// changed force-feedback flag also counts as a difference.
bool TableMatches(const ControllerList& list) {
    if (list.count != inputContext.deviceCount) {
        return false;
    }
    for (int i = 0; i < list.count; ++i) {
        const DeviceEntry& entry = inputContext.DeviceTable[i];
        if (!IsEqualGUID(entry.instance, list.controllers[i].instance) ||
            entry.forceFeedback != list.controllers[i].forceFeedback) {
            return false;
        }
    }
    return true;
}

void RelistGameControllers(const ControllerList& list, HWND window) {
    // The rows as they were, with their edges, to be moved into their new places.
    static DeviceEntry before[MaxDevices];
    // The names in `before` alone take 32 * 260 * 2 = 16640 bytes, which static storage keeps off
    // the stack. The function must therefore not be entered again while it runs.
    static ButtonEdge edgesBefore[MaxDevices][TrackedButtons];
    const int countBefore = inputContext.deviceCount;
    // Rows are overwritten while older ones are still needed. With A, B, C attached and A gone, B
    // moves from row 1 to row 0 and C from 2 to 1, both taken from these copies.
    std::memcpy(before, inputContext.DeviceTable, sizeof before);
    std::memcpy(edgesBefore, inputContext.buttonEdges, sizeof edgesBefore);

    for (int i = 0; i < countBefore; ++i) {
        DeviceEntry& gone = before[i];
        if (gone.device != nullptr && !IsListed(list, gone.instance)) {
            gone.device->Unacquire();
            gone.device->Release();
            gone.device = nullptr;
        }
    }

    // The next free row. It falls behind j when a device cannot be made, so the table has no gaps.
    int count = 0;
    for (int j = 0; j < list.count; ++j) {
        const ListedController& listed = list.controllers[j];
        DeviceEntry& entry = inputContext.DeviceTable[count];
        ButtonEdge* edges = inputContext.buttonEdges[count];
        int kept = -1;
        for (int i = 0; i < countBefore && kept < 0; ++i) {
            if (before[i].device != nullptr && IsEqualGUID(before[i].instance, listed.instance)) {
                kept = i;
            }
        }
        if (kept >= 0) {
            entry = before[kept];
            entry.forceFeedback = listed.forceFeedback;
            before[kept].device = nullptr; // moved: the old table holds it no more
            std::memcpy(edges, edgesBefore[kept], sizeof edgesBefore[kept]);
        } else if (MakeRow(listed, entry)) {
            SetUpDevice(entry.device, window);
            entry.device->Acquire();
            // ButtonEdge is one byte wide, so the number of buttons is also the number of bytes.
            std::memset(edges, Up, TrackedButtons);
        } else {
            continue;
        }
        ++count;
    }
    // Rows past the new count may still point to a device that moved up or was released. They are
    // cleared so that each device stands in one row.
    for (int i = count; i < MaxDevices; ++i) {
        inputContext.DeviceTable[i].device = nullptr;
    }
    inputContext.deviceCount = count;
}

int FindInstanceRow(const GUID& instance) {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (IsEqualGUID(inputContext.DeviceTable[i].instance, instance)) {
            return i;
        }
    }
    return -1;
}

int FindDeviceRow(IDirectInputDevice8W* device) {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (inputContext.DeviceTable[i].device == device) {
            return i;
        }
    }
    return -1;
}

HRESULT ReadDevice(IDirectInputDevice8W* device) {
    // A held stick is left to the loss check, which asks for it once a second, not every tick.
    if (device == nullptr || (device == inputContext.ffDevice && inputContext.ffHeldElsewhere)) {
        return S_FALSE;
    }
    // Reset before the Poll, so even a failed attempt starts the idle count anew.
    if (device == inputContext.ffDevice) {
        inputContext.ffTicksUnpolled = 0;
    }
    if (FAILED(device->Poll())) {
        const HRESULT acquired = AcquireAgain(device);
        // Still lost after all the tries. The caller gets the code itself, apart from the E_FAIL
        // below.
        if (acquired == kInputLost) {
            return acquired;
        }
        if (acquired == kInvalidParam || acquired == kNotInitialized) {
            return E_FAIL;
        }
        if (acquired == kOtherAppHasPriority) {
            return S_FALSE;
        }
    }

    const HRESULT read =
        device->GetDeviceState(sizeof inputContext.lastState, &inputContext.lastState);
    // Other success codes become S_OK, because PollDevice takes anything else as nothing read and
    // leaves the edges alone.
    return FAILED(read) ? read : S_OK;
}

// Buttons 0 and 3 down give 1 + 8 = 9. The state has room for more buttons, but only the first 32
// fit the mask; 1u keeps the shift to bit 31 unsigned.
uint32_t PressedButtons(const DIJOYSTATE2& state) {
    uint32_t pressed = 0;
    for (int i = 0; i < TrackedButtons; ++i) {
        if (state.rgbButtons[i] == PressedButton) {
            pressed |= 1u << i;
        }
    }
    return pressed;
}

HRESULT PollDevice(IDirectInputDevice8W* device) {
    const HRESULT read = ReadDevice(device);
    if (read != S_OK) {
        return read;
    }
    const int row = FindDeviceRow(device);
    // A device outside the table is still read into lastState, but has no edges to advance.
    if (row >= 0) {
        const uint32_t pressed = PressedButtons(inputContext.lastState);
        ButtonEdge* edges = inputContext.buttonEdges[row];
        for (int i = 0; i < TrackedButtons; ++i) {
            if (pressed & (1u << i)) {
                edges[i] = edges[i] == Claimed ? Claimed : Held;
            } else {
                // Released lasts for one poll: down, down, up, up gives Held, Held, Released, Up.
                // A button that was Claimed goes straight to Up. Polling a device twice in one
                // tick would therefore use up a release before its reader sees it.
                edges[i] = edges[i] == Held ? Released : Up;
            }
        }
    }
    return S_OK;
}
