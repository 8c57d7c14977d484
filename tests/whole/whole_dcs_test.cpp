// The running program coupled to a test DCS export: the spring over airspeed, the shudder over
// the lift band, the pause by model time, the loss, bad datagrams, and what a silent DCS's
// folders tell.
#include "coupled_program.h"
#include "test_dcs.h"

#include <shellapi.h>

#include <map>
#include <string>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr double KnotsPerMetrePerSecond = 1.943844;

double Ias(double knots) {
    return knots / KnotsPerMetrePerSecond;
}

class DcsCoupled : public CoupledProgram {
protected:
    void StartCoupled(const TestDcs& dcs) {
        StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" +
                                     std::to_wstring(dcs.Port()) + L"\r\n"));
    }
};

TEST_F(DcsCoupled, TheSpringFollowsTheAirspeedAndTheShudderTheLiftBand) {
    TestDcs dcs;
    dcs.SetValues({Ias(40), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    const struct {
        double knots;
        LONG strength; // 45 % times the default curve
        LONG shudder;  // 20 % times 100 times the triangle
    } speeds[] = {{0, 3150, 0},  {16, 3690, 1000}, {20, 3825, 2000}, {24, 3960, 1000},
                  {84, 4995, 0}, {120, 5400, 0},   {400, 5400, 0},   {-20, 3150, 0}};
    LONG spring = 4500;
    LONG shudder = 0;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt");
        const size_t from = stick.LogLength();
        dcs.SetValues({Ias(s.knots), 150, 0, "UH-1H"});
        if (s.strength != spring) {
            AwaitSpring(from, spring, s.strength, "the spring");
        }
        if (s.shudder != shudder) {
            AwaitShudder(from, shudder, s.shudder, "the shudder");
        }
        spring = s.strength;
        shudder = s.shudder;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(DcsCoupled, APauseByModelTimeAndALossGiveThePilotsOwnStrengthsBack) {
    TestDcs dcs;
    dcs.SetValues({Ias(20), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 3825, "the spring at 20 kt").empty());
    AwaitShudder(0, 0, 2000, "the shudder at 20 kt");
    const struct {
        const char* what;
        bool silent;
        bool paused;
    } losses[] = {{"the model time stands still", false, true}, {"the export stops", true, false}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        size_t from = stick.LogLength();
        dcs.SetSilent(loss.silent);
        dcs.SetValues({Ias(20), 150, 0, "UH-1H", loss.paused});
        AwaitSpring(from, 3825, PilotSpring, "the pilot's own spring");
        AwaitShudder(from, 2000, 0, "no shudder");
        from = stick.LogLength();
        dcs.SetSilent(false);
        dcs.SetValues({Ias(20), 150, 0, "UH-1H"});
        AwaitSpring(from, PilotSpring, 3825, "the spring at 20 kt again");
        AwaitShudder(from, 0, 2000, "the shudder at 20 kt again");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(DcsCoupled, BadDatagramsChangeNothing) {
    TestDcs dcs;
    dcs.SetValues({Ias(84), 150, 0, "UH-1H"});
    StartCoupled(dcs);
    ASSERT_FALSE(AwaitSpring(0, PilotSpring, 4995, "the spring at 84 kt").empty());
    // Each would take the spring to 0 kt's 3150 and start the shudder, were it believed; the
    // sound export's datagrams go on meanwhile.
    const std::string sound = "QUELNA1 t=5000.000 ias=10.289 agl=150.000 vs=0.000 name=UH-1H";
    const struct {
        const char* what;
        std::string bytes;
        bool fromOther;
    } junk[] = {
        {"short", "QUELNA1 t=5000.000 ias=10.289", false},
        {"another tag", "QUELNA2" + sound.substr(7), false},
        {"fields out of order", "QUELNA1 ias=10.289 t=5000.000 agl=150.000 vs=0.000 name=x", false},
        {"NaN", "QUELNA1 t=5000.000 ias=nan agl=150.000 vs=0.000 name=UH-1H", false},
        {"out of range", "QUELNA1 t=5000.000 ias=600.5 agl=150.000 vs=0.000 name=UH-1H", false},
        {"longer than 512 bytes", sound + std::string(600 - sound.size(), 'x'), false},
        {"from another address", sound, true},
    };
    for (const auto& j : junk) {
        SCOPED_TRACE(j.what);
        const size_t from = stick.LogLength();
        ASSERT_TRUE(dcs.SendJunk(j.bytes, 50, j.fromOther)) << "no other address to send from";
        // Ten ticks: the junk has long been read.
        const size_t end = AwaitCalls(from, Method::Poll, Target::Device(CoupledStick), 10);
        ASSERT_NE(end, NotFound);
        const fakedi::Log during = Slice(stick.CallsFrom(from), 0, end);
        EXPECT_TRUE(Only(during, IsSpringUpdate).empty()) << fakedi::DescribeLog();
        EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
    }
    const size_t after = stick.LogLength();
    dcs.SetValues({Ias(120), 150, 0, "UH-1H"});
    AwaitSpring(after, 4995, 5400, "the spring at 120 kt after the junk");
    EXPECT_EQ(program->Quit(), 0u);
}

// Files below a made Saved Games folder against their bytes; a folder's path ends with a
// backslash.
using Tree = std::map<std::wstring, std::string>;

void MakeTree(const std::wstring& root, const Tree& tree) {
    CreateDirectoryW(root.c_str(), nullptr);
    for (const auto& [path, bytes] : tree) {
        for (size_t slash = path.find(L'\\'); slash != std::wstring::npos;
             slash = path.find(L'\\', slash + 1)) {
            CreateDirectoryW((root + L"\\" + path.substr(0, slash)).c_str(), nullptr);
        }
        if (path.back() == L'\\') {
            continue;
        }
        HANDLE file = CreateFileW((root + L"\\" + path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        ASSERT_EQ(written, bytes.size()) << "cannot make " << Narrow(path);
    }
}

void ReadTree(const std::wstring& root, const std::wstring& below, Tree& tree) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + L"\\" + below + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[below + name + L"\\"] = "";
            ReadTree(root, below + name + L"\\", tree);
        } else {
            // Shared, so that a look of the program at the same time does not fail the read.
            HANDLE file =
                CreateFileW((root + L"\\" + below + name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            std::string bytes(65536, '\0');
            DWORD read = 0;
            if (file != INVALID_HANDLE_VALUE) {
                ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
                CloseHandle(file);
            }
            bytes.resize(read);
            tree[below + name] = bytes;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

Tree Now(const std::wstring& root) {
    Tree tree;
    ReadTree(root, L"", tree);
    return tree;
}

std::string Describe(const Tree& tree) {
    std::string text;
    for (const auto& [path, bytes] : tree) {
        text += "  " + Narrow(path) + ": " + std::to_string(bytes.size()) + " bytes\n";
    }
    return text;
}

// The tooltips and balloons the icon showed, in order.
std::string DescribeIcon(const std::vector<fakedi::IconCall>& calls) {
    std::string text;
    for (const fakedi::IconCall& call : calls) {
        if (call.flags & NIF_TIP) {
            text += "  tip \"" + Narrow(call.tip) + "\"\n";
        }
        if (call.flags & NIF_INFO) {
            text += "  balloon \"" + Narrow(call.info) + "\"\n";
        }
    }
    return text;
}

std::vector<std::wstring> Balloons() {
    std::vector<std::wstring> balloons;
    for (const fakedi::IconCall& call : fakedi::IconCalls()) {
        if (call.flags & NIF_INFO) {
            balloons.push_back(call.info);
        }
    }
    return balloons;
}

// Waits until the icon's last tooltip is `tip`: the looks come 5 s into a silence and 10 s apart.
bool AwaitTip(const std::wstring& tip) {
    const bool came = LooksUntil(
        [&] {
            const std::vector<fakedi::IconCall> calls = fakedi::IconCalls();
            for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
                if (call->flags & NIF_TIP) {
                    return call->tip == tip;
                }
            }
            return false;
        },
        30000);
    EXPECT_TRUE(came) << "no tooltip \"" << Narrow(tip) << "\"; the icon showed:\n"
                      << DescribeIcon(fakedi::IconCalls());
    return came;
}

const std::string Line = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                         "[[Scripts\\QuelnaExport.lua]])";
const std::string Shipped = "-- the export script beside quelna.exe\n";
const std::string Other = "-- another tool's export\r\nlocal tool = require('tool')\r\n";
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";
const std::wstring MissingBalloon = L"DCS: Quelna's line is missing from Export.lua. Options > "
                                    L"Simulator > Install the DCS export puts it back.";
const std::wstring OutOfDateBalloon =
    L"DCS: the QuelnaExport.lua in Saved Games differs from the one beside quelna.exe. Install "
    L"the DCS export again: Options > Simulator.";

// DCS is silent: its folder's Export.lua has lost Quelna's line to another tool, then runs an
// old script, then has lost the line again. Each look reads, never writes; a backup folder with
// an old script is no DCS folder and is not looked at. A balloon for each finding, once a run.
TEST_F(DcsCoupled, ASilentDcsTellsAMissingLineOrAnOldScriptAndWritesNothing) {
    TestDcs dcs;
    dcs.SetSilent(true);
    const struct {
        const char* what;
        Tree dcsFolder; // written over what the step before left
        std::wstring word;
    } steps[] = {
        {"another tool's Export.lua",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other},
          {L"DCS\\Scripts\\QuelnaExport.lua", Shipped},
          {L"DCS backups\\Scripts\\Export.lua", Line + "\r\n"},
          {L"DCS backups\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         L"DCS: export not installed"},
        {"an old script",
         {{L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         L"DCS: export out of date"},
        {"the line lost again",
         {{L"DCS\\Scripts\\Export.lua", Other}},
         L"DCS: export not installed"},
    };
    std::wstring root;
    StartProgram(true, InitialSettingsFile, "", [&](RunningProgram& p) {
        p.WriteSettingsFile(Utf16File(L"[Simulator]\r\nSource=DCS\r\nDcsPort=" +
                                      std::to_wstring(dcs.Port()) + L"\r\n"),
                            L"opt.ini");
        p.WriteSettingsFile(std::vector<unsigned char>(Shipped.begin(), Shipped.end()),
                            L"QuelnaExport.lua");
        root = p.File(L"Saved Games");
        MakeTree(root, steps[0].dcsFolder);
        fakedi::SetSavedGames(root);
    });
    ASSERT_TRUE(AwaitFirstTick());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        MakeTree(root, step.dcsFolder);
        const Tree made = Now(root);
        ASSERT_TRUE(AwaitTip(Forces + step.word));
        EXPECT_EQ(Now(root), made) << "Saved Games changed; it holds:\n" << Describe(Now(root));
    }
    // The export comes back: live, and no balloon came after the ones of the first two steps.
    dcs.SetValues({Ias(84), 150, 0, "UH-1H"});
    dcs.SetSilent(false);
    AwaitTip(Forces + L"DCS: 84 kt");
    EXPECT_EQ(Balloons(), (std::vector<std::wstring>{MissingBalloon, OutOfDateBalloon}))
        << DescribeIcon(fakedi::IconCalls());
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
