// SharedText and its pool, and SmallByteList: copies share or own what they should, inline and on the heap.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/shared_text.h"
#include "data/small_byte_list.h"

namespace tarn {
namespace {

TEST(SharedText, CopiesShareOneTextAndAReplacedOneLeavesTheOthers) {
    EXPECT_TRUE(SharedText().empty());
    EXPECT_STREQ(SharedText().c_str(), "");
    EXPECT_TRUE(SharedText("").empty());

    SharedText name = std::string("CharaChip/Villager.png");
    SharedText copy = name;
    EXPECT_EQ(copy.c_str(), name.c_str());
    EXPECT_EQ(copy, "CharaChip/Villager.png");
    EXPECT_EQ(copy, std::string("CharaChip/Villager.png"));
    EXPECT_EQ(copy.size(), 22u);

    name = "hero.png";
    EXPECT_EQ(name, "hero.png");
    EXPECT_EQ(copy, "CharaChip/Villager.png");
    // Equal texts in separate blocks are equal.
    EXPECT_EQ(SharedText("hero.png"), name);
    EXPECT_NE(SharedText("hero.PNG"), name);

    SharedText moved = std::move(copy);
    EXPECT_TRUE(copy.empty()); // NOLINT: a moved-from text is empty
    EXPECT_EQ(moved, "CharaChip/Villager.png");
}

TEST(SharedTextPool, GivesOneTextPerDistinctTextThatOutlivesThePool) {
    std::vector<SharedText> first;
    std::vector<SharedText> second;
    {
        SharedTextPool pool;
        EXPECT_TRUE(pool.Intern("").empty());
        // Enough texts to grow the table several times; each asked for twice, the second time after all.
        for (int i = 0; i < 300; ++i)
            first.push_back(pool.Intern("file" + std::to_string(i) + ".png"));
        for (int i = 0; i < 300; ++i)
            second.push_back(pool.Intern("file" + std::to_string(i) + ".png"));
    }
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[static_cast<size_t>(i)], "file" + std::to_string(i) + ".png");
        EXPECT_EQ(first[static_cast<size_t>(i)].c_str(), second[static_cast<size_t>(i)].c_str());
    }
    EXPECT_NE(first[0].c_str(), first[1].c_str());
}

// Random runs of the changing operations against std::vector, each list copied and moved between steps, so
// that bytes cross the line between the inline room and the heap both ways.
TEST(SmallByteList, FollowsAVectorThroughRandomOperations) {
    std::mt19937 random(45);
    for (int run = 0; run < 200; ++run) {
        SmallByteList list;
        std::vector<uint8_t> model;
        for (int step = 0; step < 40; ++step) {
            const auto value = static_cast<uint8_t>(random());
            const size_t count = random() % 20;
            switch (random() % 6) {
            case 0:
                list.push_back(value);
                model.push_back(value);
                break;
            case 1:
                list.resize(count);
                model.resize(count);
                break;
            case 2:
                list.clear();
                model.clear();
                break;
            case 3: {
                const SmallByteList copy = list;
                list = SmallByteList();
                list = copy;
                break;
            }
            case 4: {
                SmallByteList moved = std::move(list);
                list = std::move(moved);
                break;
            }
            default:
                if (!model.empty()) {
                    list[count % model.size()] = value;
                    model[count % model.size()] = value;
                }
                break;
            }
            ASSERT_EQ(list, model) << "run " << run << " step " << step;
        }
        list = SmallByteList(model);
        EXPECT_EQ(list, model);
    }
}

} // namespace
} // namespace tarn
