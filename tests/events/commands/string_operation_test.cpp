// The string operation: operations and markers, the double expansion, files in a temporary game folder, text entry.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter_links.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"
#include "platform/system/event_pump.h"
#include "platform/text/text_input.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// String variables 0 and 1 as the store numbers them.
constexpr int32_t kStr0 = 3000000;
constexpr int32_t kStr1 = 3000001;

// One expansion maps '@' to '#' and '#' to '!', so a second expansion shows; stripping turns the
// escaped backslash back into a backslash.
class FakeCodes final : public link::MessageCodes {
public:
    // The other arguments are ignored. Because '@' becomes '#' and '#' becomes '!', one pass over
    // "@" gives "#" and two passes give "!". This lets a test count expansions from the result.
    std::string Expand(const std::string& text, int32_t, int32_t, int32_t, bool) override {
        std::string out = text;
        for (char& c : out)
            c = c == '@' ? '#' : c == '#' ? '!' : c;
        return out;
    }
    // Each three-byte escape is replaced by one backslash. After every replacement the search
    // starts again from the beginning.
    std::string Strip(const std::string& text) override {
        std::string out = text;
        for (size_t at = out.find("\x01\x02\x01"); at != std::string::npos; at = out.find("\x01\x02\x01"))
            out.replace(at, 3, "\\");
        return out;
    }
};

// The third integer packs the kind into the low byte and the operation from bit 8, plus any extra
// flag bits. For example, StringOp(kStr0, 3, 1, kStr1) gives 1 | 3 << 8 = 769.
EventCommand StringOp(int32_t target, int32_t op, int32_t kind, int32_t source, std::vector<std::string> strings = {},
                      uint32_t more = 0) {
    return Command({122, target, static_cast<int32_t>(kind | (op << 8) | more), source}, 0, std::move(strings));
}

