// Writes the seed corpora of the database fuzz targets (".dat", ".project", CSV) with the game builder's writers.
#include <cstdio>
#include <string>

#include "support/database_writer.h"

using namespace tarn;
using namespace tarn::test;

namespace {

// Four types and four definitions, with a record of the first type and two list entries of the
// first definition overwritten after they are made, so that the seeds carry more than the makers'
// default contents.
Database Sample() {
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 2000, 1001, 3000, 2001}, 3, 0));
    database.types.push_back(MakeDatabaseType({2000}, 2, 1));
    database.types.push_back(MakeDatabaseType({1000}, 0, 2));
    database.types.push_back(MakeDatabaseType({2000, 1000}, 1, 10001));
    database.types[0].records[1] = {{-1, 7}, {"\x83\x5c", "\x01\x02\x01"}};
    database.definitions.push_back(MakeTypeDefinition("T0", {"a", "b", "c", "d", "e"}, {"x", "y", "y"}, {1, 0, 2}));
    database.definitions[0].itemTextLists[1] = {"one", "two"};
    database.definitions[0].itemNumberLists[2] = {3, 4};
    database.definitions.push_back(MakeTypeDefinition("T1", {"s"}, {"p", "q"}));
    database.definitions.push_back(MakeTypeDefinition("T2", {"i"}, {}));
    database.definitions.push_back(MakeTypeDefinition("T3", {"s", "i"}, {"r"}));
    return database;
}

} // namespace

// For each of the two versions it writes one .dat seed per layout, numbered seed0 to seed5 across
// both, and one project seed named after the decimal version (seed192.project and
// seed193.project); three CSV seeds follow.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn-database-seeds FUZZ_CORPUS_FOLDER\n");
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const Database database = Sample();
    int n = 0;
    for (uint8_t version : {0xC0, 0xC1}) {
        for (TypeBlockLayout layout : {TypeBlockLayout::Count, TypeBlockLayout::Marker, TypeBlockLayout::MarkerAndMode}) {
            DatabaseFileOptions options;
            options.version = version;
            options.layouts.assign(database.types.size(), layout);
            // Only the Marker layout is written with a scrambled head, so the seeds cover
            // scrambled and plain heads.
            options.head.scrambled = layout == TypeBlockLayout::Marker;
            WriteBinaryFile(corpus / "database" / ("seed" + std::to_string(n++) + ".dat"),
                            MakeDatabaseDat(database, options));
        }
        std::vector<uint8_t> project = MakeDatabaseProject(database, version);
        // Each project seed starts with one added byte, 1 for version 0xC1 and 0 for 0xC0, ahead
        // of the project bytes.
        project.insert(project.begin(), version == 0xC1 ? 1 : 0);
        WriteBinaryFile(corpus / "database_project" / ("seed" + std::to_string(version) + ".project"), project);
    }
    // The CSV seeds cover CRLF lines with quoted fields, a comma and doubled quotes inside quotes,
    // LF lines with a CRLF inside a quoted field, control bytes and a stray quote, and a lone
    // header.
    const std::string csv[] = {
        "\"a\",\"b\",\r\n-5,\"abc\",\r\n7,\"x,y\",\"say \"\"hi\"\"\",\r\n",
        "h\n1,\"line\r\nbreak\",\n2,r\x01\x03\n,s,\n3,a\"b",
        "h",
    };
    for (size_t i = 0; i < std::size(csv); ++i) {
        // Every CSV seed gets the same two-byte prefix ahead of its text.
        std::string input = std::string("\x02\x01", 2) + csv[i];
        WriteBinaryFile(corpus / "database_csv" / ("seed" + std::to_string(i) + ".csv"),
                        std::vector<uint8_t>(input.begin(), input.end()));
    }
    return 0;
}
