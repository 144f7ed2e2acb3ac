// FreeType rasterising: shared faces, one FreeType size per style, coverage bitmaps and edges.
#include "platform/text/font_rasterizer.h"
#include "platform/files/plain_file.h"
#include "platform/system/fuzz_coverage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_BITMAP_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace tarn {

namespace {

std::atomic<int> gGlyphSizeLimit{1024};

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

// Faces are opened once per file and shared by every style through FreeType sizes.
struct SharedFace {
    FT_Face face = nullptr;
    int users = 0;
    std::vector<FT_Byte> bytes; // the file, where the face is opened from memory
    void* mapped = nullptr;     // or the file's mapping
    size_t mappedSize = 0;
};
// Kept for the whole process (never destroyed), so no exit-time destructor can outlive it.
std::map<std::pair<std::string, int>, SharedFace>& Faces() {
    static auto* faces = new std::map<std::pair<std::string, int>, SharedFace>;
    return *faces;
}

void ReleaseFile(SharedFace& slot) {
    if (slot.mapped) ::munmap(slot.mapped, slot.mappedSize);
    slot.mapped = nullptr;
    slot.bytes.clear();
}

// The face is opened from a file that the font layer has opened itself, as a plain file without waiting (a FIFO
// named like a font would hold FreeType's own open for good), then mapped as FreeType maps a file it opens by path.
// The fuzz build reads small face files (the fuzzer's inputs) into memory instead: on virtual machines a map and an
// unmap cost more than the parse itself.
FT_Error NewFace(const std::string& path, int index, SharedFace& slot) {
    const int fd = OpenPlainFile(path, O_RDONLY);
    if (fd < 0) return FT_Err_Cannot_Open_Resource;
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && info.st_size > 0 &&
                       static_cast<uint64_t>(info.st_size) <= static_cast<uint64_t>(LONG_MAX);
    const auto size = sized ? static_cast<size_t>(info.st_size) : 0;
#ifdef TARN_FUZZ_BUILD
    constexpr bool kReadWhole = true;
#else
    constexpr bool kReadWhole = false;
#endif
    if (sized && (!kReadWhole || size > (1u << 20))) {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            slot.mapped = map;
            slot.mappedSize = size;
        }
    }
    if (sized && !slot.mapped) {
        slot.bytes.resize(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd, slot.bytes.data() + done, size - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        slot.bytes.resize(done);
    }
    ::close(fd);
    const FT_Byte* base = slot.mapped ? static_cast<const FT_Byte*>(slot.mapped) : slot.bytes.data();
    const size_t length = slot.mapped ? slot.mappedSize : slot.bytes.size();
    if (length == 0) return FT_Err_Cannot_Open_Resource;
    const FT_Error error = FT_New_Memory_Face(Library(), base, static_cast<FT_Long>(length), index, &slot.face);
    if (error != 0) ReleaseFile(slot);
    return error;
}

FT_Face AcquireFace(const std::string& path, int index) {
    if (!Library() || path.empty()) return nullptr;
    auto& slot = Faces()[{path, index}];
    if (!slot.face && NewFace(path, index, slot) != 0) {
        slot.face = nullptr;
        Faces().erase({path, index});
        return nullptr;
    }
    ++slot.users;
    return slot.face;
}

void ReleaseFace(const std::string& path, int index) {
    auto it = Faces().find({path, index});
    if (it == Faces().end()) return;
    if (--it->second.users == 0) {
        FT_Done_Face(it->second.face);
        ReleaseFile(it->second);
        Faces().erase(it);
    }
}

// Copies a FreeType bitmap of any pixel mode into 8-bit coverage.
TARN_NO_FUZZ_COVERAGE CoverageImage ToCoverage(const FT_Bitmap& bitmap) {
    CoverageImage image;
    image.width = static_cast<int>(bitmap.width);
    image.height = static_cast<int>(bitmap.rows);
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    if (image.Empty()) return image;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
        for (int x = 0; x < image.width; ++x) {
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                out[x] = static_cast<uint8_t>(bitmap.num_grays > 1 ? row[x] * 255 / (bitmap.num_grays - 1) : row[x]);
                break;
            case FT_PIXEL_MODE_BGRA:
                out[x] = row[x * 4 + 3];
                break;
            default:
                out[x] = 0;
                break;
            }
        }
    }
    return image;
}

} // namespace

void SetGlyphSizeLimit(int pixels) {
    gGlyphSizeLimit.store(std::max(1, pixels), std::memory_order_relaxed);
}

TARN_NO_FUZZ_COVERAGE CoverageImage DilateCoverage(const CoverageImage& image, int radius) {
    if (radius <= 0 || image.Empty()) return image;
    CoverageImage out;
    out.width = image.width + 2 * radius;
    out.height = image.height + 2 * radius;
    out.left = image.left - radius;
    out.top = image.top - radius;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    // A round pen: each row dy of the pen reaches this far sideways.
    std::vector<int> reach(static_cast<size_t>(2 * radius + 1));
    for (int dy = -radius; dy <= radius; ++dy) {
        int dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius)
            ++dx;
        reach[static_cast<size_t>(dy + radius)] = dx;
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t value = image.At(x, y);
            if (value == 0) continue;
            for (int dy = -radius; dy <= radius; ++dy) {
                int span = reach[static_cast<size_t>(dy + radius)];
                uint8_t* row =
                    out.pixels.data() + static_cast<size_t>(y + radius + dy) * static_cast<size_t>(out.width);
                for (int dx = -span; dx <= span; ++dx) {
                    uint8_t& target = row[x + radius + dx];
                    target = std::max(target, value);
                }
            }
        }
    }
    return out;
}

