// The controllers the program remembers, kept in a small INI file beside the settings file:
// "opt.ini" beside "opt.dat", and for a settings file of another name that name with ".dat"
// replaced by ".ini", or ".ini" added.
#pragma once

#include "settings/companion_text.h"
#include "sim/sim_settings.h"

#include <windows.h>

#include <cstddef>

// A file that cannot be read is kept under its name with this added.
constexpr const wchar_t* UnreadableSuffix = L".unreadable";

// opt.ini in the working folder, the companion file of opt.dat: the desk's file. Whatever
// settings file is in use, it holds the desk's keys of the coupling and the list of aircraft.
constexpr const wchar_t* DeskFile = L"opt.ini";

// The companion file of the settings file this run uses.
const wchar_t* CompanionFilePath();
// That file is the desk's, whatever the path's form.
bool IsDeskFile(const wchar_t* path);
// The user set that key of the coupling's section: a line of it that the read refused gives way
// to its value at the next save. A desk's key is named by the desk's file from now on, and taken
// there at the next save.
void NameSimulatorKey(SimKey key);
// Takes the remembered controllers and the aircraft's keys of the coupling from the companion
// file. A missing one keeps the controllers already known (none at the start): they belong to
// the desk, not to one aircraft. An empty, damaged or foreign file remembers none. Both give
// false. The desk's keys come from the desk's file, at the first load of the run only: a switch
// of aircraft keeps them, and a companion file of an aircraft that holds them is not heeded.
bool LoadCompanionFile();
// Writes the desk's keys that the desk's file names or that the user set into it, every other
// line of it kept as it was (one that cannot be read is kept aside, as StoreCompanionText does);
// false when it could not be stored, `error` then says why.
bool StoreDeskKeys(DWORD& error);
// The file's text for the remembered controllers, byte order mark first, with every line of the
// file as it is now that is not the program's own; its length in units. 0 when they do not fit
// together: cut short, the text would lose lines of the file.
size_t MakeCompanionText(wchar_t (&text)[CompanionTextLength]);

enum class CompanionRead { Missing, Text, Unreadable };
// The file's text, `length` units of it, as DecodeCompanionText takes it; for one Unreadable,
// `fault` says why.
CompanionRead ReadCompanionText(const wchar_t* path, wchar_t (&text)[CompanionTextLength + 1],
                                size_t& length, TextFault* fault = nullptr);
// The notice for the companion file that the run's first read could not read
// (settingsFileState.unreadable): with its full path for a box, by its name alone for a balloon.
void DescribeUnreadable(bool fullPath, wchar_t* text, size_t size);
// Stores a companion file's text, `length` units (0: it did not fit) by StoreFile's rules. A file
// there that cannot be read is first kept under its name with UnreadableSuffix added, replacing
// an older one, and named in settingsFileState.setAside for the user.
bool StoreCompanionText(const wchar_t* path, const wchar_t* text, size_t length, bool keepStored,
                        DWORD& error);
// The notice for the file named in settingsFileState.setAside.
void DescribeSetAside(const wchar_t* path, wchar_t* text, size_t size);
