// The small lists (SmallIntList, SmallByteList) against std::vector: the same operations give the same values,
// inline and on the heap.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "data/small_byte_list.h"
#include "data/small_int_list.h"

namespace tarn {
namespace {

template <class List> class SmallListTest : public testing::Test {};
using SmallLists = testing::Types<SmallIntList, SmallByteList>;
TYPED_TEST_SUITE(SmallListTest, SmallLists);

// Random runs of every changing operation, each list copied and moved between steps, so that values
// cross the line between the inline room and the heap in both directions.
TYPED_TEST(SmallListTest, FollowsAVectorThroughRandomOperations) {
    using List = TypeParam;
    using Value = typename List::value_type;
    std::mt19937 random(43);
    for (int run = 0; run < 200; ++run) {
        List list;
        std::vector<Value> model;
        for (int step = 0; step < 60; ++step) {
            const auto value = static_cast<Value>(random());
            const size_t count = random() % 14;
            const size_t at = model.empty() ? 0 : random() % (model.size() + 1);
            switch (random() % 12) {
            case 0:
                list.push_back(value);
                model.push_back(value);
                break;
            case 1:
                list.resize(count);
                model.resize(count);
                break;
            case 2:
                list.resize(count, value);
                model.resize(count, value);
                break;
            case 3:
                list.assign(count, value);
                model.assign(count, value);
                break;
            case 4: {
                const std::vector<Value> values(count, value);
                list.insert(list.begin() + at, values.begin(), values.end());
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), values.begin(), values.end());
                break;
            }
            case 5:
                if (at < model.size()) {
                    list.erase(list.begin() + at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 6: {
                List copy(list);
                list = std::move(copy);
                EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from list is empty
                break;
            }
            case 7: {
                List moved(std::move(list));
                list = moved;
                break;
            }
            case 8:
                list = model; // from a vector
                break;
            case 9:
                list.clear();
                model.clear();
                break;
            case 10: {
                const List& self = list;
                list = self;
                break;
            }
            default:
                if (at < model.size()) list[at] = model[at] = value;
                break;
            }
            ASSERT_EQ(list.size(), model.size()) << "run " << run << " step " << step;
            ASSERT_TRUE(list == model) << "run " << run << " step " << step;
            ASSERT_EQ(list.empty(), model.empty());
        }
    }
}

TEST(SmallIntList, ComparesAndReadsLikeAVector) {
    const SmallIntList small{121, 2000000, 5, 0};
    const SmallIntList large(40, 7);
    EXPECT_TRUE(small == (std::vector<int32_t>{121, 2000000, 5, 0}));
    EXPECT_FALSE(small == (std::vector<int32_t>{121, 2000000, 5}));
    EXPECT_EQ(small, SmallIntList({121, 2000000, 5, 0}));
    EXPECT_NE(small, large);
    EXPECT_EQ(large, SmallIntList(40, 7));
    EXPECT_EQ(small.front(), 121);
    EXPECT_EQ(small.back(), 0);
    EXPECT_EQ(large[39], 7);
    EXPECT_EQ(std::vector<int32_t>(large.begin(), large.end()), std::vector<int32_t>(40, 7));
    // A list moved from the heap takes the block along: the values stay where they were.
    SmallIntList from(large);
    const int32_t* block = from.data();
    SmallIntList to(std::move(from));
    EXPECT_EQ(to.data(), block);
    EXPECT_TRUE(from.empty()); // NOLINT(bugprone-use-after-move)
}

} // namespace
} // namespace tarn
