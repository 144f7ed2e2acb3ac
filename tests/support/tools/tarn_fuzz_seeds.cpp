// tarn-fuzz-seeds FUZZ_DIR: writes the seed corpora of the fuzz targets (FUZZ_DIR/corpus/<name>/) with the builder's
// writers.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive_keys.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/lz_encoder.h"
#include "support/database_json.h"
#include "support/save_file_writer.h"
#include "support/save_json.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::WriteBinaryFile;

// Copies the text's bytes into a vector with no terminating zero, so each literal seed holds
// exactly the characters written.
std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// Gives deterministic bytes that change for the first 12 of every 23 positions (i * 31, cut to 8
// bits) and then cycle through 0, 1, 2 for the other 11. For example, i = 1 gives 31, i = 12 gives
// 0 and i = 13 gives 1.
std::vector<uint8_t> Sample(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(i % 23 < 12 ? i * 31 : i % 3);
    return out;
}

// A body as the head fuzz target walks it: marker bytes, then a string (odd) or a number (even).
std::vector<uint8_t> Body() {
    return tarn::test::WriteImage([](tarn::DataFileBuffer& c) {
        c.WriteU8(1);
        c.WriteString("name");
        c.WriteU8(2);
        c.WriteI32(-5);
        c.WriteU8(3);
        c.WriteString("");
        c.WriteU8(0xFF);
        c.WriteString("end");
    });
}

using namespace tarn::test;

