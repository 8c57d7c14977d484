/*
 * Prepares a directory with a copy of the built program, starts it there and drives it through
 * window messages, then reads back its texts, files, exit code and the virtual joystick's call
 * log. The constructor fills the directory, Launch creates the process, and Start also polls until
 * the main window has its controls. The message functions rely on the window_ and controls_ that
 * Start sets, so they come after it. Waiting is polling against a deadline, as the program runs in
 * another process and reports nothing by itself. The log functions work with indexes into the log
 * they are given, and the fixture turns these into positions in the whole log.
 */
#include "whole_program.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

std::wstring RunningProgram::programPath;
std::wstring RunningProgram::joystickPath;

const std::vector<unsigned char> InitialSettingsFile = {0x09, 0xB5, 0xA4, 0x08, 0, 0, 0,    0, 0, 0,
                                                        0,    0,    0x2D, 0,    0, 0, 0x50, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 1, 0,    0};

std::vector<unsigned char> SettingsFileWithSpring(int percent) {
    std::vector<unsigned char> bytes = InitialSettingsFile;
    // Index 12 holds 0x2D, the 45 % of the initial settings; a percent of 60 puts 0x3C there and
    // leaves the other bytes as they are. The value must fit in one byte, as the cast drops the
    // rest.
    bytes[SpringByte] = static_cast<unsigned char>(percent);
    return bytes;
}

std::vector<unsigned char> XPlaneCompanionFile(uint16_t port) {
    // The text starts with U+FEFF, the byte-order mark, which lies in memory as FF FE and marks
    // the file as little-endian UTF-16. The hex escape ends at the bracket because that is no hex
    // digit; a letter from A to F there would be taken into the escape.
    const std::wstring text = L"\xFEFF[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                              std::to_wstring(port) + L"\r\n";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // size() counts characters, so it is multiplied by the two bytes of a Windows wchar_t. The
    // terminating null is not part of the file.
    return std::vector<unsigned char>(bytes, bytes + text.size() * sizeof(wchar_t));
}