class StringFixture : public StoreFixture {
public:
    StringFixture() { runtime.links.messageCodes = &codes; }
    // The end command (-1) after the one command under test ends the list.
    void Run(const EventCommand& command) { RunList({command, Command({-1})}); }
    fs::path Folder() const { return recorder.folder(); }
    // The file is read in binary, so the CRLF check sees the bytes exactly as written.
    std::string FileText(const fs::path& name) {
        std::ifstream in(Folder() / name, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    FakeCodes codes;
};

// Every case gets a fresh fixture and its own starting values. kVar0 holds kStr0's id for the
// indirect-target case (flag bit 4).
TEST(StringOperation, OperationsAndMarkers) {
    struct Case {
        const char* name;
        EventCommand command;
        std::string target, source; // before: string variables 0 and 1
        std::string targetAfter, sourceAfter;
    };
    // These cases show the following behaviour. Replace does not rescan the text it inserts, so
    // "aaa" becomes "aaaaaa". Delete repeats until nothing matches, so "aabb" becomes "ab" and
    // then "". Cutting the first line leaves the rest of the source with LF endings. Operation 4
    // takes one character, which may be several bytes.
    const Case cases[] = {
        {"append", StringOp(kStr0, 1, 0, 0, {"c"}), "ab", "", "abc", ""},
        {"a literal is expanded twice", StringOp(kStr0, 0, 0, 0, {"@"}), "", "", "!", ""},
        {"a variable once, by the final write", StringOp(kStr0, 0, 1, kStr1), "", "@", "#", "@"},
        {"first line", StringOp(kStr0, 2, 1, kStr1), "", "l1\r\nl2\r\nl3", "l1", "l1\r\nl2\r\nl3"},
        {"first line cut from the source", StringOp(kStr0, 3, 1, kStr1), "", "l1\r\nl2\r\nl3", "l1", "l2\nl3"},
        {"a single line leaves the source empty", StringOp(kStr0, 3, 1, kStr1), "", "only", "only", ""},
        {"first double-byte character", StringOp(kStr0, 4, 1, kStr1), "", "\x82\xa0xy", "\x82\xa0", "xy"},
        {"first control sequence", StringOp(kStr0, 4, 1, kStr1), "",
         "\x01\x03"
         "ABz",
         "\x01\x03"
         "AB",
         "z"},
        {"replace a by aa in aaa", StringOp(kStr0, 9, 0, 0, {"a", "aa"}), "aaa", "", "aaaaaa", ""},
        {"delete ab from aabb", StringOp(kStr0, 8, 0, 0, {"ab"}), "aabb", "", "", ""},
        {"before", StringOp(kStr0, 10, 0, 0, {"b"}), "abc", "", "a", ""},
        {"after", StringOp(kStr0, 11, 0, 0, {"b"}), "abc", "", "c", ""},
        {"before, not found", StringOp(kStr0, 10, 0, 0, {"x"}), "abc", "", "<<NotFound>>", ""},
        {"after, not found", StringOp(kStr0, 11, 0, 0, {"x"}), "abc", "", "<<NotFound>>", ""},
        {"the target named indirectly", StringOp(kVar0, 0, 0, 0, {"v"}, 1u << 4), "", "", "v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringFixture fixture;
        fixture.store().WriteString(kStr0, c.target);
        fixture.store().WriteString(kStr1, c.source);
        fixture.store().WriteInt(kVar0, kStr0);
        fixture.Run(c.command);
        EXPECT_EQ(fixture.store().ReadString(kStr0), c.targetAfter);
        EXPECT_EQ(fixture.store().ReadString(kStr1), c.sourceAfter);
        EXPECT_TRUE(fixture.reports().empty());
    }
}

// An integer target keeps only the leading digits, and text with no leading digits gives 0.
TEST(StringOperation, AnIntegerTargetTakesTheLeadingNumber) {
    StringFixture fixture;
    fixture.Run(StringOp(kVar0, 0, 0, 0, {"12ab"}));
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 12);
    fixture.Run(StringOp(kVar0, 0, 0, 0, {"ab"}));
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 0);
}

struct PathCase {
    const char* name;
    EventCommand command;
    bool testPlay;
    // Holds a translation key, which the test passes through Translate before comparing.
    const char* report; // the first text of the one report, or null for none
    std::string target; // string variable 0 after; "keep" when unchanged
};

// Reads follow the game folder's links as every read does; writes never leave it through one.
TEST(StringOperation, PathsStayInsideTheGameFolder) {
    const std::string keep = "keep";
    // Outside test play, a ".." read stays silent; in test play it is reported. Reads and listings
    // through the "out" link reach the folder beside the game folder, but writes through it fail.
    // A listing joins names with '\n' in byte order, so "A.txt" sorts before "a.txt". A leading
    // '/' still lists inside the game folder.
    const PathCase cases[] = {
        {"read .. outside test play: nothing", StringOp(kStr0, 5, 0, 0, {"..\\secret.txt"}), false, nullptr, keep},
        {"read .. in test play", StringOp(kStr0, 5, 0, 0, {"../secret.txt"}), true, kMsgStringOpPathNotAllowed, keep},
        {"read a rooted path", StringOp(kStr0, 5, 0, 0, {"/etc/hostname"}), true, kMsgStringOpPathNotAllowed, keep},
        {"read a drive letter", StringOp(kStr0, 5, 0, 0, {"C:x"}), true, kMsgStringOpPathNotAllowed, keep},
        {"read through a link out", StringOp(kStr0, 5, 0, 0, {"out/secret.txt"}), true, nullptr, "beside"},
        {"read a file", StringOp(kStr0, 5, 0, 0, {"sub\\In.TXT"}), false, nullptr, "in\r\ntext"},
        {"read an empty name", StringOp(kStr0, 5, 0, 0, {""}), true, nullptr, "<NoFile>"},
        {"read a missing file", StringOp(kStr0, 5, 0, 0, {"none.txt"}), true, nullptr, "<NoFile>"},
        {"write BasicData/x.dat", StringOp(kStr0, 6, 0, 0, {"BasicData/x.dat"}), false, kMsgStringOpBasicDataRefused,
         keep},
        {"write an empty name in test play", StringOp(kStr0, 6, 0, 0, {""}), true, kMsgStringOpEmptyDestination, keep},
        {"write an empty name", StringOp(kStr0, 6, 0, 0, {""}), false, kMsgTextOutputFailed, keep},
        {"write onto a folder fails", StringOp(kStr0, 6, 0, 0, {"sub"}), false, kMsgTextOutputFailed, keep},
        {"write through a link out", StringOp(kStr0, 6, 0, 0, {"out\\x.txt"}), false, kMsgTextOutputFailed, keep},
        {"list the game folder", StringOp(kStr0, 7, 0, 0, {""}), false, nullptr, "b.txt\nC\nout\nsub"},
        {"list a folder given with /", StringOp(kStr0, 7, 0, 0, {"/sub"}), false, nullptr, "A.txt\na.txt\nIn.txt"},
        {"list a missing folder", StringOp(kStr0, 7, 0, 0, {"none"}), false, nullptr, "<<ERROR>>"},
        {"list through a link out", StringOp(kStr0, 7, 0, 0, {"out"}), true, nullptr, "secret.txt"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        StringFixture fixture;
        const fs::path folder = fixture.Folder();
        // The folders are rebuilt for each case, because each case has its own fixture folder.
        fs::create_directories(folder / "sub");
        fs::create_directories(folder / "C");
        // operator<< with a const char* stops at the embedded NUL, so the file holds only
        // "in\r\ntext".
        std::ofstream(folder / "sub" / "In.txt", std::ios::binary) << "in\r\ntext\0more";
        std::ofstream(folder / "sub" / "a.txt") << "";
        std::ofstream(folder / "sub" / "A.txt") << "";
        std::ofstream(folder / "b.txt") << "";
        // The "beside" folder sits next to the game folder, so only the "out" symlink leads into
        // it.
        const fs::path beside = folder.parent_path() / (folder.filename().string() + "_beside");
        fs::create_directories(beside);
        std::ofstream(beside / "secret.txt", std::ios::binary) << "beside";
        fs::create_directory_symlink(beside, folder / "out");
        fixture.runtime.TestPlayFlag = c.testPlay ? 1 : 0;
        fixture.store().WriteString(kStr0, "keep");
        fixture.Run(c.command);
        EXPECT_EQ(fixture.store().ReadString(kStr0), c.target);
        if (c.report) {
            ASSERT_EQ(fixture.recorder.reports.size(), 1u);
            EXPECT_EQ(fixture.recorder.reports[0].message, Translate(c.report));
        } else {
            EXPECT_TRUE(fixture.reports().empty());
        }
        // Checked after every case: no write created BasicData or put x.txt beside the game
        // folder.
        EXPECT_FALSE(fs::exists(folder / "BasicData"));
        EXPECT_FALSE(fs::exists(beside / "x.txt"));
        // The beside folder lies outside the fixture folder, so it is removed here before the next
        // case creates it again.
        fs::remove_all(beside);
    }
}

// A write creates the missing folders, turns each '\n' into CRLF and strips the escape back to a
// backslash. The string variable is only read.
TEST(StringOperation, WritesCreateFoldersAndEndLinesWithCrLf) {
    StringFixture fixture;
    fixture.store().WriteString(kStr0, "a\nb\x01\x02\x01");
    fixture.Run(StringOp(kStr0, 6, 0, 0, {"new\\dir\\out.txt"}));
    EXPECT_EQ(fixture.FileText("new/dir/out.txt"), "a\r\nb\\");
    EXPECT_EQ(fixture.store().ReadString(kStr0), "a\nb\x01\x02\x01") << "the target is not changed";
    EXPECT_TRUE(fixture.reports().empty());
}

// The event starts zeroed and one byte is kept free, so the copied text stays NUL-terminated.
void Type(const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8.c_str(), sizeof(event.text.text) - 1);
    DispatchSdlEvent(event);
}

void Press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    DispatchSdlEvent(event);
}

