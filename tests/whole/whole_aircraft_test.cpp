// The settings file follows the aircraft: the running program takes the aircraft's file from
// opt.ini once the simulator's name for it has stayed a second, in flight and smoothly; a name
// that matches nothing leaves the file in use, and the menu adds the line for the name known.
// opt.ini is read as an editor writes it, and one that cannot be read is kept.
#include "coupled_program.h"
#include "test_dcs.h"
#include "test_udp.h"
#include "test_xplane.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fakedi::IconCall;
using fakedi::Method;

constexpr WORD AircraftSettingsCommand = 32807;
constexpr size_t DamperByte = 16;
constexpr size_t FrictionByte = 20;

std::wstring Utf16Text(const std::vector<unsigned char>& bytes) {
    std::wstring text(bytes.size() / 2, L'\0');
    std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(text.size() * 2),
              reinterpret_cast<unsigned char*>(text.data()));
    return text;
}

// A heavier aircraft's settings: spring 60 %, damper 20 %, friction 30 %.
std::vector<unsigned char> HeavySettings() {
    std::vector<unsigned char> bytes = SettingsFileWithSpring(60);
    bytes[DamperByte] = 20;
    bytes[FrictionByte] = 30;
    return bytes;
}

int64_t MicrosecondsOf(int64_t counter) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return counter * 1000000 / frequency.QuadPart;
}

// The balloons shown from `from` on.
std::vector<IconCall> Balloons(size_t from) {
    std::vector<IconCall> balloons;
    const std::vector<IconCall> calls = fakedi::IconCalls();
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].flags & NIF_INFO) {
            balloons.push_back(calls[i]);
        }
    }
    return balloons;
}

// The tooltip the icon shows now; empty before any.
std::wstring LastTip() {
    std::wstring tip;
    for (const IconCall& c : fakedi::IconCalls()) {
        if (c.flags & NIF_TIP) {
            tip = c.tip;
        }
    }
    return tip;
}

bool Holds(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// The log holds the shudder's two-axis sine made or turned along that polar direction: 0 along
// Y, 9000 along X.
template <LONG Direction> bool SineAlong(const fakedi::Log& log) {
    return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
        const bool made = c.method == Method::CreateEffect && IsEqualGUID(c.guid, GUID_Sine);
        const bool turned = c.method == Method::SetParameters &&
                            IsEqualGUID(c.self.effectType, GUID_Sine) &&
                            (c.flags & DIEP_DIRECTION) != 0;
        return (made || turned) && (c.effect.dwFlags & DIEFF_POLAR) != 0 &&
               c.effect.direction[0] == Direction;
    });
}

bool IsCycle(const fakedi::Call& c) {
    return c.method == Method::CreateEffect || c.method == Method::Release ||
           c.method == Method::Unacquire;
}

