// The picture and screen-colour commands: the decoding table, and whole commands run by the interpreter.
#include <gtest/gtest.h>

#include <map>

#include "events/commands/picture_commands.h"
#include "events/interpreter_links.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// Literals below 1000000 read as themselves; variable ids from the table.
struct Values {
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, std::string> strings;
    ReadIntFn Int() const {
        // Literals below 1000000 pass through; anything else must be listed. at() throws on an
        // unlisted id, so an unexpected variable read fails the test.
        return [this](int32_t id) { return id < 1000000 ? id : ints.at(id); };
    }
    ReadStringFn String() const {
        return [this](int32_t id) { return strings.at(id); };
    }
};

// A picture command: the flag word, then integer arguments 2.. in order.
EventCommand PictureLine(int32_t flags, std::vector<int32_t> rest, std::string text = "file.png") {
    // Integer 0 is command 150 and integer 1 the flags, so rest[i] becomes integer i + 2.
    std::vector<int32_t> ints{150, flags};
    ints.insert(ints.end(), rest.begin(), rest.end());
    return Command(std::move(ints), 0, {std::move(text)});
}

// Arguments 2..15 of a show: number 3, frames 20, split 2 x 1, pattern 1, opacity 200, x 30, y 40, zoom 150,
// angle 90, string variable 3000001, colour, delay 0, other end 9.
std::vector<int32_t> ShowArgs(int32_t colour = kPictureNeutralColor) {
    return {3, 20, 2, 1, 1, 200, 30, 40, 150, 90, 3000001, colour, 0, 9};
}

TEST(PictureCommands, ShowKindsTextsAndOptions) {
    Values values;
    values.strings[3000001] = "From variable";
    struct Case {
        int32_t flags;
        PictureCommand::Action action;
        PictureCommand::Target target;
        PictureTextUse use;
        const char* name;
        bool free;
        int32_t blend;
    };
    constexpr int32_t k25 = 0x2000000, k26 = 0x4000000, k27 = 0x8000000;
    // The low nibble picks the action: 0 shows, 4 and up do nothing. Bits 4..7 pick the target and
    // text use, and 0x50 and up do nothing. Bits 8..11 go into blend; bit 25 adds 0x100, and bit
    // 27 gives 0x200 with or without bit 25. Bit 26 frees the transform of file pictures only, not
    // shapes. Uses 0x10 and 0x40 take the name from string variable 3000001 in integer 12.
    const Case cases[] = {
        {0x00, PictureCommand::Show, PictureCommand::File, PictureTextUse::AsTyped, "file.png", false, 0},
        {0x10, PictureCommand::Show, PictureCommand::File, PictureTextUse::StripToLine, "From variable", false, 0},
        {0x20, PictureCommand::Show, PictureCommand::String, PictureTextUse::Expand, "file.png", false, 0},
        {0x30, PictureCommand::Show, PictureCommand::Shape, PictureTextUse::AsTyped, "file.png", false, 0},
        {0x40, PictureCommand::Show, PictureCommand::Shape, PictureTextUse::Strip, "From variable", false, 0},
        {0x50, PictureCommand::Nothing, PictureCommand::File, PictureTextUse::AsTyped, "", false, 0},
        {0xF0, PictureCommand::Nothing, PictureCommand::File, PictureTextUse::AsTyped, "", false, 0},
        {0x30 | k26, PictureCommand::Show, PictureCommand::Shape, PictureTextUse::AsTyped, "file.png", false, 0},
        {0x10 | k26, PictureCommand::Show, PictureCommand::File, PictureTextUse::StripToLine, "From variable", true, 0},
        {0x300 | k25, PictureCommand::Show, PictureCommand::File, PictureTextUse::AsTyped, "file.png", false, 0x103},
        {k27, PictureCommand::Show, PictureCommand::File, PictureTextUse::AsTyped, "file.png", false, 0x200},
        // String pictures take the options too: only the scroll-link option can tie a text to the map.
        {0x20 | k25 | k27, PictureCommand::Show, PictureCommand::String, PictureTextUse::Expand, "file.png", false,
         0x200},
        {0x20 | k25, PictureCommand::Show, PictureCommand::String, PictureTextUse::Expand, "file.png", false, 0x100},
        {0xF00, PictureCommand::Show, PictureCommand::File, PictureTextUse::AsTyped, "file.png", false, 15},
        {0x4, PictureCommand::Nothing, PictureCommand::File, PictureTextUse::AsTyped, "", false, 0},
        {0xF, PictureCommand::Nothing, PictureCommand::File, PictureTextUse::AsTyped, "", false, 0},
    };
    for (const Case& c : cases) {
        // Labels a failing case with its flags.
        SCOPED_TRACE(c.flags);
        const PictureCommand out =
            DecodePictureCommand(PictureLine(c.flags, ShowArgs()), values.Int(), values.String());
        EXPECT_EQ(out.action, c.action);
        // A Nothing result is checked only for its action.
        if (c.action == PictureCommand::Nothing) continue;
        EXPECT_EQ(out.target, c.target);
        EXPECT_EQ(out.textUse, c.use);
        EXPECT_EQ(out.args.name, c.name);
        EXPECT_EQ(out.freeTransform, c.free);
        EXPECT_EQ(out.args.blend, c.blend);
        // Without bit 24 the other end, 9 in integer 15, is ignored, so the range is 3..3.
        EXPECT_EQ(out.first, 3);
        EXPECT_EQ(out.last, 3);
        EXPECT_EQ(out.args.splitX, 2);
        EXPECT_EQ(out.args.frames, 20);
        EXPECT_EQ(out.args.opacity, 200);
    }
}

