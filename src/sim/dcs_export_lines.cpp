#include "sim/dcs_export_lines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char Bom[] = "\xEF\xBB\xBF";
constexpr size_t BomLength = sizeof Bom - 1;

// Where the line that starts at `from` ends: at its '\n', or at the end of the text.
uint32_t LineEnd(const FileBytes& text, uint32_t from) {
    const void* newline = std::memchr(text.bytes + from, '\n', text.length - from);
    return newline != nullptr
               ? static_cast<uint32_t>(static_cast<const char*>(newline) - text.bytes)
               : text.length;
}

void Add(FileBytes& to, const char* bytes, size_t length) {
    std::memcpy(to.bytes + to.length, bytes, length);
    to.length += static_cast<uint32_t>(length);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// True when text[from, to) is the line that runs the script, blanks around it aside.
bool IsExportLine(const FileBytes& text, uint32_t from, uint32_t to) {
    while (from < to && IsBlank(text.bytes[from])) {
        ++from;
    }
    while (to > from && IsBlank(text.bytes[to - 1])) {
        --to;
    }
    return to - from == ExportLineLength &&
           std::memcmp(text.bytes + from, DcsExportLine, ExportLineLength) == 0;
}

// The line ending of the first `length` bytes: CRLF when they hold one or no line break at all.
const char* LineEnding(const FileBytes& text, uint32_t length) {
    bool crlf = std::memchr(text.bytes, '\n', length) == nullptr;
    for (uint32_t i = 1; i < length && !crlf; ++i) {
        crlf = text.bytes[i - 1] == '\r' && text.bytes[i] == '\n';
    }
    return crlf ? "\r\n" : "\n";
}

// Where a line that starts at `at` begins once a BOM there is skipped.
uint32_t AfterBom(const FileBytes& text, uint32_t at) {
    const bool marked =
        text.length - at >= BomLength && std::memcmp(text.bytes + at, Bom, BomLength) == 0;
    return marked ? at + BomLength : at;
}

uint32_t TextStart(const FileBytes& text) {
    return AfterBom(text, 0);
}

// Takes off the line ending that AddExportLine put before a last line: the one the text before
// it gives. A CR of the text's own stays, as in "-- a\n-- b\r" followed by "\n" and the line.
void TakeLastEnding(FileBytes& edited, uint32_t textStart) {
    const uint32_t length = edited.length;
    if (length < textStart + 1 || edited.bytes[length - 1] != '\n') {
        return;
    }
    const bool crlf = length >= textStart + 2 && edited.bytes[length - 2] == '\r' &&
                      std::strcmp(LineEnding(edited, length - 2), "\r\n") == 0;
    edited.length -= crlf ? 2 : 1;
}

} // namespace

bool Holds(const FileBytes& text, char c) {
    return std::memchr(text.bytes, c, text.length) != nullptr;
}

bool HoldsExportLine(const FileBytes& text) {
    for (uint32_t start = TextStart(text); start < text.length;) {
        const uint32_t end = LineEnd(text, start);
        if (IsExportLine(text, start, end)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

void AddExportLine(const FileBytes& text, FileBytes& edited) {
    const char* ending = LineEnding(text, text.length);
    edited.length = 0;
    Add(edited, text.bytes, text.length);
    const bool closed = text.length == 0 || text.bytes[text.length - 1] == '\n';
    if (!closed) {
        Add(edited, ending, std::strlen(ending));
    }
    Add(edited, DcsExportLine, ExportLineLength);
    if (closed) {
        Add(edited, ending, std::strlen(ending));
    }
}

void TakeExportLine(const FileBytes& text, FileBytes& edited) {
    const uint32_t textStart = TextStart(text);
    edited.length = 0;
    Add(edited, text.bytes, textStart);
    for (uint32_t start = textStart; start < text.length;) {
        const uint32_t newline = LineEnd(text, start);
        const uint32_t end = std::min(newline + 1, text.length);
        // A line that comes first in what is kept is read as a text's first line is, after its
        // BOM: a copy there would otherwise stay behind.
        const uint32_t from = edited.length == 0 ? AfterBom(text, start) : start;
        if (!IsExportLine(text, from, newline)) {
            Add(edited, text.bytes + start, end - start);
        } else if (newline == text.length) {
            TakeLastEnding(edited, textStart);
        }
        start = end;
    }
}
