// Controllers known by who they are, in the running program: the trim button stays on its
// controller wherever DirectInput lists it, other controllers come and go without a call on the
// stick, the forces go to the force-feedback controller chosen in the menu, and the companion
// file beside the settings file keeps all of it.
#include "whole_program.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace {

using fakedi::Method;
using fakedi::Target;
using Bytes = std::vector<unsigned char>;

constexpr int Stick = 0;
constexpr int Throttle = 1;
constexpr int Pedals = 2;
constexpr int Wheel = 3;
constexpr WORD FirstForceFeedbackCommand = 32711;
// Enough ticks for a press on the trim controller to be seen, when there is one.
constexpr DWORD TicksToTrim = 1500;

const wchar_t* const Names[] = {L"Virtual FFB Stick", L"Virtual Throttle", L"Virtual Pedals",
                                L"Virtual Wheel"};

// The settings file of the start, with the trim button on the controller of that row.
Bytes TrimOnRow(int row) {
    Bytes bytes = InitialSettingsFile;
    bytes[4] = static_cast<unsigned char>(row);
    return bytes;
}

size_t Creations(const fakedi::Log& log) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const fakedi::Call& c) {
        return c.method == Method::DirectInput8Create;
    }));
}

bool IsSlack(const fakedi::Call& c) {
    return c.method == Method::SetParameters && c.self.effectKind == fakedi::EffectKind::Spring &&
           StrengthOf(c.effect) == 100;
}

// The calls on the scripted controller or its effects, but the idle ticks' reads.
// The last spring update of the log: where the trim put the spring's centre. False when none.
bool LastSpringUpdate(const fakedi::Log& log, fakedi::Call& update) {
    const auto found = std::find_if(log.rbegin(), log.rend(), [](const fakedi::Call& c) {
        return c.method == Method::SetParameters && c.self.effectKind == fakedi::EffectKind::Spring;
    });
    if (found == log.rend()) {
        return false;
    }
    update = *found;
    return true;
}

fakedi::Log CallsOn(const fakedi::Log& log, int k) {
    fakedi::Log on;
    std::copy_if(log.begin(), log.end(), std::back_inserter(on), [k](const fakedi::Call& c) {
        return c.self.device == k && c.method != Method::Poll && c.method != Method::GetDeviceState;
    });
    return on;
}

std::wstring Joined(const ModalBox& box) {
    std::wstring all;
    for (const std::wstring& text : box.texts) {
        all += text + L"\n";
    }
    return all;
}

