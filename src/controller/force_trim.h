// The instantaneous and progressive trimmers, which move the spring's centre.
#pragma once

constexpr int ProgressiveStep = 125;
constexpr int TrimBound = 10000;

void StepInstantTrim();
void StepProgressiveTrim();
void RecenterSpring();
// Puts the trim point back in the middle, unless the trim button holds the spring slack.
void CentreTrim();
// Maps a stick position of 0 to 65535 onto -10000 to 10000.
int StickToTrim(long position);
