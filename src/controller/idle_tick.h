// The idle tick of the main loop and the trimmer switches it runs by.
#pragma once

#include <cstdint>

void IdleTick();
// Switches the trimmers on and off as the mode says; modes above Both leave them as they are.
void ApplyTrimmerMode(uint8_t mode);