class Identities : public WholeProgram {
protected:
    // The controllers attached at the start, the others scripted but unplugged.
    void Attach(std::initializer_list<int> attached) {
        fakedi::Reset();
        for (int k = 0; k <= Wheel; ++k) {
            ASSERT_EQ(fakedi::AddDevice(Names[k], k == Stick || k == Wheel, {true, true}), k);
            fakedi::SetPlugged(k, std::find(attached.begin(), attached.end(), k) != attached.end());
        }
    }
    void Notify() const {
        EXPECT_TRUE(VirtualJoystick::NotifyDeviceChange(program->Window()))
            << "the notice got no answer";
    }
    // The controller's button 1 pressed and let go: true when the press slackened the spring,
    // and then the release re-centred it.
    bool Trims(int k) {
        const size_t pressed = stick.SetButton(k, 0, true);
        const bool slackened = stick.WaitFor(
            pressed,
            [](const fakedi::Log& log) { return std::any_of(log.begin(), log.end(), IsSlack); },
            TicksToTrim);
        const size_t released = stick.SetButton(k, 0, false);
        if (slackened) {
            AwaitRecentring(released);
        }
        return slackened;
    }
    // A release is seen only by a tick that reads the button before it is pressed again.
    bool AwaitRecentring(size_t released) {
        return Await(
            released,
            [](const fakedi::Log& log) {
                return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                    return c.method == Method::SetParameters &&
                           c.self.effectKind == fakedi::EffectKind::Spring && !IsSlack(c);
                });
            },
            "the release re-centring the spring");
    }
    std::vector<std::wstring> Listed(std::initializer_list<int> rows) const {
        std::vector<std::wstring> names;
        for (int k : rows) {
            names.push_back(Names[k]);
        }
        return names;
    }
    LRESULT Selected() const {
        return program->Send(Control::DeviceList, CB_GETCURSEL);
    }
    // Waits until the spring is created on that controller from `from` on; false, with a
    // failure naming `what`, when it was not. `spring` gets its creation.
    bool AwaitSpringOn(size_t from, int k, const std::string& what,
                       fakedi::Call* spring = nullptr) {
        return Await(
            from,
            [&](const fakedi::Log& log) {
                for (const fakedi::Call& c : log) {
                    if (c.method == Method::CreateEffect && IsEqualGUID(c.guid, GUID_Spring) &&
                        c.self.device == k) {
                        if (spring != nullptr) {
                            *spring = c;
                        }
                        return true;
                    }
                }
                return false;
            },
            what);
    }

    // The stick and the throttle, trimmed on the stick's button away from the centre; `centre`
    // gets the spring update that moved the centre there.
    void TrimTheStickAway(fakedi::Call& centre) {
        Attach({Stick, Throttle});
        stick.SetAxes(Stick, 49151, 16384);
        StartProgram(true, TrimOnRow(0));
        ASSERT_TRUE(AwaitFirstTick());
        ASSERT_TRUE(Trims(Stick));
        ASSERT_TRUE(LastSpringUpdate(stick.CallsFrom(0), centre));
    }
};

// Trim on the stick; the pedals plugged in, listed first, then unplugged: not one call on the
// stick or its effects, the spring keeps its trim centre, and the list follows with the stick
// selected wherever it is.
TEST_F(Identities, OtherControllersComeAndGoAroundTheStick) {
    fakedi::Call centre{};
    ASSERT_NO_FATAL_FAILURE(TrimTheStickAway(centre));
    EXPECT_NE(OffsetOf(centre.effect, 0), 0) << "trimmed away from the centre";

    const struct {
        const char* name;
        bool plugged;
        std::vector<std::wstring> rows;
        LRESULT stickRow;
    } steps[] = {
        {"the pedals plugged in", true, Listed({Pedals, Stick, Throttle}), 1},
        {"the pedals unplugged", false, Listed({Stick, Throttle}), 0},
    };
    fakedi::ListInOrder({Pedals, Stick, Throttle});
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t from = stick.SetPlugged(Pedals, step.plugged);
        Notify();
        ASSERT_TRUE(program->WaitForRows(Control::DeviceList, step.rows));
        ASSERT_NE(AwaitCalls(stick.LogLength(), Method::GetDeviceState, Target::Device(Stick), 2),
                  NotFound);
        const fakedi::Log log = stick.CallsFrom(from);
        const fakedi::Log onStick = CallsOn(log, Stick);
        std::printf("calls on the stick while the pedals were %s: %zu\n",
                    step.plugged ? "plugged in" : "unplugged", onStick.size());
        EXPECT_TRUE(CallsAre(onStick, {}));
        EXPECT_EQ(Creations(log), 0u);
        EXPECT_EQ(
            Count(log, step.plugged ? Method::Acquire : Method::Release, Target::Device(Pedals)),
            1u);
        EXPECT_EQ(Selected(), step.stickRow);
        EXPECT_TRUE(Trims(Stick)) << "the stick still trims";
    }
    EXPECT_EQ(program->Quit(), 0u);
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// The trim button on the pedals: unplugged, no button of another controller trims and the list
// selects nothing; plugged back in and listed first, the pedals' button trims again at once.
TEST_F(Identities, TheTrimControllerAwayAndBackInAnotherPlace) {
    Attach({Stick, Throttle, Pedals});
    StartProgram(true, TrimOnRow(2));
    ASSERT_TRUE(AwaitFirstTick());
    EXPECT_TRUE(Trims(Pedals));
    EXPECT_FALSE(Trims(Throttle));

    stick.SetPlugged(Pedals, false);
    Notify();
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Stick, Throttle})));
    EXPECT_EQ(Selected(), CB_ERR);
    EXPECT_FALSE(Trims(Throttle)) << "away, the pedals' row is nobody's";
    EXPECT_FALSE(Trims(Stick));

    // Back, listed first, with the button already down: the first read slackens the spring.
    fakedi::ListInOrder({Pedals, Stick, Throttle});
    const size_t from = stick.SetButton(Pedals, 0, true);
    stick.SetPlugged(Pedals, true);
    LARGE_INTEGER notice, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&notice);
    Notify();
    ASSERT_TRUE(Await(
        from, [](const fakedi::Log& log) { return std::any_of(log.begin(), log.end(), IsSlack); },
        "the pedals' held button slackening the spring"));
    const fakedi::Log back = stick.CallsFrom(from);
    const auto slack = std::find_if(back.begin(), back.end(), IsSlack);
    std::printf("notice to the pedals' button trimming: %.0f ms\n",
                1000.0 * static_cast<double>(slack->time - notice.QuadPart) /
                    static_cast<double>(frequency.QuadPart));
    const fakedi::Log onStick =
        CallsOn(Slice(back, 0, static_cast<size_t>(slack - back.begin()) + 1), Stick);
    std::printf("calls on the stick while the pedals came back, the slackening included: %zu\n",
                onStick.size());
    EXPECT_TRUE(CallsAre(onStick, {{Method::SetParameters, SpringOn(Stick)}}))
        << "only the slackening";
    ASSERT_TRUE(AwaitRecentring(stick.SetButton(Pedals, 0, false)));
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Pedals, Stick, Throttle})));
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Trims(Pedals));
    EXPECT_FALSE(Trims(Throttle));
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile()[4], 0) << "the settings file stores the row it is in now";
}

