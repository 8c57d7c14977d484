#include "settings/companion_sections.h"

#include "input/identity_record.h"
#include "settings/settings_file.h"
#include "sim/sim_settings.h"

#include <cwchar>
#include <iterator>

// The save's half of the file: the program's sections written in place of those the file holds,
// every other line kept where it was.

namespace {

constexpr const wchar_t* HeaderComment =
    L"; The game controllers Quelna remembers, beside its settings file.";

// The key of the coupling's section that a line sets; false for none the program knows.
bool FindLineKey(const wchar_t* line, size_t length, SimKey& key) {
    const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', length));
    return equals != nullptr && FindSimKey(line, static_cast<size_t>(equals - line), key);
}

// A line of that section of the program's that the program writes itself: any line of a
// controller's section but a comment, and the keys it knows of the coupling's (a later
// version's stays), the desk's among them, which an aircraft's file drops, but those kept as
// the user wrote them.
bool IsOwnLine(OwnSection section, const wchar_t* line, size_t length, SimKeySet asWritten) {
    if (line[0] == L';') {
        return false;
    }
    SimKey key;
    return section != SimulatorOwn ||
           (FindLineKey(line, length, key) && (asWritten & KeyBit(key)) == 0);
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
    return (settingsFileState.deskKeysNamed & KeyBit(key)) != 0;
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
void WriteSimulatorSection(TextWriter& out, bool deskFile, SimKeySet asWritten) {
    bool written[static_cast<size_t>(SimKey::Count)];
    bool defaults = true;
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        const SimKey key = static_cast<SimKey>(k);
        written[k] =
            (!IsDeskKey(key) || (deskFile && Named(key))) && (asWritten & KeyBit(key)) == 0;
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
void WriteOwnSection(TextWriter& out, OwnSection section, bool deskFile, SimKeySet asWritten) {
    switch (section) {
    case TrimOwn:
        WriteSection(out, OwnSections[TrimOwn], identityState.trim);
        break;
    case ForceFeedbackOwn:
        WriteSection(out, OwnSections[ForceFeedbackOwn], identityState.forceFeedback);
        break;
    case SimulatorOwn:
        WriteSimulatorSection(out, deskFile, asWritten);
        break;
    case NoOwnSection:
        break;
    }
}

} // namespace

void WriteDeskKeys(TextWriter& out, SimKeySet asWritten) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        const SimKey key = static_cast<SimKey>(k);
        if (IsDeskKey(key) && Named(key) && (asWritten & KeyBit(key)) == 0) {
            WriteSimKey(out, key);
        }
    }
}

SimKeySet KeysAsWritten(const wchar_t* text, size_t length, bool deskFile) {
    SimSettings read{};
    SimKeySet refused = 0;
    SimKeySet named = 0;
    ForEachSimulatorLine(
        text, length, [&](const wchar_t* line, size_t lineLength, bool inSimulator) {
            const wchar_t* equals = static_cast<const wchar_t*>(wmemchr(line, L'=', lineLength));
            SimKey key;
            if (!inSimulator || line[0] == L';' || !FindLineKey(line, lineLength, key)) {
                return;
            }
            // As the read takes them: the last line of a key holds.
            const size_t keyLength = static_cast<size_t>(equals - line);
            named |= KeyBit(key);
            refused &= ~KeyBit(key);
            if (!ParseSimKey(key, equals + 1, lineLength - keyLength - 1, read)) {
                refused |= KeyBit(key);
            }
        });
    if (!KeepVrsOrder(read)) {
        refused |= named & (KeyBit(SimKey::VrsDescent) | KeyBit(SimKey::VrsFull));
    }
    SimKeySet home = 0;
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        home |= deskFile || !IsDeskKey(static_cast<SimKey>(k)) ? KeyBit(static_cast<SimKey>(k)) : 0;
    }
    return refused & home & ~settingsFileState.keysSet;
}

bool IsDeskKeyLine(const wchar_t* line, size_t length, SimKey& key) {
    return FindLineKey(line, length, key) && IsDeskKey(key);
}

namespace {

// With `keepEmpty`, the line of one of the program's sections that has nothing to write stays, so
// that the text stays the program's own.
size_t Merge(const wchar_t* kept, size_t keptLength, bool deskFile, bool keepEmpty,
             wchar_t (&text)[CompanionTextLength]) {
    TextWriter out(text);
    out.Unit(ByteOrderMark);
    out.Put(HeaderComment);
    out.Put(L"\r\n");
    SectionRead sections[2] = {};
    ReadControllerSections(kept, keptLength, sections);
    const SimKeySet keysAsWritten = KeysAsWritten(kept, keptLength, deskFile);
    bool written[std::size(OwnSections)] = {};
    OwnSection section = NoOwnSection;
    bool inSection = false;
    // The section's lines are the user's, kept as they are: a second section of a name, and a
    // controller's section that does not read whole, which the program could not tell apart from
    // a slip of the user's hand.
    bool asWritten = false;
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
            asWritten = section != NoOwnSection &&
                        (written[section] || (section < SimulatorOwn && sections[section].damaged));
            if (section != NoOwnSection && !asWritten) {
                blanks = 0;
                written[section] = true;
                const size_t before = out.Length();
                WriteOwnSection(out, section, deskFile, keysAsWritten);
                if (keepEmpty && out.Length() == before) {
                    out.Put(L"\r\n");
                    out.Put(line, length);
                    out.Put(L"\r\n");
                }
                continue;
            }
            if (section != NoOwnSection) {
                written[section] = true;
            }
        } else if (!asWritten &&
                   (section != NoOwnSection ? IsOwnLine(section, line, length, keysAsWritten)
                                            : !inSection && length == wcslen(HeaderComment) &&
                                                  wcsncmp(line, HeaderComment, length) == 0)) {
            continue;
        }
        putBlanks();
        out.Put(line, length);
        out.Put(L"\r\n");
    }
    const size_t before = out.Length();
    for (size_t i = 0; i < std::size(OwnSections); ++i) {
        if (!written[i]) {
            WriteOwnSection(out, static_cast<OwnSection>(i), deskFile, keysAsWritten);
        }
    }
    if (out.Length() == before) {
        putBlanks();
    }
    return out.Full() ? 0 : out.Length();
}

} // namespace

size_t MergeCompanionText(const wchar_t* kept, size_t keptLength, bool deskFile,
                          wchar_t (&text)[CompanionTextLength]) {
    const size_t length = Merge(kept, keptLength, deskFile, false, text);
    // Never a text the next read would refuse as another program's file: the user's lines left
    // alone around sections that had nothing to write.
    if (length == 0 || IsOwnText(text + 1, length - 1)) {
        return length;
    }
    return Merge(kept, keptLength, deskFile, true, text);
}
