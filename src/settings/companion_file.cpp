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

// The file is written as UTF-16 (little-endian, with its byte order mark), as Windows' own INI
// files may be, and read in the encodings a text editor writes as well:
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
//   VrsDescent=1.5
//   VrsFull=5
//   Vrs=30
//   Vne=0
//   Overspeed=30
//   DcsPort=49711
//
// So
// that any name comes back as it went, and stays readable, each unit of a name stands for
// itself except: a backslash, written "\\"; and "\uXXXX", four hexadecimal digits of the unit,
// for a control character, '=', ';', '[', ']', a space at either end, and half of a surrogate
// pair that has lost its other half.
//
// The program owns its header comment, its sections' lines, and the keys of them it knows; every
// other line of the file (comments, blank lines, other sections, the list of aircraft) is kept as
// it is, in its place.

namespace {

constexpr wchar_t ByteOrderMark = 0xFEFF;
constexpr const wchar_t* HeaderComment =
    L"; The game controllers Quelna remembers, beside its settings file.";
constexpr const wchar_t* TrimSection = L"Trim controller";
constexpr const wchar_t* ForceFeedbackSection = L"Force-feedback controller";
// The sections the program writes, in the order it writes them.
enum OwnSection : size_t { TrimOwn, ForceFeedbackOwn, SimulatorOwn, NoOwnSection };
constexpr const wchar_t* OwnSections[] = {TrimSection, ForceFeedbackSection, SimulatorSection};
// The longest text the program keeps, leaving room for the byte order mark in what it writes.
constexpr size_t LongestText = CompanionTextLength - 2;
// Three bytes of UTF-8 make one unit at the most; anything longer is too long whatever it holds.
constexpr DWORD LargestFile = 3 + 3 * LongestText;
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

// Which of the program's sections a section line opens; NoOwnSection for any other.
OwnSection FindOwnSection(const wchar_t* line, size_t length) {
    for (size_t i = 0; i < std::size(OwnSections); ++i) {
        if (IsSectionLine(line, length, OwnSections[i])) {
            return static_cast<OwnSection>(i);
        }
    }
    return NoOwnSection;
}

// The key of the coupling's section that a line sets; false for none the program knows.
bool FindLineKey(const wchar_t* line, size_t length, SimKey& key) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    return equals != nullptr && FindSimKey(line, static_cast<size_t>(equals - line), key);
}

// A line of that section of the program's that the program writes itself: any line of a
// controller's section but a comment, and the keys it knows of the coupling's (a later
// version's stays), the desk's among them, which an aircraft's file drops.
bool IsOwnLine(OwnSection section, const wchar_t* line, size_t length) {
    if (line[0] == L';') {
        return false;
    }
    SimKey key;
    return section != SimulatorOwn || FindLineKey(line, length, key);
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
    return (settingsFileState.deskKeysNamed & (SimKeySet{1} << static_cast<unsigned>(key))) != 0;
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

// That section of the program's as it is now; nothing when it has none to write.
void WriteOwnSection(TextWriter& out, OwnSection section, bool deskFile) {
    switch (section) {
    case TrimOwn:
        WriteSection(out, TrimSection, identityState.trim);
        break;
    case ForceFeedbackOwn:
        WriteSection(out, ForceFeedbackSection, identityState.forceFeedback);
        break;
    case SimulatorOwn:
        WriteSimulatorSection(out, deskFile);
        break;
    case NoOwnSection:
        break;
    }
}

// Only another program's file has lines other than comments and none of the program's sections;
// the list of aircraft is one of them.
bool IsOwnText(const wchar_t* text, size_t length) {
    bool other = false;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        if (lineLength == 0 || line[0] == L';') {
            continue;
        }
        if (FindOwnSection(line, lineLength) != NoOwnSection ||
            IsSectionLine(line, lineLength, AircraftSectionName)) {
            return true;
        }
        other = true;
    }
    return !other;
}

// Units that no text holds, and a half of a surrogate pair without its other half.
bool IsPlainText(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c < L' ' && c != L'\t' && c != L'\n' && c != L'\r') {
            return false;
        }
        if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// 8-bit text in that code page, refused when it is not valid there or does not fit.
bool DecodeBytes(UINT codePage, const uint8_t* bytes, size_t size, wchar_t* text, size_t& length) {
    const char* from = reinterpret_cast<const char*>(bytes);
    const int count = static_cast<int>(size);
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, count, nullptr, 0);
    if (units <= 0 || static_cast<size_t>(units) > LongestText) {
        return false;
    }
    length = static_cast<size_t>(
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, count, text, units));
    return length == static_cast<size_t>(units);
}