// Restarted with the controllers listed in another order, the trim button stays on its
// controller; the settings file stores its new row.
TEST_F(Identities, ARestartWithTheControllersListedInAnotherOrder) {
    Attach({Stick, Throttle});
    StartProgram(true, TrimOnRow(1), "first");
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(Trims(Throttle));
    EXPECT_EQ(program->Quit(), 0u);
    const Bytes stored = program->SettingsFile();
    const Bytes companion = program->SettingsFile(L"opt.ini");
    ASSERT_FALSE(companion.empty());

    fakedi::ListInOrder({Throttle, Stick});
    const size_t restart = stick.LogLength();
    StartProgram(true, stored, "second",
                 [&](RunningProgram& ready) { ready.WriteSettingsFile(companion, L"opt.ini"); });
    ASSERT_NE(AwaitCalls(restart, Method::Poll, Target::Device(Throttle)), NotFound)
        << "the trimmer reads the throttle";
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Throttle, Stick})));
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Trims(Throttle));
    EXPECT_FALSE(Trims(Stick));
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile()[4], 0);
}

// The stick unplugged in flight and plugged back: its spring comes back at the trim point.
TEST_F(Identities, TheSpringComesBackAtTheTrimPoint) {
    fakedi::Call centre{};
    ASSERT_NO_FATAL_FAILURE(TrimTheStickAway(centre));

    stick.SetPlugged(Stick, false);
    Notify();
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Throttle})));
    const size_t from = stick.SetPlugged(Stick, true);
    Notify();
    fakedi::Call spring{};
    ASSERT_TRUE(AwaitSpringOn(from, Stick, "the spring made again", &spring));
    EXPECT_EQ(OffsetOf(spring.effect, 0), OffsetOf(centre.effect, 0));
    EXPECT_EQ(OffsetOf(spring.effect, 1), OffsetOf(centre.effect, 1));
    EXPECT_NE(OffsetOf(spring.effect, 0), 0);
    EXPECT_EQ(program->Quit(), 0u);
}