class Aircraft : public CoupledProgram {
protected:
    void StartWith(const std::wstring& companion) {
        StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
            p.WriteSettingsFile(Utf16File(companion), L"opt.ini");
            p.WriteSettingsFile(HeavySettings(), L"uh1h.dat");
            // An earlier run's companion would name its own simulator port.
            DeleteFileW(p.File(L"uh1h.ini").c_str());
        });
        ASSERT_TRUE(AwaitFirstTick());
    }
    // Waits for a tooltip that holds every part; false, with a failure naming them, when none came.
    bool AwaitTipWith(const std::vector<std::wstring>& parts) {
        const bool came = LooksUntil([&] {
            const std::wstring tip = LastTip();
            return std::all_of(parts.begin(), parts.end(),
                               [&](const std::wstring& part) { return Holds(tip, part); });
        });
        std::string wanted;
        for (const std::wstring& part : parts) {
            wanted += " \"" + Narrow(part) + "\"";
        }
        EXPECT_TRUE(came) << "the tooltip never held" << wanted << "; it is \"" << Narrow(LastTip())
                          << "\"";
        return came;
    }
    static std::wstring DcsSection(const TestDcs& dcs) {
        return L"[Simulator]\r\nSource=DCS\r\nDcsPort=" + std::to_wstring(dcs.Port()) + L"\r\n";
    }
    // Waits for a balloon from `from` on; false, with a failure naming `what`, when none came.
    bool AwaitBalloon(size_t from, const std::wstring& text, const std::string& what,
                      IconCall* shown = nullptr) {
        const bool came = LooksUntil([&] {
            for (const IconCall& b : Balloons(from)) {
                if (b.info == text) {
                    if (shown != nullptr) {
                        *shown = b;
                    }
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(came) << "waited in vain for " << what;
        return came;
    }
};

TEST_F(Aircraft, TheFileChangesOnceTheNameHasStayedASecondAndTheForcesMoveSmoothly) {
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "Mi-8MT"});
    StartWith(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n");
    // On the ground: 70 % of the pilot's 45 %.
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3150, "the spring on the ground").empty());

    // Names that never stay a second: no switch.
    const size_t flipping = fakedi::IconCalls().size();
    const size_t flippingLog = stick.LogLength();
    for (int i = 0; i < 8; ++i) {
        dcs.SetValues({0, 0, 0, i % 2 == 0 ? "UH-1H" : "Mi-8MT"});
        Sleep(300);
    }
    EXPECT_TRUE(Balloons(flipping).empty()) << Narrow(Balloons(flipping)[0].info);
    EXPECT_TRUE(Only(stick.CallsFrom(flippingLog), IsDamperUpdate).empty())
        << fakedi::DescribeLog();

    const size_t from = stick.LogLength();
    const size_t icons = fakedi::IconCalls().size();
    dcs.SetValues({0, 0, 0, "UH-1H"});
    const int64_t named = dcs.NameSince();
    IconCall balloon{};
    ASSERT_TRUE(AwaitBalloon(icons, L"UH-1H: uh1h.dat", "the aircraft's balloon", &balloon));
    EXPECT_GE(MicrosecondsOf(balloon.time) - named, 950000) << "switched before a second";

    // The new strengths come in steps, with DirectInput kept up.
    AwaitValue(from, IsDamperUpdate, ConditionStrengthOf, 8000, 2000, "the damper", false);
    AwaitValue(from, IsFrictionUpdate, ConditionStrengthOf, 0, 3000, "the friction", false);
    AwaitValue(from, IsSpringUpdate, ConditionStrengthOf, 3150, 4200, "the spring", false);
    EXPECT_TRUE(Only(stick.CallsFrom(from), IsCycle).empty()) << fakedi::DescribeLog();
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));

    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(L"opt.dat"), InitialSettingsFile) << "opt.dat changed";
    EXPECT_EQ(program->SettingsFile(L"uh1h.dat"), HeavySettings()) << "uh1h.dat changed";
}

TEST_F(Aircraft, ANameThatMatchesNothingKeepsTheFileAndTheMenuAddsItsLine) {
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "Ka-50"});
    const size_t icons = fakedi::IconCalls().size();
    StartWith(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n");
    // Forty ticks, two seconds at the least: the name has long stayed a second.
    const size_t known = AwaitCalls(0, Method::Poll, fakedi::Target::Device(CoupledStick), 40);
    ASSERT_NE(known, NotFound);
    EXPECT_TRUE(Balloons(icons).empty()) << Narrow(Balloons(icons)[0].info);
    const fakedi::Log before = Slice(stick.CallsFrom(0), 0, known);
    EXPECT_EQ(Only(before, IsDamperUpdate).size(), 0u) << "the settings changed";

    program->Command(AircraftSettingsCommand);
    AwaitBalloon(icons, L"Ka-50: opt.dat is kept in opt.ini", "the line's balloon");
    const std::wstring companion = Utf16Text(program->SettingsFile(L"opt.ini"));
    EXPECT_NE(companion.find(L"[Aircraft]\r\nKa-50=opt.dat\r\nUH-1H=uh1h.dat\r\n"),
              std::wstring::npos)
        << Narrow(companion);
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_NE(Utf16Text(program->SettingsFile(L"opt.ini")).find(L"Ka-50=opt.dat\r\n"),
              std::wstring::npos)
        << "the save of opt.ini lost the line";
}

TEST_F(Aircraft, XPlanesIcaoCodeTakesItsFileToo) {
    TestXPlane xplane;
    xplane.SetValues({0.0f, false, true, "B407"});
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        std::vector<unsigned char> companion = XPlaneCompanionFile(xplane.Port());
        const std::vector<unsigned char> list = Utf16File(L"[Aircraft]\r\nb4*=b407.dat\r\n");
        companion.insert(companion.end(), list.begin() + 2, list.end());
        p.WriteSettingsFile(companion, L"opt.ini");
        p.WriteSettingsFile(HeavySettings(), L"b407.dat");
        DeleteFileW(p.File(L"b407.ini").c_str());
    });
    ASSERT_TRUE(AwaitFirstTick());
    AwaitBalloon(0, L"B407: b407.dat", "the aircraft's balloon");
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));
    EXPECT_EQ(program->Quit(), 0u);
}

