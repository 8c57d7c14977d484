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

uint32_t TextStart(const FileBytes& text) {
    return text.length >= BomLength && std::memcmp(text.bytes, Bom, BomLength) == 0 ? BomLength : 0;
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
    bool crlf = !Holds(text, '\n');
    for (uint32_t i = 1; i < text.length && !crlf; ++i) {
        crlf = text.bytes[i - 1] == '\r' && text.bytes[i] == '\n';
    }
    const char* ending = crlf ? "\r\n" : "\n";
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
        if (!IsExportLine(text, start, newline)) {
            Add(edited, text.bytes + start, end - start);
        } else if (newline == text.length) {
            for (const char ending : {'\n', '\r'}) {
                if (edited.length > textStart && edited.bytes[edited.length - 1] == ending) {
                    --edited.length;
                }
            }
        }
        start = end;
    }
}
