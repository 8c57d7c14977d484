// The settings file as a pilot meets it: a run that never read it keeps it, a change made in the
// window is stored, and a save that fails is said.
#include "whole_program.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

namespace {

using fakedi::Method;
using fakedi::Target;
using Bytes = std::vector<unsigned char>;

// What the user stored in an earlier run, and the window's defaults with the spring moved.
const Bytes Stored = SettingsFileWithSpring(70);
const Bytes Changed = SettingsFileWithSpring(30);

std::wstring Joined(const ModalBox& box) {
    std::wstring all = box.caption;
    for (const std::wstring& text : box.texts) {
        all += L"\n" + text;
    }
    return all;
}

std::wstring SystemText(DWORD error) {
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 256, nullptr);
    std::wstring reason = text;
    while (!reason.empty() && iswspace(reason.back())) {
        reason.pop_back();
    }
    return reason;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

enum class Obstacle { ReadOnlyFile, FolderNamedOptDat, LeftoverFolder, LeftoverReadOnlyFile };

void PlaceObstacle(Obstacle obstacle, const std::wstring& file, const std::wstring& pending) {
    switch (obstacle) {
    case Obstacle::ReadOnlyFile:
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
    case Obstacle::FolderNamedOptDat:
        ASSERT_TRUE(CreateDirectoryW(file.c_str(), nullptr));
        break;
    case Obstacle::LeftoverFolder:
        ASSERT_TRUE(CreateDirectoryW(pending.c_str(), nullptr));
        break;
    case Obstacle::LeftoverReadOnlyFile: {
        HANDLE left = CreateFileW(pending.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_READONLY, nullptr);
        ASSERT_NE(left, INVALID_HANDLE_VALUE);
        CloseHandle(left);
        break;
    }
    }
}

class Settings : public WholeProgram {
protected:
    // Runs "&Init DirectInput" and waits until its refresh has shown the spring's percent,
    // answering the boxes it shows.
    void InitDirectInput(const std::wstring& springShown, std::vector<ModalBox>& boxes) {
        program->Send(Control::SpringEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        program->Command(InitDirectInputCommand);
        program->AnswerBoxesUntil([&] { return program->Text(Control::SpringEdit) == springShown; },
                                  boxes, "the refresh after \"&Init DirectInput\"");
    }
};

// Started before the stick was switched on, the run has only the defaults. Until it has read
// the file or the user has changed something, it leaves the stored settings alone.
TEST_F(Settings, ARunWithoutUsableJoystickKeepsTheStoredSettings) {
    enum class Found { NoJoystick, NoForceFeedback };
    enum class End { Quit, InitDirectInput, PlugInThenInitDirectInput };
    const struct {
        const char* name;
        Found found;
        bool stored;
        bool slider; // the spring moved to 30 in the window
        End end;
        Bytes file; // after the end, and after the quit that follows it
    } cases[] = {
        {"NoJoystick.Quit", Found::NoJoystick, true, false, End::Quit, Stored},
        {"NoFFB.Quit", Found::NoForceFeedback, true, false, End::Quit, Stored},
        {"NoJoystick.Init", Found::NoJoystick, true, false, End::InitDirectInput, Stored},
        {"NoFFB.Init", Found::NoForceFeedback, true, false, End::InitDirectInput, Stored},
        {"NoJoystick.Slider.Quit", Found::NoJoystick, true, true, End::Quit, Changed},
        {"NoFFB.Slider.Init", Found::NoForceFeedback, true, true, End::InitDirectInput, Changed},
        {"NoJoystick.NoFile.Quit", Found::NoJoystick, false, false, End::Quit, InitialSettingsFile},
        {"NoFFB.NoFile.Init", Found::NoForceFeedback, false, false, End::InitDirectInput,
         InitialSettingsFile},
        {"NoJoystick.PlugIn", Found::NoJoystick, true, false, End::PlugInThenInitDirectInput,
         Stored},
        {"NoFFB.Slider.PlugIn", Found::NoForceFeedback, true, true, End::PlugInThenInitDirectInput,
         Changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        if (c.found == Found::NoForceFeedback) {
            ASSERT_EQ(fakedi::AddDevice(L"Virtual Gamepad", false, {false, false}), 0);
        }
        StartProgram(true, c.stored ? Stored : Bytes{}, c.name);
        ASSERT_NE(program->WaitForMessageBox(), nullptr) << "the first box";
        EXPECT_EQ(program->Text(Control::SpringEdit), c.stored ? L"70" : L"45")
            << "while the box is open";
        std::vector<ModalBox> boxes;
        program->AnswerBoxesUntil(
            [&] { return !boxes.empty() && program->WaitForMessageBox(0) == nullptr; }, boxes,
            "the first box answered");
        if (c.slider) {
            program->MoveSlider(Control::SpringSlider, 30);
        }
        const std::wstring shown = std::to_wstring(c.file[SpringByte]);

        switch (c.end) {
        case End::Quit:
            break;
        case End::InitDirectInput:
            InitDirectInput(shown, boxes);
            EXPECT_EQ(program->SettingsFile(), c.file) << "after \"&Init DirectInput\"";
            break;
        case End::PlugInThenInitDirectInput: {
            const int ffStick = fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true});
            ASSERT_GE(ffStick, 0);
            const int percent = c.file[SpringByte];
            InitDirectInput(std::to_wstring(percent), boxes);
            EXPECT_EQ(program->SettingsFile(), c.file) << "after \"&Init DirectInput\"";
            const fakedi::Log created = fakedi::Calls(Method::CreateEffect);
            ASSERT_EQ(created.size(), 3u) << fakedi::DescribeLog();
            EXPECT_TRUE(IsEqualGUID(created[2].guid, GUID_Spring));
            EXPECT_EQ(StrengthOf(created[2].effect), percent * 100)
                << "the spring is made with the settings read back";
            break;
        }
        }

        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        EXPECT_EQ(program->SettingsFile(), c.file) << "after the quit";
        const size_t noJoystickBoxes = c.end == End::InitDirectInput ? 2 : 1;
        ASSERT_EQ(boxes.size(), noJoystickBoxes);
        for (const ModalBox& box : boxes) {
            EXPECT_EQ(box.caption, L"Quelna") << Narrow(Joined(box));
        }
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        program.reset();
    }
}

// Started before the stick is switched on, the window shows from the first box on what will be
// used: the stored settings, or the defaults. A change made then changes only that setting, and
// the companion file keeps the controllers it remembers.
TEST_F(Settings, TheWindowShowsTheStoredSettingsWhileNoStickIsThere) {
    // Every field away from the defaults: the trim button 6 on the third controller, Swap Axis,
    // both trimmers.
    const Bytes profile = {0x09, 0xB5, 0xA4, 0x08, 2, 0, 0,  0, 5, 0, 0, 0, 30, 0,
                           0,    0,    60,   0,    0, 0, 20, 0, 0, 0, 1, 3, 0,  0};
    // Written by hand, so that the program's own text of it differs.
    const std::wstring remembered = L"\xFEFF[Trim controller]\nName=Virtual Pedals\n"
                                    L"Instance={D1CE0002-FA4E-11D1-8000-46414B454401}\n"
                                    L"Product={D1CF0002-FA4E-11D1-8000-46414B454401}\n";
    const std::wstring rewritten = L"\r\n[Trim controller]\r\nName=Virtual Pedals\r\n"
                                   L"Instance={D1CE0002-FA4E-11D1-8000-46414B454401}\r\n";
    const Bytes companion(reinterpret_cast<const unsigned char*>(remembered.data()),
                          reinterpret_cast<const unsigned char*>(remembered.data()) +
                              remembered.size() * sizeof(wchar_t));
    constexpr size_t FrictionByte = 20;
    const auto withFriction = [](Bytes bytes, int percent) {
        bytes[FrictionByte] = static_cast<unsigned char>(percent);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes stored; // empty: no settings file, nor companion file
        bool change;  // the friction moved to 60 in the window
        std::vector<std::wstring> numbers;
        LRESULT button;
        LRESULT swapped;
        Bytes file; // after the quit
    } cases[] = {
        {"Stored.Changed",
         profile,
         true,
         {L"30", L"60", L"20"},
         5,
         BST_CHECKED,
         withFriction(profile, 60)},
        {"Stored.Unchanged", profile, false, {L"30", L"60", L"20"}, 5, BST_CHECKED, profile},
        {"NoFile.Changed",
         {},
         true,
         {L"45", L"80", L"0"},
         0,
         BST_UNCHECKED,
         withFriction(InitialSettingsFile, 60)},
    };
    const Control edits[] = {Control::SpringEdit, Control::DamperEdit, Control::FrictionEdit};
    const Control sliders[] = {Control::SpringSlider, Control::DamperSlider,
                               Control::FrictionSlider};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        StartProgram(true, c.stored, c.name, [&](RunningProgram& ready) {
            if (!c.stored.empty()) {
                ready.WriteSettingsFile(companion, L"opt.ini");
            }
        });
        ASSERT_NE(program->WaitForMessageBox(), nullptr) << "the box without a joystick";
        for (size_t i = 0; i < std::size(edits); ++i) {
            EXPECT_EQ(program->Text(edits[i]), c.numbers[i]) << "number " << i;
            EXPECT_EQ(program->Send(sliders[i], TBM_GETPOS), std::stoi(c.numbers[i]))
                << "slider " << i;
        }
        EXPECT_EQ(program->Send(Control::SwapBox, BM_GETCHECK), c.swapped);
        EXPECT_EQ(program->Send(Control::ButtonList, CB_GETCURSEL), c.button);
        EXPECT_TRUE(program->ListRows(Control::DeviceList).empty());
        if (c.change) {
            program->MoveSlider(Control::FrictionSlider, 60);
            ASSERT_TRUE(program->WaitForText(Control::FrictionEdit, L"60"));
        }
        std::vector<ModalBox> boxes;
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        EXPECT_EQ(program->SettingsFile(), c.file);
        // The controllers it remembers: the file as it was, or the same again in the program's
        // own words when the settings had to be stored.
        const Bytes kept = program->SettingsFile(L"opt.ini");
        const std::wstring text(reinterpret_cast<const wchar_t*>(kept.data()),
                                kept.size() / sizeof(wchar_t));
        if (!c.stored.empty() && c.change) {
            EXPECT_NE(text.find(rewritten), std::wstring::npos) << Narrow(text);
        } else if (!c.stored.empty()) {
            EXPECT_EQ(kept, companion) << "left as it was: " << Narrow(text);
        }
        program.reset();
    }
}

