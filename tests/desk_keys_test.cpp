// The coupling's keys in opt.ini through a save: a line the read refused is said at every read and
// kept as the user wrote it, until the user sets that key.
#include "modal_answerer.h"
#include "program_fixture.h"

#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "sim/sim_settings.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

void WriteText(const wchar_t* name, const std::wstring& text) {
    const std::wstring whole = L"\xFEFF" + text;
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
}

std::wstring ReadText(const wchar_t* name) {
    HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return L"(no file)";
    }
    static wchar_t text[CompanionTextLength];
    DWORD read = 0;
    ReadFile(file, text, sizeof text - sizeof text[0], &read, nullptr);
    CloseHandle(file);
    return std::wstring(text, read / sizeof text[0]);
}

// The user's hand in the menu or the dialog.
void ChooseXPlane() {
    couplingState.settings.source = SimSource::XPlane;
    NameSimulatorKey(SimKey::Source);
}

void SetShudder() {
    couplingState.settings.shudderPercent = 40;
    NameSimulatorKey(SimKey::Shudder);
}

void SetCurve() {
    couplingState.settings.curve = {1, {{0, 90}}};
    NameSimulatorKey(SimKey::SpeedCurve);
}

TEST(DeskKeys, ARefusedLineIsSaidAtEveryReadAndKeptThroughASave) {
    const std::wstring dll = L"[Simulator]\r\nSource=MSFS\r\nSimConnectDll=SimConnect.dll\r\n";
    const wchar_t* dllSaid =
        L"[Simulator] SimConnectDll=SimConnect.dll is not valid; Quelna leaves it unset.";
    const struct {
        const char* what;
        std::wstring desk;         // opt.ini
        const wchar_t* aircraft;   // the settings file in use; null: opt.dat
        const wchar_t* said;       // in the problem after the second read
        std::function<void()> set; // what the user does before the save
        std::vector<std::wstring> kept;
        std::vector<std::wstring> gone;
    } cases[] = {
        {"the desk's DLL, opt.dat in use",
         dll,
         nullptr,
         dllSaid,
         ChooseXPlane,
         {L"Source=X-Plane\r\n", L"SimConnectDll=SimConnect.dll\r\n"},
         {L"SimConnectDll=\r\n", L"Source=MSFS"}},
        {"the desk's DLL, an aircraft's file in use",
         dll,
         L"uh1h.dat",
         dllSaid,
         ChooseXPlane,
         {L"Source=X-Plane\r\n", L"SimConnectDll=SimConnect.dll\r\n"},
         {L"SimConnectDll=\r\n"}},
        {"an aircraft's key",
         L"[Simulator]\r\nShudder=101\r\n",
         nullptr,
         L"[Simulator] Shudder=101 is not valid; Quelna uses 20 instead.",
         SetCurve,
         {L"SpeedCurve=0:90\r\n", L"Shudder=101\r\n"},
         {L"Shudder=20"}},
        {"the vortex ring's descents out of order",
         L"[Simulator]\r\nVrsDescent=6\r\nVrsFull=5\r\n",
         nullptr,
         L"VrsDescent=6 is not below VrsFull=5",
         SetCurve,
         {L"VrsDescent=6\r\nVrsFull=5\r\n"},
         {L"VrsDescent=1.5", L"VrsFull=5\r\nVrs"}},
        {"a key the user set gives way",
         L"[Simulator]\r\nShudder=101\r\n",
         nullptr,
         L"Shudder=101",
         SetShudder,
         {L"Shudder=40\r\n"},
         {L"Shudder=101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        couplingState = CouplingState{};
        ScratchDirectory here{L"desk_keys"};
        WriteText(L"opt.ini", c.desk);
        if (c.aircraft != nullptr) {
            TakeSettingsFile(here.File(c.aircraft).c_str());
        }
        // The start reads the files twice: for the window, then with the stick.
        LoadCompanionFile();
        LoadCompanionFile();
        const std::wstring problem = settingsFileState.companionProblem;
        EXPECT_NE(problem.find(c.said), std::wstring::npos) << Narrow(problem);

        settingsFileState.read = true;
        c.set();
        settingsFileState.changed = true;
        EXPECT_TRUE(SaveSettings());
        const std::wstring saved = ReadText(L"opt.ini");
        for (const std::wstring& line : c.kept) {
            EXPECT_NE(saved.find(line), std::wstring::npos) << Narrow(line) << " is missing from\n"
                                                            << Narrow(saved);
        }
        for (const std::wstring& line : c.gone) {
            EXPECT_EQ(saved.find(line), std::wstring::npos) << Narrow(line) << " is still in\n"
                                                            << Narrow(saved);
        }
    }
}

// The source picked in the menu is in opt.ini at once, with every other line of it kept, and
// never in an aircraft's companion file: a crash right after loses nothing.
TEST(DeskKeys, ASourceChosenIsStoredAtOnce) {
    const struct {
        const char* what;
        SimSource chosen;
        const wchar_t* aircraft; // the settings file in use; null: opt.dat
        std::wstring before;     // opt.ini before the choice; empty: none
        std::wstring after;
    } cases[] = {
        {"X-Plane, no opt.ini yet", SimSource::XPlane, nullptr, L"",
         L"\xFEFF[Simulator]\r\nSource=X-Plane\r\n"},
        {"DCS, an aircraft's file in use", SimSource::Dcs, L"uh1h.dat",
         L"; mine\r\n[Simulator]\r\nSource=X-Plane\r\nVne=124\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n",
         L"\xFEFF; "
         L"mine\r\n[Simulator]\r\nSource=DCS\r\nVne=124\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n"},
        {"Off, the refused DLL kept", SimSource::Off, nullptr,
         L"[Simulator]\r\nSource=MSFS\r\nSimConnectDll=SimConnect.dll\r\n",
         L"\xFEFF[Simulator]\r\nSource=Off\r\nSimConnectDll=SimConnect.dll\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        couplingState = CouplingState{};
        ScratchDirectory here{L"source_chosen"};
        DeleteFileW(L"opt.ini");
        DeleteFileW(L"uh1h.ini");
        if (!c.before.empty()) {
            WriteText(L"opt.ini", c.before);
        }
        if (c.aircraft != nullptr) {
            TakeSettingsFile(here.File(c.aircraft).c_str());
        }
        ASSERT_TRUE(CreateTestMainWindow());
        // The box of the refused DLL, had the choice shown one.
        ModalAnswerer answerer;
        LoadCompanionFile();
        SendMessageW(viewState.mainWindow, WM_COMMAND, RowOf(c.chosen).menuId, 0);

        EXPECT_EQ(Narrow(ReadText(L"opt.ini")), Narrow(c.after));
        EXPECT_EQ(GetFileAttributesW(L"uh1h.ini"), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(answerer.Boxes().empty());
        DestroyTestMainWindow();
    }
}

} // namespace