// Two force-feedback controllers: the last one listed by default; the stick chosen in the menu
// (whose items another process cannot read under Wine: the in-process tests look at them)
// takes the forces at once, keeps them across a restart in another order, gives them up while
// unplugged and takes them back when plugged in again.
TEST_F(Identities, TheForceFeedbackControllerChosenInTheMenu) {
    Attach({Stick, Wheel});
    StartProgram(true, {}, "first");
    ASSERT_TRUE(AwaitSpringOn(0, Wheel, "the default: the last one listed"));
    ASSERT_TRUE(AwaitFirstTick());

    size_t from = stick.LogLength();
    program->Command(FirstForceFeedbackCommand + 0);
    ASSERT_TRUE(AwaitSpringOn(from, Stick, "the forces moved to the stick"));
    ASSERT_NE(AwaitCalls(from, Method::Start, FrictionOn(Stick), 2), NotFound);
    const fakedi::Log moved = stick.CallsFrom(from);
    EXPECT_EQ(Count(moved, Method::Release, SpringOn(Wheel)), 1u);
    EXPECT_EQ(program->WaitForMessageBox(0), nullptr) << "no box";
    EXPECT_EQ(program->Quit(), 0u);
    const Bytes stored = program->SettingsFile();
    const Bytes companion = program->SettingsFile(L"opt.ini");

    fakedi::ListInOrder({Wheel, Stick});
    const size_t restart = stick.LogLength();
    StartProgram(true, stored, "second",
                 [&](RunningProgram& ready) { ready.WriteSettingsFile(companion, L"opt.ini"); });
    ASSERT_TRUE(AwaitSpringOn(restart, Stick, "the choice kept across the restart"));
    ASSERT_NE(AwaitCalls(restart, Method::Poll, Target::Device(Stick)), NotFound);
    EXPECT_EQ(Count(stick.CallsFrom(restart), Method::CreateEffect, Target::Device(Wheel)), 0u);

    from = stick.SetPlugged(Stick, false);
    Notify();
    ASSERT_TRUE(AwaitSpringOn(from, Wheel, "the forces on the wheel while the stick is away"));
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Wheel})));

    from = stick.SetPlugged(Stick, true);
    Notify();
    ASSERT_TRUE(AwaitSpringOn(from, Stick, "the forces back on the stick"));
    const fakedi::Log back = stick.CallsFrom(from);
    EXPECT_EQ(Creations(back), 0u) << "the wheel was left alone";
    EXPECT_EQ(Count(back, Method::Release, SpringOn(Wheel)), 1u);
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, Listed({Wheel, Stick})));

    // Neither attached: one grayed item.
    stick.SetPlugged(Stick, false);
    stick.SetPlugged(Wheel, false);
    Notify();
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, {}));
    EXPECT_EQ(program->Quit(), 0u);
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// Another start names a settings file that does not exist yet: the old file is stored first,
// with the change made for it and a failed save said at once, naming it; the new aircraft
// starts from the defaults with the trim centred, on the force-feedback controller chosen,
// which the new companion file remembers.
TEST_F(Identities, ANewAircraftStartsFromTheDefaults) {
    const Bytes stored = {0x09, 0xB5, 0xA4, 0x08, 0, 0, 0,  0, 0, 0, 0, 0, 70, 0,
                          0,    0,    60,   0,    0, 0, 20, 0, 0, 0, 1, 3, 0,  0};
    constexpr size_t FrictionByte = 20;
    const struct {
        const char* name;
        bool readOnly; // the old file
        Bytes old;     // what it holds at the end
    } cases[] = {
        {"Writable", false,
         [&] {
             Bytes changed = stored;
             changed[FrictionByte] = 50;
             return changed;
         }()},
        {"ReadOnly", true, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({Stick, Wheel});
        stick.SetAxes(Stick, 49151, 16384);
        // The new aircraft's files, as an earlier run left them, are not there.
        StartProgram(true, stored, c.name, [](RunningProgram& ready) {
            for (const wchar_t* left : {L"AH-64.dat", L"AH-64.ini"}) {
                DeleteFileW(ready.File(left).c_str());
            }
        });
        ASSERT_TRUE(AwaitSpringOn(0, Wheel, "the default: the last one listed"));
        ASSERT_TRUE(AwaitFirstTick());
        size_t from = stick.LogLength();
        program->Command(FirstForceFeedbackCommand + 0);
        fakedi::Call before{};
        ASSERT_TRUE(AwaitSpringOn(from, Stick, "the forces moved to the stick", &before));
        ASSERT_EQ(StrengthOf(before.effect), 7000) << "the old aircraft's spring";
        ASSERT_TRUE(Trims(Stick));
        program->MoveSlider(Control::FrictionSlider, 50);
        ASSERT_TRUE(program->WaitForText(Control::FrictionEdit, L"50"));
        const std::wstring old = program->File(L"opt.dat");
        if (c.readOnly) {
            SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY);
        }

        from = stick.LogLength();
        const std::wstring aircraft = program->File(L"AH-64.dat");
        RunningProgram second(std::wstring(L"Identities.ANewAircraft.") +
                                  std::wstring(c.name, c.name + strlen(c.name)),
                              nullptr);
        ASSERT_TRUE(second.Launch(L"\"" + aircraft + L"\""));
        EXPECT_EQ(second.WaitForExit(), 0u) << "the second start";
        fakedi::Call spring{};
        std::vector<ModalBox> boxes;
        program->AnswerBoxesUntil(
            [&] {
                const fakedi::Log log = stick.CallsFrom(from);
                return std::any_of(log.begin(), log.end(), [&](const fakedi::Call& call) {
                    spring = call;
                    return call.method == Method::CreateEffect &&
                           IsEqualGUID(call.guid, GUID_Spring);
                });
            },
            boxes, "the new aircraft's spring");
        EXPECT_EQ(spring.self.device, Stick) << fakedi::Describe(spring);
        EXPECT_EQ(StrengthOf(spring.effect), 4500) << fakedi::Describe(spring);
        EXPECT_EQ(OffsetOf(spring.effect, 0), 0) << "the trim centred";
        EXPECT_EQ(OffsetOf(spring.effect, 1), 0);
        ASSERT_EQ(boxes.size(), c.readOnly ? 1u : 0u) << "the old file's failed save, at once";
        if (c.readOnly) {
            EXPECT_NE(Joined(boxes[0]).find(old), std::wstring::npos) << Narrow(Joined(boxes[0]));
        }
        const struct {
            Control edit;
            const wchar_t* shown;
        } defaults[] = {{Control::SpringEdit, L"45"},
                        {Control::DamperEdit, L"80"},
                        {Control::FrictionEdit, L"0"}};
        for (const auto& d : defaults) {
            EXPECT_TRUE(program->WaitForText(d.edit, d.shown)) << Narrow(d.shown);
        }
        EXPECT_EQ(program->Send(Control::SwapBox, BM_GETCHECK), BST_UNCHECKED);

        boxes.clear();
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        EXPECT_TRUE(boxes.empty()) << Narrow(Joined(boxes.front()));
        EXPECT_EQ(FileBytes(aircraft), InitialSettingsFile) << "the new file";
        EXPECT_EQ(FileBytes(old), c.old) << "the old file";
        const Bytes written = FileBytes(program->File(L"AH-64.ini"));
        const std::wstring text(reinterpret_cast<const wchar_t*>(written.data()),
                                written.size() / sizeof(wchar_t));
        EXPECT_NE(text.find(L"[Force-feedback controller]\r\nName=Virtual FFB Stick\r\n"),
                  std::wstring::npos)
            << Narrow(text);
        SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
        program.reset();
    }
}

