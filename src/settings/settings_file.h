// The settings file: the record in opt.dat (settings_file.cpp), the choice of the file
// (settings_choice.cpp).
#pragma once

#include "settings/companion_text.h"
#include "settings/file_name_rules.h"
#include "settings/settings_record.h"

#include <windows.h>

#include <cstdint>

constexpr const wchar_t* SettingsFileName = L"opt.dat";

// What this run has done with the settings file. A run that has neither read it nor taken a
// change from the user has nothing of its own to store, and leaves a stored file alone.
struct SettingsFileState {
    bool read;       // LoadSettings has run, whatever it found
    bool changed;    // the user changed a setting in the window
    bool preloaded;  // the stored settings were shown before the first listing
    DWORD saveError; // why a save failed, a system error code, until the user has been told
    DWORD companionSaveError; // the same for the companion file of remembered controllers
    DWORD deskSaveError;      // the same for the desk's keys in the desk's file
    bool simulatorSection;    // the companion file read had the coupling's section
    bool deskRead;            // the desk's keys have been read, once a run
    // A bit per desk's key that the desk's file names, or that the user set: only those are
    // written there.
    uint32_t deskKeysNamed;
    bool deskChanged; // the user set a desk's key since the desk's file last took them
    // A bit per key the user set since its file was read: a line of it that the read refused is
    // the user's no longer, and the save writes the key's value in its place.
    uint32_t keysSet;
    // A value of the companion file was refused: the file is left as it is unless the user
    // changes something, and companionProblem says what was refused, for a box.
    bool companionFaulty;
    wchar_t companionProblem[1024];
    // The companion file that a save found unreadable and kept under its name with
    // ".unreadable" added, until the user has been told; empty when there is none.
    wchar_t setAside[MAX_PATH];
    // The companion file that the run's first read could not read, and why; the start tells it,
    // so that its keeping aside at a save is no news. Empty when there is none.
    wchar_t unreadable[MAX_PATH];
    TextFault unreadableFault;
    bool unreadableUntold; // the start's notice has yet to be shown
    // The full path of the file named on the command line; empty: opt.dat in the current
    // directory of each read and write.
    wchar_t path[MAX_PATH];
};

extern SettingsFileState settingsFileState;

// Takes the settings file from the program's arguments (the command line without the program's
// name), a relative name against the current directory: none takes opt.dat. False when they name
// no file that can be used; `reason` then says why.
bool ChooseSettingsFile(const wchar_t* arguments, wchar_t* reason, DWORD size);
// The box's text for a name refused for that reason: why, how to start the program, and which
// file stays in use (opt.dat at the start).
void ExplainRefusal(const wchar_t* reason, wchar_t* text, DWORD size);
// What the arguments of a later start, or a line of the aircraft list, name against the file in
// use, which stays in use.
enum class NextSettingsFile { Same, Other, Refused };
// Other: `next` holds the full path of the file named. Refused: `reason` says why, as
// ChooseSettingsFile does.
NextSettingsFile ChooseNextSettingsFile(const wchar_t* arguments, wchar_t (&next)[MAX_PATH],
                                        wchar_t* reason, DWORD size);
// What a line of the aircraft list names, its quotes taken off, against the file in use, as
// ChooseNextSettingsFile does; Refused: `why` says why.
NextSettingsFile ChooseAircraftFile(const wchar_t* name, wchar_t (&next)[MAX_PATH],
                                    FileRefusal& why);
// The few words of a balloon that say why: "the folder does not exist."
void DescribeRefusalBriefly(FileRefusal why, wchar_t* text, DWORD size);
// Makes the file at that full path the settings file of this run, not yet read nor changed. One
// that does not exist yet starts from the default settings.
void TakeSettingsFile(const wchar_t* path);
// The settings file this run reads and writes.
const wchar_t* SettingsFilePath();

SettingsRecord MakeSettingsRecord();
// Applies a record from the window to the live settings: the user's change. The stick takes it
// from the controller's ChangeSettings.
void ApplySettingsRecord(const SettingsRecord& record);
// Before any controller is listed: takes the stored settings, their trim controller's row
// included, and the controllers remembered, so that the window shows what will be used and a
// change made before the stick is up keeps the rest. Not a read of the run: one that changes
// nothing still leaves both files alone.
void PreloadSettings();
// Reads the settings file, and the controllers remembered in its companion file, into the live
// settings; the controller's ReadSettings sends them to the stick.
bool LoadSettings();
// Writes both files, each by the same rules. False only when the settings had to be stored and
// could not be; saveError and companionSaveError say why.
bool SaveSettings();
// Stores the desk's keys the user has just set in the desk's file, by the safe write, so that a
// choice outlives a crash or a power cut. One that cannot be stored stays pending for the next
// save, and is told as any failed save is.
void StoreDeskChange();
// True while a failed save has not been told.
bool SaveFailed();
// The failed save has been told.
void ForgetSaveFailure();
// The text that tells the user why the last save failed, with each file's full path.
void DescribeSaveFailure(wchar_t* text, DWORD size);
// The same in a few words for a balloon, each file by its name alone: "uh1h.dat could not be
// saved: The file is read-only."
void DescribeSaveFailureBriefly(wchar_t* text, DWORD size);
// The file's name without its folder.
const wchar_t* BareName(const wchar_t* path);
