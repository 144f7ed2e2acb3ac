// A map-drawing test's world: the world fixture on a small map, the recording graphics kit, built images,
// and the recorded draws named by cache image and entry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/small_map.h"

namespace tarn::test {

// One recorded image draw: the cache name and entry of its handle ("tiles.png#3"; "?" for a handle
// outside the cache), its position, and the call's name.
struct DrawnPiece {
    std::string call;
    std::string piece;
    int x, y;
    bool operator==(const DrawnPiece&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const DrawnPiece& p) {
    return out << p.call << " " << p.piece << " @" << p.x << "," << p.y;
}

class MapDrawTest : public ::testing::Test {
protected:
    explicit MapDrawTest(WorldFixture::Options options = {}) : world(options) {}
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
    }
    void TearDown() override {
        runtime().graphicCache.ReleaseAllGraphics();
        SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }

    Runtime& runtime() { return world.runtime; }
    MapState& map() { return world.runtime.mapState; }

    // PNG images under "Data/" (pixel (x, y) = red x, green y).
    void Images(std::initializer_list<std::tuple<std::string, int, int>> images) {
        Json list = Json::Array();
        for (const auto& [name, w, h] : images) {
            Json image = Json::Object();
            image.Set("path", "Data/" + name);
            image.Set("width", static_cast<int64_t>(w));
            image.Set("height", static_cast<int64_t>(h));
            list.Push(image);
        }
        Json spec = Json::Object();
        spec.Set("images", list);
        WriteGameFiles(BuildGameFiles(spec), world.recorder.folder());
    }

    // "name#entry" of a handle held by the graphics cache.
    std::string PieceName(int handle) {
        const GraphicCache& cache = runtime().graphicCache;
        for (const auto& [name, image] : cache.nameIndex) {
            const auto& list = cache.handles[static_cast<size_t>(image)];
            for (size_t e = 0; e < list.size(); ++e)
                if (list[e] == handle) return name + "#" + std::to_string(e);
        }
        return "?";
    }
    // The image draws since the last clear: GfxDrawImage at its position, the stretched draws at their
    // top-left corner.
    std::vector<DrawnPiece> Drawn() {
        std::vector<DrawnPiece> drawn;
        for (const GfxCall& call : GfxRecordedCalls()) {
            if (call.name == "GfxDrawImage")
                drawn.push_back({call.name, PieceName(static_cast<int>(call.args[2])), static_cast<int>(call.args[0]),
                                 static_cast<int>(call.args[1])});
            else if (call.name == "GfxDrawImageStretched")
                drawn.push_back({call.name, PieceName(static_cast<int>(call.args[4])), static_cast<int>(call.args[0]),
                                 static_cast<int>(call.args[1])});
        }
        return drawn;
    }
    std::vector<GfxCall> Calls(const std::string& name) {
        std::vector<GfxCall> found;
        for (const GfxCall& call : GfxRecordedCalls())
            if (call.name == name) found.push_back(call);
        return found;
    }

    WorldFixture world;
};

} // namespace tarn::test
