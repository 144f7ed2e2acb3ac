// What the desktop opener may be handed: web addresses, and documents that are regular files inside the game folder.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/process.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(OpenTarget, WebAddressesAndDocumentsOfTheGameFolderOnly) {
    test::TempDir root;
    const fs::path game = root.path() / "game";
    // This is a directory named like a document, so a .txt name alone is not enough: the target
    // must be a regular file.
    fs::create_directories(game / "docs.txt");
    std::ofstream(game / "Read Me.TXT") << "x";
    std::ofstream(game / "guide.PDF") << "x";
    std::ofstream(game / "page.htm") << "x";
    std::ofstream(game / "run.sh") << "x";
    std::ofstream(root.path() / "secret.txt") << "x";
    // This link sits inside the game folder but points out of it, and it is refused even though
    // its name is a plain document.
    fs::create_symlink(root.path() / "secret.txt", game / "link.txt");
    PathResolver resolver(game);
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"HtTpS://example.com/", "HtTpS://example.com/"},
        {"read me.txt", (fs::absolute(game) / "Read Me.TXT").string()}, // found without regard to case
        {"guide.pdf", (fs::absolute(game) / "guide.PDF").string()},
        {"page.htm", (fs::absolute(game) / "page.htm").string()},
        {"http://example.com/\nx", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.com/a.txt", std::nullopt},
        {"run.sh", std::nullopt},
        {"../secret.txt", std::nullopt},
        {"link.txt", std::nullopt},
        {"docs.txt", std::nullopt},
        {"missing.txt", std::nullopt},
        {"/etc/hostname", std::nullopt},
    };
    // Web addresses come back unchanged, and a document comes back as its absolute path with the
    // case it has on disk. Every other text gives nullopt: a URL with a newline, another scheme, a
    // script, a parent step, a link, a folder, a missing file or an absolute path.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CheckOpenTarget(text, resolver), expected) << text;
}

} // namespace
} // namespace tarn