// Interpreters that run over several frames, as the frame body runs them.
class EntryFixture : public StringFixture {
public:
    // The lists and interpreters are held through unique_ptr, so the list pointer given to Start
    // and the returned reference stay valid as the vectors grow.
    Interpreter& Start(const CommandList& list) {
        lists.push_back(std::make_unique<CommandList>(list));
        interpreters.push_back(std::make_unique<Interpreter>());
        Interpreter& interpreter = *interpreters.back();
        interpreter.Init(0, false);
        interpreter.Start(lists.back().get(), -1, 0);
        return interpreter;
    }
    // The command counter and scene mode are reset each frame. The interpreters then run in the
    // order they were started, which ASecondEntryWaitsForTheFirst relies on.
    void Frame() {
        runtime.FrameCommandCounter = 0;
        runtime.gameSystem.sceneMode = 1;
        for (auto& interpreter : interpreters)
            interpreter->RunFrame();
    }
    std::vector<std::unique_ptr<CommandList>> lists;
    std::vector<std::unique_ptr<Interpreter>> interpreters;
};

// Kind 3 opens text entry, and the source integer is the length limit. 40 × 20 = 800 characters
// are typed, yet a limit of 1 is raised to 2 and 1000 is capped at 500. textEntryState is 1 while
// the entry is open and 0 after confirming.
TEST(StringOperation, TextEntryLimitsAreTwoAndFiveHundred) {
    for (int32_t limit : {1, 1000}) {
        EntryFixture fixture;
        fixture.Start({StringOp(kStr0, 0, 3, limit), Command({-1})});
        fixture.Frame();
        EXPECT_EQ(fixture.runtime.systemState.textEntryState, 1);
        for (int i = 0; i < 40; ++i)
            Type(std::string(20, 'x'));
        Press(SDLK_RETURN);
        fixture.Frame();
        EXPECT_EQ(fixture.store().ReadString(kStr0).size(), limit == 1 ? 2u : 500u);
        EXPECT_EQ(fixture.runtime.systemState.textEntryState, 0);
        EXPECT_EQ(fixture.runtime.gameSystem.TextEntryActive, 0);
    }
}

