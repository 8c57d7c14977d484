// A DirectInput 8 test double. Linking its objects gives the program a DirectInput8Create that
// hands out scripted joysticks instead of the system's; the test scripts devices and HRESULTs
// here, then reads one ordered log of every call and the reference counts of every object.
//
//   fakedi::Reset();
//   int stick = fakedi::AddDevice(L"Stick", true, {true, true, false});
//   fakedi::Queue(fakedi::Method::Acquire, fakedi::Target::Device(stick), DIERR_INPUTLOST, 2);
//   ... run the program ...
//   EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
//
// Defaults when nothing is queued: every call the program uses succeeds with DI_OK (Poll too);
// the methods it does not use fail with E_NOTIMPL. Argument checks still apply (a wrong size
// for GetDeviceState, an unknown instance GUID for CreateDevice, CreateEffect on a device
// without a force-feedback driver, and so on).
// A read that reports DIERR_INPUTLOST (queued, or from an unplugged device) leaves the device
// unacquired: Poll and GetDeviceState then answer DIERR_NOTACQUIRED until an Acquire succeeds.
// Acquire on an acquired device answers DI_NOEFFECT.
#pragma once

#include "fake_dinput_world.h"

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

namespace fakedi {

// --- Scripting ---------------------------------------------------------------------------

// Empties the world: no devices, objects, queued results, defects or log entries. Objects from
// before are recognised as stale if the program still calls them.
void Reset();

// Lists a joystick for EnumDevices, in order; returns its index k. The name (UTF-16, up to
// MAX_PATH units; with exactly MAX_PATH units there is no terminator) is also the product name.
// Instance and product GUIDs are made from k. A force-feedback device gets a made-up driver
// GUID; the second form takes the driver GUID as given (all zero: no force feedback). One axis
// per list entry, true for a force-feedback actuator: X, Y, Z, Rx, Ry, Rz, two sliders, then
// more axes in DIJOYSTATE2's velocity block. Returns -1 when MaxDevices or MaxAxes is passed.
int AddDevice(const wchar_t* name, bool forceFeedback, std::initializer_list<bool> axesActuator);
int AddDevice(const wchar_t* name, const GUID& ffDriver, std::initializer_list<bool> axesActuator);

// The script of device k, to change GUIDs, names, dwDevType (DI8DEVTYPE_JOYSTICK by default).
DeviceScript& Device(int k);
// What GetDeviceState copies out for device k. Starts with all zeros and centred POVs (-1).
DIJOYSTATE2& State(int k);
// Unplugs device k, or plugs it back in. Unplugged, EnumDevices with DIEDFL_ATTACHEDONLY skips
// it and CreateDevice refuses it; its device and effect objects stay, but their calls fail as a
// real unplugged joystick's do: Acquire with DIERR_UNPLUGGED, the others with DIERR_INPUTLOST,
// except Unacquire, AddRef and Release. Plugged back in, the old objects work again.
void SetPlugged(int k, bool plugged);

// The input of device k is lost, as after a sleep: its device objects are no longer acquired,
// their reads answer DIERR_NOTACQUIRED until an Acquire succeeds, and its effects stop.
void LoseInput(int k);

// Makes EnumDevices list these devices first, in this order, and the others after them in
// theirs, as DirectInput may after a controller was plugged in again or the system restarted.
// An empty order lists them all in their own order again.
void ListInOrder(std::initializer_list<int> order);

// Queues a result for calls of `method` on `target`, for `times` calls (Forever: all of them).
// A call takes the oldest queued result that names it; with none left it behaves normally.
// A failure makes the call do nothing but be logged (create calls then hand out null); a success
// code is returned in place of DI_OK after the call did its work. Create calls are also named by
// what they would create: CreateDevice by Device(k), CreateEffect by Effect(n) and EffectOn(k,
// type), DirectInput8Create by Root(). AddRef and Release only count; they take no results.
void Queue(Method method, Target target, HRESULT result, int times = 1);
// Queues "DI_OK but a null object" for DirectInput8Create, CreateDevice or CreateEffect.
void QueueNoObject(Method method, Target target, int times = 1);

// Logs a pause of the program, in order with its DirectInput calls.
void RecordPause(DWORD ms);
// Keeps a notification-area call of the program, in a list of their own.
void RecordIconCall(const IconCall& call);
// The notification-area calls since the last Reset, oldest first.
std::vector<IconCall> IconCalls();
// The folder the virtual joystick gives the program for FOLDERID_SavedGames, up to the next
// Reset; empty: the system's own.
void SetSavedGames(const std::wstring& path);

// --- The call log -------------------------------------------------------------------------

// The log is a ring of the last LogCapacity calls: CallCount() counts every call since the last
// ClearLog, and call i is at CallAt(i) from DroppedCalls() on.
size_t CallCount();
const Call& CallAt(size_t i);
// The calls still kept, oldest first.
std::vector<Call> Calls();
std::vector<Call> Calls(Method method);
std::vector<Call> Calls(Method method, const Target& target);
// Calls that later ones overwrote in the full log.
uint32_t DroppedCalls();
// Empties the log only; objects, devices and queued results stay.
void ClearLog();
// Time between two calls' starts.
double SecondsBetween(const Call& earlier, const Call& later);

// --- Objects and reference counts -----------------------------------------------------------

size_t ObjectCount();
const ObjectRecord& ObjectAt(size_t row);
// True when every object made was released exactly once down to 0, was never AddRef'ed nor
// queried for another reference, and was not called after its final Release; `why` then lists
// each object that broke this, and other misuse of the double.
bool AllReleasedOnce(std::string* why = nullptr);
// The objects in the order their count reached 0.
std::vector<ObjectId> ReleaseOrder();
// Misuse no HRESULT reports (calls after the final Release, stale objects, full tables).
std::vector<std::string> Defects();

// True when `target` names the object, as a queued result would.
bool Names(const Target& target, const ObjectId& id);

// --- Text, for failure messages ---------------------------------------------------------------

const char* MethodName(Method method);
std::string HResultText(HRESULT hr);      // "0x0", "0x8007001e (DIERR_INPUTLOST)"
std::string GuidText(const GUID& guid);   // "GUID_Spring", "instance of device 1", "{...}"
std::string Describe(const ObjectId& id); // "root", "device 1", "effect 0 (spring)"
std::string Describe(const std::vector<ObjectId>& ids); // comma-separated
std::string Describe(const EffectCopy& effect);
// "device 1: SetCooperativeLevel(hwnd 0x10020, 0x9) -> 0x0"
std::string Describe(const Call& call);
// The whole log, one call a line.
std::string DescribeLog();

// GoogleTest picks these up to print values in failed assertions.
void PrintTo(const Call& call, std::ostream* os);
void PrintTo(const ObjectId& id, std::ostream* os);

} // namespace fakedi