// opt.ini as an editor saves it, in each of its encodings, with comments and the list of
// aircraft: the list takes the aircraft's file, and after the quit every line is still in opt.ini,
// now in UTF-16.
TEST_F(Aircraft, AnEditorsOptIniIsReadInItsEncodingAndKeepsItsLines) {
    const struct {
        const char* name;
        std::string mark;
        std::string accent; // "é"
    } cases[] = {
        {"utf8-bom", "\xEF\xBB\xBF", "\xC3\xA9"},
        {"utf8", "", "\xC3\xA9"},
        {"ansi", "", "\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), CoupledStick);
        stick.SetAxes(CoupledStick, StickCentre, StickCentre);
        TestXPlane xplane;
        xplane.SetValues({0.0f, false, true, "B407"});
        const std::string text = c.mark + "; my caf" + c.accent +
                                 " list\r\n[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                                 std::to_string(xplane.Port()) +
                                 "\r\n\r\n[Aircraft]\r\n; the Bell\r\nb4*=b407.dat\r\n";
        const size_t icons = fakedi::IconCalls().size();
        StartProgram(true, InitialSettingsFile, c.name, [&](RunningProgram& p) {
            p.WriteSettingsFile(std::vector<unsigned char>(text.begin(), text.end()), L"opt.ini");
            p.WriteSettingsFile(HeavySettings(), L"b407.dat");
            // An earlier run's files would be taken for this one's.
            DeleteFileW(p.File(L"b407.ini").c_str());
            DeleteFileW(p.File(L"opt.ini.unreadable").c_str());
        });
        ASSERT_TRUE(AwaitFirstTick());
        AwaitBalloon(icons, L"B407: b407.dat", "the aircraft's balloon");
        EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"60"));
        EXPECT_EQ(program->Quit(), 0u);
        const std::wstring written = Utf16Text(program->SettingsFile(L"opt.ini"));
        EXPECT_EQ(written.rfind(L"\xFEFF", 0), 0u) << "no byte order mark";
        for (const wchar_t* line :
             {L"; my caf\u00E9 list", L"[Aircraft]", L"; the Bell", L"b4*=b407.dat"}) {
            EXPECT_NE(written.find(L"\n" + std::wstring(line) + L"\r\n"), std::wstring::npos)
                << Narrow(line) << " lost from " << Narrow(written);
        }
        EXPECT_EQ(program->SettingsFile(L"opt.ini.unreadable"), std::vector<unsigned char>{});
        program.reset();
    }
}

// An opt.ini that is no text: the start's box says so, and after a change and the quit it is
// kept, byte for byte, as opt.ini.unreadable, which that box already said.
TEST_F(Aircraft, ABinaryOptIniIsKeptAsUnreadable) {
    const std::vector<unsigned char> binary = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                               0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(binary, L"opt.ini");
        DeleteFileW(p.File(L"opt.ini.unreadable").c_str());
    });
    std::vector<ModalBox> start;
    program->AnswerBoxesUntil([&] { return !start.empty(); }, start, "the start's box");
    ASSERT_EQ(start.size(), 1u);
    const std::wstring said = start[0].texts.empty() ? L"" : start[0].texts.back();
    EXPECT_NE(said.find(program->File(L"opt.ini") +
                        L"\n\nIt holds binary data. Quelna uses its defaults, and will keep "
                        L"the file as opt.ini.unreadable when it saves."),
              std::wstring::npos)
        << Narrow(said);
    ASSERT_TRUE(AwaitFirstTick());
    program->MoveSlider(Control::SpringSlider, 30);
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"30"));
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_EQ(program->SettingsFile(L"opt.ini.unreadable"), binary);
    EXPECT_EQ(Utf16Text(program->SettingsFile(L"opt.ini")).rfind(L"\xFEFF; ", 0), 0u)
        << "opt.ini is not the program's own";
    EXPECT_TRUE(boxes.empty()) << Narrow(boxes[0].texts.empty() ? L"" : boxes[0].texts.back());
}