TEST(PictureCommands, ZoomModesCornersColoursDelaysAndRanges) {
    Values values;
    values.ints = {{2000005, -5}, {2000006, 250}, {2000007, 100}, {2000008, 10}, {2000009, 5}};
    struct Zoom {
        int32_t mode, x, y;
    };
    std::vector<int32_t> withSecondZoom = ShowArgs();
    withSecondZoom.insert(withSecondZoom.end(), {0, 0, 0, 175});
    // Change (action 1) with the zoom mode in bits 20..23. Mode 1 keeps x at 100 and mode 2 keeps
    // y at 100. Mode 3 takes y from the second zoom, 175 in integer 19. Mode 4 keeps both, and 5
    // and up give 100 for both.
    for (const Zoom& z : {Zoom{0, 150, 150}, Zoom{1, 100, 150}, Zoom{2, 150, 100}, Zoom{3, 150, 175},
                          Zoom{4, kPictureKeep, kPictureKeep}, Zoom{5, 100, 100}, Zoom{15, 100, 100}}) {
        const PictureCommand out =
            DecodePictureCommand(PictureLine(0x01 | z.mode << 20, withSecondZoom), values.Int(), values.String());
        EXPECT_EQ(out.action, PictureCommand::Change);
        EXPECT_EQ(out.args.zoomX, z.x) << "mode " << z.mode;
        EXPECT_EQ(out.args.zoomY, z.y) << "mode " << z.mode;
    }

    // Older commands: 13 integers carry no colour and no delay; 14 the raw colour; 15 the delay; 16 the range.
    std::vector<int32_t> args = ShowArgs(0x0A0B0C);
    // Integer 14; it reads variable 2000009, which holds 5.
    args[12] = 2000009; // delay from a variable: 5
    struct Count {
        size_t ints;
        int32_t colour, delay, last;
    };
    for (const Count& c : {Count{13, kPictureNeutralColor, 0, 3}, Count{14, 0x0A0B0C, 0, 3}, Count{15, 0x0A0B0C, 5, 3},
                           Count{16, 0x0A0B0C, 5, 9}}) {
        EventCommand command = PictureLine(0x1000000, args);
        // Truncating the integers shows what each shorter length decodes.
        command.intArgs.resize(c.ints);
        const PictureCommand out = DecodePictureCommand(command, values.Int(), values.String());
        EXPECT_EQ(out.args.colour, c.colour) << c.ints;
        EXPECT_EQ(out.args.delay, c.delay) << c.ints;
        EXPECT_EQ(out.last, c.last) << c.ints;
    }

    // Ends in reverse order, from variables; channels from variables limited to 0..200.
    std::vector<int32_t> ranged = ShowArgs(0x2000000);
    // The first number reads 10 from a variable and the other end 5, yet the range decodes as
    // 5..10.
    ranged[0] = 2000008;  // 10
    ranged[13] = 2000009; // 5
    ranged.insert(ranged.end(), {2000005, 2000006, 2000007});
    const PictureCommand out = DecodePictureCommand(PictureLine(0x1000000, ranged), values.Int(), values.String());
    EXPECT_EQ(out.first, 5);
    EXPECT_EQ(out.last, 10);
    EXPECT_EQ(out.args.colour, 0 << 16 | 200 << 8 | 100);

    // Free corners: the first corner from x and y, the others from 20..25; zoom and angle kept.
    std::vector<int32_t> corners = withSecondZoom;
    corners.insert(corners.end(), {50, 60, 70, 80, 90, 99});
    // Bit 26 takes corners from x, y (30, 40) and integers 20..25, leaving zoom and angle at
    // kPictureKeep.
    const PictureCommand free =
        DecodePictureCommand(PictureLine(0x01 | 0x4000000, corners), values.Int(), values.String());
    EXPECT_TRUE(free.freeTransform);
    EXPECT_EQ(free.args.corners, (std::array<int32_t, 8>{30, 40, 50, 60, 70, 80, 90, 99}));
    EXPECT_EQ(free.args.zoomX, kPictureKeep);
    EXPECT_EQ(free.args.angle, kPictureKeep);
    // Flags 0x11001 decode a relative change.
    EXPECT_TRUE(DecodePictureCommand(PictureLine(0x11001, corners), values.Int(), values.String()).args.relative);
}