// With flag bit 12, a confirmed append puts the typed "d" after "abc", and a cancel leaves "abc"
// with state -1. Operation 10 combines the same way as append here.
TEST(StringOperation, AppendKeepsTheOldTextInFrontOnConfirmAndAloneOnCancel) {
    struct Case {
        const char* name;
        int32_t op;
        bool confirm;
        std::string after;
    };
    const Case cases[] = {
        {"append, confirmed", 1, true, "abcd"},
        {"append, cancelled", 1, false, "abc"},
        {"assign, confirmed", 0, true, "d"},
        {"before (operation 10), confirmed", 10, true, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryFixture fixture;
        fixture.store().WriteString(kStr0, "abc");
        fixture.Start({StringOp(kStr0, c.op, 3, 10, {}, 1u << 12), Command({-1})});
        fixture.Frame();
        Type("d");
        Press(c.confirm ? SDLK_RETURN : SDLK_ESCAPE);
        fixture.Frame();
        EXPECT_EQ(fixture.store().ReadString(kStr0), c.after);
        EXPECT_EQ(fixture.runtime.systemState.textEntryState, c.confirm ? 0 : -1);
    }
}

// Flag bit 13 starts the entry with the target text, limited to 3 bytes after stripping. "a" and
// the backslash take 2 bytes, and the two-byte character would make 4, so it is dropped.
TEST(StringOperation, TheStartTextIsTheTargetCutOnACharacterBoundary) {
    EntryFixture fixture;
    fixture.store().WriteString(kStr0, "a\x01\x02\x01\x82\xa0z");
    fixture.Start({StringOp(kStr0, 0, 3, 3, {}, 1u << 13), Command({-1})});
    fixture.Frame();
    Press(SDLK_RETURN);
    fixture.Frame();
    EXPECT_EQ(fixture.store().ReadString(kStr0), "a\x01\x02\x01") << "the backslash kept, the half character not";
}

TEST(StringOperation, ASecondEntryWaitsForTheFirst) {
    EntryFixture fixture;
    Interpreter& first = fixture.Start({StringOp(kStr0, 0, 3, 10), Command({-1})});
    Interpreter& second = fixture.Start({StringOp(kStr1, 0, 3, 10), Command({-1})});
    fixture.Frame();
    EXPECT_NE(first.textEntryHandle, 0);
    EXPECT_EQ(second.textEntryHandle, 0);
    EXPECT_EQ(second.line, 0) << "the second tries the same line again";
    Type("one");
    Press(SDLK_RETURN);
    fixture.Frame();
    EXPECT_EQ(fixture.store().ReadString(kStr0), "one");
    EXPECT_NE(second.textEntryHandle, 0) << "started once the first ended";
    Type("two");
    Press(SDLK_RETURN);
    fixture.Frame();
    EXPECT_EQ(fixture.store().ReadString(kStr1), "two");
}

} // namespace
} // namespace tarn::test
