// The running program coupled to the test X-Plane: the vortex ring's shake in a slow descent,
// the overspeed buffet near Vne, the touchdown's bump, the one sine's change of period between
// cues, and the plot of the Simulator settings dialog.
#include "coupled_program.h"
#include "test_xplane.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr DWORD LiftPeriod = 100000;
constexpr DWORD VortexPeriod = 160000;
constexpr DWORD OverspeedPeriod = 70000;
// The tooltip's first line, before the coupling's.
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";

DWORD PeriodOf(const fakedi::Call& c) {
    return c.effect.hasPeriodic ? c.effect.periodic.dwPeriod : 0;
}

class Cues : public CoupledProgram {
protected:
    // With more of the section's lines, such as "Vne=100\r\n".
    void StartCoupled(const TestXPlane& xplane, const std::wstring& more = L"") {
        StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                                     std::to_wstring(xplane.Port()) + L"\r\n" + more));
        ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(CoupledStick)), NotFound)
            << "the sine was not made";
    }

    // The sine's updates from `from` until it reaches `magnitude` at `period`, in steps of at most
    // 500 from `start`: each change of period comes in an update of 500 or less.
    void AwaitShake(size_t from, LONG start, DWORD startPeriod, LONG magnitude, DWORD period,
                    const std::string& what) {
        fakedi::Log updates;
        Await(
            from,
            [&](const fakedi::Log& log) {
                updates = Only(log, IsSineUpdate);
                for (size_t i = 0; i < updates.size(); ++i) {
                    if (MagnitudeOf(updates[i]) == magnitude && PeriodOf(updates[i]) == period) {
                        updates.resize(i + 1);
                        return true;
                    }
                }
                return false;
            },
            what);
        LONG previous = start;
        DWORD previousPeriod = startPeriod;
        for (const fakedi::Call& c : updates) {
            SCOPED_TRACE(what + ": " + fakedi::Describe(c));
            EXPECT_LE(std::abs(MagnitudeOf(c) - previous), 500);
            EXPECT_EQ(c.flags, CouplingFlags) << "the period and the magnitude in one update";
            if (PeriodOf(c) != previousPeriod) {
                EXPECT_LE(MagnitudeOf(c), 500) << "a change of period at full strength";
            }
            previous = MagnitudeOf(c);
            previousPeriod = PeriodOf(c);
        }
    }

    // Ten ticks after the values were surely read; the log's length when they were.
    size_t AwaitTenTicks(const TestXPlane& xplane, const std::string& what) {
        const int replies = xplane.Replies();
        EXPECT_TRUE(LooksUntil([&] { return xplane.Replies() > replies + 2; })) << what;
        const size_t read = stick.LogLength();
        const size_t end = AwaitCalls(read, Method::Poll, Target::Device(CoupledStick), 10);
        EXPECT_NE(end, NotFound) << what << ": ten ticks did not come";
        return end == NotFound ? read : end;
    }

    // Ten ticks after the values were surely read, and not one update of the sine since `from`.
    void ExpectStill(const TestXPlane& xplane, size_t from, const std::string& what) {
        const size_t end = AwaitTenTicks(xplane, what);
        const fakedi::Log during = Slice(stick.CallsFrom(from), 0, end - from);
        EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << what << "\n" << fakedi::DescribeLog();
    }
};