namespace {

constexpr DWORD LookPeriod = 10;     // ms between two looks at windows
constexpr UINT ReplyTimeout = 10000; // ms the program may take to answer a sent message

bool Alive(const PROCESS_INFORMATION& process) {
    // A wait of 0 ms just asks for the state: WAIT_TIMEOUT means that the process has not ended
    // yet. The handle is null before a launch and after Kill, and that counts as not alive.
    return process.hProcess != nullptr && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

struct WindowSearch {
    DWORD processId; // 0: any process
    const wchar_t* className;
    bool hiddenToo;
    HWND found;
    int count;
};

// Called by EnumWindows for one top-level window after another, with the WindowSearch passed
// through `param`. For a given process the first match ends the search; with process 0 it goes on,
// so `count` covers every match and `found` is the last one.
BOOL CALLBACK FindWindowOf(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if ((search->processId == 0 || owner == search->processId) &&
        (search->hiddenToo || IsWindowVisible(window)) && std::wstring(name) == search->className) {
        search->found = window;
        ++search->count;
        return search->processId == 0;
    }
    return TRUE;
}

HWND TopWindowOf(DWORD processId, const wchar_t* className, bool hiddenToo = false) {
    WindowSearch search{processId, className, hiddenToo, nullptr, 0};
    // The return value is of no use here: EnumWindows also returns FALSE when the callback stops
    // it at a match. Whether a window was found shows in `found`, which stays null otherwise.
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

bool LooksUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // The condition is looked at before the clock, so even a timeout of 0 gives it one look. The
    // time `done` itself takes is not cut short: a look that sends a message can last up to
    // ReplyTimeout and so overrun the deadline.
    do {
        if (done()) {
            return true;
        }
        Sleep(LookPeriod);
    } while (GetTickCount64() < deadline);
    return false;
}

std::vector<unsigned char> FileBytes(const std::wstring& path) {
    // Room for the companion file too.
    std::vector<unsigned char> bytes(16384);
    DWORD read = 0;
    // With share mode 0 the open fails while another process has the file open. `read` then stays
    // 0, so an empty result can mean a missing file, a file in use or one without content.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
    }
    bytes.resize(read);
    return bytes;
}

RunningProgram::RunningProgram(const std::wstring& name, const VirtualJoystick* stick)
    : withStick_(stick != nullptr) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    directory_ = std::wstring(current) + L"\\" + name;
    CreateDirectoryW(directory_.c_str(), nullptr);
    // What an earlier run left, also read-only files and folders in the settings' names.
    for (const wchar_t* left : {L"opt.dat", L"opt.dat.new", L"opt.ini", L"opt.ini.new",
                                L"dinput8.dll", L"SimConnect.dll"}) {
        const std::wstring path = directory_ + L"\\" + left;
        // DeleteFileW refuses a read-only file, so the attribute is cleared first. Of the next two
        // calls one fits a file and the other an empty folder; the one that does not fit fails
        // without effect, as both do when nothing is there.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        RemoveDirectoryW(path.c_str());
    }
    auto copy = [&](const std::wstring& from, const wchar_t* to) {
        // FALSE lets the copy replace the file of an earlier run, which matters for quelna.exe, as
        // the clean-up above does not delete it. A failed copy is recorded as a test failure, but
        // the constructor goes on.
        if (!CopyFileW(from.c_str(), (directory_ + L"\\" + to).c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << Narrow(from) << ", error " << GetLastError();
        }
    };
    copy(programPath, L"quelna.exe");
    if (withStick_) {
        worldName_ = stick->Name();
        copy(joystickPath, L"dinput8.dll");
    }
}

RunningProgram::~RunningProgram() {
    if (Alive(process_)) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    if (process_.hProcess != nullptr) {
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    if (nul_ != INVALID_HANDLE_VALUE) {
        CloseHandle(nul_);
    }
}

void RunningProgram::Kill() {
    if (Alive(process_)) {
        // TerminateProcess returns before the process is gone, so its end is waited for. Start can
        // then use the same directory again without meeting the old process.
        TerminateProcess(process_.hProcess, 99);
        EXPECT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0)
            << "the program outlived TerminateProcess by 5 s";
    }
    if (process_.hProcess != nullptr) {
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    // Clearing the handles makes Alive false and keeps the destructor from closing them a second
    // time. The same holds for nul_, which the next Launch opens anew.
    process_ = PROCESS_INFORMATION{};
    if (nul_ != INVALID_HANDLE_VALUE) {
        CloseHandle(nul_);
        nul_ = INVALID_HANDLE_VALUE;
    }
    window_ = nullptr;
}

void RunningProgram::WriteSettingsFile(const std::vector<unsigned char>& bytes,
                                       const wchar_t* name) const {
    HANDLE file = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring RunningProgram::File(const wchar_t* name) const {
    return directory_ + L"\\" + name;
}

bool RunningProgram::Start(const std::wstring& arguments, int showCommand) {
    if (!Launch(arguments, showCommand)) {
        return false;
    }
    const bool hidden = showCommand == SW_SHOWMINIMIZED || showCommand == SW_SHOWMINNOACTIVE ||
                        showCommand == SW_MINIMIZE;
    // The window is shown before its controls are made, so the controls are waited for too.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    // The loop also ends when the program does, so a crash at the start is reported at once and
    // not after 20 s.
    while (GetTickCount64() < deadline && Alive(process_)) {
        window_ = TopWindowOf(process_.dwProcessId, L"QUELNA", hidden);
        if (window_ != nullptr) {
            controls_ = ChildrenOf(window_);
            // The count must be exact, here 12, because Of uses the Control value as an index into
            // controls_. With fewer children, a late control such as SwapBox would lie beyond the
            // vector's end.
            if (controls_.size() == static_cast<size_t>(Control::Count)) {
                return true;
            }
        }
        Sleep(LookPeriod);
    }
    ADD_FAILURE() << "no main window with its " << static_cast<int>(Control::Count)
                  << " controls; the program " << (Alive(process_) ? "runs" : "has ended");
    return false;
}

bool RunningProgram::Launch(const std::wstring& arguments, int showCommand) {
    if (withStick_) {
        wchar_t overrides[512] = {};
        GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
        // Looks for the entry anywhere in the variable, so other overrides may stand beside it.
        // "dinput8=n,b" passes, while "dinput8=b" stops the launch here with a clear message, not
        // later with a wait for joystick calls.
        if (std::wstring(overrides).find(L"dinput8=n") == std::wstring::npos) {
            ADD_FAILURE() << "WINEDLLOVERRIDES is \"" << Narrow(overrides)
                          << "\"; the virtual joystick needs dinput8=n,b in it";
            return false;
        }
    }
    // The program and the services Wine starts for it get no handle on the test's output,
    // which the test runner waits on until its last holder has gone.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    nul_ = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul_;
    // The default of -1 leaves the flag unset, so the program gets no show command from here. 0 is
    // a real command, SW_HIDE, and is handed over.
    if (showCommand >= 0) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }

    // The child takes this process's environment, with the virtual joystick told which world
    // to show. The DLL override cannot be set here: Wine gives every child the WINEDLLOVERRIDES
    // of this process's Unix environment, so the test runner sets it for this process.
    if (withStick_) {
        SetEnvironmentVariableW(fakedi::SharedWorldVariable, worldName_.c_str());
    }
    const std::wstring exe = directory_ + L"\\quelna.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. TRUE for handle inheritance is needed for the standard handles to reach the child.
    const bool started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, directory_.c_str(), &startup, &process_);
    // The child has its own copy of the environment by now. Removing the variable keeps a program
    // started later without the stick from being told of this world.
    SetEnvironmentVariableW(fakedi::SharedWorldVariable, nullptr);
    if (!started) {
        ADD_FAILURE() << "cannot start " << Narrow(exe) << ", error " << GetLastError();
        return false;
    }
    return true;
}

int QuelnaWindows() {
    WindowSearch search{0, L"QUELNA", true, nullptr, 0};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

HWND RunningProgram::WaitForMessageBox(DWORD timeoutMs) const {
    HWND box = nullptr;
    LooksUntil(
        [&] {
            // #32770 is the window class of Windows dialogs, message boxes among them, so another
            // visible dialog of the program would be found as well.
            box = TopWindowOf(process_.dwProcessId, L"#32770");
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

bool RunningProgram::WaitForText(Control control, const std::wstring& text, DWORD timeoutMs) const {
    return LooksUntil([&] { return Text(control) == text; }, timeoutMs);
}

bool RunningProgram::WaitForRows(Control list, const std::vector<std::wstring>& rows,
                                 DWORD timeoutMs) const {
    return LooksUntil([&] { return ListRows(list) == rows; }, timeoutMs);
}

LRESULT RunningProgram::SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    // The timeout keeps a hung program from hanging the test. Without an answer a failure is
    // recorded and 0 is returned, which a caller cannot tell from a real answer of 0.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, ReplyTimeout, &result)) {
        ADD_FAILURE() << "message 0x" << std::hex << message << " got no answer";
    }
    return static_cast<LRESULT>(result);
}

LRESULT RunningProgram::Send(Control control, UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendTo(Of(control), message, wParam, lParam);
}

std::wstring RunningProgram::Text(Control control) const {
    wchar_t text[128] = {};
    // The buffer lies in this process, yet the program's control can fill it, because Windows
    // carries the text of such system messages across processes. Text of more than 127 characters
    // is cut.
    Send(control, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::wstring> RunningProgram::ListRows(Control list) const {
    std::vector<std::wstring> rows;
    const LRESULT count = Send(list, CB_GETCOUNT);
    for (LRESULT row = 0; row < count; ++row) {
        wchar_t text[MAX_PATH + 1] = {};
        Send(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

void RunningProgram::MoveSlider(Control slider, int position) const {
    Send(slider, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS moves the slider without telling its parent, so the notification of a drag is
    // sent by hand. The position goes into the high word: 45 gives 0x002D0005, with TB_THUMBTRACK
    // as the 5. The parent learns from the handle which slider it was.
    SendTo(window_, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
           reinterpret_cast<LPARAM>(Of(slider)));
}

void RunningProgram::SelectRow(Control list, int row) const {
    Send(list, CB_SETCURSEL, static_cast<WPARAM>(row));
    // CB_SETCURSEL causes no CBN_SELCHANGE, so that is sent as well. The control id in the low
    // word is 0, which leaves the handle as what identifies the list.
    SendTo(window_, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Of(list)));
}

void RunningProgram::ClickSwapBox() const {
    SendTo(window_, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
           reinterpret_cast<LPARAM>(Of(Control::SwapBox)));
}

void RunningProgram::Command(WORD id) const {
    // Posted, not sent, so the call returns at once even when the command opens a message box,
    // which would hold up a sent message until it is answered. The caller has to wait for the
    // effect.
    PostMessageW(window_, WM_COMMAND, id, 0);
}

DWORD RunningProgram::Quit(DWORD timeoutMs) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return WaitForExit(timeoutMs);
}

DWORD RunningProgram::WaitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        return STILL_ACTIVE;
    }
    // STILL_ACTIVE is the number 259, so a program that ended with exit code 259 would look as if
    // it still ran.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

bool RunningProgram::AnswerBoxesUntil(const std::function<bool()>& done,
                                      std::vector<ModalBox>& boxes, const std::string& what,
                                      DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    constexpr ULONGLONG AnswerAgainAfter = 1000;
    HWND answered = nullptr;
    ULONGLONG answeredAt = 0;
    do {
        if (done()) {
            return true;
        }
        HWND box = TopWindowOf(process_.dwProcessId, L"#32770");
        // A box stays visible for a moment after its answer: it is read once, and answered
        // again only if it has not gone after a while.
        if (box != nullptr && box != answered) {
            boxes.push_back(ReadBox(box));
        }
        // A box first seen at 0 ms is read and answered; at 10 ms the same handle is passed over;
        // if it is still there after more than 1000 ms it gets another OK but no second entry in
        // `boxes`.
        if (box != nullptr &&
            (box != answered || GetTickCount64() - answeredAt > AnswerAgainAfter)) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            answered = box;
            answeredAt = GetTickCount64();
        }
        if (box == nullptr) {
            // Windows may give a later box the same handle value. Forgetting the old one once no
            // box is visible lets that later box count as new, to be read and answered at once.
            answered = nullptr;
        }
        Sleep(LookPeriod);
    } while (GetTickCount64() < deadline);
    ADD_FAILURE() << "waited in vain for " << what << " while answering " << boxes.size()
                  << " message boxes";
    return false;
}

DWORD RunningProgram::QuitAnswering(std::vector<ModalBox>& boxes, DWORD timeoutMs) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    AnswerBoxesUntil([this] { return !Alive(process_); }, boxes, "the program's end", timeoutMs);
    // No more waiting is needed: either the process has ended and its code is ready, or the
    // failure is already recorded and STILL_ACTIVE comes back.
    return WaitForExit(0);
}

std::vector<unsigned char> RunningProgram::SettingsFile(const wchar_t* name) const {
    return FileBytes(File(name));
}

std::wstring WindowsPath(const char* path) {
    std::wstring windows(path, path + strlen(path));
    if (!windows.empty() && windows[0] == L'/') {
        windows = L"Z:" + windows;
    }
    std::replace(windows.begin(), windows.end(), L'/', L'\\');
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(windows.c_str(), MAX_PATH, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small. In
    // both cases `full` is not usable, and the path is returned as converted so far.
    return length > 0 && length < MAX_PATH ? std::wstring(full) : windows;
}

// --- The call log ---------------------------------------------------------------------------

size_t Find(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target,
            size_t from) {
    for (size_t i = from; i < log.size(); ++i) {
        if (Matches({method, target}, log[i])) {
            return i;
        }
    }
    return NotFound;
}

size_t Count(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const fakedi::Call& c) {
        return Matches({method, target}, c);
    }));
}

size_t EndOf(const fakedi::Log& log, fakedi::Method method, const fakedi::Target& target,
             size_t count) {
    size_t at = 0;
    // Each round finds one call and steps past it, so the next search cannot find it again. With
    // matches at 2 and 5 and a count of 2, `at` goes 2, 3, 5, 6, and 6 is returned. A count of 0
    // gives 0.
    for (size_t n = 0; n < count; ++n, ++at) {
        at = Find(log, method, target, at);
        if (at == NotFound) {
            return NotFound;
        }
    }
    return at;
}

fakedi::Log Slice(const fakedi::Log& log, size_t from, size_t to) {
    // `to` is clamped first, as `from` is then clamped to it. That lets NotFound stand for the
    // log's end, and a `from` beyond `to` gives an empty log and not an invalid range.
    to = std::min(to, log.size());
    from = std::min(from, to);
    return fakedi::Log(log.begin() + static_cast<ptrdiff_t>(from),
                       log.begin() + static_cast<ptrdiff_t>(to));
}

LONG StrengthOf(const fakedi::EffectCopy& effect) {
    if (effect.conditionCount != 2) {
        return -1;
    }
    const LONG strength = effect.conditions[0].lPositiveCoefficient;
    for (const DICONDITION& c : effect.conditions) {
        // Every field is compared with the first axis's positive coefficient: 4500 throughout
        // gives 4500, and a single 4400 among them gives -1. The saturations are unsigned, hence
        // the casts.
        if (c.lPositiveCoefficient != strength || c.lNegativeCoefficient != strength ||
            c.dwPositiveSaturation != static_cast<DWORD>(strength) ||
            c.dwNegativeSaturation != static_cast<DWORD>(strength)) {
            return -1;
        }
    }
    return strength;
}

LONG OffsetOf(const fakedi::EffectCopy& effect, int axis) {
    return effect.conditions[axis].lOffset;
}

// --- The fixture ----------------------------------------------------------------------------

void WholeProgram::StartProgram(bool withStick, const std::vector<unsigned char>& settingsFile,
                                const std::string& directory,
                                const std::function<void(RunningProgram&)>& prepare,
                                const std::wstring& arguments, int showCommand) {
    // A failed ASSERT leaves just this function, not the test that called it, so a test that
    // cannot go on has to check for the failure itself.
    ASSERT_TRUE(stick.Attached()) << "cannot map the virtual joystick's world";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (!directory.empty()) {
        name += "." + directory;
    }
    // The new RunningProgram is built before the assignment destroys an earlier one. A test that
    // starts a second program while the first runs must therefore give another `directory`, or
    // both would work on the same files.
    program = std::make_unique<RunningProgram>(std::wstring(name.begin(), name.end()),
                                               withStick ? &stick : nullptr);
    if (!settingsFile.empty()) {
        program->WriteSettingsFile(settingsFile);
    }
    if (prepare) {
        // Runs after the settings file is written, so `prepare` may replace or remove that file,
        // or put others beside it.
        prepare(*program);
    }
    ASSERT_TRUE(program->Start(arguments, showCommand));
}

bool WholeProgram::Await(size_t from, const std::function<bool(const fakedi::Log&)>& done,
                         const std::string& what, DWORD timeoutMs) {
    if (stick.WaitFor(from, done, timeoutMs)) {
        return true;
    }
    ADD_FAILURE() << "waited in vain for " << what << " from call " << from << "; the log:\n"
                  << fakedi::DescribeLog();
    return false;
}

size_t WholeProgram::AwaitCalls(size_t from, fakedi::Method method, const fakedi::Target& target,
                                size_t count) {
    size_t end = NotFound;
    Await(
        from,
        [&](const fakedi::Log& log) {
            // The log handed in begins at `from`, so `end` counts from there. With `from` 40 and
            // an `end` of 3 the result is 43, which can serve as the next wait's `from`. After a
            // timeout `end` is still NotFound, and Await has recorded the failure.
            end = EndOf(log, method, target, count);
            return end != NotFound;
        },
        std::to_string(count) + " x " + Describe(ExpectedCall{method, target}));
    return end == NotFound ? NotFound : from + end;
}

bool WholeProgram::AwaitFirstTick() {
    return Await(
        0,
        [](const fakedi::Log& log) {
            return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                return c.method == fakedi::Method::Poll;
            });
        },
        "the first trimmer step's poll; was the virtual joystick loaded?");
}

void WholeProgram::TearDown() {
    // Ends the program before the fixture is destroyed, so an overriding TearDown that calls this
    // first can then delete files the running program had loaded.
    program.reset();
}
