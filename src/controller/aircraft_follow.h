// The settings file follows the aircraft flown: a name from the simulator that stays the same
// for a second picks its file from the [Aircraft] section of opt.ini.
#pragma once

#include "sim/aircraft_files.h"
#include "sim/coupling.h"
#include "state/notice_state.h"

#include <cstdint>

// The bad lines of the aircraft list told in this run, by a hash of their text: each is told once.
struct ToldLines {
    uint64_t hashes[MaxAircraftEntries];
    int count;
};

struct AircraftFollowState {
    AircraftWatch watch;
    SimSource source; // whose names the watch has seen
    ToldLines told;
};

extern AircraftFollowState aircraftFollowState;

// Looks at the name the coupling has now; a new one that has settled takes its settings file,
// as a second start naming that file would, but in flight: see TakeAircraftSettings. What it
// has to tell goes to the notice record, never into a box that would hold the ticks.
void FollowAircraft(uint64_t now);
// The aircraft the simulator names, once it has settled; empty while none is known.
const wchar_t* KnownAircraft();
// Stores the settings in the file in use and takes those of the file at that full path, with
// DirectInput kept up: the controllers of the desk and the trim point stay, and the coupling
// moves the forces to the new strengths smoothly. False when the store failed: `problem` then
// says why in a sentence that names the files left behind, and the quit does not say it again;
// empty when saved.
bool TakeAircraftSettings(const wchar_t* path, wchar_t (&problem)[NoticeTextLength]);
