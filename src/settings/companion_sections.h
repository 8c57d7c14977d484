// The program's sections of a companion file, read from its text and written into it: which
// lines are the program's own, the keys of the coupling's section, and every other line kept.
#pragma once

#include "input/identity_record.h"
#include "settings/companion_text.h"
#include "sim/sim_settings.h"

#include <cstddef>
#include <cstdint>

// The text of a companion file's bytes, `length` units with a terminator after them: UTF-16 LE
// after its byte order mark, as the program writes it, or UTF-8 with or without one, or failing
// that the system's ANSI code page, as editors write it. False for bytes that are no text the
// program can keep line by line: a damaged encoding (an odd length or a lone surrogate in UTF-16,
// a bad sequence after a UTF-8 byte order mark or in the ANSI code page), a control character
// other than a tab or a line break (binary data has NUL bytes), a text longer than the file can
// hold, or another program's file: lines other than comments, and none of the program's sections.
bool DecodeCompanionText(const uint8_t* bytes, size_t size,
                         wchar_t (&text)[CompanionTextLength + 1], size_t& length);
// The same, with why the bytes are refused: None when they are not.
TextFault JudgeCompanionText(const uint8_t* bytes, size_t size,
                             wchar_t (&text)[CompanionTextLength + 1], size_t& length);
// Reads the identities and the aircraft's keys from the text of the file at the full `path`,
// `length` units after the byte order mark, and the desk's keys too with `takeDesk`. Every
// section that reads well counts: a refused value, a controller's section that does not read
// whole and a second section of a name cost only themselves, and are noted under the path. False,
// with nothing taken, when the text holds none of the program's sections.
bool ParseCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool takeDesk,
                        SimSettings& sim);
// The text for the remembered controllers, byte order mark first, with every line of `kept`, the
// file as it is now, that is not the program's own; only the desk's file (`deskFile`) takes the
// desk's keys. The sections the program would not read are kept as they are. Its length in units;
// 0 when they do not fit together.
size_t MergeCompanionText(const wchar_t* kept, size_t keptLength, bool deskFile,
                          wchar_t (&text)[CompanionTextLength]);
// A key of the coupling's section in the file at the full `path`, taken when it is of that home;
// a bad value costs only itself. False when the value was refused.
bool ParseSimulatorKey(const wchar_t* path, const wchar_t* line, size_t length, KeyHome home,
                       SimSettings& sim, SimKeySet& named);
// A line that sets one of the desk's keys, `key`.
bool IsDeskKeyLine(const wchar_t* line, size_t length, SimKey& key);
// The desk's keys that the desk's file names or the user set, but those in `asWritten`; written
// into an aircraft's file, the source of its last save would take over the desk's at the next
// switch.
void WriteDeskKeys(TextWriter& out, SimKeySet asWritten);
// The keys of the text's coupling's section whose lines a save keeps as the user wrote them: those
// whose value the read refuses, the two descents of the vortex ring out of order among them, and
// that the user has not set since. Only the desk's file keeps the desk's.
SimKeySet KeysAsWritten(const wchar_t* text, size_t length, bool deskFile);

// The program's sections, in the order it writes them.
enum OwnSection : size_t { TrimOwn, ForceFeedbackOwn, SimulatorOwn, NoOwnSection };
constexpr const wchar_t* OwnSections[] = {L"Trim controller", L"Force-feedback controller",
                                          SimulatorSection};
// Which of the program's sections a section line opens; NoOwnSection for any other.
OwnSection FindOwnSection(const wchar_t* line, size_t length);
// Only another program's file has lines other than comments and none of the program's sections;
// the list of aircraft is one of them.
bool IsOwnText(const wchar_t* text, size_t length);

// A controller's section as it is read: which keys came, with their values, and the first line
// that could not be read.
struct SectionRead {
    ControllerIdentity identity; // known when the section reads whole
    bool seen;
    bool name;
    bool instance;
    bool product;
    bool damaged;       // a line that cannot be read, a key twice, or a key missing
    size_t badLine;     // the damaged line's number from 1; 0 for a key missing
    const wchar_t* bad; // that line, in the text read
    size_t badLength;
};
// The first section of each controller's in the text, read whole or found damaged.
void ReadControllerSections(const wchar_t* text, size_t length, SectionRead (&sections)[2]);

// Calls `take` with each line of the text, and whether it lies in its first [Simulator]
// section, whose own line lies in none: the one section a read takes.
template <typename Take> void ForEachSimulatorLine(const wchar_t* text, size_t length, Take take) {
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
