// The trimmers on the real stack: the trim button held and released, with and without the swap
// of axes, and the hat's steps, as the spring's condition reports show them.
#include "hid_program.h"

#include <algorithm>

namespace {

constexpr int TrimButton = 0;
constexpr long HatRight = 9000;
constexpr long HatUp = 0;
constexpr uint8_t Instantaneous = 1;
constexpr uint8_t Progressive = 2;
constexpr uint8_t Both = 3;

class Trimming : public HidProgram {
protected:
    void Start(bool swap, uint8_t mode) {
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick), TrimButton, 45, 80, 0, swap, mode));
        AwaitStart(from);
    }

    // The outputs from `from` on, once the spring has been started `starts` times.
    HidEvents SpringUpdates(size_t from, size_t starts, const std::string& what) {
        HidEvents updates;
        Await(
            HidDevice::Stick, from,
            [&](const HidEvents& events) {
                updates = Outputs(events);
                return CountOf(updates, "start 1") >= starts;
            },
            what);
        return updates;
    }

    HidEvents PressTrimButton(bool pressed) {
        const size_t from = stickLog.Length();
        stick.SetButton(TrimButton, pressed);
        return SpringUpdates(from, 1, pressed ? "the slack spring" : "the re-centred spring");
    }
};

TEST_F(Trimming, HeldButtonSlackensTheSpringAndKeepsItsCentre) {
    Start(false, Instantaneous);
    EXPECT_TRUE(
        ReportsAre(PressTrimButton(true), {"condition 1 X: offset 0, strength 100",
                                           "condition 1 Y: offset 0, strength 100", "start 1"}));
    // Held, the button sends nothing more, also when the stick moves.
    const size_t held = stickLog.Length();
    stick.SetAxes(40000, 30000);
    Sleep(500);
    EXPECT_TRUE(ReportsAre(Outputs(stickLog.From(held)), {}));
}

TEST_F(Trimming, ReleasedButtonCentresTheSpringAtTheTrimOfTheStickPosition) {
    const struct {
        bool swap;
        uint16_t x, y;
        const char* xCondition;
        const char* yCondition;
    } cases[] = {
        {false, 49151, 16384, "condition 1 X: offset 4999, strength 4500",
         "condition 1 Y: offset -4999, strength 4500"},
        {false, 0, 65535, "condition 1 X: offset -10000, strength 4500",
         "condition 1 Y: offset 10000, strength 4500"},
        // Swapped: X takes the Y trim, Y the X trim negated.
        {true, 49151, 16384, "condition 1 X: offset -4999, strength 4500",
         "condition 1 Y: offset -4999, strength 4500"},
        {true, 40000, 0, "condition 1 X: offset -10000, strength 4500",
         "condition 1 Y: offset -2207, strength 4500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.swap ? "swapped, " : "") + "stick at " + std::to_string(c.x) +
                     ", " + std::to_string(c.y));
        Start(c.swap, Instantaneous);
        PressTrimButton(true);
        stick.SetAxes(c.x, c.y);
        EXPECT_TRUE(ReportsAre(PressTrimButton(false), {c.xCondition, c.yCondition, "start 1"}));
        EXPECT_EQ(program->Quit(), 0u);
        stick.Reset();
    }
}

TEST_F(Trimming, HatMovesTheCentreIn125UnitStepsEveryTick) {
    const struct {
        long hat;
        bool swap;
        int axis; // the condition the steps move: 0 X, 1 Y
        int step;
    } cases[] = {{HatRight, false, 0, 125}, {HatUp, false, 1, -125}, {HatRight, true, 1, -125}};
    for (const auto& c : cases) {
        SCOPED_TRACE("hat at " + std::to_string(c.hat) + (c.swap ? ", swapped" : ""));
        Start(c.swap, Progressive);
        const size_t from = stickLog.Length();
        stick.SetHat(c.hat);
        const HidEvents steps = SpringUpdates(from, 12, "twelve ticks of the hat");
        stick.SetHat(-1);
        // Each step changes the spring's block, which Wine sends whole: both axes.
        std::vector<std::string> expected;
        for (int offset = c.step; expected.size() < 9; offset += c.step) {
            const std::string x = std::to_string(c.axis == 0 ? offset : 0);
            const std::string y = std::to_string(c.axis == 1 ? offset : 0);
            expected.insert(expected.end(),
                            {"condition 1 X: offset " + x + ", strength 4500",
                             "condition 1 Y: offset " + y + ", strength 4500", "start 1"});
        }
        // The ticks before the hat was seen send the spring unchanged.
        HidEvents moving = steps;
        while (!moving.empty() && Describe(moving.front()) == "start 1") {
            moving.erase(moving.begin());
        }
        moving.resize(std::min<size_t>(moving.size(), expected.size()));
        EXPECT_TRUE(ReportsAre(moving, expected));
        EXPECT_EQ(program->Quit(), 0u);
    }
}

TEST_F(Trimming, HatStopsTheCentreAtTheBoundWithoutOvershoot) {
    Start(false, Both);
    // The trim button puts the centre 100 short of the right bound. The progressive trimmer
    // sends the spring at every tick, so the reports are awaited by their content.
    size_t from = stickLog.Length();
    stick.SetButton(TrimButton, true);
    AwaitReport(from, "condition 1 X: offset 0, strength 100");
    stick.SetAxes(65208, HID_AXIS_CENTRE);
    from = stickLog.Length();
    stick.SetButton(TrimButton, false);
    Await(
        HidDevice::Stick, from,
        [](const HidEvents& events) {
            const std::vector<std::string> words = Described(Outputs(events));
            const auto centred =
                std::find(words.begin(), words.end(), "condition 1 X: offset 9900, strength 4500");
            return std::find(centred, words.end(), "start 1") != words.end();
        },
        "the spring centred at 9900");
    from = stickLog.Length();
    stick.SetHat(HatRight);
    // One step reaches 10000, not 10025; the later ticks send the spring unchanged.
    HidEvents steps = SpringUpdates(from, 6, "six ticks of the hat");
    while (!steps.empty() && Describe(steps.front()) == "start 1") {
        steps.erase(steps.begin());
    }
    steps.resize(std::min<size_t>(steps.size(), 6));
    EXPECT_TRUE(ReportsAre(steps, {"condition 1 X: offset 10000, strength 4500",
                                   "condition 1 Y: offset 0, strength 4500", "start 1", "start 1",
                                   "start 1", "start 1"}));
}

} // namespace
