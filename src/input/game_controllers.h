// The table of attached game controllers, the force-feedback device, and polling with button
// edges.
#pragma once

#include "input/directinput_services.h"

#include <cstdint>

constexpr int MaxDevices = 32;
constexpr int TrackedButtons = 32;

// Claimed: held since it was pressed to pick it as the trim button. It stays Claimed while held
// and becomes Up, not Released, when let go, so that the press that picked it never trims.
enum ButtonEdge : uint8_t { Up = 0, Held = 1, Released = 2, Claimed = 3 };

struct DeviceEntry {
    wchar_t name[MAX_PATH];
    IDirectInputDevice8W* device;
    // What the row was made from, to tell later whether the same controllers are attached,
    // and which of them the program remembers.
    GUID instance;
    GUID product;
    bool forceFeedback;
};

// One attached game controller as DirectInput lists it.
struct ListedController {
    wchar_t name[MAX_PATH];
    GUID instance;
    GUID product;
    bool forceFeedback;
};

// The attached game controllers as DirectInput lists them, without devices made for them.
struct ControllerList {
    int count;
    ListedController controllers[MaxDevices];
};

struct InputContext {
    IDirectInput8W* directInput;
    DeviceEntry DeviceTable[MaxDevices];
    int deviceCount;
    IDirectInputDevice8W* ffDevice;
    DWORD ffAxisCount;
    DIJOYSTATE2 lastState;
    // One row of edges per table row, so that polls of two controllers never mix their buttons.
    ButtonEdge buttonEdges[MaxDevices][TrackedButtons];
    IDirectInputEffect* springEffect;
    IDirectInputEffect* damperEffect;
    IDirectInputEffect* frictionEffect;
    // Bits of MissingEffect: the effects the stick refused to create.
    uint8_t missingEffects;
    // Another program holds the force-feedback device: it plays nothing, the trimmers do not read
    // it, and only the loss check tries to acquire it.
    bool ffHeldElsewhere;
    // Idle ticks since the force-feedback device was last polled: by a trimmer, or by the loss
    // check when no trimmer reads it.
    int32_t ffTicksUnpolled;
    // The shake, one sine on the pitch axis that plays every cue, while the coupling is on.
    IDirectInputEffect* shakeEffect;
    bool shakeMissing; // the stick could not make the sine: the tooltip says so
};

extern InputContext inputContext;

HRESULT EnumerateGameControllers();
BOOL CALLBACK EnumJoysticksCallback(const DIDEVICEINSTANCEW* instance, void* context);
void SetUpDevices(HWND window);
// Gives one controller the joystick's data format and its cooperative level.
void SetUpDevice(IDirectInputDevice8W* device, HWND window);
// Background access, exclusive for the force-feedback device and shared for the others. The
// level changes only while the device is not acquired.
void SetCooperation(IDirectInputDevice8W* device, HWND window);
// Switches the stick's own centring off, where it has one, and counts its force-feedback axes.
HRESULT SetUpForceFeedbackDevice();
// Switches the own centring of the unacquired stick back on; the result is not looked at.
void HandBackForceFeedbackDevice(IDirectInputDevice8W* device);
BOOL CALLBACK EnumAxesCallback(const DIDEVICEOBJECTINSTANCEW* object, void* counter);
// Acquires the device; for the force-feedback device, notes whether another program holds it.
HRESULT AcquireDevice(IDirectInputDevice8W* device);
void AcquireAllDevices();
// Polls the force-feedback device without reading it, or asks for it again while another
// program holds it. A device got back has its effects started again.
void CheckForceFeedbackDevice();
void UnacquireAllDevices();
void ReleaseDevices();

// Reads the device into lastState and advances the edges of its table row.
// S_OK: read. S_FALSE: nothing read (no device, or another application has priority), so
// lastState may hold another device's values. Negative: failed, nothing read.
HRESULT PollDevice(IDirectInputDevice8W* device);
// Reads the device into lastState as PollDevice does, with the same results, but leaves every
// edge alone.
HRESULT ReadDevice(IDirectInputDevice8W* device);
// Bit i set: button i was pressed in the state.
uint32_t PressedButtons(const DIJOYSTATE2& state);

// Lists the attached game controllers, up to MaxDevices, with the root object of the table.
HRESULT ListGameControllers(ControllerList& list);
BOOL CALLBACK ListControllerCallback(const DIDEVICEINSTANCEW* instance, void* list);
// True when the table holds exactly the listed controllers, in the same order.
bool TableMatches(const ControllerList& list);
// Makes the table the listed controllers, in their order, leaving every controller that stays
// alone: its device, acquisition, effects and button edges move with its row. A controller that
// has gone is unacquired and released; a new one is made, set up with the window and acquired,
// and its buttons start up. A controller whose device cannot be made is left out.
void RelistGameControllers(const ControllerList& list, HWND window);
// Row of the table that holds the controller of that instance, or -1.
int FindInstanceRow(const GUID& instance);

// Row of the table that holds the device, or -1.
int FindDeviceRow(IDirectInputDevice8W* device);