// Each companion file in the way is said by the start's box. One that cannot be written is said
// in the failed save's box too, naming it; one that is damaged is kept aside, as the start's box
// said, and written afresh; the settings file is never the worse for either.
TEST_F(Identities, ACompanionFileInTheWay) {
    enum class Obstacle { ReadOnly, Damaged, Folder };
    const struct {
        const char* name;
        Obstacle obstacle;
        const wchar_t* reason; // null: no box at the quit
        const wchar_t* start;  // what the start's box says
    } cases[] = {
        {"ReadOnly", Obstacle::ReadOnly, L"The file is read-only.",
         L"It is not UTF-16, UTF-8 or ANSI text. Quelna uses its defaults, and will keep the "
         L"file as opt.ini.unreadable when it saves."},
        {"Damaged", Obstacle::Damaged, nullptr,
         L"It is not UTF-16, UTF-8 or ANSI text. Quelna uses its defaults, and will keep the "
         L"file as opt.ini.unreadable when it saves."},
        {"Folder", Obstacle::Folder, L"", L"It is a folder. Quelna uses its defaults."},
    };
    const Bytes damaged = {0xFF, 0xFE, '[', 0, 0xD8, 0xD8, '=', 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({Stick, Throttle});
        fakedi::ListInOrder({Throttle, Stick});
        std::wstring companion;
        StartProgram(true, TrimOnRow(1), c.name, [&](RunningProgram& ready) {
            companion = ready.File(L"opt.ini");
            if (c.obstacle == Obstacle::Folder) {
                CreateDirectoryW(companion.c_str(), nullptr);
                return;
            }
            ready.WriteSettingsFile(damaged, L"opt.ini");
            if (c.obstacle == Obstacle::ReadOnly) {
                SetFileAttributesW(companion.c_str(), FILE_ATTRIBUTE_READONLY);
            }
        });
        std::vector<ModalBox> start;
        program->AnswerBoxesUntil([&] { return !start.empty(); }, start, "the start's box");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_NE(Joined(start[0]).find(companion + L"\n\n" + c.start), std::wstring::npos)
            << Narrow(Joined(start[0]));
        ASSERT_TRUE(AwaitFirstTick());
        // Nothing remembered: the stored row names the trim controller.
        EXPECT_EQ(Selected(), 1);
        EXPECT_TRUE(Trims(Stick));
        program->MoveSlider(Control::SpringSlider, 30);
        std::vector<ModalBox> boxes;
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);

        EXPECT_EQ(program->SettingsFile(), [] {
            Bytes bytes = TrimOnRow(1);
            bytes[SpringByte] = 30;
            return bytes;
        }()) << "the settings are stored all the same";
        if (c.reason == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Narrow(Joined(boxes[0]));
            EXPECT_EQ(program->SettingsFile(L"opt.ini.unreadable"), damaged);
            const Bytes written = program->SettingsFile(L"opt.ini");
            const std::wstring text(reinterpret_cast<const wchar_t*>(written.data()),
                                    written.size() / sizeof(wchar_t));
            EXPECT_NE(text.find(L"[Trim controller]\r\nName=Virtual FFB Stick\r\n"),
                      std::wstring::npos)
                << Narrow(text);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            const std::wstring all = Joined(boxes.front());
            EXPECT_EQ(boxes.front().caption, L"Quelna");
            EXPECT_NE(all.find(companion), std::wstring::npos) << Narrow(all);
            EXPECT_EQ(all.find(program->File(L"opt.dat")), std::wstring::npos)
                << "the settings file was stored";
            wchar_t denied[256] = {};
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_ACCESS_DENIED, 0, denied, 256, nullptr);
            std::wstring reason = *c.reason != L'\0' ? c.reason : denied;
            while (!reason.empty() && iswspace(reason.back())) {
                reason.pop_back();
            }
            EXPECT_NE(all.find(reason), std::wstring::npos) << Narrow(all);
        }
        SetFileAttributesW(companion.c_str(), FILE_ATTRIBUTE_NORMAL);
        program.reset();
    }
}

} // namespace
