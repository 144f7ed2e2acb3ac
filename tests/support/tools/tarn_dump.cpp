// tarn-dump: prints game files as JSON ("database BASE": the database files BASE.dat and BASE.project).
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/database.h"
#include "platform/files/file_stream.h"
#include "support/database_dump.h"

namespace {

int DumpDatabase(const std::filesystem::path& base) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(base, ec);
    tarn::SetFileCurrentFolder(absolute.parent_path().string());
    tarn::DataFolder = "";
    tarn::Database database;
    if (!database.Load(absolute.filename().string())) {
        std::fprintf(stderr, "tarn-dump: %s is damaged or of an unknown version\n", base.string().c_str());
        return 1;
    }
    std::fputs(tarn::test::DatabaseToJson(database).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "database") return DumpDatabase(argv[2]);
    std::fprintf(stderr, "usage: tarn-dump database BASE   (reads BASE.dat and BASE.project)\n");
    return 2;
}
