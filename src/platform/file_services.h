// The file and error services that several rooms take: the safe write of a whole file, and the
// system's words for what went wrong.
#pragma once

#include <windows.h>

// The error the last system call left, or `fallback` when it left none.
DWORD LastErrorOr(DWORD fallback);
// The system's words for the error, without their closing line break, or its number.
void DescribeError(DWORD error, wchar_t* text, DWORD size);
// The file's full path, or the name as given when the system cannot make one.
void FullPathOf(const wchar_t* file, wchar_t (&path)[MAX_PATH]);
// The folder of the file, its closing backslash kept; "." for a bare name.
void FolderOf(const wchar_t* file, wchar_t (&folder)[MAX_PATH]);
// Puts the bytes in the file's place: written beside it and moved onto it, so that no reader
// ever finds a half-written file. A leftover of an interrupted write beside it is overwritten,
// even when it became read-only; a name taken by anything else, such as a folder, is left alone
// and a unique one beside it is used. With `aside`, the old file is moved there, replacing what
// is there, right before the new one takes its place. ERROR_SUCCESS, or why not.
DWORD WriteBesideThenMove(const wchar_t* path, const void* bytes, DWORD size,
                          const wchar_t* aside = nullptr);