// With the stick attached the settings are read, so a change has to be stored; when it cannot
// be, one box says where and why, and the program still ends cleanly.
TEST_F(Settings, AFailedSaveIsSaid) {
    enum class End { Quit, InitDirectInputThenQuit };
    const struct {
        const char* name;
        Obstacle obstacle;
        bool slider;
        End end;
        const wchar_t* reason; // null: no box
        Bytes file;            // empty: no file
    } cases[] = {
        {"ReadOnly.Changed", Obstacle::ReadOnlyFile, true, End::Quit, L"The file is read-only.",
         Stored},
        {"ReadOnly.Unchanged", Obstacle::ReadOnlyFile, false, End::Quit, nullptr, Stored},
        {"ReadOnly.Changed.Init", Obstacle::ReadOnlyFile, true, End::InitDirectInputThenQuit,
         L"The file is read-only.", Stored},
        {"Folder", Obstacle::FolderNamedOptDat, false, End::Quit, L"", {}},
        {"LeftoverFolder", Obstacle::LeftoverFolder, true, End::Quit, nullptr, Changed},
        {"LeftoverReadOnlyFile", Obstacle::LeftoverReadOnlyFile, true, End::Quit, nullptr, Changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), 0);
        std::wstring file, pending;
        StartProgram(true, c.obstacle == Obstacle::FolderNamedOptDat ? Bytes{} : Stored, c.name,
                     [&](RunningProgram& ready) {
                         file = ready.File(L"opt.dat");
                         pending = ready.File(L"opt.dat.new");
                         PlaceObstacle(c.obstacle, file, pending);
                     });
        const wchar_t* read = c.obstacle == Obstacle::FolderNamedOptDat ? L"45" : L"70";
        ASSERT_TRUE(program->WaitForText(Control::SpringEdit, read)) << "the settings read";
        if (c.slider) {
            program->MoveSlider(Control::SpringSlider, 30);
        }
        std::vector<ModalBox> boxes;
        if (c.end == End::InitDirectInputThenQuit) {
            program->Send(Control::SpringEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
            program->Command(InitDirectInputCommand);
            // The release says that it failed; the new initialization reads what the file
            // still holds, so the quit has nothing more to store.
            ASSERT_TRUE(program->AnswerBoxesUntil(
                [&] { return program->Text(Control::SpringEdit) == read; }, boxes,
                "the refresh after \"&Init DirectInput\""));
            EXPECT_EQ(boxes.size(), 1u) << "the release's box";
        }

        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        EXPECT_EQ(program->SettingsFile(), c.file);
        if (c.reason == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Narrow(Joined(boxes.front()));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            for (const ModalBox& box : boxes) {
                const std::wstring all = Joined(box);
                SCOPED_TRACE(Narrow(all));
                EXPECT_EQ(box.caption, L"Quelna");
                EXPECT_NE(all.find(file), std::wstring::npos) << "the full path of the file";
                const std::wstring reason =
                    *c.reason != L'\0' ? c.reason : SystemText(ERROR_ACCESS_DENIED);
                EXPECT_NE(all.find(reason), std::wstring::npos) << Narrow(reason);
            }
        }
        if (c.obstacle == Obstacle::LeftoverFolder) {
            EXPECT_TRUE(Exists(pending)) << "a folder of the user's is left alone";
        } else {
            EXPECT_FALSE(Exists(pending)) << "the new file was left behind";
        }
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(program->File(L"opt*.tmp").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
        }
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        program.reset();
    }
}