// The bytes as text, by their byte order mark or, failing one, as UTF-8 or the ANSI code page.
bool DecodeEncoding(const uint8_t* bytes, size_t size, wchar_t* text, size_t& length) {
    length = 0;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (size % 2 != 0 || (size - 2) / 2 > LongestText) {
            return false;
        }
        length = (size - 2) / 2;
        std::memcpy(text, bytes + 2, size - 2);
        return true;
    }
    const bool marked = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    const uint8_t* body = marked ? bytes + 3 : bytes;
    const size_t bodySize = marked ? size - 3 : size;
    if (bodySize == 0) {
        return true;
    }
    // Any 8-bit text is valid in some code page: only a mark says that UTF-8 is damaged.
    return DecodeBytes(CP_UTF8, body, bodySize, text, length) ||
           (!marked && DecodeBytes(CP_ACP, body, bodySize, text, length));
}

// One line of the box that names the bad values of the section, under the file's name when it is
// the first of that file.
void NoteProblem(const wchar_t* file, const wchar_t* line) {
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
    swprintf(problem + start, std::size(settingsFileState.companionProblem) - start, L"\n%ls",
             line);
}

void NoteBadValue(const wchar_t* file, const wchar_t* key, size_t keyLength, const wchar_t* value,
                  size_t valueLength, const wchar_t* instead) {
    wchar_t line[256];
    swprintf(line, std::size(line), L"[%ls] %.*ls=%.*ls is not valid; Quelna uses %ls instead.",
             SimulatorSection, static_cast<int>(keyLength), key,
             static_cast<int>(std::min<size_t>(valueLength, 64)), value, instead);
    NoteProblem(file, line);
}

// The vortex ring's two descents out of order: both take their defaults, and the box says so.
void CheckVrsOrder(const wchar_t* file, SimSettings& sim) {
    wchar_t descent[CurveTextLength];
    wchar_t full[CurveTextLength];
    FormatSimKey(SimKey::VrsDescent, sim, descent);
    FormatSimKey(SimKey::VrsFull, sim, full);
    if (KeepVrsOrder(sim)) {
        return;
    }
    wchar_t descentDefault[CurveTextLength];
    wchar_t fullDefault[CurveTextLength];
    FormatSimKey(SimKey::VrsDescent, sim, descentDefault);
    FormatSimKey(SimKey::VrsFull, sim, fullDefault);
    wchar_t line[256];
    swprintf(line, std::size(line),
             L"[%ls] VrsDescent=%ls is not below VrsFull=%ls; Quelna uses %ls and %ls instead.",
             SimulatorSection, descent, full, descentDefault, fullDefault);
    NoteProblem(file, line);
    settingsFileState.companionFaulty = true;
}

