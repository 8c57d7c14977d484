#include "settings/companion_file.h"

#include "input/controller_identity.h"
#include "settings/aircraft_section.h"
#include "settings/settings_file.h"
#include "sim/sim_settings.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>

// The file is UTF-16 (little-endian, with its byte order mark), as Windows' own INI files may be:
//
//   [Trim controller]
//   Name=Throttle \u005BLeft\u005D
//   Instance={6F1D2B60-D5A0-11CF-BFC7-444553540000}
//   Product={...}
//
// and a section "[Force-feedback controller]" of the same form when the user chose one, and the
// coupling's section when it is not all defaults:
//
//   [Simulator]
//   Source=X-Plane
//   XPlane=127.0.0.1:49000
//   SpeedCurve=0:70 40:100 120:120
//   Shudder=20
//   GroundBelow=2
//   DcsPort=49711
//
// So
// that any name comes back as it went, and stays readable, each unit of a name stands for
// itself except: a backslash, written "\\"; and "\uXXXX", four hexadecimal digits of the unit,
// for a control character, '=', ';', '[', ']', a space at either end, and half of a surrogate
// pair that has lost its other half.

namespace {

constexpr wchar_t ByteOrderMark = 0xFEFF;
constexpr const wchar_t* TrimSection = L"Trim controller";
constexpr const wchar_t* ForceFeedbackSection = L"Force-feedback controller";
// Anything longer is none of ours.
constexpr DWORD LargestFile = 2 * CompanionTextLength;
constexpr int GuidTextLength = 38;

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool Escaped(const wchar_t* name, size_t i, size_t length) {
    const wchar_t c = name[i];
    if (c < L' ' || c == 0x7F || wcschr(L"=;[]", c) != nullptr) {
        return true;
    }
    if (c == L' ') {
        return i == 0 || i + 1 == length;
    }
    if (IsHighSurrogate(c)) {
        return i + 1 == length || !IsLowSurrogate(name[i + 1]);
    }
    if (IsLowSurrogate(c)) {
        return i == 0 || !IsHighSurrogate(name[i - 1]);
    }
    return false;
}

void WriteSection(TextWriter& out, const wchar_t* section, const ControllerIdentity& identity) {
    if (!identity.known) {
        return;
    }
    out.Put(L"\r\n[");
    out.Put(section);
    out.Put(L"]\r\nName=");
    out.Name(identity.name);
    out.Put(L"\r\nInstance=");
    out.Guid(identity.instance);
    out.Put(L"\r\nProduct=");
    out.Guid(identity.product);
    out.Put(L"\r\n");
}

bool Named(SimKey key) {
    return (settingsFileState.deskKeysNamed & (1u << static_cast<unsigned>(key))) != 0;
}

// The line "Key=value" of the settings in force.
void WriteSimKey(TextWriter& out, SimKey key) {
    wchar_t value[CurveTextLength];
    FormatSimKey(key, couplingState.settings, value);
    out.Put(SimKeyName(key));
    out.Put(L"=");
    out.Put(value);
    out.Put(L"\r\n");
}

// The desk's keys that the desk's file names or the user set; written into an aircraft's file,
// the source of its last save would take over the desk's at the next switch.
void WriteDeskKeys(TextWriter& out) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (IsDeskKey(static_cast<SimKey>(k)) && Named(static_cast<SimKey>(k))) {
            WriteSimKey(out, static_cast<SimKey>(k));
        }
    }
}

// Written once the file had the section, or any of its values is not the default, so that a
// run with the coupling never touched leaves the file as it always was. Only the desk's file
// takes the desk's keys.
void WriteSimulatorSection(TextWriter& out, bool deskFile) {
    bool written[static_cast<size_t>(SimKey::Count)];
    bool defaults = true;
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        const SimKey key = static_cast<SimKey>(k);
        written[k] = !IsDeskKey(key) || (deskFile && Named(key));
        if (!written[k]) {
            continue;
        }
        wchar_t value[CurveTextLength];
        wchar_t fallback[CurveTextLength];
        FormatSimKey(key, couplingState.settings, value);
        FormatSimKey(key, SimSettings{}, fallback);
        defaults = defaults && wcscmp(value, fallback) == 0;
    }
    if (defaults && !settingsFileState.simulatorSection) {
        return;
    }
    out.Put(L"\r\n[");
    out.Put(SimulatorSection);
    out.Put(L"]\r\n");
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (written[k]) {
            WriteSimKey(out, static_cast<SimKey>(k));
        }
    }
}

