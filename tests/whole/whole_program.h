// The built quelna.exe, started in a directory of its own as a user starts it, with the virtual
// joystick beside it or with Wine's own DirectInput, and driven from outside: through its
// window's controls and menu, and through the virtual joystick's input. The virtual joystick's
// log shows what the program did.
#pragma once

#include "call_table.h"
#include "modal_answerer.h"
#include "virtual_joystick.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The main window's child controls, in creation order.
enum class Control {
    DeviceList,
    ButtonList,
    SpringLabel,
    SpringEdit,
    SpringSlider,
    DamperLabel,
    DamperEdit,
    DamperSlider,
    FrictionLabel,
    FrictionEdit,
    FrictionSlider,
    SwapBox,
    Count
};

// Menu commands.
constexpr WORD InitDirectInputCommand = 32700;
constexpr WORD ProgressiveCommand = 32701;
constexpr WORD InstantaneousCommand = 32702;
constexpr WORD NoTrimmerCommand = 32703;
constexpr WORD BothCommand = 32704;
constexpr WORD ExitCommand = 105;

// The release of a force-feedback stick (controller 0) with its three effects and a throttle
// (controller 1): unacquire, then the effects, the devices and the root object.
inline const std::vector<ExpectedCall> StickAndThrottleRelease = {
    {fakedi::Method::Unacquire, fakedi::Target::Device(0)},
    {fakedi::Method::Unacquire, fakedi::Target::Device(1)},
    {fakedi::Method::Release, SpringOn(0)},
    {fakedi::Method::Release, DamperOn(0)},
    {fakedi::Method::Release, FrictionOn(0)},
    {fakedi::Method::SetProperty, fakedi::Target::Device(0)},
    {fakedi::Method::Release, fakedi::Target::Device(0)},
    {fakedi::Method::Release, fakedi::Target::Device(1)},
    {fakedi::Method::Release, fakedi::Target::Root()},
};

// The settings file that the initial settings give: spring 45 %, damper 80 %, the
// instantaneous trimmer on button 1 of the first controller.
extern const std::vector<unsigned char> InitialSettingsFile;
// Where the spring's percent lies in that file.
constexpr size_t SpringByte = 12;
// The same with another spring strength.
std::vector<unsigned char> SettingsFileWithSpring(int percent);
// The companion file "opt.ini" that couples the forces to X-Plane at that port of this computer.
std::vector<unsigned char> XPlaneCompanionFile(uint16_t port);

class RunningProgram {
public:
    // Where the built program and the virtual joystick are; set by main from the command line.
    static std::wstring programPath;
    static std::wstring joystickPath;

    // Prepares the directory `name` under the current one with a copy of the program and, when
    // `stick` is given, of the virtual joystick, which then shows the world `stick` holds.
    RunningProgram(const std::wstring& name, const VirtualJoystick* stick);
    // Ends the program if it still runs.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Before Start: the settings file the program finds, or another file of its directory.
    void WriteSettingsFile(const std::vector<unsigned char>& bytes,
                           const wchar_t* name = L"opt.dat") const;
    // The full path of a file in the program's directory.
    std::wstring File(const wchar_t* name) const;
    // Starts the program with these arguments and waits for its main window; false when either
    // fails.
    // With a show command, as a shortcut's "Run:" setting hands it over; the window of a
    // minimized start is waited for hidden.
    bool Start(const std::wstring& arguments = L"", int showCommand = -1);
    // Starts the program and returns at once: false when it could not be started.
    bool Launch(const std::wstring& arguments, int showCommand = -1);

    HWND Window() const {
        return window_;
    }
    HWND Of(Control control) const {
        return controls_[static_cast<size_t>(control)];
    }
    // A visible message box of the program, waited for; null when none came.
    HWND WaitForMessageBox(DWORD timeoutMs = 10000) const;
    // Waits until `control` shows `text`; false when it did not within the time.
    bool WaitForText(Control control, const std::wstring& text, DWORD timeoutMs = 10000) const;
    // Waits until the list holds exactly these rows; false when it did not within the time.
    bool WaitForRows(Control list, const std::vector<std::wstring>& rows,
                     DWORD timeoutMs = 10000) const;

