#include "settings/companion_file.h"

#include "input/controller_identity.h"
#include "platform/file_services.h"
#include "settings/companion_sections.h"
#include "settings/settings_file.h"
#include "settings/store_file.h"
#include "sim/sim_settings.h"

#include <cwchar>
#include <iterator>

namespace {

// Three bytes of UTF-8 make one unit at the most; anything longer is too long whatever it holds.
constexpr DWORD LargestFile = 3 + 3 * LongestCompanionText;

// The first companion file of the run that cannot be read, for the start to tell.
void KeepUnreadable(const wchar_t* path, TextFault fault) {
    SettingsFileState& state = settingsFileState;
    if (state.unreadable[0] != L'\0') {
        return;
    }
    wcsncpy(state.unreadable, path, MAX_PATH - 1);
    state.unreadable[MAX_PATH - 1] = L'\0';
    state.unreadableFault = fault;
    state.unreadableUntold = true;
}

// The start told the user of that file: its keeping aside is no news.
bool Told(const wchar_t* path) {
    return CompareStringOrdinal(path, -1, settingsFileState.unreadable, -1, TRUE) == CSTR_EQUAL;
}

// The text of that companion file as it is now; empty when it is missing or unreadable, which
// the run's first read keeps for the start to tell.
const wchar_t* ReadText(const wchar_t* path, size_t& length, bool firstRead, CompanionRead& read) {
    static wchar_t text[CompanionTextLength + 1];
    TextFault fault = TextFault::None;
    read = ReadCompanionText(path, text, length, &fault);
    if (read == CompanionRead::Unreadable && firstRead) {
        KeepUnreadable(path, fault);
    }
    if (read != CompanionRead::Text) {
        length = 0;
    }
    return text;
}

// The desk's file as it is now; empty when it is missing or unreadable.
const wchar_t* ReadDeskText(size_t& length, bool firstRead = false) {
    CompanionRead read;
    return ReadText(DeskFile, length, firstRead, read);
}

// The desk's keys of the desk's file, each refused one noted; the keys it names.
SimKeySet ReadDeskKeys(SimSettings& sim, bool firstRead) {
    SimKeySet named = 0;
    wchar_t path[MAX_PATH];
    FullPathOf(DeskFile, path);
    size_t length = 0;
    const wchar_t* text = ReadDeskText(length, firstRead);
    ForEachSimulatorLine(
        text, length, [&](const wchar_t* line, size_t lineLength, bool inSimulator) {
            if (inSimulator) {
                ParseSimulatorKey(path, line, lineLength, KeyHome::Desk, sim, named);
            }
        });
    return named;
}

// The companion file's identities and aircraft's keys, and the desk's keys with `takeDesk`.
bool LoadCompanion(bool takeDesk, bool firstRead) {
    SimSettings& sim = couplingState.settings;
    size_t length = 0;
    CompanionRead read;
    const wchar_t* text = ReadText(CompanionFilePath(), length, firstRead, read);
    // A missing file keeps the controllers in force; one that is there says which, or none.
    if (read == CompanionRead::Missing) {
        return false;
    }
    identityState = IdentityState{};
    if (read == CompanionRead::Unreadable) {
        return false;
    }
    SimSettings taken = sim;
    wchar_t path[MAX_PATH];
    FullPathOf(CompanionFilePath(), path);
    if (!ParseCompanionText(path, text, length, takeDesk, taken)) {
        return false;
    }
    sim = taken;
    return true;
}

} // namespace

CompanionRead ReadCompanionText(const wchar_t* path, wchar_t (&text)[CompanionTextLength + 1],
                                size_t& length, TextFault* fault) {
    TextFault why = TextFault::None;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return CompanionRead::Missing;
        }
        why = attributes & FILE_ATTRIBUTE_DIRECTORY ? TextFault::Folder : TextFault::Unopened;
    } else {
        static uint8_t bytes[LargestFile + 1];
        DWORD size = 0;
        const bool read = ReadFile(file, bytes, sizeof bytes, &size, nullptr);
        CloseHandle(file);
        why = !read                ? TextFault::Unopened
              : size > LargestFile ? TextFault::TooLong
                                   : JudgeCompanionText(bytes, size, text, length);
    }
    if (fault != nullptr) {
        *fault = why;
    }
    return why == TextFault::None ? CompanionRead::Text : CompanionRead::Unreadable;
}

bool StoreCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool keepStored,
                        DWORD& error) {
    const DWORD attributes = GetFileAttributesW(path);
    if (length == 0) {
        error = ERROR_FILE_TOO_LARGE;
        return keepStored && attributes != INVALID_FILE_ATTRIBUTES;
    }
    static wchar_t found[CompanionTextLength + 1];
    size_t foundLength = 0;
    // A folder of that name is no file to keep: the save fails on it, as it always did.
    const bool setAside = !keepStored && attributes != INVALID_FILE_ATTRIBUTES &&
                          !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          ReadCompanionText(path, found, foundLength) == CompanionRead::Unreadable;
    wchar_t aside[MAX_PATH];
    if (setAside) {
        const int asideLength = swprintf(aside, MAX_PATH, L"%ls%ls", path, UnreadableSuffix);
        if (asideLength < 0 || asideLength >= MAX_PATH) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
    }
    if (!StoreFile(path, text, static_cast<DWORD>(length * sizeof text[0]), keepStored, error,
                   setAside ? aside : nullptr)) {
        return false;
    }
    if (setAside && !Told(path)) {
        wcscpy(settingsFileState.setAside, path);
    }
    return true;
}

void DescribeSetAside(const wchar_t* path, wchar_t* text, size_t size) {
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name != nullptr ? name + 1 : path;
    swprintf(text, size, L"%ls could not be read. It was kept as %ls%ls.", name, name,
             UnreadableSuffix);
}

