// The view step: what the rooms below the window asked it to show, shown in one go after each
// idle tick and after each command that ran a cycle or a switch.
#pragma once

void ShowWhatChanged();