// A key of the coupling's section in that file, taken when it is of that home; a bad value
// costs only itself. False when the value was refused.
bool ParseSimulatorKey(const wchar_t* file, const wchar_t* line, size_t length, KeyHome home,
                       SimSettings& sim, SimKeySet& named) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    const size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - line) : 0;
    SimKey key;
    // A line that is no key at all, as a key of a later version, is passed over.
    if (equals == nullptr || !FindSimKey(line, keyLength, key) ||
        SimKeys[static_cast<size_t>(key)].home != home) {
        return true;
    }
    named |= SimKeySet{1} << static_cast<unsigned>(key);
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
    // Lines before any section, and other sections (the aircraft's settings files among them),
    // are kept for the user and not read.
    bool elsewhere = true;
    bool inSimulator = false;
    bool simulatorSeen = false;
    SimKeySet named = 0;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        if (lineLength == 0 || line[0] == L';') {
            continue;
        }
        if (IsSectionLine(line, lineLength)) {
            current = nullptr;
            const OwnSection own = FindOwnSection(line, lineLength);
            elsewhere = own == NoOwnSection;
            inSimulator = IsSectionLine(line, lineLength, SimulatorSection) && !simulatorSeen;
            if (inSimulator) {
                simulatorSeen = true;
                continue;
            }
            if (elsewhere) {
                continue;
            }
            // One of the program's sections twice, the coupling's among them: which one holds?
            if (own == SimulatorOwn || sections[own].seen) {
                return false;
            }
            current = &sections[own];
            current->seen = true;
            continue;
        }
        if (elsewhere) {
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
    if (simulatorSeen) {
        CheckVrsOrder(CompanionFilePath(), sim);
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
// [Simulator] section, whose own line lies in none; no call when it is missing or unreadable.
template <typename Take> void ForEachDeskLine(Take take) {
    static wchar_t text[CompanionTextLength + 1];
    size_t length = 0;
    if (ReadCompanionText(DeskFile, text, length) != CompanionRead::Text) {
        return;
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
}

// The desk's keys of the desk's file, for a run whose companion file is another.
void LoadDeskKeys(SimSettings& sim) {
    SimKeySet named = 0;
    ForEachDeskLine([&](const wchar_t* line, size_t length, bool inSimulator) {
        if (inSimulator) {
            ParseSimulatorKey(DeskFile, line, length, KeyHome::Desk, sim, named);
        }
    });
    settingsFileState.deskKeysNamed = named;
}

bool IsDeskKeyLine(const wchar_t* line, size_t length) {
    SimKey key;
    return FindLineKey(line, length, key) && IsDeskKey(key);
}

// The companion file's identities and aircraft's keys, and the desk's keys with `takeDesk`.
bool LoadCompanion(bool takeDesk) {
    SimSettings& sim = couplingState.settings;
    static wchar_t text[CompanionTextLength + 1];
    size_t length = 0;
    const CompanionRead read = ReadCompanionText(CompanionFilePath(), text, length);
    // A missing file keeps the controllers in force; one that is there says which, or none.
    if (read == CompanionRead::Missing) {
        return false;
    }
    identityState = IdentityState{};
    if (read == CompanionRead::Unreadable) {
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

bool DecodeCompanionText(const uint8_t* bytes, size_t size,
                         wchar_t (&text)[CompanionTextLength + 1], size_t& length) {
    if (!DecodeEncoding(bytes, size, text, length)) {
        return false;
    }
    text[length] = L'\0';
    return IsPlainText(text, length) && IsOwnText(text, length);
}

CompanionRead ReadCompanionText(const wchar_t* path, wchar_t (&text)[CompanionTextLength + 1],
                                size_t& length) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ? CompanionRead::Missing
                                                                   : CompanionRead::Unreadable;
    }
    static uint8_t bytes[LargestFile + 1];
    DWORD size = 0;
    const bool whole = ReadFile(file, bytes, sizeof bytes, &size, nullptr) && size <= LargestFile;
    CloseHandle(file);
    return whole && DecodeCompanionText(bytes, size, text, length) ? CompanionRead::Text
                                                                   : CompanionRead::Unreadable;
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
    if (setAside) {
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
    const bool deskFile = IsDeskFile(CompanionFilePath());
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    out.Put(HeaderComment);
    out.Put(L"\r\n");
    bool written[std::size(OwnSections)] = {};
    OwnSection section = NoOwnSection;
    bool inSection = false;
    // Blank lines wait for the next line: those right before one of the program's sections are
    // the blank line it writes before each, so that none is added at each save.
    size_t blanks = 0;
    auto putBlanks = [&] {
        for (; blanks > 0; --blanks) {
            out.Put(L"\r\n");
        }
    };
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t length = 0;
    while (NextLine(kept, keptLength, start, line, length)) {
        if (length == 0) {
            ++blanks;
            continue;
        }
        if (IsSectionLine(line, length)) {
            inSection = true;
            section = FindOwnSection(line, length);
            if (section != NoOwnSection) {
                blanks = 0;
                if (!written[section]) {
                    written[section] = true;
                    WriteOwnSection(out, section, deskFile);
                }
                continue;
            }
        } else if (section != NoOwnSection ? IsOwnLine(section, line, length)
                                           : !inSection && length == wcslen(HeaderComment) &&
                                                 wcsncmp(line, HeaderComment, length) == 0) {
            continue;
        }
        putBlanks();
        out.Put(line, length);
        out.Put(L"\r\n");
    }
    const size_t before = out.Length();
    for (size_t i = 0; i < std::size(OwnSections); ++i) {
        if (!written[i]) {
            WriteOwnSection(out, static_cast<OwnSection>(i), deskFile);
        }
    }
    if (out.Length() == before) {
        putBlanks();
    }
    return out.Full() ? 0 : out.Length();
}

bool IsDeskFile(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    wchar_t desk[MAX_PATH];
    return GetFullPathNameW(path, MAX_PATH, full, nullptr) != 0 &&
           GetFullPathNameW(DeskFile, MAX_PATH, desk, nullptr) != 0 &&
           CompareStringOrdinal(full, -1, desk, -1, TRUE) == CSTR_EQUAL;
}

void NameSimulatorKey(SimKey key) {
    settingsFileState.deskKeysNamed |= SimKeySet{1} << static_cast<unsigned>(key);
    settingsFileState.deskChanged = true;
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
    ForEachDeskLine([&](const wchar_t* line, size_t length, bool inSimulator) {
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
    if (!placed) {
        out.Put(out.Length() > 1 ? L"\r\n[" : L"[");
        out.Put(SimulatorSection);
        out.Put(L"]\r\n");
        WriteDeskKeys(out);
    }
    // By the rule of every save: one that cannot be read is kept aside, not lost.
    return StoreCompanionText(DeskFile, text, out.Full() ? 0 : out.Length(), false, error);
}
