// Following the attached controllers, and the ones the program remembers, while it runs.
#pragma once

// Looks at the attached controllers. When nothing changed, nothing happens. When the
// force-feedback controller in use is still attached, only the other rows change and it is
// left alone with its effects and trim point; otherwise the quiet cycle runs.
void FollowControllers();
// After a listing: deviceIndex becomes the row of the remembered trim controller; while it is
// not attached, no other controller's button trims. With none remembered, the controller of the
// row deviceIndex names becomes the one.
void FollowTrimController();
// After the settings were read: the force-feedback controller the user chose, when it is
// attached, takes the effects in place of the last one listed.
void PickForceFeedbackDevice();
// The user picked the trim controller: the one of row deviceIndex is remembered.
void RememberTrimController();
// The user chose the force-feedback controller of that row: the effects move to it, with the
// trim point kept, and it is remembered.
void ChooseForceFeedbackDevice(int row);
