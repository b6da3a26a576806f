// The effect kinds' QSF lines, framed as a one-track script, compile into records whose loops
// and ends pair up: every loop's distance lands on an end record.
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "formats/QsfCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks {
namespace {

// Each kind goes through the same frame and the same checks, and an ASSERT that fails ends the
// whole test, so the kinds after it are not tried.
TEST(QsfFragments, everyEffectCompilesWithPairedLoops)
{
    const std::vector<std::pair<const char*, std::shared_ptr<AbstractElement>>> kinds = {
        {"solid", std::make_shared<RqSolidElement>()},     {"gradient", std::make_shared<RqGradientElement>()},
        {"flash", std::make_shared<RqFlashElement>()},     {"rainbow", std::make_shared<RqRainbowElement>()},
        {"dots", std::make_shared<RqDotsElement>()},       {"pulse", std::make_shared<RqPulseElement>()},
    };
    for (const auto& [what, element] : kinds) {
        element->startTime = 1000;
        element->endTime = 4000;
        // The element spans 1000 to 4000 ms, so the frame supplies what lies around it: black at 0
        // ms, black again at 4000 ms and the end at 5000 ms.
        const std::string script = "Show\n0ms: setrgb AB 0ms > 0, 0, 0\n\n" + element->getQsfScript("AB") +
                                   "4000ms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n";
        QsfCommandList list(script);
        ASSERT_TRUE(list.error.empty()) << what << "\n" << script;
        // Fatal because records 0 and 3 are indexed right after it.
        ASSERT_GE(list.commands.size(), 6u) << what;
        // Record 0 holds the script's end time in milliseconds, not a command code, which is why
        // the code check below does not start there.
        EXPECT_EQ(list.commands[0].command, 5000u) << what;
        EXPECT_EQ(list.commands[3].timeOffset, 1000u) << what << "\n" << script;
        for (size_t i = 2; i < list.commands.size(); ++i) {
            const uint32_t code = list.commands[i].command >> 24;
            EXPECT_TRUE(code == 0x01 || code == 0x42 || code == 0x82 || code == 0xC2 || code == 0xFF)
                << what << " record " << i;
            if (code == 0x01) {
                // The low 24 bits count records forward from the loop itself: 0x01000003 at record
                // 4 points to record 7. The bound is checked before the record is read, since a
                // longer distance would index past the vector.
                const size_t target = i + (list.commands[i].command & 0xFFFFFF);
                ASSERT_LT(target, list.commands.size()) << what;
                EXPECT_EQ(list.commands[target].command >> 24, 0xFFu) << what << " loop at " << i;
            }
        }
    }
}

} // namespace
} // namespace ks