// At 5 kt the lift band is far and the fade is whole: the descent alone sets the shake, 30 %
// of full strength from 1.5 m/s of descent to 5.
TEST_F(Cues, ASlowDescentAtLowSpeedShakesAsTheVortexRingOnlyInTheAir) {
    TestXPlane xplane;
    xplane.SetValues({5.0f, false, false, "", 0.0f});
    StartCoupled(xplane, L"Touchdown=0\r\n");
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"X-Plane: 5 kt"));

    size_t from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -1.0f});
    ExpectStill(xplane, from, "descending at 1 m/s");

    // (3 - 1.5) / (5 - 1.5) of 3000.
    from = stick.LogLength();
    size_t tips = TooltipMark();
    xplane.SetValues({5.0f, false, false, "", -3.0f});
    AwaitShake(from, 0, LiftPeriod, 1286, VortexPeriod, "descending at 3 m/s");
    ASSERT_TRUE(AwaitTooltip(tips, Forces + L"X-Plane: 5 kt, vortex ring"));

    from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -6.0f});
    AwaitShake(from, 1286, VortexPeriod, 3000, VortexPeriod, "descending at 6 m/s");

    // At 15 kt the fade is half.
    from = stick.LogLength();
    xplane.SetValues({15.0f, false, false, "", -6.0f});
    AwaitShake(from, 3000, VortexPeriod, 1500, VortexPeriod, "descending at 6 m/s at 15 kt");

    from = stick.LogLength();
    tips = TooltipMark();
    xplane.SetValues({5.0f, false, true, "", -6.0f});
    AwaitShake(from, 1500, VortexPeriod, 0, VortexPeriod, "on the ground");
    from = stick.LogLength();
    ExpectStill(xplane, from, "descending at 6 m/s on the ground");
    ASSERT_TRUE(AwaitTooltip(tips, Forces + L"X-Plane: 5 kt"));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Cues, TheSameDescentOnTheGroundShakesNothing) {
    TestXPlane xplane;
    xplane.SetValues({5.0f, false, true, "", 0.0f});
    StartCoupled(xplane);
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"X-Plane: 5 kt"));
    for (float descent : {-1.0f, -3.0f, -6.0f}) {
        const size_t from = stick.LogLength();
        xplane.SetValues({5.0f, false, true, "", descent});
        ExpectStill(xplane, from, "descending at " + std::to_string(descent) + " on the ground");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Cues, NearVneTheBuffetRampsOverTheLastTenKnots) {
    TestXPlane xplane;
    xplane.SetValues({85.0f, false, false});
    StartCoupled(xplane, L"Vne=100\r\n");
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"X-Plane: 85 kt"));
    size_t from = stick.LogLength();
    ExpectStill(xplane, from, "at 85 kt");

    from = stick.LogLength();
    xplane.SetValues({95.0f, false, false});
    AwaitShake(from, 0, LiftPeriod, 1500, OverspeedPeriod, "at 95 kt");

    from = stick.LogLength();
    const size_t tips = TooltipMark();
    xplane.SetValues({110.0f, false, false});
    AwaitShake(from, 1500, OverspeedPeriod, 3000, OverspeedPeriod, "at 110 kt");
    ASSERT_TRUE(AwaitTooltip(tips, Forces + L"X-Plane: 110 kt, overspeed"));
    EXPECT_EQ(program->Quit(), 0u);
}

// From the peak of the lift band into a slow descent: the lift's shudder falls to 500 at its own
// period before the vortex ring's comes.
TEST_F(Cues, FromTheLiftShudderIntoTheVortexRingTheMagnitudeFallsFirst) {
    TestXPlane xplane;
    xplane.SetValues({20.0f, false, false, "", 0.0f});
    StartCoupled(xplane, L"Shudder=40\r\n");
    size_t from = 0;
    AwaitShake(from, 0, LiftPeriod, 4000, LiftPeriod, "the shudder at 20 kt");

    from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -6.0f});
    AwaitShake(from, 4000, LiftPeriod, 3000, VortexPeriod, "into the vortex ring");
    const fakedi::Log updates = Only(stick.CallsFrom(from), IsSineUpdate);
    size_t firstSlow = 0;
    while (firstSlow < updates.size() && PeriodOf(updates[firstSlow]) != VortexPeriod) {
        ++firstSlow;
    }
    ASSERT_GT(firstSlow, 0u) << "the shudder did not fall at its own period first";
    EXPECT_LE(MagnitudeOf(updates[firstSlow - 1]), 500) << fakedi::Describe(updates[firstSlow - 1]);
    EXPECT_LE(MagnitudeOf(updates[firstSlow]), 500) << fakedi::Describe(updates[firstSlow]);
    EXPECT_EQ(program->Quit(), 0u);
}

