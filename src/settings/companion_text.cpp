#include "settings/companion_text.h"

#include "platform/text_services.h"

#include <cstring>
#include <cwchar>

// The file is written as UTF-16 (little-endian, with its byte order mark), as Windows' own INI
// files may be, and read in the encodings a text editor writes as well. So that any name comes
// back as it went, and stays readable, each unit of a name stands for itself except: a
// backslash, written "\\"; and "\uXXXX", four hexadecimal digits of the unit, for a control
// character, '=', ';', '[', ']', a space at either end, and half of a surrogate pair that has
// lost its other half.

namespace {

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

// 8-bit text in that code page, refused when it is not valid there or does not fit.
bool DecodeBytes(uint32_t codePage, const uint8_t* bytes, size_t size, wchar_t* text,
                 size_t& length) {
    return WidenText(codePage, reinterpret_cast<const char*>(bytes), size, text,
                     LongestCompanionText, length);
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

} // namespace

bool IsBinaryUnit(wchar_t c) {
    return c < L' ' && c != L'\t' && c != L'\n' && c != L'\r';
}

bool IsPlainText(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (IsBinaryUnit(c)) {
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

bool DecodeEncoding(const uint8_t* bytes, size_t size, wchar_t* text, size_t& length) {
    length = 0;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (size % 2 != 0 || (size - 2) / 2 > LongestCompanionText) {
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
    return DecodeBytes(Utf8CodePage, body, bodySize, text, length) ||
           (!marked && DecodeBytes(AnsiCodePage, body, bodySize, text, length));
}

bool ParseGuid(const wchar_t* text, size_t length, GUID& parsed) {
    if (length != GuidTextLength || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
        text[14] != L'-' || text[19] != L'-' || text[24] != L'-') {
        return false;
    }
    // Read aside, so that a refused GUID leaves the one before it whole.
    GUID g{};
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
    parsed = g;
    return true;
}

bool ParseName(const wchar_t* text, size_t length, wchar_t (&name)[MAX_PATH]) {
    // Read aside, so that a refused name leaves the one before it whole.
    wchar_t read[MAX_PATH];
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
        read[n++] = c;
    }
    read[n] = L'\0';
    std::memcpy(name, read, (n + 1) * sizeof *read);
    return true;
}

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
