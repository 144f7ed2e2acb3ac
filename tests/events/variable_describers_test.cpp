// The variable-reference describers and the database-code expansion, on small in-memory databases.
#include <gtest/gtest.h>

#include "data/error_location.h"
#include "data/language.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/database_codes.h"
#include "events/store_fakes.h"
#include "events/variable_describers.h"

namespace tarn::test {
namespace {

// Checks how variable ids are turned into long and short readable descriptions, and how database
// codes in text are expanded, against three small in-memory databases. The fixture fills in a few
// type, data and item names and two cells. The Long, Short and Expand helpers pass all three
// databases to the functions under test, so each test only supplies an id or a text. The fixture
// saves the global language index, sets it to 0 for the test and restores it in the destructor, so
// the expected texts built with Translate use the same language the describers use. A last test
// lists which event command codes the predicate rejects.
class Describers : public ::testing::Test {
protected:
    // The user and variable databases get 3 types of 5 entries each; the system database gets 24
    // types of 10 entries, so type 14 exists for the variable names below.
    Describers()
        : user(MakeDatabase(kDatabaseKindUser, 3, 5)), system(MakeDatabase(kDatabaseKindSystem, 24, 10)),
          variable(MakeDatabase(kDatabaseKindVariable, 3, 5)) {
        // The describers read the global LanguageIndex, so the test pins it to 0 and the
        // destructor puts the saved value back for later tests.
        savedLanguage_ = LanguageIndex;
        LanguageIndex = 0;
        user.definitions.resize(3);
        user.definitions[1].typeName = "Items";
        user.definitions[1].dataNames = {"d0", "d1", "Sword", "d3", "d4"};
        user.definitions[1].itemNames = {"i0", "i1", "i2", "Power", "i4"};
        // Entry 0 of type 0 is named with a prefix followed by its own database code, which
        // ANameHoldingItsOwnCodeStops expands.
        user.definitions[0].dataNames = {"a\\udb[0:0]", "x"};
        user.WriteInt(1, 2, 3, 42);
        system.definitions.resize(24);
        system.definitions[14].dataNames.assign(10, "");
        // Names of normal variables come from system type 14, so id 2000005 is described as
        // variable 5, Gold.
        system.definitions[14].dataNames[5] = "Gold";
        // The string goes to item 13 (10 + 3), which \sdb[1:2:13] reads back as text.
        system.WriteString(1, 2, 10 + 3, "text");
    }
    ~Describers() override { LanguageIndex = savedLanguage_; }
    // common defaults to kDescribeNoCommonEvent; LongForms passes kDescribeInMapEvent to get the
    // map-event wording for the running-common range.
    std::string Long(int32_t id, int32_t common = kDescribeNoCommonEvent) {
        return DescribeVariableId(id, user, system, variable, false, common, nullptr);
    }
    std::string Short(int32_t id, int32_t kind) {
        return DescribeVariableIdShort(id, user, system, variable, kind, kDescribeNoCommonEvent, nullptr);
    }
    std::string Expand(const std::string& text, int32_t offset) {
        return ExpandDatabaseCodes(text, user, system, variable, offset);
    }