// One line of the box that names the bad values of the section, under the file's name when it is
// the first of that file.
void NoteBadValue(const wchar_t* file, const wchar_t* key, size_t keyLength, const wchar_t* value,
                  size_t valueLength, const wchar_t* instead) {
    static wchar_t noted[MAX_PATH];
    wchar_t* problem = settingsFileState.companionProblem;
    const size_t used = wcslen(problem);
    wchar_t path[MAX_PATH];
    if (GetFullPathNameW(file, MAX_PATH, path, nullptr) == 0) {
        wcscpy(path, file);
    }
    if (used == 0 || wcscmp(noted, path) != 0) {
        wcscpy(noted, path);
        swprintf(problem + used, std::size(settingsFileState.companionProblem) - used,
                 used == 0 ? L"In %ls:" : L"\n\nIn %ls:", path);
    }
    const size_t start = wcslen(problem);
    swprintf(problem + start, std::size(settingsFileState.companionProblem) - start,
             L"\n[%ls] %.*ls=%.*ls is not valid; Quelna uses %ls instead.", SimulatorSection,
             static_cast<int>(keyLength), key, static_cast<int>(std::min<size_t>(valueLength, 64)),
             value, instead);
}

// A key of the coupling's section in that file, taken when it is of that home; a bad value
// costs only itself. False when the value was refused.
bool ParseSimulatorKey(const wchar_t* file, const wchar_t* line, size_t length, KeyHome home,
                       SimSettings& sim, uint8_t& named) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    const size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - line) : 0;
    SimKey key;
    // A line that is no key at all, as a key of a later version, is passed over.
    if (equals == nullptr || !FindSimKey(line, keyLength, key) ||
        SimKeys[static_cast<size_t>(key)].home != home) {
        return true;
    }
    named |= static_cast<uint8_t>(1u << static_cast<unsigned>(key));
    wchar_t instead[CurveTextLength];
    if (ReadSimKey(line, keyLength, equals + 1, length - keyLength - 1, sim, instead) ==
        SimKeyRead::Bad) {
        NoteBadValue(file, line, keyLength, equals + 1, length - keyLength - 1, instead);
        return false;
    }
    return true;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    return -1;
}

// Reads `digits` hexadecimal digits; false when one is not.
bool ReadHex(const wchar_t*& at, int digits, unsigned long& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexDigit(*at++);
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<unsigned long>(digit);
    }
    return true;
}

bool ParseGuid(const wchar_t* text, size_t length, GUID& g) {
    if (length != GuidTextLength || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
        text[14] != L'-' || text[19] != L'-' || text[24] != L'-') {
        return false;
    }
    const wchar_t* at = text + 1;
    unsigned long value = 0;
    if (!ReadHex(at, 8, value)) {
        return false;
    }
    g.Data1 = value;
    ++at;
    if (!ReadHex(at, 4, value)) {
        return false;
    }
    g.Data2 = static_cast<unsigned short>(value);
    ++at;
    if (!ReadHex(at, 4, value)) {
        return false;
    }
    g.Data3 = static_cast<unsigned short>(value);
    ++at;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            ++at;
        }
        if (!ReadHex(at, 2, value)) {
            return false;
        }
        g.Data4[i] = static_cast<unsigned char>(value);
    }
    return true;
}

bool ParseName(const wchar_t* text, size_t length, wchar_t (&name)[MAX_PATH]) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        if (c == L'\\') {
            if (i + 1 < length && text[i + 1] == L'\\') {
                ++i;
            } else if (i + 5 < length && text[i + 1] == L'u') {
                const wchar_t* at = text + i + 2;
                unsigned long value = 0;
                if (!ReadHex(at, 4, value)) {
                    return false;
                }
                c = static_cast<wchar_t>(value);
                i += 5;
            } else {
                return false;
            }
        }
        if (c == L'\0' || n + 1 >= MAX_PATH) {
            return false;
        }
        name[n++] = c;
    }
    name[n] = L'\0';
    return true;
}

// One section as it is read: which keys came, with their values.
struct SectionRead {
    ControllerIdentity identity;
    bool seen;
    bool name;
    bool instance;
    bool product;
};

bool ParseKey(const wchar_t* line, size_t length, SectionRead& section) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    if (equals == nullptr) {
        return false;
    }
    const size_t keyLength = static_cast<size_t>(equals - line);
    const wchar_t* value = equals + 1;
    const size_t valueLength = length - keyLength - 1;
    auto is = [&](const wchar_t* key) {
        return keyLength == wcslen(key) && wcsncmp(line, key, keyLength) == 0;
    };
    bool* done = nullptr;
    bool good = false;
    if (is(L"Name")) {
        done = &section.name;
        good = ParseName(value, valueLength, section.identity.name);
    } else if (is(L"Instance")) {
        done = &section.instance;
        good = ParseGuid(value, valueLength, section.identity.instance);
    } else if (is(L"Product")) {
        done = &section.product;
        good = ParseGuid(value, valueLength, section.identity.product);
    }
    if (!good || *done) {
        return false;
    }
    *done = true;
    return true;
}

