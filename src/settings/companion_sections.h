// The program's sections of a companion file, read from its text and written into it: which
// lines are the program's own, the keys of the coupling's section, and every other line kept.
#pragma once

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
// Reads the identities and the aircraft's keys from the text of the file at the full `path`,
// `length` units after the byte order mark, and the desk's keys too with `takeDesk`; false, with
// nothing taken, when it is not a companion file whole and sound. A refused value is noted under
// the path.
bool ParseCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool takeDesk,
                        SimSettings& sim);
// The text for the remembered controllers, byte order mark first, with every line of `kept`, the
// file as it is now, that is not the program's own; only the desk's file (`deskFile`) takes the
// desk's keys. Its length in units; 0 when they do not fit together.
size_t MergeCompanionText(const wchar_t* kept, size_t keptLength, bool deskFile,
                          wchar_t (&text)[CompanionTextLength]);
// A key of the coupling's section in the file at the full `path`, taken when it is of that home;
// a bad value costs only itself. False when the value was refused.
bool ParseSimulatorKey(const wchar_t* path, const wchar_t* line, size_t length, KeyHome home,
                       SimSettings& sim, SimKeySet& named);
// A line that sets one of the desk's keys.
bool IsDeskKeyLine(const wchar_t* line, size_t length);
// The desk's keys that the desk's file names or the user set; written into an aircraft's file,
// the source of its last save would take over the desk's at the next switch.
void WriteDeskKeys(TextWriter& out);
