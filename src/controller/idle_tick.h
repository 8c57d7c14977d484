// The idle tick of the main loop, the trimmer switches it runs by, and the settings it sends to
// the stick.
#pragma once

#include <cstdint>

struct SettingsRecord;

void IdleTick();
// Switches the trimmers on and off as the mode says; modes above Both leave them as they are.
void ApplyTrimmerMode(uint8_t mode);
// The pilot's change, from the window or a press: recorded, and sent to a stick in flight.
void ChangeSettings(const SettingsRecord& record);
// Reads the settings file and its companion, and sends what they hold to a stick in flight; a
// file that does not exist yet brings its defaults, Swap Axis included. False when it held no
// settings.
bool ReadSettings();