bool Whole(const SectionRead& section) {
    return !section.seen || (section.name && section.instance && section.product);
}

// Reads the identities and the aircraft's keys from a file's text, `length` units after the byte
// order mark, and the desk's keys too with `takeDesk`; false, with nothing taken, when it is not
// a companion file whole and sound.
bool ParseCompanionText(const wchar_t* text, size_t length, bool takeDesk, SimSettings& sim) {
    SectionRead sections[2] = {};
    SectionRead* current = nullptr;
    // The aircraft's settings files are read on their own.
    bool aircraft = false;
    bool inSimulator = false;
    bool simulatorSeen = false;
    uint8_t named = 0;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        if (lineLength == 0 || line[0] == L';') {
            continue;
        }
        if (line[0] == L'[') {
            if (!IsSectionLine(line, lineLength)) {
                return false;
            }
            current = nullptr;
            aircraft = IsSectionLine(line, lineLength, AircraftSectionName);
            if (aircraft) {
                continue;
            }
            inSimulator = IsSectionLine(line, lineLength, SimulatorSection) && !simulatorSeen;
            if (inSimulator) {
                simulatorSeen = true;
                continue;
            }
            const wchar_t* names[2] = {TrimSection, ForceFeedbackSection};
            for (int i = 0; i < 2; ++i) {
                if (IsSectionLine(line, lineLength, names[i]) && !sections[i].seen) {
                    current = &sections[i];
                }
            }
            if (current == nullptr) {
                return false;
            }
            current->seen = true;
            continue;
        }
        if (aircraft) {
            continue;
        }
        if (inSimulator) {
            for (KeyHome home : {KeyHome::Aircraft, KeyHome::Desk}) {
                if ((home == KeyHome::Aircraft || takeDesk) &&
                    !ParseSimulatorKey(CompanionFilePath(), line, lineLength, home, sim, named)) {
                    settingsFileState.companionFaulty = true;
                }
            }
            continue;
        }
        if (current == nullptr || !ParseKey(line, lineLength, *current)) {
            return false;
        }
    }
    if (!sections[0].seen && !sections[1].seen && !simulatorSeen) {
        return false;
    }
    if (!Whole(sections[0]) || !Whole(sections[1])) {
        return false;
    }
    sections[0].identity.known = sections[0].seen;
    sections[1].identity.known = sections[1].seen;
    identityState.trim = sections[0].identity;
    identityState.forceFeedback = sections[1].identity;
    settingsFileState.simulatorSection = simulatorSeen;
    if (takeDesk) {
        settingsFileState.deskKeysNamed = named;
    }
    return true;
}

// Calls `take` with each line of the desk's file as it is now, and whether it lies in its first
// [Simulator] section, whose own line lies in none; false when the file is there but cannot be
// read, with no call.
template <typename Take> bool ForEachDeskLine(Take take) {
    static wchar_t text[CompanionTextLength + 1];
    size_t length = 0;
    if (!ReadCompanionText(DeskFile, text, length)) {
        return GetFileAttributesW(DeskFile) == INVALID_FILE_ATTRIBUTES;
    }
    bool inSimulator = false;
    bool seen = false;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        if (IsSectionLine(line, lineLength)) {
            inSimulator = !seen && IsSectionLine(line, lineLength, SimulatorSection);
            seen = seen || inSimulator;
            take(line, lineLength, false);
            continue;
        }
        take(line, lineLength, inSimulator);
    }
    return true;
}

// The desk's keys of the desk's file, for a run whose companion file is another.
void LoadDeskKeys(SimSettings& sim) {
    uint8_t named = 0;
    ForEachDeskLine([&](const wchar_t* line, size_t length, bool inSimulator) {
        if (inSimulator) {
            ParseSimulatorKey(DeskFile, line, length, KeyHome::Desk, sim, named);
        }
    });
    settingsFileState.deskKeysNamed = named;
}

bool IsDeskKeyLine(const wchar_t* line, size_t length) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    SimKey key;
    return equals != nullptr && FindSimKey(line, static_cast<size_t>(equals - line), key) &&
           IsDeskKey(key);
}

// The companion file's identities and aircraft's keys, and the desk's keys with `takeDesk`.
bool LoadCompanion(bool takeDesk) {
    SimSettings& sim = couplingState.settings;
    static wchar_t text[CompanionTextLength + 1];
    size_t length = 0;
    const bool read = ReadCompanionText(CompanionFilePath(), text, length);
    // A missing file keeps the controllers in force; one that is there says which, or none.
    if (!read && GetFileAttributesW(CompanionFilePath()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    identityState = IdentityState{};
    if (!read) {
        return false;
    }
    SimSettings taken = sim;
    if (!ParseCompanionText(text, length, takeDesk, taken)) {
        settingsFileState.companionFaulty = false;
        settingsFileState.companionProblem[0] = L'\0';
        return false;
    }
    sim = taken;
    return true;
}

} // namespace

void TextWriter::Name(const wchar_t* name) {
    const size_t length = wcslen(name);
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == L'\\') {
            Put(L"\\\\");
        } else if (Escaped(name, i, length)) {
            wchar_t code[7];
            swprintf(code, 7, L"\\u%04X", static_cast<unsigned>(name[i]));
            Put(code);
        } else {
            Unit(name[i]);
        }
    }
}

