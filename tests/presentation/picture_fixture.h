// A picture test's world: a fresh Runtime, recorded reports, built images, the recording graphics kit, a fake map.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/store_fakes.h"
#include "platform/files/file_stream.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/report_recorder.h"

namespace tarn::test {

// The plain file set with its whole-file reads counted.
inline int gPictureFileReads = 0;
// Wraps the plain read so that each whole-file read adds one to gPictureFileReads before it
// delegates. The table is a function-local static built once, so the pointer handed to
// SetFileStreamTable stays valid across every test.
inline const FileStreamTable& CountingFileTable() {
    static const FileStreamTable table = [] {
        FileStreamTable t = PlainFileStreamTable();
        t.read = [](void* buffer, size_t size, size_t count, FileHandle handle) {
            ++gPictureFileReads;
            return PlainFileStreamTable().read(buffer, size, count, handle);
        };
        return t;
    }();
    return table;
}

class PictureTest : public ::testing::Test {
protected:
    // The recording backend and the screen mode are set before SysInitialize. The counter is reset
    // after the table is installed. The map is linked before InstallRuntime, so the installed
    // runtime already sees it.
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(64, 48, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        SetFileStreamTable(&CountingFileTable());
        gPictureFileReads = 0;
        runtime.links.mapState = &map;
        InstallRuntime(&runtime);
    }
    // Undoes SetUp in reverse, then puts the backend kind back to OpenGl for whatever runs next.
    void TearDown() override {
        InstallRuntime(nullptr);
        SetFileStreamTable(nullptr);
        SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }

    // Writes PNG images of the given sizes under "Data/" (pixel (x, y) = red x, green y).
    void Images(std::initializer_list<std::tuple<const char*, int, int>> images) {
        // All the images go into one spec, so one build writes them together into the recorder's
        // folder.
        Json list = Json::Array();
        for (const auto& [name, w, h] : images)
            list.Push(ImageSpec(name, w, h));
        WriteImages(std::move(list));
    }
    // Writes (or rewrites) one image under "Data/" in one colour (0xRRGGBBAA).
    void PlainImage(const char* name, int w, int h, uint32_t colour) {
        Json image = ImageSpec(name, w, h);
        image.Set("color", static_cast<int64_t>(colour));
        Json list = Json::Array();
        list.Push(image);
        WriteImages(std::move(list));
    }
    static Json ImageSpec(const char* name, int w, int h) {
        Json image = Json::Object();
        image.Set("path", std::string("Data/") + name);
        image.Set("width", static_cast<int64_t>(w));
        image.Set("height", static_cast<int64_t>(h));
        return image;
    }
    void WriteImages(Json list) {
        Json spec = Json::Object();
        spec.Set("images", list);
        WriteGameFiles(BuildGameFiles(spec), recorder.folder());
    }

    // Other fields keep the PictureShowArgs defaults. frames 0 applies a change at once.
    PictureShowArgs Args(const std::string& name, int32_t x = 0, int32_t y = 0, int32_t frames = 0) {
        PictureShowArgs args;
        args.name = name;
        args.x = x;
        args.y = y;
        args.frames = frames;
        return args;
    }
    // Uses the number as both ends of the range and passes the fixture's shared place.
    void Show(int32_t number, const PictureShowArgs& args, bool shape = false) {
        pictures().ShowPictures(number, number, args, shape, place);
    }
    void Change(int32_t number, const PictureShowArgs& args) { pictures().ChangePictures(number, number, args, place); }
    Picture& At(int32_t number) {
        Picture* picture = pictures().Find(number);
        EXPECT_NE(picture, nullptr) << "picture " << number;
        static Picture none;
        return picture ? *picture : none;
    }
    PictureManager& pictures() { return runtime.pictureManager; }
    PictureImageStore& store() { return runtime.pictureImageStore; }
    size_t Reports() const { return recorder.reports.size(); }

    // Members are destroyed in reverse order, so runtime, which points at map, goes before map and
    // recorder.
    ReportRecorder recorder;
    FakeMapState map;
    Runtime runtime;
    // Every command from Show, Change and the tests receives this place.
    PictureCommandPlace place{3, 4, -1, 7};
};

} // namespace tarn::test
