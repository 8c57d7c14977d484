/*
 * Writes the port as a decimal number into two wordings, one short and one with the launcher's
 * options whole.
 */
#include "ui/flightgear_words.h"

#include <cwchar>

void DescribeFlightGearWait(uint16_t port, wchar_t* text, size_t size) {
    swprintf(text, size, L"check --data, --generic, port %u", static_cast<unsigned>(port));
}

void DescribeFlightGearSilence(uint16_t port, wchar_t (&notice)[NoticeTextLength]) {
    // Port 5501, say, appears twice: in the sentence and inside --generic.
    swprintf(notice, NoticeTextLength,
             L"FlightGear: nothing came on port %u. In its launcher, Settings > Additional "
             L"Settings needs two lines: --data=<Quelna's folder>\\FlightGear and "
             L"--generic=socket,out,30,127.0.0.1,%u,udp,quelna",
             static_cast<unsigned>(port), static_cast<unsigned>(port));
}