// Four types: every item kind, name modes 0, 1, 2 and a link, one type without data.
tarn::Database SampleDatabase() {
    tarn::Database database;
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

// The database ".dat" in both versions and every block layout, the ".project" behind its version
// byte, and CSV texts behind their row limit and first data.
void WriteDatabaseSeeds(const fs::path& corpus) {
    const tarn::Database database = SampleDatabase();
    // Counts across both versions, so the two versions times three layouts give seed0.dat to
    // seed5.dat.
    int n = 0;
    for (uint8_t version : {0xC0, 0xC1}) {
        for (TypeBlockLayout layout :
             {TypeBlockLayout::Count, TypeBlockLayout::Marker, TypeBlockLayout::MarkerAndMode}) {
            DatabaseFileOptions options;
            options.version = version;
            // Every type in the database gets the same block layout in a given file.
            options.layouts.assign(database.types.size(), layout);
            // Only the Marker layout is written with a scrambled head, so each version gets one
            // scrambled .dat out of three.
            options.head.scrambled = layout == TypeBlockLayout::Marker;
            WriteBinaryFile(corpus / "database" / ("seed" + std::to_string(n++) + ".dat"),
                            MakeDatabaseDat(database, options));
        }
        std::vector<uint8_t> project = MakeDatabaseProject(database, version);
        // The byte is prepended before the project image. The file name uses the decimal version,
        // so the files are seed192.project and seed193.project.
        project.insert(project.begin(), version == 0xC1 ? 1 : 0);
        WriteBinaryFile(corpus / "database_project" / ("seed" + std::to_string(version) + ".project"), project);
    }
    // There are three CSV texts. The first has quoted fields holding a comma and doubled quotes,
    // with CRLF line ends. The second has a quoted line break, raw control bytes, LF ends and a
    // final unquoted field with a quote and no line end. The third is a lone header with no line
    // end.
    const std::string csv[] = {
        "\"a\",\"b\",\r\n-5,\"abc\",\r\n7,\"x,y\",\"say \"\"hi\"\"\",\r\n",
        "h\n1,\"line\r\nbreak\",\n2,r\x01\x03\n,s,\n3,a\"b",
        "h",
    };
    for (size_t i = 0; i < std::size(csv); ++i) {
        // The length argument makes the prefix exactly these two bytes before the CSV text.
        std::string input = std::string("\x02\x01", 2) + csv[i];
        WriteBinaryFile(corpus / "database_csv" / ("seed" + std::to_string(i) + ".csv"),
                        std::vector<uint8_t>(input.begin(), input.end()));
    }
}

// Whole saves written by the player's save writer at versions where some section's gates open, with values
// in every variable kind: the target then starts from each version's layout.
void WriteSaveVersionSeeds(const fs::path& corpus) {
    SaveGameContext game;
    game.title = "Title";
    game.commonEventCount = 2;
    // Sixteen types: fourteen empty ones, then type 14 with one int item and three data, and type
    // 15 with one int item and one data.
    game.sysDataBase = DatabaseFromJson(tarn::test::Json::Parse(R"({"types": [
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
        {"items": [{"kind": "int"}], "data": [{}, {}, {}]}, {"items": [{"kind": "int"}], "data": [{}]}]})"),
                                        tarn::CodePage::Cp932);
    game.variableDatabase = DatabaseFromJson(tarn::test::Json::Parse(R"({"types": [{"name": "V",
        "items": [{"name": "i", "kind": "int"}, {"name": "s", "kind": "string"}], "data": [{"cells": [5, "x"]}]}]})"),
                                             tarn::CodePage::Cp932);
    // Odd versions (105, 111, 115 and 125) are written scrambled. Versions 96, 100 and 128 are
    // written plain.
    for (int version : {96, 100, 105, 111, 115, 125, 128}) {
        // The JSON is parsed again on each pass, so every version starts from the same variable
        // values before version and scrambled are set.
        tarn::test::Json save = tarn::test::Json::Parse(R"({"ints": {"2000001": -5, "2100000": 9, "1100000000": 7,
            "15000102": 3}, "strings": {"3000000": "text", "15000106": "self"}})");
        save.Set("version", static_cast<int64_t>(version));
        save.Set("scrambled", version % 2 == 1);
        // The names carry no extension: whole_v96 to whole_v128.
        WriteBinaryFile(corpus / "save_file" / ("whole_v" + std::to_string(version)), SaveFileFromJson(save, game));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The tool needs exactly one argument, and it exits with 2 when the count is wrong.
    if (argc != 2) {
        std::fputs("usage: tarn-fuzz-seeds FUZZ_DIR\n", stderr);
        return 2;
    }
    const fs::path corpus = fs::path(argv[1]) / "corpus";

    // Six archives, v1 to v6. Only v3 sets fallbackKey. The flag of the 300-byte entry is set on
    // versions 2, 4 and 6, and b.txt leaves its flag at the default.
    for (int version = 1; version <= 6; ++version) {
        tarn::test::ArchiveWriterOptions options;
        options.version = version;
        options.fallbackKey = version == 3;
        WriteBinaryFile(corpus / "archive_reader" / std::string("v").append(std::to_string(version)),
                        tarn::test::BuildArchive({{"BasicData/Game.dat", Text("game"), true},
                                                  {"Sub/Deep/a.txt", Sample(300), version % 2 == 0},
                                                  {"b.txt", Text("bb")}},
                                                 options));
    }

    // 995 filler bytes followed by the 16 tag characters (the string_view leaves out the literal's
    // terminator) give a file of 1011 bytes, with the tag starting at offset 995.
    std::vector<uint8_t> lateTag(995, 'x');
    for (char c : std::string_view("LOOPSTART=123456"))
        lateTag.push_back(static_cast<uint8_t>(c));
    WriteBinaryFile(corpus / "sound_text" / "tags", Text("RIFF....LOOPSTART=100 LOOPLENGTH=50 LOOPSTART=7"));
    WriteBinaryFile(corpus / "sound_text" / "tag_at_995", lateTag);
    WriteBinaryFile(corpus / "sound_text" / "file_play_lines", Text("BGM\\a.ogg\r\n-80\n+120x\n99999999999\nmore"));

    // The encoder gets three inputs: 2000 mixed sample bytes, 9000 copies of the byte 7, and every
    // byte value from 0 to 255 in order.
    WriteBinaryFile(corpus / "archive_lz" / "mixed", tarn::test::EncodeArchiveLz(Sample(2000)));
    WriteBinaryFile(corpus / "archive_lz" / "runs", tarn::test::EncodeArchiveLz(std::vector<uint8_t>(9000, 7)));
    std::vector<uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[i] = static_cast<uint8_t>(i);
    WriteBinaryFile(corpus / "archive_lz" / "escapes", tarn::test::EncodeArchiveLz(allBytes));

    // The form byte is written first, ahead of the data file image.
    struct HeadSeed {
        const char* name;
        uint8_t form;
        tarn::test::HeadOptions options;
    };
    // There are five seeds. Form 0 is used twice, plain and scrambled, while forms 1, 2 and 3 each
    // have one.
    std::vector<HeadSeed> heads(5);
    heads[0] = {"short_plain", 0, {}};
    heads[1] = {"long_scrambled", 1, {}};
    heads[1].options.head = tarn::DataFileHead::Long;
    heads[1].options.scrambled = true;
    heads[2] = {"common_scrambled", 2, {}};
    heads[2].options.kind = 'C';
    heads[2].options.scrambled = true;
    heads[3] = {"gamedat_scrambled", 3, {}};
    heads[3].options.scrambled = true;
    heads[3].options.gameDat = true;
    heads[4] = {"short_scrambled", 0, {}};
    heads[4].options.scrambled = true;
    for (const auto& seed : heads) {
        std::vector<uint8_t> input{seed.form};
        // Each seed wraps the same Body() in a data file built with that seed's options.
        const auto image = tarn::test::MakeDataFile(Body(), seed.options);
        input.insert(input.end(), image.begin(), image.end());
        WriteBinaryFile(corpus / "data_file_head" / seed.name, input);
    }

    WriteBinaryFile(corpus / "archive_key_file" / "valid", tarn::BuildArchiveKeyFileImage("key", "tarn", "third", 1));
    // A 40-character key with an empty third string.
    WriteBinaryFile(corpus / "archive_key_file" / "long_key",
                    tarn::BuildArchiveKeyFileImage(std::string(40, 'k'), "pak", "", 2));
    WriteDatabaseSeeds(corpus);

    // Save files: plain and scrambled, with a replay record, with junk after the end marker.
    tarn::test::SaveFileSpec save;
    // The default spec is written unchanged. The steps below change the same spec one after
    // another, so each later file keeps the earlier changes: plain_junk still has the replay
    // section.
    WriteBinaryFile(corpus / "save_file" / "scrambled", tarn::test::MakeSaveFile(save));
    save.sections = {tarn::test::ReplaySectionBytes({{250, 1234}, {240, 0x11}, {3, 0}, {251, 99}})};
    WriteBinaryFile(corpus / "save_file" / "scrambled_replay", tarn::test::MakeSaveFile(save));
    // With all three seeds zeroed, the next files are the ones named plain.
    save.seeds[0] = save.seeds[1] = save.seeds[2] = 0;
    WriteBinaryFile(corpus / "save_file" / "plain_replay", tarn::test::MakeSaveFile(save));
    // Adds 150 bytes of 0xEE as junk.
    save.junk.assign(150, 0xEE);
    WriteBinaryFile(corpus / "save_file" / "plain_junk", tarn::test::MakeSaveFile(save));
    WriteSaveVersionSeeds(corpus);
    return 0;
}
