// The program's start on the real stack: what the force-feedback stick is sent, from the
// acquisition on, with the strengths of the settings file.
#include "hid_program.h"

namespace {

class Starting : public HidProgram {};

// Wine downloads an effect at its first start after the acquisition: each block is made, filled
// and started in one go, spring first as the program starts them.
std::vector<std::string> StartReports(int spring, int damper, int friction) {
    std::vector<std::string> reports = {"reset", "gain 100"};
    const struct {
        const char* type;
        int strength;
    } effects[] = {{"spring", spring}, {"damper", damper}, {"friction", friction}};
    int block = 1;
    for (const auto& effect : effects) {
        const std::string b = std::to_string(block++);
        const std::string strength = std::to_string(effect.strength);
        reports.insert(reports.end(), {std::string("new ") + effect.type,
                                       "condition " + b + " X: offset 0, strength " + strength,
                                       "condition " + b + " Y: offset 0, strength " + strength,
                                       "effect " + b + ": " + effect.type, "start " + b});
    }
    return reports;
}

TEST_F(Starting, ResetsAndGainsThenPlaysTheThreeConditionsWithTheStoredStrengths) {
    const struct { int spring, damper, friction; } cases[] = {{45, 80, 0}, {100, 0, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE("spring " + std::to_string(c.spring) + " %, damper " +
                     std::to_string(c.damper) + " %, friction " + std::to_string(c.friction) +
                     " %");
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick), 0, c.spring, c.damper, c.friction));
        // Nothing reaches the stick before its acquisition, which resets it.
        EXPECT_TRUE(ReportsAre(Outputs(AwaitStart(from)),
                               StartReports(c.spring * 100, c.damper * 100, c.friction * 100)));
        EXPECT_EQ(program->Quit(), 0u);
    }
}

} // namespace
