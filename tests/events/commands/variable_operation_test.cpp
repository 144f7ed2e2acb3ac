// The variable operation: integer and real modes, clamps, angles, division edges, strings, ranges, errors.
#include <gtest/gtest.h>

#include <climits>

#include "data/random.h"
#include "events/commands/variable_arithmetic.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// Bits 4 and 8 make a and b literal numbers; without them, as in the later test, they name
// variables.
constexpr uint32_t kLiterals = 4 | 8;
// Real mode keeps fractions through the calculation and truncates only when storing.
constexpr uint32_t kReal = 2;
// Limits the stored value to six digits, so 1500000 becomes 999999.
constexpr uint32_t kClamp6 = 1;

struct OperationCase {
    const char* name;
    // old is the target before the run. assign is the assignment (0 sets, 1 adds, 3 multiplies, 4
    // divides, 5 takes the remainder). calc combines a and b (0 sum, 2 product, 3 quotient, 4
    // remainder).
    int32_t old;
    int32_t a, b;
    int32_t assign, calc;
    uint32_t bits;
    int32_t expected;
};

TEST(VariableOperation, GeneralPathResults) {
    // Angles are in tenths of a degree: (0, 10) gives 900 and (10, -10) gives 3150. Sine and
    // cosine scale by 1000 and truncate, so sine 30 gives 499. In real mode 7 / 2 is 3.5, stored
    // as 3, but 1 + 3.5 gives 4. 5 % 0.5 is 0, and 3 * (1e9 + 1) clamps.
    const std::vector<OperationCase> cases = {
        {"sum clamps", 0, 2000000000, 2000000000, 0, 0, kLiterals, 2000000000},
        {"product clamps", 0, -2000000000, 3, 0, 2, kLiterals, -2000000000},
        {"quotient by 0 is a", 0, 7, 0, 0, 3, kLiterals, 7},
        {"remainder by 0 is 0", 5, 7, 0, 0, 4, kLiterals, 0},
        {"divide by 0 keeps the target", 9, 0, 0, 4, 0, kLiterals, 9},
        {"remainder assignment by 0 stores 0", 9, 0, 0, 5, 0, kLiterals, 0},
        {"INT_MIN / -1", 0, INT_MIN, -1, 0, 3, kLiterals, INT_MIN},
        {"INT_MIN mod -1", 0, INT_MIN, -1, 0, 4, kLiterals, 0},
        {"target INT_MIN / -1", INT_MIN, -1, 0, 4, 0, kLiterals, INT_MIN},
        {"add clamps", 2000000000, 5, 0, 1, 0, kLiterals, 2000000000},
        {"larger", 3, 8, 0, 6, 0, kLiterals, 8},
        {"smaller", 3, 8, 0, 7, 0, kLiterals, 3},
        {"absolute", 0, -8, 0, 8, 0, kLiterals, 8},
        {"angle up", 0, 0, 10, 9, 0, kLiterals, 900},
        {"angle left", 0, -10, 0, 9, 0, kLiterals, 1800},
        {"angle down-right", 0, 10, -10, 9, 0, kLiterals, 3150},
        {"sine 90", 0, 900, 0, 10, 0, kLiterals, 1000},
        {"sine 30", 0, 300, 0, 10, 0, kLiterals, 499},
        {"cosine 0", 0, 0, 0, 11, 0, kLiterals, 1000},
        {"literal clamp", 0, 1500000, 0, 0, 0, kLiterals | kClamp6, 999999},
        {"unknown calculation gives 0", 0, 5, 5, 0, 9, kLiterals, 0},
        {"unknown assignment stores nothing", 4, 5, 5, 12, 0, kLiterals, 4},
        {"real quotient", 0, 7, 2, 0, 3, kLiterals | kReal, 3},
        {"real quotient added", 1, 7, 2, 1, 3, kLiterals | kReal, 4},
        {"real remainder by a half", 5, 1, 2, 5, 3, kLiterals | kReal, 0},
        {"real product at the bound", 3, 1000000000, 1, 3, 0, kLiterals | kReal, 2000000000},
        {"real sine", 0, 300, 0, 10, 0, kLiterals | kReal, 499},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHarness run({{VarOp(kVar0, c.a, c.b, c.assign, c.calc, c.bits)}});
        // The target is preset before the run so the keep and no-store cases can show.
        run.runtime.variableStore.WriteInt(kVar0, c.old);
        run.RunUntilIdle();
        EXPECT_EQ(run.Int(kVar0), c.expected);
        EXPECT_TRUE(run.reports().empty());
    }
}

TEST(VariableOperation, FastFormsWrapWhereTheGeneralPathClamps) {
    int32_t t = 0;
    // 2e9 + 2e9 is 4e9, which wraps to 4e9 - 2^32 = -294967296 instead of clamping.
    ASSERT_TRUE(FastAssignment(t, FastCalculation(2000000000, 2000000000, 0), 0, 0, 0));
    EXPECT_EQ(t, -294967296);
    t = INT_MIN;
    ASSERT_TRUE(FastAssignment(t, -1, 0, 0, 4));
    EXPECT_EQ(t, INT_MIN);
    t = 9;
    // Dividing by 0 returns false and leaves t at 9.
    EXPECT_FALSE(FastAssignment(t, 0, 0, 0, 4));
    EXPECT_EQ(t, 9);
    EXPECT_EQ(FastCalculation(7, 0, 3), 7);
    EXPECT_EQ(FastCalculation(7, 0, 4), 0);
    // The angle adds the turn before truncating: one tenth less than the general path here.
    ASSERT_TRUE(FastAssignment(t, 0, 10, -10, 9));
    EXPECT_EQ(t, 3149);
}