    std::wstring Text(Control control) const;
    LRESULT Send(Control control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    std::vector<std::wstring> ListRows(Control list) const;

    // As the user's hand does it: the slider moved to `position` and reported to the window.
    void MoveSlider(Control slider, int position) const;
    void SelectRow(Control list, int row) const;
    void ClickSwapBox() const;
    void Command(WORD id) const;

    // Ends the program at once, as a crash or a power cut would, and waits for its end; Start
    // runs it again in the same directory.
    void Kill();
    // Closes the main window and waits for the program's end; its exit code, or STILL_ACTIVE.
    DWORD Quit(DWORD timeoutMs = 20000);
    DWORD WaitForExit(DWORD timeoutMs = 20000) const;
    // Reads and answers with OK each message box the program shows, until `done` holds; false,
    // with a failure naming `what`, when it did not within the time.
    bool AnswerBoxesUntil(const std::function<bool()>& done, std::vector<ModalBox>& boxes,
                          const std::string& what, DWORD timeoutMs = 20000) const;
    // Closes the main window, answering the boxes of the quit, and waits for the program's end.
    DWORD QuitAnswering(std::vector<ModalBox>& boxes, DWORD timeoutMs = 20000);
    // The settings file, or another file of its directory, as it is now; empty when there is
    // none.
    std::vector<unsigned char> SettingsFile(const wchar_t* name = L"opt.dat") const;

private:
    LRESULT SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;

    std::wstring directory_;
    bool withStick_ = false;
    std::wstring worldName_;
    PROCESS_INFORMATION process_{};
    HANDLE nul_ = INVALID_HANDLE_VALUE;
    HWND window_ = nullptr;
    std::vector<HWND> controls_;
};

// The main windows of Quelna, shown or hidden, of every process.
int QuelnaWindows();
// Looks every 10 ms until `done` holds; false when it did not within the time.
bool LooksUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// The first 16 KiB of the file, or all of a shorter one; empty when there is none.
std::vector<unsigned char> FileBytes(const std::wstring& path);
// A full Windows path, for a Unix path (on Wine's Z: drive) or one relative to the current
// directory.
std::wstring WindowsPath(const char* path);

// --- The call log ---------------------------------------------------------------------------

constexpr size_t NotFound = static_cast<size_t>(-1);
// Index of the first call at or after `from` of that method on that target, or NotFound.
size_t Find(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target,
            size_t from = 0);
size_t Count(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target);
// Index just after the `count`-th call of that method on that target, or NotFound.
size_t EndOf(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target,
             size_t count = 1);
// The calls from `from` up to, not including, `to`.
fakedi::Log Slice(const fakedi::Log& log, size_t from, size_t to = NotFound);

// The strength that a condition block carries in its four strength fields on both axes, or
// -1 when they differ.
LONG StrengthOf(const fakedi::EffectCopy& effect);
LONG OffsetOf(const fakedi::EffectCopy& effect, int axis);

// A virtual joystick with its devices, and the program started beside it.
class WholeProgram : public testing::Test {
protected:
    // Starts the program with the virtual joystick, or with Wine's own DirectInput.
    // Its directory is named after the test, and `directory` when given.
    // `prepare` runs once the directory is ready, before the program starts with `arguments`.
    void StartProgram(bool withStick = true, const std::vector<unsigned char>& settingsFile = {},
                      const std::string& directory = "",
                      const std::function<void(RunningProgram&)>& prepare = nullptr,
                      const std::wstring& arguments = L"", int showCommand = -1);
    // Waits until `done` holds for the calls from `from` on; otherwise a failure that shows the
    // whole log, and false.
    bool Await(size_t from, const std::function<bool(const fakedi::Log&)>& done,
               const std::string& what, DWORD timeoutMs = 10000);
    // Waits for `count` calls of that method on that target from `from` on; the index after
    // the last of them, or NotFound.
    size_t AwaitCalls(size_t from, fakedi::Method method, const fakedi::Target& target,
                      size_t count = 1);
    // The first initialization is over once the first trimmer step polls.
    bool AwaitFirstTick();
    void TearDown() override;

    VirtualJoystick stick;
    std::unique_ptr<RunningProgram> program;
};
