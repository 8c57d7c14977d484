// Controllers known by who they are: the trim controller and the chosen force-feedback controller
// found again wherever DirectInput lists them, kept in the companion file beside the settings
// file, and the stick left alone while other controllers come and go.
#include "call_table.h"
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "controller/controller_follow.h"
#include "controller/force_trim.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/controller_identity.h"
#include "input/game_controllers.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"
#include "ui/view_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

// The scripted controllers, by the number the double gives them.
constexpr int Stick = 0;
constexpr int Throttle = 1;
constexpr int Pedals = 2;
constexpr int Wheel = 3;
constexpr int TrimButton = 4;

// A GUID of no controller attached: where a controller was listed before it moved ports.
constexpr GUID OldPort = {0x0D1D0D1D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID OtherOldPort = {0x0D1D0D1E, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

std::wstring GuidText(const GUID& g) {
    wchar_t text[40];
    swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
             g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// A section of the companion file naming scripted controller k, at `instance` when given.
std::wstring Section(const wchar_t* section, int k, const GUID* instance = nullptr) {
    const fakedi::DeviceScript& d = fakedi::Device(k);
    return std::wstring(L"[") + section + L"]\r\nName=" + d.instanceName + L"\r\nInstance=" +
           GuidText(instance ? *instance : d.guidInstance) + L"\r\nProduct=" +
           GuidText(d.guidProduct) + L"\r\n";
}

void WriteBytes(const wchar_t* name, const void* bytes, size_t size) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

// The companion file as a UTF-16 text with its byte order mark.
void WriteCompanion(const std::wstring& text) {
    const std::wstring whole = L"\xFEFF" + text;
    WriteBytes(L"opt.ini", whole.data(), whole.size() * sizeof(wchar_t));
}

// The whole file; empty when there is none.
std::vector<unsigned char> ReadBytes(const wchar_t* name) {
    std::vector<unsigned char> bytes;
    HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

std::wstring ReadCompanion() {
    HANDLE file = CreateFileW(L"opt.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return L"(no file)";
    }
    wchar_t text[CompanionTextLength] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - sizeof text[0], &read, nullptr);
    CloseHandle(file);
    return text;
}

// The settings file with the trim controller in that row, and everything else as at the start.
void StoreTrimRow(int row) {
    const unsigned char bytes[28] = {0x09, 0xB5, 0xA4, 0x08,       static_cast<unsigned char>(row),
                                     0,    0,    0,    TrimButton, 0,
                                     0,    0,    45,   0,          0,
                                     0,    80,   0,    0,          0,
                                     0,    0,    0,    0,          0,
                                     1,    0,    0};
    WriteBytes(L"opt.dat", bytes, sizeof bytes);
}

int RowOf(int k) {
    return FindInstanceRow(fakedi::Device(k).guidInstance);
}

int ForceFeedbackRow() {
    return FindDeviceRow(inputContext.ffDevice);
}

LRESULT Selected() {
    return SendMessageW(viewState.deviceList, CB_GETCURSEL, 0, 0);
}

// The spring's creation in the log from `from` on; its offsets tell where it starts.
const fakedi::Call* SpringCreation(size_t from = 0) {
    static fakedi::Call found;
    for (const fakedi::Call& call : LoggedCalls(from)) {
        if (call.method == Method::CreateEffect && IsEqualGUID(call.guid, GUID_Spring)) {
            found = call;
            return &found;
        }
    }
    return nullptr;
}

// The force-feedback submenu's items: their texts, the one marked, whether grayed.
struct MenuItem {
    std::wstring text;
    UINT id;
    bool checked;
    bool grayed;
    bool operator==(const MenuItem&) const = default;
};

void PrintTo(const MenuItem& item, std::ostream* os) {
    *os << Narrow(item.text) << " " << item.id << (item.checked ? " checked" : "")
        << (item.grayed ? " grayed" : "");
}

std::vector<MenuItem> ForceFeedbackItems() {
    HMENU options = GetSubMenu(viewState.mainMenu, 0);
    HMENU menu = nullptr;
    for (int i = 0; i < GetMenuItemCount(options); ++i) {
        wchar_t title[64] = {};
        GetMenuStringW(options, i, title, 64, MF_BYPOSITION);
        if (std::wstring(title) == L"&Force-feedback device") {
            menu = GetSubMenu(options, i);
        }
    }
    std::vector<MenuItem> items;
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        wchar_t text[MAX_PATH] = {};
        GetMenuStringW(menu, i, text, MAX_PATH, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        items.push_back(
            {text, GetMenuItemID(menu, i), (state & MF_CHECKED) != 0, (state & MF_GRAYED) != 0});
    }
    return items;
}

class Identity : public testing::Test {
protected:
    void SetUp() override {
        Restart();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    void TearDown() override {
        DestroyTestMainWindow();
    }
    // A fresh program and world for the next case of a table.
    static void Restart() {
        DestroyTestMainWindow();
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    static void Attach(std::initializer_list<int> controllers) {
        const struct {
            const wchar_t* name;
            bool forceFeedback;
        } all[] = {
            {L"Force Stick", true}, {L"Throttle", false}, {L"Pedals", false}, {L"Wheel", true}};
        for (int k : controllers) {
            ASSERT_EQ(fakedi::AddDevice(all[k].name, all[k].forceFeedback, {true, true}), k);
        }
    }
    // Makes scripted controller `copy` the same product, of the same name, as `k`.
    static void SameProductAs(int copy, int k) {
        fakedi::Device(copy).guidProduct = fakedi::Device(k).guidProduct;
        std::memcpy(fakedi::Device(copy).instanceName, fakedi::Device(k).instanceName,
                    sizeof fakedi::Device(k).instanceName);
    }
    // The check after a device notice, with the log from it on.
    static void Notice() {
        fakedi::ClearLog();
        FollowControllers();
        ShowWhatChanged();
    }
    // Presses and lets go the trim button on scripted controller k, one trimmer step each:
    // true when the press slackened the spring.
    static bool Trims(int k) {
        controllerState.live.buttonIndex = TrimButton;
        fakedi::State(k).rgbButtons[TrimButton] = 0x80;
        const size_t from = fakedi::CallCount();
        StepInstantTrim();
        bool slackened = false;
        for (const fakedi::Call& call : LoggedCalls(from)) {
            slackened |= call.method == Method::SetParameters &&
                         call.self.effectKind == fakedi::EffectKind::Spring &&
                         call.effect.conditions[0].lPositiveCoefficient == SlackSpringStrength;
        }
        fakedi::State(k).rgbButtons[TrimButton] = 0;
        StepInstantTrim();
        return slackened;
    }
    ScratchDirectory directory{L"identity"};
};

// Where the remembered controllers are found at the start, whatever the order of the listing.
TEST_F(Identity, RememberedControllersAreFoundByWhoTheyAre) {
    const struct {
        const char* name;
        std::initializer_list<int> attached;
        std::initializer_list<int> listed; // the order DirectInput lists them in
        int storedRow;                     // the trim controller's row in the settings file
        int trim;                          // remembered in the companion file, -1: no file
        const GUID* trimAt;                // where it was listed before; null: where it is now
        int chosen;                        // the chosen force-feedback controller, or -1
        const GUID* chosenAt;
        int trimRow;       // expected; -1: not attached
        int forceFeedback; // expected row of the effects
        int identicalTo;   // the trim controller is the same product as this one, or -1
    } cases[] = {
        {"no companion file: the stored row",
         {Stick, Throttle},
         {},
         1,
         -1,
         nullptr,
         -1,
         nullptr,
         1,
         0,
         -1},
        {"the same instance, listed first now",
         {Stick, Throttle},
         {Throttle, Stick},
         1,
         Throttle,
         nullptr,
         -1,
         nullptr,
         0,
         1,
         -1},
        {"the same product in another port",
         {Stick, Throttle},
         {Throttle, Stick},
         1,
         Throttle,
         &OldPort,
         -1,
         nullptr,
         0,
         1,
         -1},
        {"two identical products: the one the other identity holds is left",
         {Stick, Wheel},
         {},
         0,
         Wheel,
         &OldPort,
         Stick,
         nullptr,
         1,
         0,
         Stick},
        {"two identical products, both in other ports",
         {Stick, Wheel},
         {},
         1,
         Wheel,
         &OldPort,
         Stick,
         &OtherOldPort,
         0,
         1,
         Stick},
        {"the trim controller absent",
         {Stick, Throttle},
         {},
         1,
         Pedals,
         nullptr,
         -1,
         nullptr,
         -1,
         0,
         -1},
        {"the chosen controller, listed before the last one",
         {Stick, Wheel},
         {},
         0,
         Stick,
         nullptr,
         Stick,
         nullptr,
         0,
         0,
         -1},
        {"the chosen controller absent: the last one listed",
         {Stick, Wheel},
         {},
         0,
         Stick,
         nullptr,
         Pedals,
         nullptr,
         0,
         1,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"found"};
        for (int k = 0; k <= Wheel; ++k) {
            Attach({k});
        }
        if (c.identicalTo >= 0) {
            SameProductAs(c.trim, c.identicalTo);
        }
        for (int k = 0; k <= Wheel; ++k) {
            fakedi::SetPlugged(k, std::find(c.attached.begin(), c.attached.end(), k) !=
                                      c.attached.end());
        }
        fakedi::ListInOrder(c.listed);
        StoreTrimRow(c.storedRow);
        if (c.trim >= 0) {
            WriteCompanion(Section(L"Trim controller", c.trim, c.trimAt) +
                           (c.chosen >= 0
                                ? Section(L"Force-feedback controller", c.chosen, c.chosenAt)
                                : L""));
        }

        InitForceFeedback(true);
        ShowWhatChanged();

        EXPECT_EQ(controllerState.trimControllerAway, c.trimRow < 0);
        if (c.trimRow >= 0) {
            EXPECT_EQ(controllerState.live.deviceIndex, c.trimRow);
            // Found in another port, it is remembered where it is now.
            EXPECT_TRUE(IsEqualGUID(identityState.trim.instance,
                                    inputContext.DeviceTable[c.trimRow].instance));
        } else {
            EXPECT_EQ(controllerState.live.deviceIndex, c.storedRow) << "the row is kept";
            EXPECT_TRUE(identityState.trim.known) << "the identity is kept";
        }
        EXPECT_EQ(Selected(), c.trimRow < 0 ? CB_ERR : c.trimRow);
        EXPECT_EQ(ForceFeedbackRow(), c.forceFeedback);
        if (c.chosen >= 0 && RowOf(c.chosen) >= 0) {
            // The chosen one too.
            EXPECT_TRUE(IsEqualGUID(identityState.forceFeedback.instance,
                                    inputContext.DeviceTable[c.forceFeedback].instance));
        }
        EXPECT_NE(inputContext.springEffect, nullptr);
        EXPECT_EQ(fakedi::Calls(Method::CreateEffect,
                                Target::Device(fakedi::core::FindDevice(
                                    inputContext.DeviceTable[c.forceFeedback].instance)))
                      .size(),
                  3u)
            << "the effects on the force-feedback controller found";
        FreeDirectInput();
    }
}

// A companion file that is empty, not one of ours or not text remembers nothing: the row of the
// settings file names the trim controller, and the file is written afresh at the release. One
// that cannot be read at all is kept aside first, byte for byte.
TEST_F(Identity, ADamagedCompanionFileRemembersNothing) {
    Attach({Stick, Throttle});
    const std::wstring sound = Section(L"Trim controller", Stick);
    const std::wstring instance = L"Instance=" + GuidText(fakedi::Device(Stick).guidInstance);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const wchar_t* unreadable = nullptr; // why the start's box says it could not be read
    };

    auto utf16 = [](const std::wstring& text) {
        const std::wstring whole = L"\xFEFF" + text;
        const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
        return std::vector<unsigned char>(bytes, bytes + whole.size() * sizeof(wchar_t));
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0xFF}, L"It is another program's file."},
        {"no byte order mark",
         [&] {
             auto bytes = utf16(sound);
             bytes.erase(bytes.begin(), bytes.begin() + 2);
             return bytes;
         }(),
         L"It holds binary data."},
        {"an odd length",
         [&] {
             auto bytes = utf16(sound);
             bytes.push_back(0x41);
             return bytes;
         }(),
         L"It is not UTF-16, UTF-8 or ANSI text."},
        {"only a comment", utf16(L"; nothing\r\n")},
        {"another program's section", utf16(L"[Settings]\r\nName=x\r\n"),
         L"It is another program's file."},
        {"an unclosed section", utf16(L"[Trim controller\r\n"), L"It is another program's file."},
        {"too long", utf16(sound + L";" + std::wstring(CompanionTextLength * 2, L'x')),
         L"It is too long."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"damaged"};
        Attach({Stick, Throttle});
        // Listed in the other order: a sound file would move the trim to row 1.
        fakedi::ListInOrder({Throttle, Stick});
        StoreTrimRow(0);
        WriteBytes(L"opt.ini", c.bytes.data(), c.bytes.size());
        wchar_t path[MAX_PATH];
        GetFullPathNameW(L"opt.ini", MAX_PATH, path, nullptr);

        ModalAnswerer answerer;
        InitForceFeedback(true);
        ShowWhatChanged();
        // The start says it once, in a box the window owns.
        if (c.unreadable != nullptr) {
            ASSERT_EQ(answerer.Boxes().size(), 1u);
            std::wstring box;
            for (const std::wstring& text : answerer.Boxes()[0].texts) {
                box += text + L"\n";
            }
            for (const std::wstring& part :
                 {std::wstring(path), std::wstring(c.unreadable),
                  std::wstring(L"Quelna uses its defaults, and will keep the file as "
                               L"opt.ini.unreadable when it saves.")}) {
                EXPECT_NE(box.find(part), std::wstring::npos) << Narrow(part) << " not in\n"
                                                              << Narrow(box);
            }
        } else {
            EXPECT_TRUE(answerer.Boxes().empty());
        }

        EXPECT_EQ(controllerState.live.deviceIndex, 0);
        EXPECT_TRUE(identityState.trim.known) << "learnt from the row";
        EXPECT_EQ(RowOf(Throttle), 0);
        EXPECT_TRUE(
            IsEqualGUID(identityState.trim.instance, fakedi::Device(Throttle).guidInstance));
        EXPECT_FALSE(identityState.forceFeedback.known);
        FreeDirectInput();
        EXPECT_NE(ReadCompanion().find(L"[Trim controller]\r\nName=Throttle\r\n"),
                  std::wstring::npos)
            << Narrow(ReadCompanion());
        EXPECT_EQ(ReadBytes(L"opt.ini.unreadable"),
                  c.unreadable ? c.bytes : std::vector<unsigned char>{});
        EXPECT_EQ(std::wstring(settingsFileState.setAside), L"") << "told at the start already";
    }
}

// A damaged controller's section costs only itself: the other sections count, the box names the
// file and the line, and a save after a change keeps every section, the damaged one as the user
// wrote it. A second section of a name is not read, and kept too.
TEST_F(Identity, ADamagedSectionCostsOnlyItself) {
    Attach({Stick, Throttle});
    const std::wstring sound = Section(L"Trim controller", Stick);
    std::wstring badGuid = sound;
    badGuid.replace(badGuid.find(L"Instance={") + 10, 1, L"X");
    std::wstring moreAfterGuid = sound;
    moreAfterGuid.insert(moreAfterGuid.find(L"}") + 1, L"0");
    const std::wstring instance = L"Instance=" + GuidText(fakedi::Device(Stick).guidInstance);
    const std::wstring chosen = Section(L"Force-feedback controller", Stick);
    const std::wstring others =
        chosen + L"\r\n[Simulator]\r\nShudder=35\r\n\r\n[Aircraft]\r\nUH-1H=uh1h.dat\r\n";
    const struct {
        const char* name;
        std::wstring trim; // the first lines of the file, before the others
        const wchar_t* said;
        bool trimRead; // the trim controller comes from the file, not from the row
    } cases[] = {
        {"a GUID with a letter out of place", badGuid, L"[Trim controller], line 3: Instance={X",
         false},
        {"a GUID with more after it", moreAfterGuid, L"[Trim controller], line 3: Instance={",
         false},
        {"an unknown key", sound + L"Colour=red\r\n",
         L"[Trim controller], line 5: Colour=red cannot be read", false},
        {"no product", sound.substr(0, sound.find(L"Product=")),
         L"[Trim controller] has no Product line", false},
        {"an escape cut short",
         L"[Trim controller]\r\nName=Force Stick\\u12\r\n" + instance + L"\r\n",
         L"[Trim controller], line 2: Name=Force Stick\\u12 cannot be read", false},
        {"a lone backslash", L"[Trim controller]\r\nName=a\\b\r\n",
         L"[Trim controller], line 2: Name=a\\b cannot be read", false},
        {"a section twice", sound + sound, L"[Trim controller], line 5: the section comes again",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"damaged_section"};
        Attach({Stick, Throttle});
        fakedi::ListInOrder({Throttle, Stick});
        StoreTrimRow(0);
        WriteCompanion(c.trim + others);
        wchar_t path[MAX_PATH];
        GetFullPathNameW(L"opt.ini", MAX_PATH, path, nullptr);

        ModalAnswerer answerer;
        InitForceFeedback(true);
        ShowWhatChanged();

        EXPECT_EQ(RowOf(c.trimRead ? Stick : Throttle), controllerState.live.deviceIndex);
        EXPECT_TRUE(identityState.forceFeedback.known) << "the other controller's section";
        EXPECT_EQ(couplingState.settings.shudderPercent, 35) << "the coupling's section";
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        std::wstring box;
        for (const std::wstring& text : answerer.Boxes()[0].texts) {
            box += text + L"\n";
        }
        EXPECT_NE(box.find(path), std::wstring::npos) << Narrow(box);
        EXPECT_NE(box.find(c.said), std::wstring::npos) << Narrow(box);
        settingsFileState.changed = true;
        FreeDirectInput();
        const std::wstring saved = ReadCompanion();
        for (const std::wstring& part :
             {c.trim, chosen, std::wstring(L"Shudder=35\r\n"), std::wstring(L"UH-1H=uh1h.dat")}) {
            EXPECT_NE(saved.find(part), std::wstring::npos) << Narrow(part) << " is missing from\n"
                                                            << Narrow(saved);
        }
    }
}

// Written by an editor, in its encoding, with lines of its own: the controllers are remembered,
// and the release writes them back with every other line as it was.
TEST_F(Identity, AnEditorsCompanionFileRemembersItsControllers) {
    Attach({Stick, Throttle});
    const std::wstring sound = Section(L"Trim controller", Throttle);
    const std::wstring instance = L"Instance=" + GuidText(fakedi::Device(Stick).guidInstance);
    const std::string narrow(sound.begin(), sound.end());
    auto bytes = [](const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::wstring kept; // the lines of the file that are not the program's
    } cases[] = {
        {"UTF-8", bytes(narrow + "; caf\xC3\xA9\r\n"), L"; caf\u00E9\r\n"},
        {"UTF-8 with a byte order mark", bytes("\xEF\xBB\xBF; caf\xC3\xA9\r\n" + narrow),
         L"; caf\u00E9\r\n"},
        {"ANSI", bytes(narrow + "; caf\xE9\r\n"), L"; caf\u00E9\r\n"},
        {"a key before any section",
         bytes(std::string(instance.begin(), instance.end()) + "\r\n" + narrow),
         instance + L"\r\n"},
        {"another program's section", bytes(narrow + "\n[Settings]\nName=x\n"),
         L"\r\n[Settings]\r\nName=x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"editor"};
        Attach({Stick, Throttle});
        // Listed in the other order: only the file moves the trim to row 0.
        fakedi::ListInOrder({Throttle, Stick});
        StoreTrimRow(1);
        WriteBytes(L"opt.ini", c.bytes.data(), c.bytes.size());

        InitForceFeedback(true);

        EXPECT_EQ(controllerState.live.deviceIndex, RowOf(Throttle));
        EXPECT_TRUE(identityState.trim.known);
        FreeDirectInput();
        const std::wstring written = ReadCompanion();
        EXPECT_NE(written.find(sound), std::wstring::npos) << Narrow(written);
        EXPECT_NE(written.find(c.kept), std::wstring::npos) << Narrow(written);
        EXPECT_EQ(ReadBytes(L"opt.ini.unreadable"), std::vector<unsigned char>{});
    }
}

// Any name comes back as it went, and the file stays readable.
TEST_F(Identity, AnyNameSurvivesTheCompanionFile) {
    std::wstring longest(MAX_PATH - 1, L'\\');
    longest[0] = L' ';
    const struct {
        const char* name;
        std::wstring text;
        const wchar_t* written; // the name as the file shows it; null: not looked at
    } cases[] = {
        {"plain", L"Force Stick", L"Name=Force Stick\r\n"},
        {"INI's own characters", L"a=b;c[d]e", L"Name=a\\u003Db\\u003Bc\\u005Bd\\u005De\r\n"},
        {"line breaks and tabs", L"one\r\ntwo\tthree", L"Name=one\\u000D\\u000Atwo\\u0009three"},
        {"backslashes", L"C:\\dev\\u0041", L"Name=C:\\\\dev\\\\u0041\r\n"},
        {"spaces at both ends", L"  Stick  ", L"Name=\\u0020 Stick \\u0020\r\n"},
        {"letters of every kind", L"Ручка 操纵杆 🚁", L"Name=Ручка 操纵杆 🚁\r\n"},
        {"half a surrogate pair",
         std::wstring(L"a\xD83D"
                      L"b\xDE81"),
         L"a\\uD83Db\\uDE81"},
        {"the longest name, backslashes", longest, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"names"};
        fakedi::AddDevice(c.text.c_str(), true, {true, true});
        fakedi::AddDevice(c.text.c_str(), false, {true, true});
        SameProductAs(1, 0);
        StoreTrimRow(1);
        InitForceFeedback(true);
        ShowWhatChanged();
        ChooseForceFeedbackDevice(0);
        ShowWhatChanged();
        FreeDirectInput();
        const std::wstring file = ReadCompanion();
        if (c.written != nullptr) {
            EXPECT_NE(file.find(c.written), std::wstring::npos) << Narrow(file);
        }

        identityState = IdentityState{};
        EXPECT_TRUE(LoadSettings());
        ASSERT_TRUE(identityState.trim.known);
        ASSERT_TRUE(identityState.forceFeedback.known);
        EXPECT_EQ(std::wstring(identityState.trim.name), c.text);
        EXPECT_EQ(std::wstring(identityState.forceFeedback.name), c.text);
        EXPECT_TRUE(IsEqualGUID(identityState.trim.instance, fakedi::Device(1).guidInstance));
        EXPECT_TRUE(IsEqualGUID(identityState.trim.product, fakedi::Device(1).guidProduct));
        // Written again from what was read, the file holds the same bytes.
        wchar_t text[CompanionTextLength];
        const size_t length = MakeCompanionText(text);
        EXPECT_EQ(std::wstring(text, length), file);
    }
}

// The check after a notice, with the force-feedback stick still attached: only the rows that
// changed are touched, never the stick or its effects, and the trim controller is followed.
TEST_F(Identity, OtherControllersComeAndGoWithoutTouchingTheStick) {
    static void (*const plugInThePedals)() = [] {
        fakedi::SetPlugged(Pedals, true);
        fakedi::ListInOrder({Pedals, Stick, Throttle});
    };
    const std::vector<ExpectedCall> pedalsSetUp = {
        {Method::CreateDevice, Target::Root(), {}, Target::Device(Pedals)},
        {Method::SetDataFormat, Target::Device(Pedals)},
        {Method::SetCooperativeLevel, Target::Device(Pedals), 0xA},
        {Method::Acquire, Target::Device(Pedals)}};
    const struct {
        const char* name;
        int trim;
        void (*change)();
        std::vector<ExpectedCall> calls; // after the check's own listing
        std::vector<int> rows;           // the scripted controllers listed, in table order
        bool trimKept = true;            // the trim controller keeps its device
        int heldToo = -1;                // another controller whose button of that number is held
        bool chosen = false;             // the stick is the force-feedback controller chosen
    } cases[] = {
        {"pedals plugged in, listed first",
         Throttle,
         plugInThePedals,
         pedalsSetUp,
         {Pedals, Stick, Throttle}},
        {"the throttle unplugged",
         Stick,
         [] { fakedi::SetPlugged(Throttle, false); },
         {{Method::Unacquire, Target::Device(Throttle)},
          {Method::Release, Target::Device(Throttle)}},
         {Stick}},
        {"listed in another order",
         Throttle,
         [] {
             fakedi::ListInOrder({Throttle, Stick});
         },
         {},
         {Throttle, Stick}},
        {"the throttle in another port",
         Throttle,
         [] {
             fakedi::Device(Throttle).guidInstance = {0x7A7A7A7A, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
         },
         {{Method::Unacquire, Target::Device(Throttle)},
          {Method::Release, Target::Device(Throttle)},
          {Method::CreateDevice, Target::Root(), {}, Target::Device(Throttle)},
          {Method::SetDataFormat, Target::Device(Throttle)},
          {Method::SetCooperativeLevel, Target::Device(Throttle), 0xA},
          {Method::Acquire, Target::Device(Throttle)}},
         {Stick, Throttle},
         false},
        {"the throttle replaced by the pedals, in the same row",
         Stick,
         [] {
             fakedi::SetPlugged(Throttle, false);
             fakedi::SetPlugged(Pedals, true);
         },
         {{Method::Unacquire, Target::Device(Throttle)},
          {Method::Release, Target::Device(Throttle)},
          {Method::CreateDevice, Target::Root(), {}, Target::Device(Pedals)},
          {Method::SetDataFormat, Target::Device(Pedals)},
          {Method::SetCooperativeLevel, Target::Device(Pedals), 0xA},
          {Method::Acquire, Target::Device(Pedals)}},
         {Stick, Pedals},
         true,
         Throttle},
        {"pedals plugged in, with the stick chosen",
         Throttle,
         plugInThePedals,
         pedalsSetUp,
         {Pedals, Stick, Throttle},
         true,
         -1,
         true},
        {"pedals unplugged, with the stick chosen",
         Throttle,
         [] {
             plugInThePedals();
             FollowControllers();
             ShowWhatChanged();
             fakedi::SetPlugged(Pedals, false);
         },
         {{Method::Unacquire, Target::Device(Pedals)}, {Method::Release, Target::Device(Pedals)}},
         {Stick, Throttle},
         true,
         -1,
         true},
        {"the throttle gains force feedback",
         Stick,
         [] { fakedi::Device(Throttle).guidFFDriver = GUID_Spring; },
         {},
         {Stick, Throttle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"come-and-go"};
        Attach({Stick, Throttle, Pedals});
        fakedi::SetPlugged(Pedals, false);
        StoreTrimRow(c.trim == Stick ? 0 : 1);
        if (c.chosen) {
            WriteCompanion(Section(L"Force-feedback controller", Stick));
        }
        InitForceFeedback(true);
        ShowWhatChanged();
        ASSERT_EQ(identityState.forceFeedback.known, c.chosen);
        controllerState.trimX = 1200;
        UpdateSpring();
        // The trim button held on the trim controller: its edge moves with its row.
        controllerState.live.buttonIndex = TrimButton;
        if (c.trimKept) {
            fakedi::State(c.trim).rgbButtons[TrimButton] = 0x80;
            StepInstantTrim();
            ASSERT_FALSE(controllerState.trimArmed);
        }
        if (c.heldToo >= 0) {
            fakedi::State(c.heldToo).rgbButtons[TrimButton] = 0x80;
            PollDevice(inputContext.DeviceTable[RowOf(c.heldToo)].device);
            ASSERT_EQ(inputContext.buttonEdges[RowOf(c.heldToo)][TrimButton], Held);
        }

        c.change();
        Notice();

        EXPECT_TRUE(
            CallsAre(LoggedCalls(0, true),
                     std::vector<ExpectedCall>{{Method::EnumDevices, Target::Root()}} + c.calls));
        ASSERT_EQ(inputContext.deviceCount, static_cast<int>(c.rows.size()));
        for (size_t row = 0; row < c.rows.size(); ++row) {
            EXPECT_EQ(RowOf(c.rows[row]), static_cast<int>(row)) << "row " << row;
            EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETLBTEXTLEN, row, 0),
                      static_cast<LRESULT>(wcslen(fakedi::Device(c.rows[row]).instanceName)));
            EXPECT_EQ(inputContext.DeviceTable[row].forceFeedback,
                      fakedi::Device(c.rows[row]).guidFFDriver.Data1 != 0)
                << "row " << row;
        }
        EXPECT_EQ(controllerState.live.deviceIndex, RowOf(c.trim));
        EXPECT_EQ(Selected(), RowOf(c.trim));
        EXPECT_EQ(controllerState.trimX, 1200);
        // A new row starts with every button up.
        for (size_t row = 0; row < c.rows.size(); ++row) {
            if (c.rows[row] != c.trim) {
                EXPECT_EQ(inputContext.buttonEdges[row][TrimButton], Up) << "row " << row;
            }
        }
        // Let go: the trim controller's own edge is released, and the spring re-centred.
        fakedi::State(c.trim).rgbButtons[TrimButton] = 0;
        fakedi::ClearLog();
        StepInstantTrim();
        EXPECT_TRUE(controllerState.trimArmed) << fakedi::DescribeLog();
        EXPECT_TRUE(Trims(c.trim));
        for (int other : c.rows) {
            if (other != c.trim) {
                EXPECT_FALSE(Trims(other)) << "controller " << other;
            }
        }
        std::string why;
        FreeDirectInput();
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    }
}

// The trim controller unplugged and plugged back in another row: while it is away no button
// trims and the list selects nothing; back, its button trims again and the other's does not.
TEST_F(Identity, TheTrimControllerAwayAndBack) {
    Attach({Stick, Throttle, Pedals});
    StoreTrimRow(2);
    InitForceFeedback(true);
    ShowWhatChanged();
    ASSERT_EQ(controllerState.live.deviceIndex, 2);
    ASSERT_TRUE(Trims(Pedals));

    const struct {
        const char* name;
        bool pedals;
        std::initializer_list<int> order;
        int row; // of the pedals; -1: away
    } steps[] = {
        {"unplugged", false, {}, -1},
        {"another order while away", false, {Throttle, Stick}, -1},
        {"back, listed first", true, {Pedals, Throttle, Stick}, 0},
        {"listed last again", true, {}, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        fakedi::SetPlugged(Pedals, step.pedals);
        fakedi::ListInOrder(step.order);
        Notice();
        EXPECT_EQ(fakedi::Calls(Method::DirectInput8Create).size(), 0u) << "the stick stays";
        EXPECT_EQ(controllerState.trimControllerAway, step.row < 0);
        EXPECT_EQ(Selected(), step.row < 0 ? CB_ERR : step.row);
        if (step.row >= 0) {
            EXPECT_EQ(controllerState.live.deviceIndex, step.row);
            EXPECT_TRUE(Trims(Pedals));
        }
        EXPECT_FALSE(Trims(Throttle));
        EXPECT_FALSE(Trims(Stick));
        EXPECT_TRUE(IsEqualGUID(identityState.trim.instance, fakedi::Device(Pedals).guidInstance));
    }
    // Picked in the list, another controller trims from then on.
    SendMessageW(viewState.deviceList, CB_SETCURSEL, RowOf(Throttle), 0);
    SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(viewState.deviceList));
    EXPECT_TRUE(IsEqualGUID(identityState.trim.instance, fakedi::Device(Throttle).guidInstance));
    EXPECT_TRUE(Trims(Throttle));
    EXPECT_FALSE(Trims(Pedals));
    FreeDirectInput();
    EXPECT_NE(ReadCompanion().find(L"[Trim controller]\r\nName=Throttle\r\n"), std::wstring::npos);
}

// What makes the check run the whole quiet cycle, and that a later plug-in is followed after a
// listing that failed or a DirectInput that could not be made at the start.
TEST_F(Identity, TheWholeCycleRunsWhenTheStickIsNotLeftAlone) {
    const struct {
        const char* name;
        void (*before)(); // before the start
        void (*change)(); // before the check
    } cases[] = {
        {"the stick loses force feedback", nullptr,
         [] { fakedi::Device(Stick).guidFFDriver = GUID_NULL; }},
        {"the stick unplugged", nullptr, [] { fakedi::SetPlugged(Stick, false); }},
        {"the check's listing fails", nullptr,
         [] { fakedi::Queue(Method::EnumDevices, Target::Root(), DIERR_GENERIC); }},
        {"the check's and the cycle's listings fail", nullptr,
         [] { fakedi::Queue(Method::EnumDevices, Target::Root(), DIERR_GENERIC, 2); }},
        {"no DirectInput at the start",
         [] { fakedi::Queue(Method::DirectInput8Create, Target::Root(), E_OUTOFMEMORY); }, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ScratchDirectory here{L"whole-cycle"};
        Attach({Stick, Throttle});
        fakedi::SetPlugged(Throttle, false);
        if (c.before) {
            c.before();
        }
        InitForceFeedback(true);
        ShowWhatChanged();
        const GUID driver = fakedi::Device(Stick).guidFFDriver;
        c.change();
        Notice();
        EXPECT_EQ(fakedi::Calls(Method::DirectInput8Create).size(), 1u) << "the whole cycle";

        // Then the throttle is plugged in, the stick as it was, and both are followed.
        fakedi::SetPlugged(Stick, true);
        fakedi::Device(Stick).guidFFDriver = driver;
        fakedi::SetPlugged(Throttle, true);
        Notice();
        EXPECT_EQ(inputContext.deviceCount, 2);
        EXPECT_EQ(RowOf(Throttle), 1);
        EXPECT_EQ(ForceFeedbackRow(), 0);
        EXPECT_NE(inputContext.springEffect, nullptr);
        EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 2);
        FreeDirectInput();
    }
}

// The trim point outlives the stick's cable; only "&Init DirectInput" centres it.
TEST_F(Identity, TheTrimPointSurvivesTheSticksCable) {
    Attach({Stick, Throttle});
    InitForceFeedback(true);
    ShowWhatChanged();
    controllerState.trimX = 3000;
    controllerState.trimY = -2000;

    fakedi::SetPlugged(Stick, false);
    Notice();
    EXPECT_EQ(inputContext.ffDevice, nullptr);
    EXPECT_EQ(controllerState.trimX, 3000);
    EXPECT_EQ(controllerState.trimY, -2000);

    fakedi::SetPlugged(Stick, true);
    Notice();
    const fakedi::Call* spring = SpringCreation();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->effect.conditions[0].lOffset, 3000);
    EXPECT_EQ(spring->effect.conditions[1].lOffset, -2000);

    fakedi::ClearLog();
    SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(IDM_INIT_DIRECTINPUT, 0), 0);
    spring = SpringCreation();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->effect.conditions[0].lOffset, 0);
    EXPECT_EQ(spring->effect.conditions[1].lOffset, 0);
    EXPECT_EQ(controllerState.trimX, 0);
    FreeDirectInput();
}

