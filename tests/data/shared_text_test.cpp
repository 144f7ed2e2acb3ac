// SharedText and its pool: copies share one text, and a replaced one leaves the others.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/shared_text.h"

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

} // namespace
} // namespace tarn