void DescribeUnreadable(bool fullPath, wchar_t* text, size_t size) {
    const SettingsFileState& state = settingsFileState;
    const wchar_t* why = L"could not be opened";
    switch (state.unreadableFault) {
    case TextFault::Binary:
        why = L"holds binary data";
        break;
    case TextFault::Encoding:
        why = L"is not UTF-16, UTF-8 or ANSI text";
        break;
    case TextFault::TooLong:
        why = L"is too long";
        break;
    case TextFault::Foreign:
        why = L"is another program's file";
        break;
    case TextFault::Folder:
        why = L"is a folder";
        break;
    case TextFault::None:
    case TextFault::Unopened:
        break;
    }
    const wchar_t* name = BareName(state.unreadable);
    // A folder is never kept aside: the save fails on it.
    wchar_t kept[MAX_PATH + 64] = L".";
    if (state.unreadableFault != TextFault::Folder) {
        swprintf(kept, std::size(kept), L", and will keep %ls as %ls%ls when it saves.",
                 fullPath ? L"the file" : L"it", name, UnreadableSuffix);
    }
    wchar_t path[MAX_PATH];
    if (GetFullPathNameW(state.unreadable, MAX_PATH, path, nullptr) == 0) {
        wcscpy(path, state.unreadable);
    }
    if (fullPath) {
        swprintf(text, size, L"Quelna could not read\n%ls\n\nIt %ls. Quelna uses its defaults%ls",
                 path, why, kept);
    } else {
        swprintf(text, size, L"%ls could not be read: it %ls. Quelna uses its defaults%ls", name,
                 why, kept);
    }
}

const wchar_t* CompanionFilePath() {
    static wchar_t path[MAX_PATH];
    const wchar_t* settings = SettingsFilePath();
    const size_t length = wcslen(settings);
    if (length >= 4 && _wcsicmp(settings + length - 4, L".dat") == 0) {
        swprintf(path, MAX_PATH, L"%.*ls.ini", static_cast<int>(length - 4), settings);
    } else {
        swprintf(path, MAX_PATH, L"%ls.ini", settings);
    }
    return path;
}

size_t MakeCompanionText(wchar_t (&text)[CompanionTextLength]) {
    // Read afresh: a line written by hand while the program runs is kept too.
    static wchar_t kept[CompanionTextLength + 1];
    size_t keptLength = 0;
    if (ReadCompanionText(CompanionFilePath(), kept, keptLength) != CompanionRead::Text) {
        keptLength = 0;
    }
    // Only the desk's file takes the desk's keys: in an aircraft's, they are dropped.
    return MergeCompanionText(kept, keptLength, IsDeskFile(CompanionFilePath()), text);
}

bool IsDeskFile(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    wchar_t desk[MAX_PATH];
    return GetFullPathNameW(path, MAX_PATH, full, nullptr) != 0 &&
           GetFullPathNameW(DeskFile, MAX_PATH, desk, nullptr) != 0 &&
           CompareStringOrdinal(full, -1, desk, -1, TRUE) == CSTR_EQUAL;
}

void NameSimulatorKey(SimKey key) {
    settingsFileState.keysSet |= KeyBit(key);
    if (IsDeskKey(key)) {
        settingsFileState.deskKeysNamed |= KeyBit(key);
        settingsFileState.deskChanged = true;
    }
}

bool LoadCompanionFile() {
    // The curve, the cues and the ground's height are the aircraft's: the defaults where its
    // file has none.
    SimSettings& sim = couplingState.settings;
    TakeAircraftDefaults(sim);
    settingsFileState.simulatorSection = false;
    settingsFileState.companionFaulty = false;
    settingsFileState.companionProblem[0] = L'\0';
    const bool shared = IsDeskFile(CompanionFilePath());
    const bool firstRead = !settingsFileState.deskRead;
    settingsFileState.deskRead = true;
    // The aircraft's keys that the user set belonged to the file left; the desk's stay the user's.
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (!IsDeskKey(static_cast<SimKey>(k))) {
            settingsFileState.keysSet &= ~KeyBit(static_cast<SimKey>(k));
        }
    }
    const bool loaded = LoadCompanion(shared && firstRead, firstRead);
    if (!shared && firstRead) {
        settingsFileState.deskKeysNamed = ReadDeskKeys(sim, true);
    }
    // Taken once a run, the desk's keys are read at every load all the same, so that one refused
    // is said each time the others are.
    if (!firstRead) {
        SimSettings unused = sim;
        ReadDeskKeys(unused, false);
    }
    return loaded;
}

bool StoreDeskKeys(DWORD& error) {
    static wchar_t text[CompanionTextLength];
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    size_t deskLength = 0;
    const wchar_t* desk = ReadDeskText(deskLength);
    const SimKeySet asWritten = KeysAsWritten(desk, deskLength, true);
    bool placed = false;
    ForEachSimulatorLine(
        desk, deskLength, [&](const wchar_t* line, size_t length, bool inSimulator) {
            SimKey key;
            if (inSimulator && IsDeskKeyLine(line, length, key) && (asWritten & KeyBit(key)) == 0) {
                return;
            }
            out.Put(line, length);
            out.Put(L"\r\n");
            if (!placed && IsSectionLine(line, length, SimulatorSection)) {
                WriteDeskKeys(out, asWritten);
                placed = true;
            }
        });
    if (!placed) {
        out.Put(out.Length() > 1 ? L"\r\n[" : L"[");
        out.Put(SimulatorSection);
        out.Put(L"]\r\n");
        WriteDeskKeys(out, asWritten);
    }
    // By the rule of every save: one that cannot be read is kept aside, not lost.
    return StoreCompanionText(DeskFile, text, out.Full() ? 0 : out.Length(), false, error);
}