// A settings file per aircraft, named on the command line: it is read and written in place of
// opt.dat. Arguments that name no usable file are said in one box, and the run keeps opt.dat.
TEST_F(Settings, TheCommandLineNamesTheSettingsFile) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // A profile beside the program's folder, named by its full path.
    const std::wstring elsewhere = L"..\\Sims Quelna\\UH-1.dat";
    const std::wstring absolute = std::wstring(current) + L"\\Sims Quelna\\UH-1.dat";
    const Bytes OptDat = SettingsFileWithSpring(60);
    const struct {
        const char* name;
        std::wstring arguments;
        std::wstring profile; // relative to the program's folder; empty: none is prepared
        Bytes stored;         // what the profile holds before the run; empty: no file
        std::wstring used;    // the file read and written: opt.dat or the profile
        const wchar_t* said;  // what the box says is wrong; null: no box
    } cases[] = {
        {"Relative", L"profiles\\AH-64.dat", L"profiles\\AH-64.dat", Stored, L"profiles\\AH-64.dat",
         nullptr},
        {"Absolute", L"\"" + absolute + L"\"", elsewhere, Stored, elsewhere, nullptr},
        {"Missing", L"AH-64.dat", L"AH-64.dat", {}, L"AH-64.dat", nullptr},
        {"Folder", L"profiles", L"profiles\\AH-64.dat", Stored, L"opt.dat", L"is a folder"},
        {"TwoArguments", L"AH-64.dat UH-1.dat", L"AH-64.dat", Stored, L"opt.dat",
         L"was given 2 arguments"},
        {"MissingFolder", L"profile\\AH-64.dat", L"", {}, L"opt.dat", L"does not exist"},
        {"Empty", L"\"\"", L"", {}, L"opt.dat", L"has no name"},
        {"TooLong", std::wstring(300, L'a') + L".dat", L"", {}, L"opt.dat", L"is longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), 0);
        StartProgram(
            true, OptDat, c.name,
            [&](RunningProgram& ready) {
                for (const wchar_t* folder : {L"profiles", L"..\\Sims Quelna"}) {
                    CreateDirectoryW(ready.File(folder).c_str(), nullptr);
                }
                if (!c.profile.empty()) {
                    DeleteFileW(ready.File(c.profile.c_str()).c_str());
                }
                if (!c.stored.empty()) {
                    ready.WriteSettingsFile(c.stored, c.profile.c_str());
                }
            },
            c.arguments);
        const bool profile = c.used != L"opt.dat";
        const Bytes& read = profile ? c.stored : OptDat;
        const std::wstring shown = std::to_wstring(read.empty() ? 45 : read[SpringByte]);
        std::vector<ModalBox> boxes;
        ASSERT_TRUE(program->AnswerBoxesUntil(
            [&] {
                // The window shows the settings behind the box, before it: the box is read
                // while it is open, not as the quit closes it.
                return program->Text(Control::SpringEdit) == shown &&
                       (c.said == nullptr || !boxes.empty());
            },
            boxes, "the settings read from " + Narrow(c.used)));
        program->MoveSlider(Control::SpringSlider, 30);
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);

        Bytes written = Changed;
        if (profile) {
            EXPECT_EQ(program->SettingsFile(c.used.c_str()), written) << "the profile";
            EXPECT_EQ(program->SettingsFile(), OptDat) << "opt.dat is left alone";
        } else {
            EXPECT_EQ(program->SettingsFile(), written) << "opt.dat";
            if (!c.profile.empty()) {
                EXPECT_EQ(program->SettingsFile(c.profile.c_str()), c.stored)
                    << "the file not used is left alone";
            }
        }
        if (c.said == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Narrow(Joined(boxes.front()));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            const std::wstring all = Joined(boxes.front());
            SCOPED_TRACE(Narrow(all));
            EXPECT_EQ(boxes.front().caption, L"Quelna");
            for (const wchar_t* part : {c.said, L"quelna.exe \"C:\\Sims\\Quelna\\AH-64.dat\"",
                                        L"This run uses opt.dat."}) {
                EXPECT_NE(all.find(part), std::wstring::npos) << Narrow(part);
            }
        }
        program.reset();
    }
}

