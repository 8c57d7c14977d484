// Resource and command numbers.
#pragma once

#define IDS_APP_TITLE 103
#define IDC_QUELNA 109
#define IDI_QUELNA 107
#define IDI_SMALL 108
#define IDD_ABOUTBOX 103
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_INIT_DIRECTINPUT 32700
#define IDM_PROGRESSIVE 32701
#define IDM_INSTANTANEOUS 32702
#define IDM_NONE 32703
#define IDM_BOTH 32704
#define IDM_CENTRE_TRIM 32705
// The notification area's icon while no force-feedback stick is in use, and its menu.
#define IDI_NO_STICK 32760
#define IDR_TRAY_MENU 32761
// The force-feedback device submenu: its item for none, then one per row of the device table.
#define IDM_FORCE_FEEDBACK_NONE 32710
#define IDM_FORCE_FEEDBACK_FIRST 32711
#define IDC_ABOUT_VERSION 1001
// The Simulator submenu: the sources as radio items, the settings dialog, the DCS export's
// installer, and the aircraft's settings file.
// The sources' items take their ids from the table of sources, in sim/sim_sources.h.
#define IDM_SIM_SETTINGS 32805
#define IDM_DCS_INSTALL 32806
#define IDM_AIRCRAFT_SETTINGS 32807
#define IDM_DCS_REMOVE 32808
#define IDD_SIMULATOR 120
#define IDC_SIM_ADDRESS 1101
#define IDC_SIM_CURVE 1102
#define IDC_SIM_SHUDDER 1103
#define IDC_SIM_GROUND 1104
#define IDC_SIM_VRS_DESCENT 1105
#define IDC_SIM_VRS_FULL 1106
#define IDC_SIM_VRS 1107
#define IDC_SIM_VNE 1108
#define IDC_SIM_OVERSPEED 1109
#define IDC_SIM_PLOT 1110
#define IDC_SIM_TOUCHDOWN 1111
#define IDC_SIM_TOUCHDOWN_FULL 1112

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
