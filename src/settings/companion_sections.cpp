#include "settings/companion_sections.h"

#include "input/identity_record.h"
#include "settings/aircraft_section.h"
#include "settings/settings_file.h"
#include "sim/sim_settings.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

// The program's sections of the file:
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
//   SimConnectDll=C:\MSFS SDK\SimConnect SDK\lib\SimConnect.dll
//
// The program owns its header comment, its sections' lines, and the keys of them it knows; every
// other line of the file (comments, blank lines, other sections, the list of aircraft) is kept as
// it is, in its place.

namespace {

constexpr const wchar_t* HeaderComment =
    L"; The game controllers Quelna remembers, beside its settings file.";
constexpr const wchar_t* TrimSection = L"Trim controller";
constexpr const wchar_t* ForceFeedbackSection = L"Force-feedback controller";
// The sections the program writes, in the order it writes them.
enum OwnSection : size_t { TrimOwn, ForceFeedbackOwn, SimulatorOwn, NoOwnSection };
constexpr const wchar_t* OwnSections[] = {TrimSection, ForceFeedbackSection, SimulatorSection};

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
    wchar_t value[SimKeyTextLength];
    FormatSimKey(key, couplingState.settings, value);
    out.Put(SimKeyName(key));
    out.Put(L"=");
    out.Put(value);
    out.Put(L"\r\n");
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
        wchar_t value[SimKeyTextLength];
        wchar_t fallback[SimKeyTextLength];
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

// One line of the box that names the bad values of the section, under the file's full path when
// it is the first of that file.
void NoteProblem(const wchar_t* path, const wchar_t* line) {
    static wchar_t noted[MAX_PATH];
    wchar_t* problem = settingsFileState.companionProblem;
    const size_t used = wcslen(problem);
    if (used == 0 || wcscmp(noted, path) != 0) {
        wcsncpy(noted, path, MAX_PATH - 1);
        swprintf(problem + used, std::size(settingsFileState.companionProblem) - used,
                 used == 0 ? L"In %ls:" : L"\n\nIn %ls:", path);
    }
    const size_t start = wcslen(problem);
    swprintf(problem + start, std::size(settingsFileState.companionProblem) - start, L"\n%ls",
             line);
}

void NoteBadValue(const wchar_t* path, const wchar_t* key, size_t keyLength, const wchar_t* value,
                  size_t valueLength, const wchar_t* instead) {
    // An unset key has no default to name.
    wchar_t uses[SimKeyTextLength + 32];
    if (instead[0] != L'\0') {
        swprintf(uses, std::size(uses), L"Quelna uses %ls instead.", instead);
    } else {
        wcscpy(uses, L"Quelna leaves it unset.");
    }
    wchar_t line[2 * SimKeyTextLength + 128];
    swprintf(line, std::size(line), L"[%ls] %.*ls=%.*ls is not valid; %ls", SimulatorSection,
             static_cast<int>(keyLength), key, static_cast<int>(std::min<size_t>(valueLength, 64)),
             value, uses);
    NoteProblem(path, line);
}

// The vortex ring's two descents out of order: both take their defaults, and the box says so.
void CheckVrsOrder(const wchar_t* path, SimSettings& sim) {
    wchar_t descent[SimKeyTextLength];
    wchar_t full[SimKeyTextLength];
    FormatSimKey(SimKey::VrsDescent, sim, descent);
    FormatSimKey(SimKey::VrsFull, sim, full);
    if (KeepVrsOrder(sim)) {
        return;
    }
    wchar_t descentDefault[SimKeyTextLength];
    wchar_t fullDefault[SimKeyTextLength];
    FormatSimKey(SimKey::VrsDescent, sim, descentDefault);
    FormatSimKey(SimKey::VrsFull, sim, fullDefault);
    wchar_t line[256];
    swprintf(line, std::size(line),
             L"[%ls] VrsDescent=%ls is not below VrsFull=%ls; Quelna uses %ls and %ls instead.",
             SimulatorSection, descent, full, descentDefault, fullDefault);
    NoteProblem(path, line);
    settingsFileState.companionFaulty = true;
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

} // namespace

void WriteDeskKeys(TextWriter& out) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (IsDeskKey(static_cast<SimKey>(k)) && Named(static_cast<SimKey>(k))) {
            WriteSimKey(out, static_cast<SimKey>(k));
        }
    }
}

bool ParseSimulatorKey(const wchar_t* path, const wchar_t* line, size_t length, KeyHome home,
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
    wchar_t instead[SimKeyTextLength];
    if (ReadSimKey(line, keyLength, equals + 1, length - keyLength - 1, sim, instead) ==
        SimKeyRead::Bad) {
        NoteBadValue(path, line, keyLength, equals + 1, length - keyLength - 1, instead);
        return false;
    }
    return true;
}

bool ParseCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool takeDesk,
                        SimSettings& sim) {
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
                    !ParseSimulatorKey(path, line, lineLength, home, sim, named)) {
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
        CheckVrsOrder(path, sim);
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

bool IsDeskKeyLine(const wchar_t* line, size_t length) {
    SimKey key;
    return FindLineKey(line, length, key) && IsDeskKey(key);
}

bool DecodeCompanionText(const uint8_t* bytes, size_t size,
                         wchar_t (&text)[CompanionTextLength + 1], size_t& length) {
    if (!DecodeEncoding(bytes, size, text, length)) {
        return false;
    }
    text[length] = L'\0';
    return IsPlainText(text, length) && IsOwnText(text, length);
}

size_t MergeCompanionText(const wchar_t* kept, size_t keptLength, bool deskFile,
                          wchar_t (&text)[CompanionTextLength]) {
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
