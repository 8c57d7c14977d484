// The rules on a name that the command line or a line of the aircraft list gives for the
// settings file. Pure text: the system makes the full path and says whether its folder exists.
#pragma once

#include <windows.h>

#include <cstddef>

// Room for the companion file's ending added to the name, and the pending file's after it.
constexpr size_t LongestSettingsPath = MAX_PATH - 1 - 8;

// Why a name cannot be the settings file, when it cannot.
enum class FileRefusal { None, NoName, Quote, BadCharacter, TooLong, Folder, NoFolder };

// Why the name as given cannot be one, by its characters alone; None when it may be.
FileRefusal JudgeNameText(const wchar_t* name);
// Why the full path the system made of it, `length` units (0: it made none), cannot be one, by
// its length and form alone; None when it may be.
FileRefusal JudgeFullPath(const wchar_t* path, size_t length);