// The file left behind at a switch in flight, kept aside because it could not be read, is told
// in the switch's own balloon, which a second would replace, and no box says it again.
TEST_F(Aircraft, AFileKeptAsideInFlightIsToldInTheSwitchsBalloon) {
    const std::vector<unsigned char> binary = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "UH-1H"});
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(
            Utf16File(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\nMi-8*=mi8.dat\r\n"),
            L"opt.ini");
        p.WriteSettingsFile(HeavySettings(), L"uh1h.dat");
        p.WriteSettingsFile(binary, L"uh1h.ini");
        for (const wchar_t* name : {L"uh1h.ini.unreadable", L"mi8.dat", L"mi8.ini"}) {
            DeleteFileW(p.File(name).c_str());
        }
    });
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(AwaitBalloon(0, L"UH-1H: uh1h.dat", "the first aircraft's balloon"));
    const size_t icons = fakedi::IconCalls().size();
    dcs.SetValues({0, 0, 0, "Mi-8MT"});
    ASSERT_TRUE(AwaitBalloon(icons,
                             L"Mi-8MT: mi8.dat. uh1h.ini could not be read. It was kept as "
                             L"uh1h.ini.unreadable.",
                             "the switch's balloon with the file kept aside"));
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_TRUE(boxes.empty()) << Narrow(boxes[0].texts.empty() ? L"" : boxes[0].texts.back());
    EXPECT_EQ(program->SettingsFile(L"uh1h.ini.unreadable"), binary);
}

// The source is the desk's: chosen while an aircraft's file is in use it goes into opt.ini, and
// an aircraft's companion file that still holds one, as an earlier version wrote it, is not
// heeded and loses it at its next save.
TEST_F(Aircraft, TheSourceStaysAtTheDesk) {
    constexpr WORD DcsCommand = 32802;
    TestXPlane xplane;
    xplane.SetValues({0.0f, false, true, "R22"});
    const std::vector<unsigned char> list = Utf16File(L"[Aircraft]\r\nR22=r22.dat\r\n");
    std::vector<unsigned char> desk = XPlaneCompanionFile(xplane.Port());
    desk.insert(desk.end(), list.begin() + 2, list.end());
    const struct {
        const char* what;
        std::wstring aircraftCompanion; // empty: none
        bool chooseDcs;
        const wchar_t* deskSource; // in opt.ini after the quit
        const wchar_t* kept;       // in r22.ini after the quit; null: no section
    } cases[] = {
        {"DCS chosen with r22.dat in use", L"", true, L"Source=DCS\r\n", nullptr},
        {"r22.ini names DCS", L"[Simulator]\r\nSource=DCS\r\nShudder=5\r\n", false,
         L"Source=X-Plane\r\n", L"[Simulator]\r\nSpeedCurve=0:70 40:100 120:120\r\nShudder=5\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartProgram(true, InitialSettingsFile, c.what, [&](RunningProgram& p) {
            p.WriteSettingsFile(desk, L"opt.ini");
            p.WriteSettingsFile(HeavySettings(), L"r22.dat");
            DeleteFileW(p.File(L"r22.ini").c_str());
            if (!c.aircraftCompanion.empty()) {
                p.WriteSettingsFile(Utf16File(c.aircraftCompanion), L"r22.ini");
            }
        });
        ASSERT_TRUE(AwaitFirstTick());
        ASSERT_TRUE(AwaitBalloon(0, L"R22: r22.dat", "the aircraft's balloon"));
        if (c.chooseDcs) {
            program->Command(DcsCommand);
            AwaitTipWith({L"DCS: waiting for data"});
        } else {
            // Forty ticks past the switch: r22.ini's source would have been taken long ago.
            const size_t now = stick.LogLength();
            ASSERT_NE(AwaitCalls(now, Method::Poll, fakedi::Target::Device(CoupledStick), 40),
                      NotFound);
            AwaitTipWith({L"X-Plane: 0 kt", L"R22: r22.dat"});
        }
        EXPECT_EQ(program->Quit(), 0u);
        const std::wstring aircraft = Utf16Text(program->SettingsFile(L"r22.ini"));
        EXPECT_FALSE(Holds(aircraft, L"Source")) << Narrow(aircraft);
        EXPECT_FALSE(Holds(aircraft, L"XPlane")) << Narrow(aircraft);
        if (c.kept != nullptr) {
            EXPECT_TRUE(Holds(aircraft, c.kept)) << Narrow(aircraft);
        }
        const std::wstring deskText = Utf16Text(program->SettingsFile(L"opt.ini"));
        EXPECT_TRUE(Holds(deskText, c.deskSource)) << Narrow(deskText);
        EXPECT_TRUE(Holds(deskText, L"XPlane=127.0.0.1:" + std::to_wstring(xplane.Port())))
            << Narrow(deskText);
        EXPECT_TRUE(Holds(deskText, L"[Aircraft]\r\nR22=r22.dat\r\n")) << Narrow(deskText);
    }
}

