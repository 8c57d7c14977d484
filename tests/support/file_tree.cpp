/*
 * Moves a folder's contents between the disk and a Tree. MakeTree creates the folders on each path
 * and hands file entries to WriteBytes; TreeNow goes the other way through ReadTree, which calls
 * itself for subfolders and fills file entries from ReadBytes. A failed file write is a test
 * failure, while a root that cannot be searched simply gives an empty table.
 */
#include "file_tree.h"

#include "call_table.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::string ReadBytes(const std::wstring& path) {
    // Shared, so that a look of the running program at the same time does not fail the read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(cannot be read)";
    }
    std::string bytes(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

// `below` is empty or ends with a backslash, so the pattern for "a\" becomes root\a\* and keys are
// formed by plain appending.
void ReadTree(const std::wstring& root, const std::wstring& below, Tree& tree) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + L"\\" + below + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders get an entry of their own, so that empty ones show up too.
            tree[below + name + L"\\"] = "";
            ReadTree(root, below + name + L"\\", tree);
        } else {
            tree[below + name] = ReadBytes(root + L"\\" + below + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The assertion leaves only this function; MakeTree goes on with its next entry.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make " << Narrow(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << "cannot write " << Narrow(path);
}

void MakeTree(const std::wstring& root, const Tree& tree) {
    CreateDirectoryW(root.c_str(), nullptr);
    for (const auto& [path, bytes] : tree) {
        // For "a\b\c.txt" this makes "a", then "a\b"; a folder that already exists just fails the
        // call, which is ignored.
        for (size_t slash = path.find(L'\\'); slash != std::wstring::npos;
             slash = path.find(L'\\', slash + 1)) {
            CreateDirectoryW((root + L"\\" + path.substr(0, slash)).c_str(), nullptr);
        }
        if (path.back() != L'\\') {
            WriteBytes(root + L"\\" + path, bytes);
        }
    }
}

Tree TreeNow(const std::wstring& root) {
    Tree tree;
    ReadTree(root, L"", tree);
    return tree;
}