// The window shows the stored settings behind the command line's box, before the first
// initialization: a change made there is the user's, which that initialization keeps and the
// quit stores.
TEST_F(Settings, AChangeBehindTheCommandLinesBoxOutlivesTheFirstInitialization) {
    fakedi::Reset();
    ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), 0);
    StartProgram(true, Stored, "", nullptr, L"one two");
    ASSERT_NE(program->WaitForMessageBox(), nullptr) << "the command line's box";
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"70")) << "the stored spring";
    program->MoveSlider(Control::SpringSlider, 30);
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"30"));
    ASSERT_EQ(Count(stick.CallsFrom(0), Method::CreateEffect, Target::Device(0)), 0u)
        << "the first initialization ran before the change";

    std::vector<ModalBox> boxes;
    ASSERT_TRUE(program->AnswerBoxesUntil([&] { return !boxes.empty(); }, boxes, "the box"));
    ASSERT_TRUE(AwaitFirstTick());
    const fakedi::Log calls = stick.CallsFrom(0);
    const auto spring = std::find_if(calls.begin(), calls.end(), [](const fakedi::Call& c) {
        return c.method == Method::CreateEffect && IsEqualGUID(c.guid, GUID_Spring);
    });
    ASSERT_NE(spring, calls.end()) << fakedi::DescribeLog();
    EXPECT_EQ(StrengthOf(spring->effect), 3000) << fakedi::Describe(*spring);
    EXPECT_EQ(program->Text(Control::SpringEdit), L"30") << "the slider went back";
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_EQ(boxes.size(), 1u) << Narrow(Joined(boxes.back()));
    EXPECT_EQ(program->SettingsFile(), Changed);
}

} // namespace