void TextWriter::Guid(const GUID& g) {
    wchar_t text[GuidTextLength + 1];
    swprintf(text, GuidTextLength + 1, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
             g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    Put(text);
}

bool NextLine(const wchar_t* text, size_t length, size_t& start, const wchar_t*& line,
              size_t& lineLength) {
    if (start >= length) {
        return false;
    }
    size_t end = start;
    while (end < length && text[end] != L'\n') {
        ++end;
    }
    line = text + start;
    lineLength = end - start;
    start = end + 1;
    if (lineLength > 0 && line[lineLength - 1] == L'\r') {
        --lineLength;
    }
    return true;
}

bool IsSectionLine(const wchar_t* line, size_t length, const wchar_t* name) {
    if (length < 2 || line[0] != L'[' || line[length - 1] != L']') {
        return false;
    }
    return name == nullptr ||
           (length - 2 == wcslen(name) && wcsncmp(line + 1, name, length - 2) == 0);
}

bool ReadCompanionText(const wchar_t* path, wchar_t (&text)[CompanionTextLength + 1],
                       size_t& length) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD size = 0;
    const bool whole = ReadFile(file, text, LargestFile, &size, nullptr) && size < LargestFile;
    CloseHandle(file);
    if (!whole || size < 2 || size % 2 != 0 || text[0] != ByteOrderMark) {
        return false;
    }
    length = size / 2 - 1;
    wmemmove(text, text + 1, length);
    text[length] = L'\0';
    return true;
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
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    out.Put(L"; The game controllers Quelna remembers, beside its settings file.\r\n");
    WriteSection(out, TrimSection, identityState.trim);
    WriteSection(out, ForceFeedbackSection, identityState.forceFeedback);
    WriteSimulatorSection(out, IsDeskFile(CompanionFilePath()));
    KeepAircraftSection(CompanionFilePath(), out);
    return out.Length();
}

bool IsDeskFile(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    wchar_t desk[MAX_PATH];
    return GetFullPathNameW(path, MAX_PATH, full, nullptr) != 0 &&
           GetFullPathNameW(DeskFile, MAX_PATH, desk, nullptr) != 0 &&
           CompareStringOrdinal(full, -1, desk, -1, TRUE) == CSTR_EQUAL;
}

void NameSimulatorKey(SimKey key) {
    settingsFileState.deskKeysNamed |= static_cast<uint8_t>(1u << static_cast<unsigned>(key));
    settingsFileState.deskChanged = true;
}

bool LoadCompanionFile() {
    // The curve, the shudder and the ground's height are the aircraft's: the defaults where its
    // file has none.
    SimSettings& sim = couplingState.settings;
    sim.curve = DefaultSpeedCurve;
    sim.shudderPercent = DefaultShudderPercent;
    sim.groundBelowCm = DefaultGroundBelowCm;
    settingsFileState.simulatorSection = false;
    settingsFileState.companionFaulty = false;
    settingsFileState.companionProblem[0] = L'\0';
    const bool shared = IsDeskFile(CompanionFilePath());
    const bool firstRead = !settingsFileState.deskRead;
    settingsFileState.deskRead = true;
    const bool loaded = LoadCompanion(shared && firstRead);
    if (!shared && firstRead) {
        LoadDeskKeys(sim);
    }
    return loaded;
}

bool StoreDeskKeys(DWORD& error) {
    static wchar_t text[CompanionTextLength];
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    bool placed = false;
    // A file that is there but cannot be read stays as it is rather than lost.
    const bool read = ForEachDeskLine([&](const wchar_t* line, size_t length, bool inSimulator) {
        if (inSimulator && IsDeskKeyLine(line, length)) {
            return;
        }
        out.Put(line, length);
        out.Put(L"\r\n");
        if (!placed && IsSectionLine(line, length, SimulatorSection)) {
            WriteDeskKeys(out);
            placed = true;
        }
    });
    if (!read) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    if (!placed) {
        out.Put(out.Length() > 1 ? L"\r\n[" : L"[");
        out.Put(SimulatorSection);
        out.Put(L"]\r\n");
        WriteDeskKeys(out);
    }
    if (out.Full()) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    return StoreFile(DeskFile, text, static_cast<DWORD>(out.Length() * sizeof text[0]), false,
                     error);
}
