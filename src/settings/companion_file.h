// The controllers the program remembers, kept in a small INI file beside the settings file:
// "opt.ini" beside "opt.dat", and for a settings file of another name that name with ".dat"
// replaced by ".ini", or ".ini" added.
#pragma once

#include "sim/sim_settings.h"

#include <windows.h>

#include <cstddef>

// Room for the longest file the program writes, in UTF-16 units: the controllers, and a long
// list of aircraft.
constexpr size_t CompanionTextLength = 16384;

// opt.ini in the working folder, the companion file of opt.dat: the desk's file. Whatever
// settings file is in use, it holds the desk's keys of the coupling and the list of aircraft.
constexpr const wchar_t* DeskFile = L"opt.ini";

// The companion file of the settings file this run uses.
const wchar_t* CompanionFilePath();
// That file is the desk's, whatever the path's form.
bool IsDeskFile(const wchar_t* path);
// The user set that desk's key of the coupling's section: the desk's file names it from now on,
// and takes it at the next save.
void NameSimulatorKey(SimKey key);
// Takes the remembered controllers and the aircraft's keys of the coupling from the companion
// file. A missing one keeps the controllers already known (none at the start): they belong to
// the desk, not to one aircraft. An empty, damaged or foreign file remembers none. Both give
// false. The desk's keys come from the desk's file, at the first load of the run only: a switch
// of aircraft keeps them, and a companion file of an aircraft that holds them is not heeded.
bool LoadCompanionFile();
// Writes the desk's keys that the desk's file names or that the user set into it, every other
// line of it kept as it was; false when it could not be stored, `error` then says why.
bool StoreDeskKeys(DWORD& error);
// The file's text for the remembered controllers, byte order mark first; its length in units.
size_t MakeCompanionText(wchar_t (&text)[CompanionTextLength]);

// The text of a UTF-16 file after its byte order mark, `length` units of it; false when the file
// is missing, longer than the program ever writes, or not such a text.
bool ReadCompanionText(const wchar_t* path, wchar_t (&text)[CompanionTextLength + 1],
                       size_t& length);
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
