// Tests of the database dump of tarn-dump.
#include <gtest/gtest.h>

#include "support/database_dump.h"
#include "support/database_writer.h"

namespace tarn::test {
namespace {

TEST(DatabaseDump, EveryKindOfCellAndEscapedText) {
    Database database;
    // One type with three items of different kinds and one record. The expected text shows the
    // record name's quote escaped and the string cell's backslash, CR and LF escaped. The third
    // item's cell is null. The default is 5 for the first item, and the two items without one show
    // 0.
    database.types.push_back(MakeDatabaseType({1000, 2000, 3000}, 1, 0));
    database.definitions.push_back(MakeTypeDefinition("T", {"i", "s", "x"}, {"d\"0"}, {5}));
    database.WriteInt(0, 0, 0, -3);
    database.WriteString(0, 0, 1, "a\\b\r\n");
    EXPECT_EQ(
        DatabaseToJson(database),
        "{\"types\": [\n"
        "  {\"name\": \"T\", \"nameMode\": 0, \"layoutMarker\": -2, \"items\": [{\"name\": \"i\", \"code\": 1000, "
        "\"default\": 5}, {\"name\": \"s\", \"code\": 2000, \"default\": 0}, {\"name\": \"x\", \"code\": 3000, "
        "\"default\": 0}], \"data\": [\n"
        "    {\"name\": \"d\\\"0\", \"cells\": [-3, \"a\\\\b\\r\\n\", null]}]}\n"
        "]}\n");
}

} // namespace
} // namespace tarn::test