// Parked at 40 kt, where the spring is the pilot's own, flown at 120 kt, landed at 40: no other
// cue plays at these speeds, and the spring's first step each way says that the program has
// read the change. A flight lasts 40 replies of the test X-Plane, 2 s at the least, from the
// moment the program has read it; a bounce lands as soon as it has.
TEST_F(Cues, ATouchdownGivesOneBumpInProportionToItsDescent) {
    const struct {
        const char* what;
        const wchar_t* section;
        float descent; // m/s, the flight's
        bool bounce;
        const char* felt; // the sine's updates from the take-off on
    } cases[] = {
        {"1.2 m/s after 2 s in the air", L"", 1.2f, false, "500@50 1000 1500 1600 1100 600 100 0"},
        {"a hard one", L"", 6.0f, false,
         "500@50 1000 1500 2000 2500 3000 3500 4000 3500 3000 2500 2000 1500 1000 500 0"},
        {"a soft one", L"", 0.2f, false, ""},
        {"a bounce", L"", 6.0f, true, ""},
        {"Touchdown=0", L"Touchdown=0\r\n", 6.0f, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestXPlane xplane;
        xplane.SetValues({40.0f, false, true});
        StartCoupled(xplane, c.section);
        const size_t from = stick.LogLength();
        const ULONGLONG tookOff = GetTickCount64();
        xplane.SetValues({120.0f, false, false, "", -c.descent});
        ASSERT_FALSE(AwaitSpring(from, PilotSpring, 5000, "the take-off").empty());
        if (!c.bounce) {
            const int replies = xplane.Replies();
            ASSERT_TRUE(LooksUntil([&] { return xplane.Replies() >= replies + 40; }))
                << "the test X-Plane's replies stopped in flight";
        }
        const size_t flown = stick.LogLength();
        xplane.SetValues({40.0f, false, true});
        ASSERT_FALSE(AwaitSpring(flown, 5000, PilotSpring, "the landing").empty());
        if (c.bounce) {
            // The program's own flight lay within these bounds.
            ASSERT_LT(GetTickCount64() - tookOff, 1000u) << "the bounce was no bounce: too slow";
        }
        if (c.felt[0] != '\0') {
            AwaitBumpOver(from, "the bump");
        }
        AwaitTenTicks(xplane, "after the contact");
        EXPECT_EQ(SineFigures(from), c.felt);
        EXPECT_EQ(program->Quit(), 0u);
    }
}

// The dialog's plot as it shows on the screen: the pixels of its client area, top-down rows.
struct PlotPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[y * width + x] : CLR_INVALID;
    }
    // Whether the pixel at that airspeed and percent, or one above or below it, has the colour:
    // the plot's mapping, 0 kt to `topKnots` across and 0 % to 200 % above its labels' row.
    bool Shows(double knots, double percent, int topKnots, COLORREF colour) const {
        constexpr int LabelRoom = 14;
        const int plotHeight = height - LabelRoom;
        const int x = static_cast<int>(std::lround(knots * (width - 1) / topKnots));
        const int y =
            plotHeight - 1 - static_cast<int>(std::lround(percent * (plotHeight - 1) / 200));
        for (int dy = -1; dy <= 1; ++dy) {
            if (At(x, y + dy) == colour) {
                return true;
            }
        }
        return false;
    }
};

PlotPicture Capture(HWND plot) {
    PlotPicture picture;
    RECT client{};
    GetClientRect(plot, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    if (picture.width <= 0 || picture.height <= 0) {
        return picture;
    }
    // Another process's window DC shows nothing of its pixels: the screen's do.
    POINT origin = {0, 0};
    ClientToScreen(plot, &origin);
    HDC source = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, source, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* quads = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const uint32_t q = quads[i];
        picture.pixels.push_back(RGB(q >> 16 & 0xFF, q >> 8 & 0xFF, q & 0xFF));
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, source);
    return picture;
}

