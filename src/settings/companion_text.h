// The text rules of a companion file: its encodings, its lines, and the names and GUIDs its
// sections hold. Pure text, no file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Room for the longest file the program writes, in UTF-16 units: the controllers, and a long
// list of aircraft.
constexpr size_t CompanionTextLength = 16384;
constexpr wchar_t ByteOrderMark = 0xFEFF;
// The longest text the program keeps, leaving room for the byte order mark in what it writes.
constexpr size_t LongestCompanionText = CompanionTextLength - 2;

// Why a companion file cannot be read: its bytes, or the file itself.
enum class TextFault : uint8_t { None, Binary, Encoding, TooLong, Foreign, Unopened, Folder };

// The bytes as text, by their byte order mark or, failing one, as UTF-8 or the ANSI code page.
bool DecodeEncoding(const uint8_t* bytes, size_t size, wchar_t* text, size_t& length);
// A control character other than a tab or a line break: binary data has them, NUL the first.
bool IsBinaryUnit(wchar_t c);
// No unit that no text holds, and no half of a surrogate pair without its other half.
bool IsPlainText(const wchar_t* text, size_t length);
// A GUID as TextWriter::Guid writes it; false, with `g` untouched, for any other text.
bool ParseGuid(const wchar_t* text, size_t length, GUID& g);
// A name as TextWriter::Name writes it, its escapes undone; false, with `name` untouched, for a
// bad escape, a NUL or a name too long.
bool ParseName(const wchar_t* text, size_t length, wchar_t (&name)[MAX_PATH]);
// The next line of a text from `start`, without its line break; false at the end.
bool NextLine(const wchar_t* text, size_t length, size_t& start, const wchar_t*& line,
              size_t& lineLength);
// A line "[name]", when `name` is given exactly that one.
bool IsSectionLine(const wchar_t* line, size_t length, const wchar_t* name = nullptr);

// Puts a companion file's text together, cut short where it would not fit.
class TextWriter {
public:
    explicit TextWriter(wchar_t (&text)[CompanionTextLength]) : text_(text) {}
    void Put(const wchar_t* part) {
        for (; *part != L'\0'; ++part) {
            Unit(*part);
        }
    }
    void Put(const wchar_t* part, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            Unit(part[i]);
        }
    }
    void Unit(wchar_t c) {
        if (length_ + 1 < CompanionTextLength) {
            text_[length_++] = c;
            text_[length_] = L'\0';
        } else {
            full_ = true;
        }
    }
    // A name, with the characters that would upset the file escaped.
    void Name(const wchar_t* name);
    void Guid(const GUID& g);
    size_t Length() const {
        return length_;
    }
    // Something did not fit.
    bool Full() const {
        return full_;
    }

private:
    wchar_t (&text_)[CompanionTextLength];
    size_t length_ = 0;
    bool full_ = false;
};