    // Left public so a test can change a name before describing it, as CutsKeepWholeCharacters
    // does.
    Database user, system, variable;

private:
    int32_t savedLanguage_ = 1;
};

TEST_F(Describers, DatabaseCodesExpand) {
    // The offset is added to the number in \d[...]: 5 + 3 gives 8.
    EXPECT_EQ(Expand("\\d[5]", 3), "8");
    EXPECT_EQ(Expand("<\\udb[1:2]>", 0), "<Sword>");
    EXPECT_EQ(Expand("\\udb[1:2:3]", 0), "42") << "an integer item gives its number";
    EXPECT_EQ(Expand("\\sdb[1:2:13]", 0), "text");
    EXPECT_EQ(Expand("\\d[7", 0), "[7") << "an open marker loses only its \\d";
    EXPECT_EQ(Expand("\\udb[1:2", 0), "\\udb[1:2") << "a code without its ] stays";
    // Each \d[n] becomes n + 3: 10 gives 13 and " -2" gives 1, so a space inside the brackets is
    // accepted.
    EXPECT_EQ(RewriteItemNumberCodes("HP\\d[10]/\\d[ -2]", 3), "HP13/1");
}

// A name holding its own code after a prefix grows by one prefix per pass; the expansion stops.
TEST_F(Describers, ANameHoldingItsOwnCodeStops) {
    // Each pass puts one more prefix in front, so the result is bounded only by the pass limit;
    // the size check proves the expansion ends.
    const std::string expanded = Expand("\\udb[0:0]", 0);
    EXPECT_LT(expanded.size(), 100000u);
    EXPECT_EQ(expanded.substr(0, 5), "aaaaa");
}

TEST_F(Describers, LongForms) {
    EXPECT_EQ(Long(2000005), "2000005 = " + FormatText(Translate(kMsgDescNormalVariable), 5, "Gold"));
    // Id 9100032 is event 3's X in precise units, 9100033 its Y, and 9100030 its X in map units.
    EXPECT_EQ(Long(9100032),
              "9100032 = " + FormatText(Translate(kMsgDescEventPosition), 3, "X", Translate(kMsgDescPreciseUnits)));
    EXPECT_EQ(Long(9100033),
              "9100033 = " + FormatText(Translate(kMsgDescEventPosition), 3, "Y", Translate(kMsgDescPreciseUnits)));
    EXPECT_EQ(Long(9100030),
              "9100030 = " + FormatText(Translate(kMsgDescEventPosition), 3, "X", Translate(kMsgDescMapUnits)));
    EXPECT_EQ(Long(5000000), "5000000 = " + std::string(Translate(kMsgDescNotAssignable)));
    EXPECT_EQ(Long(12), "12 = " + FormatText(Translate(kMsgDescPlainInteger), Translate(kMsgDescLiteralRange)));
    EXPECT_EQ(Long(1600003, kDescribeInMapEvent), "1600003 = " + std::string(Translate(kMsgDescThisCommonSelfOnMapEv)));
    const std::string cell = FormatText(Translate(kMsgDescUserDbCell), 1, "Items", 2, "Sword", 3, "Power");
    // 1001000203 splits into user database type 1, data 2, item 3, named Items, Sword and Power by
    // the fixture.
    EXPECT_EQ(Long(1001000203), "1001000203 = " + FormatText(Translate(kMsgDescVariableSuffix), cell.c_str()));
}

TEST_F(Describers, ShortForms) {
    // The kind argument sets what the caller accepts: with kind 0 a string variable is refused,
    // with kind 1 a literal is refused, and kind 2 accepts a database cell but still refuses an id
    // outside every range.
    EXPECT_EQ(Short(3000001, 0), FormatWithInt(Translate(kMsgVarNotInteger), 3000001));
    EXPECT_EQ(Short(5000000, 2), FormatWithInt(Translate(kMsgVarNoSuchVariable), 5000000));
    EXPECT_EQ(Short(2000005, 0), "V5[Gold]");
    EXPECT_EQ(Short(17, 0), "17");
    EXPECT_EQ(Short(17, 1), FormatWithInt(Translate(kMsgVarNotString), 17));
    EXPECT_EQ(Short(1001000203, 2), FormatText(Translate(kMsgShortUserDbCell), 1, 2, 3, "Sword", "Power"));
}

// Names cut to 30 bytes never split a double-byte character.
TEST_F(Describers, CutsKeepWholeCharacters) {
    // 29 bytes plus a two-byte character make 31, so a cut at 30 would split that character; the
    // describer drops it whole and the 29 x's are followed directly by the space.
    user.definitions[1].dataNames[2] = std::string(29, 'x') + "\x82\xa0";
    const std::string text = Short(1001000203, 2);
    EXPECT_NE(text.find(std::string(29, 'x') + " "), std::string::npos) << text;
}

TEST(EventCodePredicate, CodesOfMarkersAndSomeFlowCommandsAreFalse) {
    // Each failing code is streamed into the message so the report names it.
    for (int32_t code : {0, 104, 105, 107, 161, 162, 170, 171, 172, 174, 202, 400, 450, 499})
        EXPECT_FALSE(EventCodePredicate(code)) << code;
    for (int32_t code : {-1, 101, 103, 106, 160, 173, 201, 399, 500, 111000})
        EXPECT_TRUE(EventCodePredicate(code)) << code;
}

} // namespace
} // namespace tarn::test
