// Storing a settings file unless it holds its bytes already, and the words for why it failed.
#pragma once

#include <windows.h>

// Puts the bytes in place of the file's by a safe write, unless it holds them already. A run that
// has nothing of its own to store (`keepStored`) leaves a stored file alone. With `aside`, the old
// file is moved there, replacing what is there, right before the new one takes its place. False
// when they had to be stored and could not be; `error` then says why.
bool StoreFile(const wchar_t* name, const void* bytes, DWORD size, bool keepStored, DWORD& error,
               const wchar_t* aside = nullptr);
// The text that tells the user that the file could not be stored, with its full path and why.
void DescribeFailure(const wchar_t* name, DWORD error, wchar_t* text, DWORD size);
// All `size` bytes from the file, or false.
bool ReadExactly(HANDLE file, void* buffer, DWORD size);
