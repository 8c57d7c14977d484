// What the tooltip and the balloon say of a FlightGear that sends nothing: it sends unasked, so
// its launcher lacks one of the two options, or sends to another port.
#pragma once

#include "state/notice_state.h"

#include <cstddef>
#include <cstdint>

// The tooltip's short words, after "FlightGear: ": the options and the port to check.
void DescribeFlightGearWait(uint16_t port, wchar_t* text, size_t size);
// The balloon's: both options whole, as the launcher takes them.
void DescribeFlightGearSilence(uint16_t port, wchar_t (&notice)[NoticeTextLength]);