// A line whose file cannot be used is told in flight by one balloon and by the tooltip, never by
// a box: the ticks go on, and the file in use stays.
TEST_F(Aircraft, ARefusedLineIsToldByOneBalloonAndTheTicksGoOn) {
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "UH-1H"});
    StartWith(DcsSection(dcs) +
              L"[Aircraft]\r\nEC35=C:\\nonexistent\\dir\\ec35.dat\r\nKa-50=\"ka50.dat\r\n"
              L"UH-1H=uh1h.dat\r\n");
    ASSERT_TRUE(AwaitBalloon(0, L"UH-1H: uh1h.dat", "the aircraft's balloon"));
    const struct {
        const char* name;
        std::wstring balloon;
        // In the tooltip, above the aircraft's line: the forces' line, long with the trim button's
        // stick, stays whole, so the problem, the longest name, gives way.
        std::wstring problem;
    } cases[] = {
        {"EC35",
         L"opt.ini, [Aircraft] EC35=C:\\nonexistent\\dir\\ec35.dat: the folder does not exist. "
         L"Quelna keeps uh1h.dat.",
         L"\nopt.ini, [Aircraft] EC35: the\u2026\nEC35: uh1h.dat"},
        {"Ka-50",
         L"opt.ini, [Aircraft] Ka-50=\"ka50.dat: its quotes do not pair. Quelna keeps "
         L"uh1h.dat.",
         L"\nopt.ini, [Aircraft] Ka-50: i\u2026\nKa-50: uh1h.dat"},
    };
    const size_t icons = fakedi::IconCalls().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name twice, with the aircraft of the file in use between: told once.
        for (int time = 0; time < 2; ++time) {
            dcs.SetValues({0, 0, 0, c.name});
            AwaitTipWith({c.problem});
            dcs.SetValues({0, 0, 0, "UH-1H"});
            AwaitTipWith({L"UH-1H: uh1h.dat"});
        }
        const std::vector<IconCall> balloons = Balloons(icons);
        EXPECT_EQ(std::count_if(balloons.begin(), balloons.end(),
                                [&](const IconCall& b) { return b.info == c.balloon; }),
                  1)
            << (balloons.empty() ? std::string("no balloon") : Narrow(balloons.back().info));
    }
    EXPECT_EQ(program->WaitForMessageBox(200), nullptr) << "a box in flight";
    const size_t now = stick.LogLength();
    EXPECT_NE(AwaitCalls(now, Method::Poll, fakedi::Target::Device(CoupledStick), 5), NotFound)
        << "the ticks stopped";
    EXPECT_EQ(Balloons(icons).size(), 2u) << "a balloon besides the refusals'";
    EXPECT_EQ(program->Quit(), 0u);
}

