// The controllers the program remembers, kept in a small INI file beside the settings file:
// "opt.ini" beside "opt.dat", and for a settings file of another name that name with ".dat"
// replaced by ".ini", or ".ini" added.
#pragma once

#include <windows.h>

#include <cstddef>

// Room for the longest file the program writes, in UTF-16 units.
constexpr size_t CompanionTextLength = 4096;

// The companion file of the settings file this run uses.
const wchar_t* CompanionFilePath();
// Takes the remembered controllers from the companion file. A missing one keeps those already
// known (none at the start): they belong to the desk, not to one aircraft. An empty, damaged or
// foreign file remembers none. Both give false.
bool LoadCompanionFile();
// The file's text for the remembered controllers, byte order mark first; its length in units.
size_t MakeCompanionText(wchar_t (&text)[CompanionTextLength]);