// The dialog's plot follows its curve field as it is typed: at 80 kt the default curve's 110 %
// shows in the curve's black, and after "0:180" the 180 % does instead; the live coupling's
// airspeed is marked.
TEST_F(Cues, TheDialogsPlotIsRedrawnAsTheCurveChanges) {
    constexpr WORD SimulatorSettingsCommand = 32805;
    constexpr int CurveField = 1102;
    constexpr int PlotControl = 1110;
    constexpr COLORREF Curve = RGB(0, 0, 0);
    constexpr COLORREF Mark = RGB(230, 110, 0);
    TestXPlane xplane;
    xplane.SetValues({60.0f, false, false});
    StartCoupled(xplane);
    ASSERT_TRUE(AwaitTooltip(0, Forces + L"X-Plane: 60 kt"));
    program->Command(SimulatorSettingsCommand);
    HWND dialog = nullptr;
    ASSERT_TRUE(LooksUntil([&] {
        dialog = FindWindowW(L"#32770", L"Simulator settings");
        return dialog != nullptr && IsWindowVisible(dialog);
    })) << "the dialog did not open";
    HWND plot = GetDlgItem(dialog, PlotControl);
    ASSERT_NE(plot, nullptr);
    PlotPicture picture;
    EXPECT_TRUE(LooksUntil([&] {
        picture = Capture(plot);
        return picture.Shows(80, 110, 160, Curve);
    })) << "no curve at 80 kt, 110 %";
    EXPECT_FALSE(picture.Shows(80, 180, 160, Curve));
    EXPECT_TRUE(picture.Shows(60, 150, 160, Mark)) << "no mark at 60 kt";

    SendMessageTimeoutW(GetDlgItem(dialog, CurveField), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(L"0:180"), SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_TRUE(LooksUntil([&] {
        picture = Capture(plot);
        return picture.Shows(80, 180, 160, Curve);
    })) << "the plot was not redrawn at 180 %";
    EXPECT_FALSE(picture.Shows(80, 110, 160, Curve));

    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(LooksUntil([&] { return !IsWindow(dialog); })) << "the dialog stayed open";
    EXPECT_EQ(program->Quit(), 0u);
}

// The running program's dialog refuses a field with a message that says what is wrong in it,
// and stays open on the field; each row changes one field from what the dialog showed.
TEST_F(Cues, TheDialogSaysWhatIsWrongInARefusedField) {
    constexpr WORD SimulatorSettingsCommand = 32805;
    const struct {
        const char* what;
        int field;
        const wchar_t* text;
        std::wstring said;
    } rows[] = {
        {"knots that do not rise", 1102, L"0:70 40:100 30:120",
         L"The speed curve, 30:120: knots must rise above 40. It is 1 to 8 pairs of "
         L"knots:percent with one space between, such as 0:70 40:100 120:120: knots rising from 0 "
         L"to 1000, percents from 0 to 200."},
        {"a descent above the full descent", 1105, L"6",
         L"The vortex ring's descent, 6: must be below the full descent, 5."},
        {"a full descent below the descent", 1106, L"1",
         L"The vortex ring's full descent, 1: must be above the descent it begins at, 1.5."},
        {"a Vne of 500", 1108, L"500",
         L"Vne, 500: must be whole knots from 40 to 400, or 0 for none."},
        {"a touchdown's full descent of 12", 1112, L"12",
         L"The touchdown's full descent, 12: must be metres a second from 0.5 to 10, with at "
         L"most two decimals, such as 1.5."},
    };
    TestXPlane xplane;
    xplane.SetValues({60.0f, false, false});
    StartCoupled(xplane);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        program->Command(SimulatorSettingsCommand);
        HWND dialog = nullptr;
        ASSERT_TRUE(LooksUntil([&] {
            dialog = FindWindowW(L"#32770", L"Simulator settings");
            return dialog != nullptr && IsWindowVisible(dialog);
        })) << "the dialog did not open";
        SendMessageTimeoutW(GetDlgItem(dialog, row.field), WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(row.text), SMTO_ABORTIFHUNG, 5000, nullptr);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        HWND box = nullptr;
        ASSERT_TRUE(LooksUntil([&] {
            box = FindWindowW(L"#32770", L"Quelna");
            return box != nullptr && IsWindowVisible(box);
        })) << "no message came";
        // A message box's text is its static control's, id 0xFFFF.
        wchar_t said[1024] = {};
        SendMessageTimeoutW(GetDlgItem(box, 0xFFFF), WM_GETTEXT, std::size(said),
                            reinterpret_cast<LPARAM>(said), SMTO_ABORTIFHUNG, 5000, nullptr);
        EXPECT_EQ(Narrow(said), Narrow(row.said));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(LooksUntil([&] { return !IsWindow(box); })) << "the message stayed open";
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog closed on a refused field";
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(LooksUntil([&] { return !IsWindow(dialog); })) << "the dialog stayed open";
    }
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
