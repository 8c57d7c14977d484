// What the notification-area icon says, composed from the facts alone: the tooltip and the
// balloons' texts. Plain functions, free of the shell, so that each text is checked on its own.
#pragma once

#include "sim/coupling.h"
#include "state/notice_state.h"

#include <cstddef>
#include <cstdint>

constexpr int TipLength = 128;                 // the shell's tooltip, its terminator included
constexpr int NoticeLength = NoticeTextLength; // the balloon's text, its terminator included
// The least a name keeps of itself before its ellipsis while the tooltip makes room.
constexpr size_t ShortestName = 8;

// What the icon tells.
struct TrayFacts {
    bool forcesOn;
    const wchar_t* stickName;  // the force-feedback stick in use; null when there is none
    const wchar_t* trimDevice; // the controller of the trim button; null when none is watched
    int trimButton;            // counted from 1, as the button list shows it
    SimSource source = SimSource::Off; // the simulator coupled, and what it tells
    CouplingShow coupling = CouplingShow::Off;
    int knots = 0;
    bool shakeMissing = false; // the stick cannot play the shake
    // The cue the sine follows now, while it is felt: ", vortex ring", ", overspeed"; else empty.
    const wchar_t* cueWord = L"";
    uint8_t missingEffects = 0; // bits of MissingEffect: the effects the stick lacks
    bool heldElsewhere = false; // another program holds the stick: no forces
    // While the source has no socket: the system's words, and the local port refused (0 when the
    // failure was another).
    const wchar_t* socketMessage = L"";
    uint16_t refusedPort = 0;
    // Whose socket that is when not the source's own: one that Automatic listens to; else Off.
    SimSource socketOf = SimSource::Off;
    const wchar_t* aircraft = nullptr; // the aircraft the coupling names; null when none is known
    const wchar_t* settingsFile = nullptr; // the settings file in use
    const wchar_t* problem = nullptr;      // what the tooltip names of the notice; null for none
    // What the silent source tells the pilot to check, in place of its waiting words; empty for
    // nothing.
    const wchar_t* diagnosis = L"";
    const wchar_t* balloon = nullptr; // the diagnosis's balloon; null for none
};

// The tooltip: the forces, the coupling, the notice's problem and the aircraft with its file, a
// line each, in at most TipLength - 1 characters. When they do not fit, the longest names give
// way first (the sticks', the problem, the aircraft's and its file's): each is shortened with an
// ellipsis inside its own line, and the words around it stay whole. Names at ShortestName that
// still do not fit take the aircraft's line away, then the problem's; last the coupling's line
// is cut. The forces' line stays whole.
void DescribeForces(const TrayFacts& facts, wchar_t (&tip)[TipLength]);
// The balloon's text when the forces went off on that stick, or came back on it.
void DescribeChange(bool forcesOn, const wchar_t* stickName, wchar_t (&notice)[NoticeLength]);
// The balloon's text while another program holds the stick.
void DescribeHeld(const wchar_t* stickName, wchar_t* text, size_t size);
// The balloon's text when the source could not open its socket.
void DescribeNoSocket(const TrayFacts& facts, wchar_t (&notice)[NoticeLength]);
// Copies as much of the text as fits in `size` units with its terminator; a text that does not
// fit ends in an ellipsis, and is never cut between the two halves of a surrogate pair.
void CopyCut(wchar_t* to, size_t size, const wchar_t* from);
