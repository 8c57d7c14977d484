// The rules for the line of Export.lua that runs Quelna's script: pure text, no file. The line
// is DcsExportLine on a line of its own, blanks around it aside; a BOM at the start of the text
// is no part of its first line.
#pragma once

#include "sim/dcs_export_line.h"

#include <cstddef>
#include <cstdint>

// Far larger than any Export.lua or the script; a larger file is not ours to rewrite.
constexpr uint32_t LargestFile = 256 * 1024;
constexpr size_t ExportLineLength = sizeof DcsExportLine - 1;

// A file's bytes, with room for the line and its line endings.
struct FileBytes {
    uint32_t length;
    char bytes[LargestFile + ExportLineLength + 4];
};

bool Holds(const FileBytes& text, char c);
bool HoldsExportLine(const FileBytes& text);
// The text with the line added at its end, in the file's own line ending (CRLF when it has
// none yet). A file without a closing line break stays without one, so that taking the line
// away gives back every byte.
void AddExportLine(const FileBytes& text, FileBytes& edited);
// The text without the line, wherever it stands: each with its line ending, or, as the last
// line without one, with the ending before it.
void TakeExportLine(const FileBytes& text, FileBytes& edited);
