// What the window is asked to show after a tick, a cycle or a switch. The rooms below the window
// never call it: they record here, and the window's view step shows what was asked, in the order
// the pilot has always seen it.
#pragma once

#include <windows.h>

#include <cstdint>

struct ViewRequests {
    bool storedSettings; // the settings in force, shown before any controller is listed
    bool refresh;        // the controllers listed and the settings: window, menus and tray
    bool pickedButton;   // a press picked the trim button: the lists show it, the list closed
    bool forces;         // the tray's forces: another program took the stick, or gave it back
    bool coupling;       // the coupling's lines of the tooltip, as they were at couplingAt
    uint64_t couplingAt;
    bool socketRefused;  // the source could not make its socket: one balloon
    bool simulatorMarks; // the Simulator submenu's marks and the aircraft's item
    bool companionBox;   // the box of the companion file's refused values, after the refresh
};

extern ViewRequests viewRequests;

// The main window, made at the start; DirectInput's cooperation is set for it.
struct ProgramWindow {
    HWND handle;
};

extern ProgramWindow programWindow;
