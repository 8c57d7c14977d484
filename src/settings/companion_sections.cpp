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

constexpr size_t NoteLength = 256;
constexpr const wchar_t* KeptAsWritten =
    L"Quelna keeps the section as it is and remembers no controller from it.";

} // namespace

OwnSection FindOwnSection(const wchar_t* line, size_t length) {
    for (size_t i = 0; i < std::size(OwnSections); ++i) {
        if (IsSectionLine(line, length, OwnSections[i])) {
            return static_cast<OwnSection>(i);
        }
    }
    return NoOwnSection;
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

namespace {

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

// The section's damage in one line of the box: the line that cannot be read, or the key missing.
void NoteDamage(const wchar_t* path, OwnSection own, const SectionRead& section) {
    const wchar_t* missing = !section.name ? L"Name" : !section.instance ? L"Instance" : L"Product";
    wchar_t line[NoteLength];
    if (section.badLine != 0) {
        swprintf(line, std::size(line), L"[%ls], line %u: %.*ls cannot be read; %ls",
                 OwnSections[own], static_cast<unsigned>(section.badLine),
                 static_cast<int>(std::min<size_t>(section.badLength, 64)), section.bad,
                 KeptAsWritten);
    } else {
        swprintf(line, std::size(line), L"[%ls] has no %ls line; %ls", OwnSections[own], missing,
                 KeptAsWritten);
    }
    NoteProblem(path, line);
}

// A second section of a name that the program reads once.
void NoteRepeat(const wchar_t* path, OwnSection own, size_t number) {
    wchar_t line[NoteLength];
    swprintf(line, std::size(line),
             L"[%ls], line %u: the section comes again; Quelna reads the first and keeps this one "
             L"as it is.",
             OwnSections[own], static_cast<unsigned>(number));
    NoteProblem(path, line);
}

} // namespace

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

void ReadControllerSections(const wchar_t* text, size_t length, SectionRead (&sections)[2]) {
    SectionRead* current = nullptr;
    size_t number = 0;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        ++number;
        if (lineLength == 0 || line[0] == L';') {
            continue;
        }
        if (IsSectionLine(line, lineLength)) {
            // Only the first section of a name is read: which of two would hold?
            const OwnSection own = FindOwnSection(line, lineLength);
            current = own < SimulatorOwn && !sections[own].seen ? &sections[own] : nullptr;
            if (current != nullptr) {
                current->seen = true;
            }
            continue;
        }
        if (current != nullptr && !current->damaged && !ParseKey(line, lineLength, *current)) {
            current->damaged = true;
            current->badLine = number;
            current->bad = line;
            current->badLength = lineLength;
        }
    }
    for (SectionRead& section : sections) {
        section.damaged = section.damaged ||
                          (section.seen && !(section.name && section.instance && section.product));
        section.identity.known = section.seen && !section.damaged;
    }
}

bool ParseCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool takeDesk,
                        SimSettings& sim) {
    SectionRead sections[2] = {};
    ReadControllerSections(text, length, sections);
    // Only the first coupling's section is read. Lines before any section, and other sections
    // (the aircraft's settings files among them), are kept for the user and not read.
    bool seen[std::size(OwnSections)] = {};
    bool inSimulator = false;
    SimKeySet named = 0;
    size_t number = 0;
    size_t start = 0;
    const wchar_t* line = nullptr;
    size_t lineLength = 0;
    while (NextLine(text, length, start, line, lineLength)) {
        ++number;
        if (lineLength == 0 || line[0] == L';') {
            continue;
        }
        if (IsSectionLine(line, lineLength)) {
            const OwnSection own = FindOwnSection(line, lineLength);
            inSimulator = own == SimulatorOwn && !seen[own];
            if (own != NoOwnSection && seen[own]) {
                NoteRepeat(path, own, number);
                settingsFileState.companionFaulty = true;
            }
            if (own != NoOwnSection) {
                seen[own] = true;
            }
            continue;
        }
        if (!inSimulator) {
            continue;
        }
        for (KeyHome home : {KeyHome::Aircraft, KeyHome::Desk}) {
            if ((home == KeyHome::Aircraft || takeDesk) &&
                !ParseSimulatorKey(path, line, lineLength, home, sim, named)) {
                settingsFileState.companionFaulty = true;
            }
        }
    }
    if (!seen[TrimOwn] && !seen[ForceFeedbackOwn] && !seen[SimulatorOwn]) {
        return false;
    }
    if (seen[SimulatorOwn]) {
        CheckVrsOrder(path, sim);
    }
    // A damaged controller's section costs only itself: the others count.
    for (OwnSection own : {TrimOwn, ForceFeedbackOwn}) {
        if (sections[own].damaged) {
            NoteDamage(path, own, sections[own]);
            settingsFileState.companionFaulty = true;
            sections[own].identity = ControllerIdentity{};
        }
    }
    identityState.trim = sections[TrimOwn].identity;
    identityState.forceFeedback = sections[ForceFeedbackOwn].identity;
    settingsFileState.simulatorSection = seen[SimulatorOwn];
    if (takeDesk) {
        settingsFileState.deskKeysNamed = named;
    }
    return true;
}

TextFault JudgeCompanionText(const uint8_t* bytes, size_t size,
                             wchar_t (&text)[CompanionTextLength + 1], size_t& length) {
    if (!DecodeEncoding(bytes, size, text, length)) {
        // Every unit takes two bytes in UTF-16 and at least one in the others.
        const bool utf16 = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
        return (utf16 ? (size - 2) / 2 : size) > LongestCompanionText ? TextFault::TooLong
                                                                      : TextFault::Encoding;
    }
    text[length] = L'\0';
    if (!IsPlainText(text, length)) {
        // Else a half of a surrogate pair alone: damaged UTF-16.
        return std::any_of(text, text + length, IsBinaryUnit) ? TextFault::Binary
                                                              : TextFault::Encoding;
    }
    return IsOwnText(text, length) ? TextFault::None : TextFault::Foreign;
}

bool DecodeCompanionText(const uint8_t* bytes, size_t size,
                         wchar_t (&text)[CompanionTextLength + 1], size_t& length) {
    return JudgeCompanionText(bytes, size, text, length) == TextFault::None;
}