TEST(VariableOperation, RandomRangeDrawsOneNumber) {
    for (int i = 0; i < 20; ++i) {
        // With a = 5 and b = 3 the range works in either order, and each draw falls in 3..5.
        ScriptHarness run({{VarOp(kVar0, 5, 3, 0, 6, kLiterals)}});
        run.RunUntilIdle();
        EXPECT_GE(run.Int(kVar0), 3);
        EXPECT_LE(run.Int(kVar0), 5);
    }
    ScriptHarness run({{VarOp(kVar0, 4, 4, 0, 6, kLiterals)}});
    // Sets the generator to a known state before the run.
    NextRandom(2, 1234);
    run.RunUntilIdle();
    EXPECT_EQ(run.Int(kVar0), 4);
    const int32_t afterRun = NextRandom(0, 0);
    // Repeating the same start and one draw must reach the number that followed the run.
    NextRandom(2, 1234);
    NextRandom(0, 0);
    EXPECT_EQ(afterRun, NextRandom(0, 0)) << "a range of one still draws exactly one number";
}

TEST(VariableOperation, OperandsStringsRangesAndIndirection) {
    ScriptHarness run({{
        VarOp(kVar0, 3000000, 0, 0, 0),                           // "12ab" counts as 12
        VarOp(kVar0 + 1, 3000001, 0, 0, 0),                       // "ab" counts as 0
        VarOp(kVar0 + 10, 7, 0, 1, 0, kLiterals | 0x10000),       // range: A5 = 4 below
        Line({121, 3000002, 0, 3000003, 0}),                      // copy a string
        Line({121, 3000002, 0, 3000003, 0x100}),                  // append it
        Line({121, 3000004, 0, 3000003, 0x1000}),                 // calculation 1: empty
        Line({121, 3000005, 0, kVar0, 0}),                        // an integer operand: empty text
        Line({121, 3000006, 5, 3000003, 0}),                      // a number into a string: error
        VarOp(kVar0 + 20, kVar0 + 21, 0, 0, 0, 0x10 | kLiterals), // indirect target
        VarOp(kVar0 + 30, 500, 0, 0, 0, 0x10),                    // indirect target reads 500: error
    }});
    VariableStore& store = run.runtime.variableStore;
    store.WriteString(3000000, "12ab");
    store.WriteString(3000001, "ab");
    // The copy and append are checked byte for byte against this two-byte string.
    store.WriteString(3000003, "\x95\x5c");
    store.WriteString(3000004, "old");
    store.WriteInt(kVar0 + 20, kVar0 + 22); // the real target
    store.WriteInt(kVar0 + 30, 500);
    // This fifth argument ends the range, so kVar0 + 10 through kVar0 + 14 get 7 and kVar0 + 15
    // stays 0.
    run.commonEvents[0].commands[2].intArgs.push_back(4);
    // Command 8 now writes 77 through kVar0 + 20 into kVar0 + 22.
    run.commonEvents[0].commands[8].intArgs[2] = 77;
    // Command 9 gets a literal 1, so only its indirect target of 500 fails.
    run.commonEvents[0].commands[9].intArgs[2] = 1;
    run.commonEvents[0].commands[9].intArgs[4] = 0x10 | kLiterals;
    run.RunUntilIdle();
    EXPECT_EQ(run.Int(kVar0), 12);
    EXPECT_EQ(run.Int(kVar0 + 1), 0);
    for (int32_t i = 10; i <= 14; ++i)
        EXPECT_EQ(run.Int(kVar0 + i), 7) << i;
    EXPECT_EQ(run.Int(kVar0 + 15), 0);
    EXPECT_EQ(run.String(3000002), "\x95\x5c\x95\x5c");
    EXPECT_EQ(run.String(3000004), "");
    EXPECT_EQ(run.String(3000005), "");
    EXPECT_EQ(run.String(3000006), "");
    EXPECT_EQ(run.Int(kVar0 + 22), 77);
    EXPECT_EQ(run.Int(kVar0 + 20), kVar0 + 22);
    // Two reports: the number written into a string, and the indirect target 500.
    ASSERT_EQ(run.reports().size(), 2u);
    EXPECT_NE(run.reports()[1].message.find("500"), std::string::npos);
}

TEST(VariableOperation, IndirectOperandBelowTheVariablesIsReported) {
    // Bit 0x20 reads operand a indirectly, and 12 lies below the variables.
    ScriptHarness run({{VarOp(kVar0, 12, 0, 0, 0, 0x20), SetVar(kVar0 + 1, 1)}});
    run.RunUntilIdle();
    ASSERT_EQ(run.reports().size(), 1u);
    EXPECT_NE(run.reports()[0].message.find("12"), std::string::npos);
    EXPECT_EQ(run.Int(kVar0), 0);
    EXPECT_EQ(run.Int(kVar0 + 1), 1) << "the script goes on";
}

} // namespace
} // namespace tarn::test