// A switch to an aircraft file that does not exist yet gives the stick its defaults at once,
// Swap Axis off included: the sine goes back to pitch on Y and the spring's centre is unswapped.
TEST_F(Aircraft, ANewAircraftFilesDefaultsReachTheStickAtOnce) {
    TestDcs dcs;
    dcs.SetValues({10, 0, 0, "Mi-8MT"});
    std::vector<unsigned char> swapped = InitialSettingsFile;
    swapped[24] = 1;
    StartProgram(true, swapped, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n"),
                            L"opt.ini");
        DeleteFileW(p.File(L"uh1h.dat").c_str());
        DeleteFileW(p.File(L"uh1h.ini").c_str());
    });
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(Await(0, SineAlong<9000>, "the sine made along X"));
    // Trimmed away from the centre, so that the centre shows which way it is swapped.
    stick.SetAxes(CoupledStick, 49151, 16384);
    AwaitCalls(stick.SetButton(CoupledStick, 0, true), Method::SetParameters,
               SpringOn(CoupledStick));
    const size_t released = stick.SetButton(CoupledStick, 0, false);
    const size_t trimmed = AwaitCalls(released, Method::SetParameters, SpringOn(CoupledStick));
    ASSERT_NE(trimmed, NotFound);
    const fakedi::Call centred = stick.CallsFrom(trimmed - 1).front();
    EXPECT_EQ(OffsetOf(centred.effect, 0), -4999) << fakedi::Describe(centred);
    EXPECT_EQ(OffsetOf(centred.effect, 1), -4999) << fakedi::Describe(centred);

    const size_t from = stick.LogLength();
    dcs.SetValues({10, 0, 0, "UH-1H"});
    ASSERT_TRUE(AwaitBalloon(0, L"UH-1H: uh1h.dat", "the aircraft's balloon"));
    Await(from, SineAlong<0>, "the sine turned along Y");
    Await(
        from,
        [](const fakedi::Log& log) {
            return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                return IsSpringUpdate(c) && OffsetOf(c.effect, 0) == 4999 &&
                       OffsetOf(c.effect, 1) == -4999;
            });
        },
        "the spring centred unswapped");
    EXPECT_EQ(program->Send(Control::SwapBox, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(program->Quit(), 0u);
}

// A new aircraft's file starts from the defaults, but the trim button is the desk's: it stays
// the one the pilot chose, in the window and in the file.
TEST_F(Aircraft, ANewAircraftsFileKeepsTheTrimButton) {
    constexpr size_t ButtonByte = 8;
    constexpr unsigned char Button3 = 2;
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "UH-1H"});
    std::vector<unsigned char> desk = HeavySettings();
    desk[ButtonByte] = Button3;
    StartProgram(true, desk, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n"),
                            L"opt.ini");
        DeleteFileW(p.File(L"uh1h.dat").c_str());
        DeleteFileW(p.File(L"uh1h.ini").c_str());
    });
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"60")) << "opt.dat's spring";
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"45")) << "the new file's defaults";
    EXPECT_EQ(program->Send(Control::ButtonList, CB_GETCURSEL), Button3);
    EXPECT_EQ(program->Quit(), 0u);
    std::vector<unsigned char> defaults = InitialSettingsFile;
    defaults[ButtonByte] = Button3;
    EXPECT_EQ(program->SettingsFile(L"uh1h.dat"), defaults);
    EXPECT_EQ(program->SettingsFile(L"opt.dat"), desk) << "opt.dat changed";
}

// The desk's keys (the source and the simulators' addresses) are opt.ini's: an aircraft's file
// that the run writes has exactly the aircraft's keys in its coupling's section.
TEST_F(Aircraft, AnAircraftsFileHoldsOnlyTheAircraftsKeys) {
    TestDcs dcs;
    dcs.SetValues({0, 0, 0, "UH-1H"});
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(DcsSection(dcs) + L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n"),
                            L"opt.ini");
        p.WriteSettingsFile(HeavySettings(), L"uh1h.dat");
        p.WriteSettingsFile(Utf16File(L"[Simulator]\r\nShudder=10\r\n"), L"uh1h.ini");
    });
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"60")) << "uh1h.dat's spring";
    EXPECT_EQ(program->Quit(), 0u);
    const std::wstring written = Utf16Text(program->SettingsFile(L"uh1h.ini"));
    const size_t start = written.find(L"[Simulator]\r\n");
    ASSERT_NE(start, std::wstring::npos) << Narrow(written);
    // The section ends at the next one, whose blank line the program writes before it.
    const size_t end = written.find(L"\r\n[", start);
    std::wstring section = written.substr(start, end == std::wstring::npos ? end : end + 2 - start);
    if (section.size() >= 4 && section.compare(section.size() - 4, 4, L"\r\n\r\n") == 0) {
        section.resize(section.size() - 2);
    }
    EXPECT_EQ(section,
              L"[Simulator]\r\nSpeedCurve=0:70 40:100 120:120\r\nShudder=10\r\nGroundBelow=2\r\n"
              L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
              L"Touchdown=40\r\nTouchdownFull=3\r\n")
        << Narrow(written);
}

} // namespace
