// A folder's files as a table: made from one, and read back into one, byte for byte.
#pragma once

#include <map>
#include <string>

// Paths below a root against their bytes; a folder's path ends with a backslash.
using Tree = std::map<std::wstring, std::string>;

// Writes `bytes` as the whole file at `path`, made or written over.
void WriteBytes(const std::wstring& path, const std::string& bytes);
// Makes the tree below `root`, each folder before what lies in it; files already there are
// written over, others are left.
void MakeTree(const std::wstring& root, const Tree& tree);
// Everything below `root` now; a file that cannot be opened reads "(cannot be read)".
Tree TreeNow(const std::wstring& root);