TEST(PictureCommands, EraseAndCancel) {
    Values values;
    struct Case {
        std::vector<int32_t> rest;
        int32_t flags;
        PictureCommand::Action action;
        int32_t first, last, frames, delay;
    };
    const Case cases[] = {
        {{4, 30}, 0x2, PictureCommand::Erase, 4, 4, 30, 0},
        {{4, 30, 12}, 0x2, PictureCommand::Erase, 4, 4, 30, 12},
        {{4, 30, 12, 0, 1}, 0x1000002, PictureCommand::Erase, 1, 4, 30, 12},
        {{4, 30, 12, 0}, 0x1000002, PictureCommand::Erase, 4, 4, 30, 12},
        {{8, 2}, 0x1000003, PictureCommand::Cancel, 2, 8, 0, 0},
        {{8}, 0x1000003, PictureCommand::Cancel, 8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        const PictureCommand out = DecodePictureCommand(PictureLine(c.flags, c.rest), values.Int(), values.String());
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(out.first, c.first);
        EXPECT_EQ(out.last, c.last);
        EXPECT_EQ(out.args.frames, c.frames);
        EXPECT_EQ(out.args.delay, c.delay);
        if (c.action == PictureCommand::Erase) {
            EXPECT_EQ(out.args.colour, kPictureNoColor);
        }
    }
}

TEST(PictureCommands, ScreenColorChannels) {
    Values values;
    values.ints = {{2000001, 1000000}, {2000002, 2000000000}};
    struct Case {
        std::vector<int32_t> ints;
        bool flash;
        int32_t red, green, blue, frames;
    };
    const Case cases[] = {
        {{151, 0, 30, 0, 100, 150}, false, -255, 0, 127, 30},
        {{151, 0x1000000, 5, 200, 0, 100}, true, 255, -255, 0, 5},
        {{151, 0 | 100 << 8 | 150 << 16, 30}, false, -255, 0, 127, 30},          // older form: bytes
        {{151, 0x1000000 | 200 | 0 << 8 | 100 << 16, 5}, true, 255, -255, 0, 5}, // older flash
        {{151, 0x1000000, 1, 2000001, 2000002, 100}, true, 2549745, INT32_MAX, 0, 1},
    };
    for (const Case& c : cases) {
        const ScreenColorCommand out = DecodeScreenColor(Command(c.ints), values.Int());
        EXPECT_EQ(out.flash, c.flash);
        EXPECT_EQ(out.red, c.red);
        EXPECT_EQ(out.green, c.green);
        EXPECT_EQ(out.blue, c.blue);
        EXPECT_EQ(out.frames, c.frames);
    }
}

// Marks each text treatment so its result shows which one ran: brackets for Expand, a "<SQUARE>"
// prefix for Strip, and a literal backslash-n suffix for StripToLine.
struct BracketCodes final : link::MessageCodes {
    std::string Expand(const std::string& text, int32_t, int32_t, int32_t, bool) override { return "[" + text + "]"; }
    std::string Strip(const std::string& text) override { return "<SQUARE>" + text; }
    std::string StripToLine(const std::string& text) override { return text + "\\n"; }
};

TEST(PictureCommands, TheInterpreterShowsChangesAndErases) {
    // Shapes need no image, so the pictures come and go without the graphics kit.
    ScriptHarness run({{
        SetVar(kVar0 + 1, 10),
        Line({150, 0x1000030, kVar0 + 1, 0, 40, 30, 1, 255, 7, 8, 100, 0, 0, kPictureNeutralColor, 0, 5}, 0,
             {"<SQUARE>"}),
        Line({150, 0x20, 20, 0, 0, 0, 1, 255, 1, 2, 100, 0, 0, kPictureNeutralColor, 0}, 0, {"Hi"}),
        Line({150, 0x40, 21, 0, 10, 10, 1, 255, 0, 0, 100, 0, 3000000, kPictureNeutralColor, 0}, 0, {""}),
        Line({150, 0x1, 6, 0, 0, 0, 1, 255, 50, 60, 100, 0, 0, kPictureNeutralColor, 0}),
        Line({150, 0x1000002, 9, 0, 0, 0, 10}),
        Line({151, 0, 30, 0, 100, 200}),
        SetVar(kVar0, 1),
    }});
    BracketCodes codes;
    // codes must stay alive as long as run can call it; both live until the test ends.
    run.runtime.links.messageCodes = &codes;
    run.RunUntilIdle();
    EXPECT_EQ(run.Int(kVar0), 1);
    EXPECT_TRUE(run.reports().empty());
    PictureManager& pictures = run.runtime.pictureManager;
    // 9 and 10, erased at once, left the list at the frame's picture update.
    ASSERT_EQ(pictures.pictures.size(), 6u);
    // The ranged show reads 10 from kVar0 + 1 and has 5 as its other end, so it shows shapes
    // 5..10. Picture 20 is a string picture, and 21 takes its name through Strip from string
    // variable 3000000.
    EXPECT_EQ(pictures.pictures.front().number, 5);
    EXPECT_EQ(pictures.Find(8)->shapeCode, 0);
    EXPECT_EQ(pictures.Find(5)->shownLine, 1);
    EXPECT_EQ(pictures.Find(6)->x, 50);
    EXPECT_EQ(pictures.Find(6)->changedLine, 4);
    EXPECT_EQ(pictures.Find(9), nullptr);
    EXPECT_EQ(pictures.Find(10), nullptr);
    EXPECT_FALSE(pictures.Find(8)->erased);
    EXPECT_EQ(pictures.Find(20)->text.source, "[Hi]");
    EXPECT_EQ(pictures.Find(21)->fileName, "<SQUARE>");
}

TEST(PictureCommands, TheFrameUpdatesPicturesAfterTheScript) {
    // A shape shown with a delay of 3 frames: queued in frame 1, whose update counts the first frame.
    ScriptHarness run({{
        Line({150, 0x1000030, 1, 0, 40, 30, 1, 255, 7, 8, 100, 0, 0, kPictureNeutralColor, 3, 1}, 0, {"<SQUARE>"}),
    }});
    // Picture 1 counts as hidden while it is missing or still flagged hidden. With the delay of 3,
    // frames 1..3 read hidden and it shows from frame 4.
    std::vector<bool> hidden;
    for (int frame = 1; frame <= 5; ++frame) {
        run.RunFrame();
        const Picture* picture = run.runtime.pictureManager.Find(1);
        hidden.push_back(picture == nullptr || picture->hidden);
    }
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, true, false, false}));
    // The x of 7 comes from integer 8 of the show.
    EXPECT_EQ(run.runtime.pictureManager.Find(1)->x, 7);
}

} // namespace
} // namespace tarn::test
