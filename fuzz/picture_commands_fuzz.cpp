// Fuzz target: random picture shows, changes, erases and effects run through the frame update and drawn
// on the recording graphics kit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "game_data_fuzz_setup.h"
#include "memory_files.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"

namespace {

using namespace tarn;

// A small looping map whose scroll the input moves.
class FuzzMap final : public link::MapState {
public:
    // The input sets this scroll only in case 8, just before a picture-info query; the map reports
    // itself as 12 by 9, looping both ways, and answers every character look-up with null.
    int32_t scrollX = 0, scrollY = 0;
    int32_t CurrentMapNumber() const override { return 1; }
    int32_t Width() const override { return 12; }
    int32_t Height() const override { return 9; }
    bool LoopsHorizontally() const override { return true; }
    bool LoopsVertically() const override { return true; }
    int32_t ScrollX() const override { return scrollX; }
    int32_t ScrollY() const override { return scrollY; }
    void SetScrollX(int32_t v) override { scrollX = v; }
    void SetScrollY(int32_t v) override { scrollY = v; }
    link::Character* FindEvent(int32_t) override { return nullptr; }
    link::Character* GetHero() override { return nullptr; }
    int32_t PartyMemberCount() const override { return 0; }
    link::Character* GetPartyMember(int32_t) override { return nullptr; }
};

// Reads the input front to back; once it runs out, every read returns 0, so a short input still
// fills every argument.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return position_ < size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    // Mostly small values, sometimes any 32-bit one.
    int32_t Int() {
        const uint8_t kind = Byte();
        // A first byte below 200 gives -100 to 99 (150 gives 50); otherwise the next four bytes
        // form a big-endian value, so 200,0,0,1,0 gives 256.
        if (kind < 200) return static_cast<int32_t>(kind) - 100;
        int32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | Byte());
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// An image of one colour, served from memory under "Data/<name>", where the picture store looks.
void WritePng(const std::filesystem::path& folder, const char* name, int width, int height) {
    // Four bytes per pixel, all 0xC0, so a 16 by 16 image takes 1024 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0xC0);
    const int handle = GfxCreateFromPixels(width, height, pixels.data());
    GfxSavePng(handle, 0, 0, width, height, (folder / name).string(), 1);
    // The image is saved to disk first, and then registered with the memory files under the name
    // the picture store asks for.
    fuzz::MemoryFiles::PutFile(std::string("Data/") + name, folder / name);
}

Runtime& FuzzRuntime() {
    // Built once and never freed. The recording backend and screen mode are set before
    // SysInitialize, and the memory files are installed before the images are written; the images
    // made while writing are then deleted, before the runtime is installed.
    static Runtime* runtime = [] {
        fuzz::QuietOnce();
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(64, 48, 32, 60);
        SysInitialize();
        const std::filesystem::path data = GameFolderResolver().Base() / "Data";
        std::filesystem::create_directories(data);
        fuzz::MemoryFiles::Install();
        WritePng(data, "p.png", 16, 16);
        WritePng(data, "s.png", 2, 2);
        GfxDeleteAllImages();
        auto* made = new Runtime();
        InstallRuntime(made);
        return made;
    }();
    return *runtime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Runtime& runtime = FuzzRuntime();
    static FuzzMap map;
    runtime.links.mapState = &map;
    // Resetting here and again at the end keeps pictures from one input out of the next.
    runtime.pictureManager.Reset(true);
    Input in(data, size);
    // The frame step factor ranges from 1 to 3, and the screen scale from 1 to 2.
    runtime.FrameStepFactor = 1 + in.Byte() % 3;
    runtime.ScreenScale = 1 + in.Byte() % 2;
    static const char* const kNames[] = {"p.png",           "s.png",           "<SQUARE>", "<CIRCLE>FRAME", "<TRI-UP>",
                                         "<GRADX-900-009>", "<GRADY-123-987>", "<LINE>",   "missing.png",   "Text"};
    const PictureCommandPlace place;
    // Every op reads the same run of argument bytes whether its command uses them or not, so the
    // byte layout stays fixed; cases 7 and 8 read one extra byte after it.
    for (int op = 0; op < 64 && in.More(); ++op) {
        const uint8_t code = in.Byte();
        // The remainder keeps the sign, so first lies in -199999 to 199999, and last covers one to
        // three pictures; an Int byte of 150 with a next byte of 5 gives 50 to 52.
        const int32_t first = in.Int() % 200000, last = first + in.Byte() % 3;
        PictureShowArgs args;
        args.name = kNames[in.Byte() % 10];
        args.splitX = in.Int();
        args.splitY = in.Int();
        args.x = in.Int();
        args.y = in.Int();
        for (int32_t& corner : args.corners)
            corner = in.Int();
        args.pattern = in.Int();
        args.opacity = in.Int();
        args.blend = in.Int();
        // The frame count ranges over -99 to 99, and the delay over -49 to 49.
        args.frames = in.Int() % 100;
        args.zoomX = in.Int();
        args.zoomY = in.Int();
        args.angle = in.Int();
        args.anchor = in.Byte() % 5;
        args.colour = in.Int();
        args.delay = in.Int() % 50;
        args.relative = in.Byte() & 1;
        PictureManager& pictures = runtime.pictureManager;
        switch (code % 10) {
        case 0:
            pictures.ShowPictures(first, last, args, false, place);
            break;
        case 1:
            pictures.ShowPictures(first, last, args, true, place);
            break;
        case 2:
            pictures.ShowPicturesFreeTransform(first, last, args, place);
            break;
        case 3:
            pictures.ShowStringPictures(first, last, args, place);
            break;
        case 4:
            pictures.ChangePictures(first, last, args, place);
            break;
        case 5:
            pictures.ChangePicturesFreeTransform(first, last, args, place);
            break;
        case 6:
            pictures.ErasePictures(first, last, args.frames, args.delay, args.colour);
            break;
        case 7:
            pictures.SetEffect(first, last, in.Byte() % 12, args.x, args.y, args.pattern, args.frames);
            break;
        case 8:
            // The scroll comes from the picture's x and y, and the info kind ranges from 0 to 21.
            map.scrollX = args.x;
            map.scrollY = args.y;
            pictures.GetPictureInfo(first, in.Byte() % 22);
            break;
        default:
            pictures.CancelPending(first, last);
            break;
        }
        // Runs one to four frames, each one updating every picture and then drawing layers -2 to
        // 1.
        for (int frame = in.Byte() % 4; frame >= 0; --frame) {
            pictures.UpdateAll();
            for (int32_t layer = -2; layer <= 1; ++layer)
                pictures.DrawLayer(layer);
        }
        // Clearing the record after each op keeps the recorded calls from piling up over 64 ops.
        GfxClearRecordedCalls();
    }
    runtime.pictureManager.Reset(true);
    // The log and the reports are cleared so that nothing builds up from one input to the next.
    runtime.DebugLogText.clear();
    fuzz::ForgetReports();
    return 0;
}
