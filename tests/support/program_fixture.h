// Puts the program's state records back to their start values and builds its main window the
// way wWinMain does, so that each test starts from a fresh program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Called by the tests' own pause, after the pause was recorded in the double's log.
extern std::function<void(DWORD milliseconds)> onPause;

void ResetProgramState();
// Loads the two strings, registers the class and creates the main window with its menu.
bool CreateTestMainWindow();
// Destroys the main window and takes the quit request it leaves in the queue.
void DestroyTestMainWindow();

// A directory of its own for the test, made the current one while the object lives.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::wstring& name);
    ~ScratchDirectory();
    std::wstring File(const wchar_t* name) const;

private:
    std::wstring previous_;
    std::wstring path_;
};
