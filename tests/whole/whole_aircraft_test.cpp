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
#include <string>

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
    AwaitBalloon(icons, L"Ka-50: opt.dat", "the line's balloon");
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

// An opt.ini that is no text: after a change and the quit it is kept, byte for byte, as
// opt.ini.unreadable, and the box says so.
TEST_F(Aircraft, ABinaryOptIniIsKeptAsUnreadable) {
    const std::vector<unsigned char> binary = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                               0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(binary, L"opt.ini");
        DeleteFileW(p.File(L"opt.ini.unreadable").c_str());
    });
    ASSERT_TRUE(AwaitFirstTick());
    program->MoveSlider(Control::SpringSlider, 30);
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"30"));
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_EQ(program->SettingsFile(L"opt.ini.unreadable"), binary);
    EXPECT_EQ(Utf16Text(program->SettingsFile(L"opt.ini")).rfind(L"\xFEFF; ", 0), 0u)
        << "opt.ini is not the program's own";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].Shows(L"opt.ini could not be read. It was kept as opt.ini.unreadable."))
        << Narrow(boxes[0].texts.empty() ? L"" : boxes[0].texts.back());
}

} // namespace