// Two force-feedback controllers: the last one listed by default, the one chosen in the
// submenu afterwards, with the forces moved to it, kept across a restart and followed when it
// is unplugged and plugged back in.
TEST_F(Identity, TheForceFeedbackDeviceIsChosenInTheMenu) {
    Attach({Stick, Throttle, Pedals, Wheel});
    fakedi::SetPlugged(Pedals, false);
    InitForceFeedback(true);
    ShowWhatChanged();
    ModalAnswerer answerer;
    const std::vector<MenuItem> wheelInUse = {
        {L"Force Stick", IDM_FORCE_FEEDBACK_FIRST + 0, false, false},
        {L"Wheel", IDM_FORCE_FEEDBACK_FIRST + 2, true, false}};
    EXPECT_EQ(ForceFeedbackItems(), wheelInUse);
    EXPECT_EQ(ForceFeedbackRow(), 2);

    controllerState.trimX = 2500;
    fakedi::ClearLog();
    SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(IDM_FORCE_FEEDBACK_FIRST + 0, 0), 0);
    const std::vector<ExpectedCall> moved = {
        {Method::Unacquire, Target::Device(Wheel)},
        {Method::Release, SpringOn(Wheel)},
        {Method::Release, DamperOn(Wheel)},
        {Method::Release, FrictionOn(Wheel)},
        {Method::SetProperty, Target::Device(Wheel)},
        {Method::Unacquire, Target::Device(Stick)},
        {Method::SetCooperativeLevel, Target::Device(Wheel), 0xA},
        {Method::Acquire, Target::Device(Wheel)},
        {Method::SetCooperativeLevel, Target::Device(Stick), 9},
        {Method::SetProperty, Target::Device(Stick)},
        {Method::EnumObjects, Target::Device(Stick), DIDFT_AXIS},
        {Method::CreateEffect, Target::Device(Stick)},
        {Method::Start, DamperOn(Stick), 1},
        {Method::CreateEffect, Target::Device(Stick)},
        {Method::Start, FrictionOn(Stick), 1},
        {Method::CreateEffect, Target::Device(Stick)},
        {Method::Start, SpringOn(Stick), 1},
        {Method::Acquire, Target::Device(Stick)},
        {Method::Pause, NoObject, 100},
        {Method::Start, SpringOn(Stick), 1},
        {Method::Start, DamperOn(Stick), 1},
        {Method::Start, FrictionOn(Stick), 1},
    };
    EXPECT_TRUE(CallsAre(LoggedCalls(0, true), moved));
    // The wheel left behind centres itself again.
    const std::vector<fakedi::Call> centring = fakedi::Calls(Method::SetProperty);
    ASSERT_EQ(centring.size(), 2u);
    EXPECT_EQ(centring[0].propDword, static_cast<DWORD>(DIPROPAUTOCENTER_ON));
    EXPECT_EQ(centring[1].propDword, static_cast<DWORD>(DIPROPAUTOCENTER_OFF));
    ASSERT_NE(SpringCreation(), nullptr);
    EXPECT_EQ(SpringCreation()->effect.conditions[0].lOffset, 2500) << "the trim point kept";
    EXPECT_TRUE(answerer.Boxes().empty());
    const std::vector<MenuItem> stickInUse = {
        {L"Force Stick", IDM_FORCE_FEEDBACK_FIRST + 0, true, false},
        {L"Wheel", IDM_FORCE_FEEDBACK_FIRST + 2, false, false}};
    EXPECT_EQ(ForceFeedbackItems(), stickInUse);

    // Kept across a restart, with the controllers listed in another order.
    FreeDirectInput();
    EXPECT_NE(ReadCompanion().find(L"[Force-feedback controller]\r\nName=Force Stick\r\n"),
              std::wstring::npos)
        << Narrow(ReadCompanion());
    identityState = IdentityState{};
    fakedi::ListInOrder({Wheel, Throttle, Stick});
    InitForceFeedback(true);
    ShowWhatChanged();
    EXPECT_EQ(ForceFeedbackRow(), 2);
    EXPECT_EQ(RowOf(Stick), 2);

    // Unplugged: the forces go to the one left, with the trim kept; back, they return to it.
    controllerState.trimX = -1500;
    fakedi::SetPlugged(Stick, false);
    Notice();
    EXPECT_EQ(ForceFeedbackRow(), RowOf(Wheel));
    EXPECT_EQ(ForceFeedbackItems(),
              (std::vector<MenuItem>{{L"Wheel", IDM_FORCE_FEEDBACK_FIRST + 0, true, false}}));
    fakedi::SetPlugged(Stick, true);
    Notice();
    EXPECT_EQ(fakedi::Calls(Method::DirectInput8Create).size(), 0u) << "the wheel stayed";
    EXPECT_EQ(ForceFeedbackRow(), RowOf(Stick));
    EXPECT_EQ(fakedi::Calls(Method::Release, SpringOn(Wheel)).size(), 1u);
    ASSERT_NE(SpringCreation(), nullptr);
    EXPECT_EQ(SpringCreation()->self.device, Stick);
    EXPECT_EQ(SpringCreation()->effect.conditions[0].lOffset, -1500);

    // With no force-feedback controller left, one grayed item.
    fakedi::SetPlugged(Stick, false);
    fakedi::SetPlugged(Wheel, false);
    Notice();
    EXPECT_EQ(ForceFeedbackItems(),
              (std::vector<MenuItem>{
                  {L"No force-feedback device", IDM_FORCE_FEEDBACK_NONE, false, true}}));
    EXPECT_TRUE(answerer.Boxes().empty());
    FreeDirectInput();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

} // namespace
