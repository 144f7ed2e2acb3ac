// The game's random generator and the C-runtime-compatible generator of the scrambling.
#include "data/crt_random.h"
#include "data/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

// Each test starts from a reset generator and a tick source that returns the fixture's ticks.
// Seeding from the tick count is therefore predictable, and tear-down removes the source again.
class NextRandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRandomForTest();
        SetRandomTickSource([this] { return ticks; });
    }
    void TearDown() override {
        SetRandomTickSource({});
        ResetRandomForTest();
    }
    uint32_t ticks = 777;
};

// A Set with seed 1 returns 1. Each Step then multiplies the state by 16807 modulo 2147483647, so
// the first step gives 16807. A value above 2000000000 is stepped again before it is returned.
// RandomRead gives the current state without stepping.
TEST_F(NextRandomTest, SeedOneGivesTheMinimalStandardSequenceWithRedraws) {
    EXPECT_EQ(NextRandom(RandomSet, 1), 1);
    // The tenth minimal-standard value, 2007237709, lies above 2000000000 and is drawn again.
    const std::vector<int32_t> expected = {16807,     282475249,  1622650073, 984943658, 1144108930, 470211272,
                                           101027544, 1457850878, 1458777923, 823564440, 1115438165, 1784484492};
    std::vector<int32_t> actual;
    for (size_t i = 0; i < expected.size(); ++i)
        actual.push_back(NextRandom(RandomStep, 0));
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(NextRandom(RandomRead, 0), 1784484492);
}

TEST_F(NextRandomTest, SeedsOutsideTheStepRangeAreKeptUntilTheNextStep) {
    // A seed above 2000000000 is stored as given and read back unchanged. Only the next step
    // replaces it, giving 806261555.
    EXPECT_EQ(NextRandom(RandomSet, 2100000000), 2100000000);
    EXPECT_EQ(NextRandom(RandomRead, 0), 2100000000);
    EXPECT_EQ(NextRandom(RandomStep, 0), 806261555);
    EXPECT_EQ(NextRandom(RandomSet, -5), -5); // multiplied as the unsigned 4294967291
    EXPECT_EQ(NextRandom(RandomStep, 0), 1300057900);
}

// The first call of a run seeds from the tick count, here 777. A Set of 0 also takes the tick
// count instead of the seed.
TEST_F(NextRandomTest, TickCountSeedsTheFirstCallAndReplacesAZeroState) {
    EXPECT_EQ(NextRandom(RandomRead, 0), 777); // first call of the run
    ticks = 4242;
    EXPECT_EQ(NextRandom(RandomSet, 0), 4242);
    ticks = 99;
    EXPECT_EQ(NextRandom(RandomSet, 2147483647), 2147483647);
    // 2147483647 times 16807 is 0 modulo 2147483647, so the zero state is replaced by the tick
    // count, 99.
    EXPECT_EQ(NextRandom(RandomStep, 0), 99); // 2147483647 steps to 0
    // A mode that is neither Set nor Step ignores its argument and returns the state.
    EXPECT_EQ(NextRandom(3, 12345), 99);      // other modes only read
}

// The default-constructed generator follows the Windows runtime's rand sequence from seed 1. Seed
// restarts that sequence from the given value.
TEST(CrtRandom, MatchesTheWindowsRuntimeSequence) {
    CrtRandom seedOne;
    std::vector<int> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(seedOne.Next());
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));
    CrtRandom other(0);
    other.Seed(12345);
    values.clear();
    for (int i = 0; i < 5; ++i)
        values.push_back(other.Next());
    EXPECT_EQ(values, (std::vector<int>{7584, 19164, 25795, 22125, 5828}));
}

} // namespace
} // namespace tarn
