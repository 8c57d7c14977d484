#include "input/game_controllers.h"

#include <cstring>

InputContext inputContext;

namespace {

// A device that keeps reporting a lost input must not hold the program's only thread.
constexpr int MaxAcquireTries = 5;
constexpr BYTE PressedButton = 0x80;

// Only the first field of the driver's GUID tells a force-feedback controller.
bool HasForceFeedback(const DIDEVICEINSTANCEW& instance) {
    return instance.guidFFDriver.Data1 != 0;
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
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(inputContext.directInput->CreateDevice(instance->guidInstance, &device, nullptr)) ||
        device == nullptr) {
        return DIENUM_CONTINUE;
    }
    DeviceEntry& entry = inputContext.DeviceTable[inputContext.deviceCount];
    std::memcpy(entry.name, instance->tszInstanceName, sizeof entry.name);
    entry.device = device;
    entry.instance = instance->guidInstance;
    entry.forceFeedback = HasForceFeedback(*instance);
    if (entry.forceFeedback) {
        inputContext.ffDevice = device;
    }
    ++inputContext.deviceCount;
    return inputContext.deviceCount == MaxDevices ? DIENUM_STOP : DIENUM_CONTINUE;
}

void SetUpDevices(HWND window) {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        IDirectInputDevice8W* device = inputContext.DeviceTable[i].device;
        device->SetDataFormat(&c_dfDIJoystick2);
        device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    }
}

HRESULT SetUpForceFeedbackDevice() {
    DIPROPDWORD autoCenter{};
    autoCenter.diph.dwSize = sizeof autoCenter;
    autoCenter.diph.dwHeaderSize = sizeof autoCenter.diph;
    autoCenter.diph.dwObj = 0;
    autoCenter.diph.dwHow = DIPH_DEVICE;
    autoCenter.dwData = DIPROPAUTOCENTER_OFF;
    const HRESULT property =
        inputContext.ffDevice->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph);
    if (FAILED(property)) {
        return property;
    }

    inputContext.ffAxisCount = 0;
    const HRESULT counted =
        inputContext.ffDevice->EnumObjects(EnumAxesCallback, &inputContext.ffAxisCount, DIDFT_AXIS);
    if (FAILED(counted)) {
        return counted;
    }
    // The effects act on X and Y only.
    if (inputContext.ffAxisCount > 2) {
        inputContext.ffAxisCount = 2;
    }
    return S_OK;
}

BOOL CALLBACK EnumAxesCallback(const DIDEVICEOBJECTINSTANCEW* object, void* counter) {
    if (object->dwFlags & DIDOI_FFACTUATOR) {
        ++*static_cast<DWORD*>(counter);
    }
    return DIENUM_CONTINUE;
}

void AcquireAllDevices() {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (inputContext.DeviceTable[i].device != nullptr) {
            inputContext.DeviceTable[i].device->Acquire();
        }
    }
}

void UnacquireAllDevices() {
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        if (inputContext.DeviceTable[i].device != nullptr) {
            inputContext.DeviceTable[i].device->Unacquire();
        }
    }
}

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
}

HRESULT ListGameControllers(ControllerList& list) {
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
    list.instance[list.count] = instance->guidInstance;
    list.forceFeedback[list.count] = HasForceFeedback(*instance);
    ++list.count;
    return list.count == MaxDevices ? DIENUM_STOP : DIENUM_CONTINUE;
}

bool TableMatches(const ControllerList& list) {
    if (list.count != inputContext.deviceCount) {
        return false;
    }
    for (int i = 0; i < list.count; ++i) {
        const DeviceEntry& entry = inputContext.DeviceTable[i];
        if (!IsEqualGUID(entry.instance, list.instance[i]) ||
            entry.forceFeedback != list.forceFeedback[i]) {
            return false;
        }
    }
    return true;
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
    if (device == nullptr) {
        return S_FALSE;
    }
    if (FAILED(device->Poll())) {
        HRESULT acquired = device->Acquire();
        for (int tries = 1; acquired == kInputLost && tries < MaxAcquireTries; ++tries) {
            acquired = device->Acquire();
        }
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
    return FAILED(read) ? read : S_OK;
}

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
    if (row >= 0) {
        const uint32_t pressed = PressedButtons(inputContext.lastState);
        ButtonEdge* edges = inputContext.buttonEdges[row];
        for (int i = 0; i < TrackedButtons; ++i) {
            if (pressed & (1u << i)) {
                edges[i] = edges[i] == Claimed ? Claimed : Held;
            } else {
                edges[i] = edges[i] == Held ? Released : Up;
            }
        }
    }
    return S_OK;
}