struct FontRasterizer::SizedFace {
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    FT_Size size = nullptr;

    ~SizedFace() {
        if (size) FT_Done_Size(size);
        if (face) ReleaseFace(path, index);
    }

    static std::unique_ptr<SizedFace> Open(const std::string& path, int index, int cellHeight) {
        auto sized = std::make_unique<SizedFace>();
        sized->path = path;
        sized->index = index;
        sized->face = AcquireFace(path, index);
        if (!sized->face) return nullptr;
        if (FT_New_Size(sized->face, &sized->size) != 0) {
            sized->size = nullptr;
            return nullptr;
        }
        FT_Activate_Size(sized->size);
        if (FT_IS_SCALABLE(sized->face)) {
            // The cell (ascent + descent) is the requested height, as game font sizes mean it.
            FT_Size_RequestRec request{};
            request.type = FT_SIZE_REQUEST_TYPE_CELL;
            request.height = static_cast<FT_Long>(cellHeight) * 64;
            if (FT_Request_Size(sized->face, &request) != 0) return nullptr;
        } else if (sized->face->num_fixed_sizes > 0) {
            int best = 0;
            for (int i = 1; i < sized->face->num_fixed_sizes; ++i) {
                if (std::abs(sized->face->available_sizes[i].height - cellHeight) <
                    std::abs(sized->face->available_sizes[best].height - cellHeight))
                    best = i;
            }
            if (FT_Select_Size(sized->face, best) != 0) return nullptr;
        } else {
            return nullptr;
        }
        return sized;
    }
};

FontRasterizer::FontRasterizer(const FontStyle& style) : style_(style) {}

FontRasterizer::~FontRasterizer() = default;

std::unique_ptr<FontRasterizer> FontRasterizer::Open(const FontStyle& style) {
    std::unique_ptr<FontRasterizer> rasterizer(new FontRasterizer(style));
    int size = std::max(1, style.size);
    rasterizer->primary_ = SizedFace::Open(style.path, style.index, size);
    if (!rasterizer->primary_) return nullptr;
    if (!style.fallbackPath.empty() && (style.fallbackPath != style.path || style.fallbackIndex != style.index))
        rasterizer->fallback_ = SizedFace::Open(style.fallbackPath, style.fallbackIndex, size);
    rasterizer->ascent_ = static_cast<int>((rasterizer->primary_->size->metrics.ascender + 32) >> 6);
    return rasterizer;
}

RasterGlyph FontRasterizer::Rasterize(char32_t codePoint, bool withImages) {
    RasterGlyph glyph;
    SizedFace* sized = primary_.get();
    FT_UInt index = FT_Get_Char_Index(sized->face, codePoint);
    if (index == 0 && fallback_) {
        FT_UInt other = FT_Get_Char_Index(fallback_->face, codePoint);
        if (other != 0) {
            sized = fallback_.get();
            index = other;
        }
    }
    FT_Activate_Size(sized->size);
    FT_Int32 flags = style_.antialias ? (FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(sized->face, index, flags) != 0) return glyph;
    FT_GlyphSlot slot = sized->face->glyph;
    FT_Pos extra = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (style_.thickness >= 7) {
            // Heavier weights than the face has: embolden by a share of the size per step.
            int level = std::min(style_.thickness - 6, 3);
            extra = std::max<FT_Pos>(32, static_cast<FT_Pos>(style_.size) * 64 * level / 24);
            FT_Outline_Embolden(&slot->outline, extra);
        }
        if (style_.italic) FT_GlyphSlot_Oblique(slot);
    }
    // A damaged or hostile face can claim any advance and any extent: the advance is kept within a
    // few cells, and a glyph larger than an atlas page is not rendered at all (it could not be drawn).
    FT_Pos advance = (slot->advance.x + extra + 32) >> 6;
    glyph.advance = static_cast<int>(std::clamp<FT_Pos>(advance, 0, 8 * static_cast<FT_Pos>(style_.size) + 64));
    bool hasInk = slot->format == FT_GLYPH_FORMAT_OUTLINE ? slot->outline.n_points > 0
                                                          : (slot->bitmap.width > 0 && slot->bitmap.rows > 0);
    const FT_Pos limit = gGlyphSizeLimit.load(std::memory_order_relaxed);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && hasInk) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if ((box.xMax - box.xMin) / 64 > limit || (box.yMax - box.yMin) / 64 > limit) return glyph;
    } else if (FT_Pos{slot->bitmap.width} > limit || FT_Pos{slot->bitmap.rows} > limit) {
        return glyph;
    }
    if (style_.edge > 0 && hasInk) glyph.advance += 2 * style_.edge;
    if (!withImages || !hasInk) return glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, style_.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return glyph;
    glyph.fill = ToCoverage(slot->bitmap);
    if (!style_.antialias) {
        for (uint8_t& value : glyph.fill.pixels)
            value = value >= 128 ? 255 : 0;
    }
    // The edge starts at the pen: the glyph sits `edge` pixels right of and below where it would.
    glyph.fill.left = slot->bitmap_left + style_.edge;
    glyph.fill.top = ascent_ - slot->bitmap_top + style_.edge;
    if (style_.edge > 0) glyph.edge = DilateCoverage(glyph.fill, style_.edge);
    return glyph;
}

} // namespace tarn
