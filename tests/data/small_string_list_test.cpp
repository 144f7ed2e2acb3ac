// SmallStringList against std::vector<std::string>: the same operations give the same strings, inline and on
// the heap; and the copy rules of a command's side block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/event_command.h"
#include "data/small_string_list.h"

namespace tarn {
namespace {

// Random runs of every changing operation, each list copied and moved between steps, so that strings (short
// ones and ones too long for the string's own room) cross the line between the inline room and the heap in
// both directions, and a list grown again shows empty strings where dropped ones were.
TEST(SmallStringList, FollowsAVectorThroughRandomOperations) {
    std::mt19937 random(44);
    const auto text = [&] { return std::string(random() % 40, static_cast<char>('a' + random() % 26)); };
    for (int run = 0; run < 200; ++run) {
        SmallStringList list;
        std::vector<std::string> model;
        for (int step = 0; step < 60; ++step) {
            const size_t count = random() % 5;
            switch (random() % 8) {
            case 0: {
                const std::string value = text();
                list.push_back(value);
                model.push_back(value);
                break;
            }
            case 1:
                list.resize(count);
                model.resize(count);
                break;
            case 2:
                for (size_t i = 0; i < model.size(); ++i)
                    list[i] = model[i] = text();
                break;
            case 3: {
                SmallStringList copy(list);
                list = std::move(copy);
                EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from list is empty
                break;
            }
            case 4: {
                SmallStringList moved(std::move(list));
                list = moved;
                break;
            }
            case 5: {
                std::vector<std::string> values = model;
                list = std::move(values); // from a vector
                break;
            }
            case 6: {
                SmallStringList other{text()};
                other = std::move(list);
                list = std::move(other);
                break;
            }
            default:
                list.clear();
                model.clear();
                break;
            }
            ASSERT_EQ(list.size(), model.size()) << "run " << run << " step " << step;
            ASSERT_EQ(std::vector<std::string>(list.begin(), list.end()), model) << "run " << run << " step " << step;
        }
    }
}

// A copy carries the jump data and the operands but never a cache; a command with nothing to carry copies
// without a side block.
TEST(SmallStringList, CommandCopiesCarryTheSideBlockOnlyWhenItHoldsSomething) {
    EventCommand compiled(SmallIntList{111, 1, 2000000, 5, 0});
    compiled.Side().jumpData = {1, 1, 0};
    compiled.Side().resolvedOperands = {ResolvedOperand::Argument(3)};
    compiled.plain.at = 7;
    const EventCommand copy = compiled;
    ASSERT_NE(copy.side.get(), nullptr);
    EXPECT_NE(copy.side.get(), compiled.side.get());
    EXPECT_EQ(copy.jumpData(), compiled.jumpData());
    EXPECT_EQ(copy.resolvedOperands(), compiled.resolvedOperands());
    EXPECT_EQ(copy.plain.at, 0u);
    EXPECT_EQ(copy, compiled);

    EventCommand decoded(SmallIntList{121, 2000000, 1, 0, 0});
    decoded.Side(); // made by the plain path, holding nothing to carry
    EventCommand assigned = compiled;
    assigned = decoded;
    EXPECT_TRUE(assigned.jumpData().empty());
    EXPECT_EQ(EventCommand(decoded).side.get(), nullptr);
    EXPECT_EQ(assigned, decoded);
}

} // namespace
} // namespace tarn
