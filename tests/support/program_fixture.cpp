/*
 * Gives each test fresh program state, a real main window and a scratch folder. The state lives in
 * global records, which ResetProgramState overwrites with default values without closing anything.
 * DestroyTestMainWindow finds its window through viewState, so it has to run before the next
 * reset. ScratchDirectory changes the current directory of the whole process, so objects that
 * overlap must end in reverse order.
 */
#include "program_fixture.h"

#include "controller/aircraft_follow.h"
#include "controller/button_assign.h"
#include "fake_dinput.h"
#include "input/controller_identity.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "state/controller_state.h"
#include "state/view_requests.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/resources/resource.h"

#include <vector>

void ResetProgramState() {
    fakedi::Reset();
    controllerState = ControllerState{};
    inputContext = InputContext{};
    identityState = IdentityState{};
    viewState = ViewState{};
    settingsFileState = SettingsFileState{};
    assignState = AssignState{};
    trayState = TrayState{};
    couplingState = CouplingState{};
    aircraftFollowState = AircraftFollowState{};
    viewRequests = ViewRequests{};
    programWindow = ProgramWindow{};
    onPause = nullptr;
}

bool CreateTestMainWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    LoadStringW(instance, IDS_APP_TITLE, viewState.windowTitle, TitleLength);
    LoadStringW(instance, IDC_QUELNA, viewState.windowClassName, TitleLength);
    RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance)) {
        return false;
    }
    // The handle is taken from viewState, so this can only follow a successful CreateMainWindow.
    programWindow.handle = viewState.mainWindow;
    viewState.mainMenu = GetMenu(viewState.mainWindow);
    return true;
}

void DestroyTestMainWindow() {
    // The test may have closed the window already, which leaves a handle that is no longer a
    // window.
    if (viewState.mainWindow != nullptr && IsWindow(viewState.mainWindow)) {
        DestroyWindow(viewState.mainWindow);
    }
    MSG message;
    // A WM_QUIT left in this thread's queue would end the message loop of a later test at once.
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

namespace {

// Empties the folder depth first, because RemoveDirectoryW takes only empty folders. Results are
// ignored, so a path that does not exist does no harm.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attribute is cleared first.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search keeps hold of the folder, so it is closed before the folder is removed.
        FindClose(search);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

} // namespace

ScratchDirectory::ScratchDirectory(const std::wstring& name) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    previous_ = current;
    path_ = previous_ + L"\\" + name;
    // Clears what an earlier run may have left under the same name.
    RemoveTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
    SetCurrentDirectoryW(path_.c_str());
}

ScratchDirectory::~ScratchDirectory() {
    // Windows does not remove a process's current directory, so the old one is restored first.
    SetCurrentDirectoryW(previous_.c_str());
    RemoveTree(path_);
}

std::wstring ScratchDirectory::File(const wchar_t* name) const {
    return path_ + L"\\" + name;
}
