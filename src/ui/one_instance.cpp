#include "ui/one_instance.h"

#include "controller/init_cycle.h"
#include "settings/settings_file.h"
#include "ui/windows_services.h"

#include <cwchar>
#include <iterator>

InstanceState instanceState;

namespace {

constexpr const wchar_t* InstanceMutexName = L"Local\\Quelna.OneInstance";
constexpr const wchar_t* ProblemCaption = L"Quelna";
// How long a second start looks for the running one's window. The running one may be starting
// (no window yet) or ending (its window gone, its settings still being written): a start that
// finds neither within this time runs on its own.
constexpr ULONGLONG LookForRunning = 10000;
constexpr DWORD LookPeriod = 50;

} // namespace

bool HandOverToRunningQuelna(const wchar_t* windowClass, bool chosen, const wchar_t* reason) {
    bool first = false;
    instanceState.mutex = ClaimInstance(InstanceMutexName, first);
    if (first || instanceState.mutex == nullptr) {
        return false;
    }
    // Named in full, so that the running one, in another working directory, finds the same file.
    // Refused arguments are not judged again there, where a relative name may mean another
    // file: the running one tells the user this start's reason. A start that names no file
    // hands over nothing to switch to.
    static wchar_t commandLine[LongestCommandLine];
    if (!chosen) {
        swprintf(commandLine, std::size(commandLine), L"%ls", reason);
    } else if (settingsFileState.path[0] != L'\0') {
        swprintf(commandLine, std::size(commandLine), L"\"%ls\"", settingsFileState.path);
    } else {
        commandLine[0] = L'\0';
    }
    const ULONG_PTR kind = chosen ? HandedCommandLine : HandedRefusal;
    const ULONGLONG deadline = GetTickCount64() + LookForRunning;
    do {
        HWND running = FindWindowW(windowClass, nullptr);
        if (running != nullptr && SendText(running, kind, commandLine)) {
            return true;
        }
        if (AwaitInstance(instanceState.mutex, LookPeriod)) {
            return false; // the other one has ended
        }
    } while (GetTickCount64() < deadline);
    return false;
}

void LeaveInstance() {
    ReleaseInstance(instanceState.mutex);
    instanceState.mutex = nullptr;
}

bool TakeHandedCommandLine(HWND window, const COPYDATASTRUCT& data) {
    const size_t units = data.cbData / sizeof(wchar_t);
    const auto* text = static_cast<const wchar_t*>(data.lpData);
    const bool kind = data.dwData == HandedCommandLine || data.dwData == HandedRefusal;
    if (!kind || text == nullptr || data.cbData % sizeof(wchar_t) != 0 || units == 0 ||
        units > std::size(instanceState.handed) || text[units - 1] != L'\0') {
        return false;
    }
    wmemcpy(instanceState.handed, text, units);
    instanceState.refused = data.dwData == HandedRefusal;
    // The sender waits for the answer; the switch, with its pauses and boxes, comes after it.
    PostMessageW(window, HandedOverMessage, 0, 0);
    return true;
}

void ActOnHandedCommandLine(HWND window) {
    ShowWithoutActivation(window);
    wchar_t next[MAX_PATH];
    wchar_t reason[2 * MAX_PATH + 512];
    // A start that refused its arguments said why; they are not judged again here.
    const NextSettingsFile named =
        instanceState.refused
            ? NextSettingsFile::Refused
            : ChooseNextSettingsFile(instanceState.handed, next, reason, std::size(reason));
    switch (named) {
    case NextSettingsFile::Refused: {
        wchar_t problem[3 * MAX_PATH + 1024];
        ExplainRefusal(instanceState.refused ? instanceState.handed : reason, problem,
                       std::size(problem));
        MessageBoxW(nullptr, problem, ProblemCaption, MB_ICONWARNING | MB_OK);
        break;
    }
    case NextSettingsFile::Other:
        SwitchSettingsFile(next);
        break;
    case NextSettingsFile::Same:
        break;
    }
}
