#include "ui/windows_services.h"

#include <commctrl.h>

void InitTrackbarControls() {
    // The trackbar class exists only once the common controls are initialized for it.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
}
