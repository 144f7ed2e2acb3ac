// Image decoders: libpng, libjpeg and libtiff from memory, and a small BMP reader of our own.
#include "platform/graphics/image_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace tarn {

namespace {
// Process-wide limit read by every decoder through ImageSizeAllowed. It changes only through
// SetImageSizeLimit, with no locking around either call.
ImageSizeLimit gLimit;

// Lets an error path set the reason and return false in one statement.
bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}
} // namespace

void SetImageSizeLimit(ImageSizeLimit limit) {
    gLimit = limit;
}
ImageSizeLimit GetImageSizeLimit() {
    return gLimit;
}

// The sides are checked before the product, and && stops at the first false test. So the product
// is formed only from two values no larger than an int maxSide, and it cannot overflow int64. Zero
// or negative sides from a header are rejected. With the defaults, 8192 x 4096 (33554432 pixels)
// passes and 8192 x 4097 fails.
bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= gLimit.maxSide && height <= gLimit.maxSide &&
           width * height <= gLimit.maxPixels;
}

// Decides by the leading signature bytes only, and each test first checks that enough bytes exist.
// Data shorter than two bytes always yields Unknown.
ImageFormat DetectImageFormat(const uint8_t* data, size_t size) {
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
    if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0))
        return ImageFormat::Tiff;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

bool DecodeImage(const uint8_t* data, size_t size, RgbaImage& out, std::string* error) {
    std::string local;
    // Lets the decoders always write a reason, even when the caller passed no string.
    std::string& err = error ? *error : local;
    // Cleared first so a decoder starts from an empty image. It is cleared again on failure below,
    // so partial pixels or sizes never reach the caller.
    out = RgbaImage{};
    bool ok = false;
    if (data == nullptr || size == 0) {
        err = "empty image data";
        return false;
    }
    switch (DetectImageFormat(data, size)) {
    case ImageFormat::Png:
        ok = DecodePng(data, size, out, err);
        break;
    case ImageFormat::Jpeg:
        ok = DecodeJpeg(data, size, out, err);
        break;
    case ImageFormat::Tiff:
        ok = DecodeTiff(data, size, out, err);
        break;
    case ImageFormat::Bmp:
        ok = DecodeBmp(data, size, out, err);
        break;
    case ImageFormat::Unknown:
        err = "unknown image format";
        break;
    }
    if (!ok) out = RgbaImage{};
    return ok;
}

// ---- PNG ------------------------------------------------------------------------------------
namespace {
struct PngReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};
// libpng read callback that copies the next length bytes of the buffer. pos never passes size, so
// size - pos cannot wrap. A read past the end raises png_error, which reaches PngSilentError and
// jumps back into DecodePng.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (length > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}
void PngSilentWarning(png_structp, png_const_charp) {}
// Must not return to libpng. png_longjmp unwinds to the setjmp in DecodePng, which destroys the
// structs and reports damaged data.
[[noreturn]] void PngSilentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
} // namespace

// The full libpng interface: 16-bit samples keep their high byte (no gamma conversion), palette
// and grey widen to RGBA, tRNS becomes alpha.
bool DecodePng(const uint8_t* data, size_t size, RgbaImage& out, std::string& error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
    if (!png) return Fail(error, "out of memory");
    png_infop info = png_create_info_struct(png);
    PngReader reader{data, size, 0};
    std::vector<png_bytep> rows; // made before setjmp, so the jump crosses no constructor
    std::vector<uint8_t>* pixels = &out.pixels;
    // setjmp returns 0 on the first pass. A later libpng error lands here with a nonzero value and
    // takes the cleanup branch, which is also used when the info struct could not be made.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        pixels->clear();
        return Fail(error, "damaged PNG data");
    }
    png_set_read_fn(png, &reader, PngReadFromMemory);
    // Raises libpng's own width and height caps, so ImageSizeAllowed below is the rule that
    // decides.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Checked right after the header is read and before any pixel buffer is sized.
    if (!ImageSizeAllowed(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Fail(error, "PNG size out of range");
    }
    int colorType = png_get_color_type(png, info);
    // Together with the lines below and png_read_update_info, these transforms turn every colour
    // type and depth into 8-bit RGBA. 16-bit samples keep their high byte, sub-byte samples are
    // unpacked, palette and grey become RGB, and tRNS becomes alpha. Images with no alpha get a
    // 0xFF filler after each pixel.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image run every interlace pass itself, so rows come out complete.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms each row must be exactly 4 bytes per pixel. Any other size goes through
    // the error handler as damage instead of overrunning the row buffers.
    if (png_get_rowbytes(png, info) != size_t{w} * 4) png_error(png, "unexpected row size");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    pixels->resize(size_t{w} * h * 4);
    rows.resize(h);
    // Row pointers point straight into out.pixels, so libpng writes the final buffer with no extra
    // copy.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels->data() + size_t{y} * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG -----------------------------------------------------------------------------------
namespace {
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
// Replaces libjpeg's default error exit, which ends the process, with a jump to the setjmp in
// DecodeJpeg. base is the first member of JpegError, so the cast recovers the whole struct.
void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Swallows libjpeg warnings and trace messages.
void JpegSilence(j_common_ptr, int) {}
} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out, std::string& error) {
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = JpegErrorExit;
    jerr.base.emit_message = JpegSilence;
    // The jump skips no destructor: every object it could cross is made before setjmp.
    std::vector<uint8_t>* rows = &out.pixels;
    std::vector<uint8_t> line;
    // Reached again with a nonzero value from JpegErrorExit. The decompress object is destroyed
    // and any pixels are dropped.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        rows->clear();
        return Fail(error, "damaged JPEG data");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // Reads only the header, so image_width and image_height are known before anything is
    // allocated.
    jpeg_read_header(&info, TRUE);
    if (!ImageSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return Fail(error, "JPEG size out of range");
    }
    // Asks libjpeg to convert greyscale and YCbCr input to three-byte RGB, matching the width * 3
    // line buffer below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    // Filled with 255 so alpha is opaque; the loop writes only the three colour bytes of each
    // pixel.
    rows->assign(static_cast<size_t>(out.width) * out.height * 4, 255);
    line.resize(static_cast<size_t>(out.width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line.data();
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        size_t y = info.output_scanline;
        // A short read stops the loop, and rows not reached keep their 255 fill.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        uint8_t* dst = rows->data() + y * out.width * 4;
        for (int x = 0; x < out.width; ++x) {
            dst[x * 4 + 0] = line[x * 3 + 0];
            dst[x * 4 + 1] = line[x * 3 + 1];
            dst[x * 4 + 2] = line[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---- TIFF -----------------------------------------------------------------------------------
namespace {
struct MemoryFile {
    const uint8_t* data;
    toff_t size;
    toff_t pos;
};
// libtiff read callback over the buffer. It returns at most the bytes left, and 0 at or past the
// end or for a non-positive request.
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    toff_t left = f->size - f->pos;
    toff_t count = static_cast<toff_t>(n) < left ? static_cast<toff_t>(n) : left;
    std::memcpy(buf, f->data + f->pos, count);
    f->pos += count;
    return static_cast<tsize_t>(count);
}
// The file is opened read-only, so a write always reports failure.
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    return -1;
}
// Seeks from the start, the current position or the end. A target beyond the data is clamped to
// its size, so pos never exceeds size and the subtraction in TiffRead stays valid.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    toff_t target = base + off;
    if (target > f->size) target = f->size;
    f->pos = target;
    return f->pos;
}
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->size;
}
// With the "m" mode flag libtiff does not map the file; these stubs report that no mapping exists.
int TiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
void TiffSilentHandler(const char*, const char*, va_list) {}
} // namespace

bool DecodeTiff(const uint8_t* data, size_t size, RgbaImage& out, std::string& error) {
    // libtiff's handlers are process-wide. These replace whatever was installed, so problems
    // surface only through the return value.
    TIFFSetErrorHandler(TiffSilentHandler);
    TIFFSetWarningHandler(TiffSilentHandler);
    MemoryFile file{data, static_cast<toff_t>(size), 0};
    TIFF* tif =
        TIFFClientOpen("memory", "rm", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
    if (!tif) return Fail(error, "damaged TIFF header");
    uint32_t w = 0, h = 0;
    // If a tag is missing, its variable stays 0 and the size check rejects the file.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!ImageSizeAllowed(w, h)) {
        TIFFClose(tif);
        return Fail(error, "TIFF size out of range");
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    // Plain 8-bit RGB(A) by scanlines: libtiff's RGBA reader would premultiply unassociated alpha.
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
    // Defaulted reads give the TIFF default where a tag is absent. Photometric has no default and
    // stays 0 when missing, which sends the file to the general path.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The fast path covers only strip-organised, interleaved 8-bit RGB or RGBA whose scanline is
    // exactly width * samples bytes. Under that condition each line read fills the buffer exactly.
    if (bits == 8 && (samples == 3 || samples == 4) && photometric == PHOTOMETRIC_RGB &&
        planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif) &&
        TIFFScanlineSize64(tif) == static_cast<uint64_t>(w) * samples) {
        // The 255 fill gives opaque alpha to 3-sample images; with 4 samples the stored alpha is
        // copied as is.
        out.pixels.assign(static_cast<size_t>(w) * h * 4, 255);
        std::vector<uint8_t> line(static_cast<size_t>(w) * samples);
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
                TIFFClose(tif);
                return Fail(error, "damaged TIFF data");
            }
            uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(dst + x * 4, line.data() + x * samples, samples);
        }
        TIFFClose(tif);
        return true;
    }
    char message[1024] = {};
    // Asks whether libtiff's RGBA reader can handle this layout. message is the 1024-byte buffer
    // that call requires and is not read afterwards.
    if (!TIFFRGBAImageOK(tif, message)) {
        TIFFClose(tif);
        return Fail(error, "unsupported TIFF layout");
    }
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // ORIENTATION_TOPLEFT gives rows top first, as RgbaImage stores them.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(tif);
        return Fail(error, "damaged TIFF data");
    }
    TIFFClose(tif);
    out.pixels.resize(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
        uint32_t p = raster[i];
        // Each raster word packs all four channels, and the TIFFGet macros pull out single bytes.
        uint8_t a = static_cast<uint8_t>(TIFFGetA(p));
        uint8_t r = static_cast<uint8_t>(TIFFGetR(p)), g = static_cast<uint8_t>(TIFFGetG(p)),
                b = static_cast<uint8_t>(TIFFGetB(p));
        // libtiff hands associated (premultiplied) alpha through as stored; images are straight alpha.
        if (a != 0 && a != 255) {
            // Undoes premultiplication: r = 64 with a = 128 gives 64 * 255 / 128 = 127. A colour
            // above its alpha is clamped to 255. Alpha 0 and 255 are left alone, which also keeps
            // the division away from zero.
            r = static_cast<uint8_t>(r * 255u / a > 255u ? 255u : r * 255u / a);
            g = static_cast<uint8_t>(g * 255u / a > 255u ? 255u : g * 255u / a);
            b = static_cast<uint8_t>(b * 255u / a > 255u ? 255u : b * 255u / a);
        }
        out.pixels[i * 4 + 0] = r;
        out.pixels[i * 4 + 1] = g;
        out.pixels[i * 4 + 2] = b;
        out.pixels[i * 4 + 3] = a;
    }
    return true;
}

// ---- BMP ------------------------------------------------------------------------------------
namespace {
uint32_t Le32(const uint8_t* p) {
    // The top byte is widened before its shift. p[3] promoted to int and shifted by 24 could
    // exceed the int range.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Extracts a channel given by a bit mask and widens it to 8 bits.
uint8_t MaskChannel(uint32_t value, uint32_t mask) {
    // A zero mask means the channel is absent, and it reads as 0.
    if (mask == 0) return 0;
    // shift finds the lowest set bit, and the loop ends because mask is nonzero. width then counts
    // the contiguous set bits above it.
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    uint32_t bits = mask >> shift;
    int width = 0;
    while (width < 32 && ((bits >> width) & 1u))
        ++width;
    uint32_t v = (value & mask) >> shift;
    uint32_t maxValue = (width >= 32) ? 0xFFFFFFFFu : ((1u << width) - 1u);
    // Scales the field to 0..255. Mask 0x7C00 gives shift 10, width 5 and maxValue 31, so a field
    // of 16 becomes 16 * 255 / 31 = 131. The product is 64-bit because v can reach 0xFFFFFFFF.
    return static_cast<uint8_t>(static_cast<uint64_t>(v) * 255u / maxValue);
}
} // namespace

// Uncompressed BMPs (1, 4, 8, 16, 24 and 32 bits, with or without bit-field masks), bottom-up or
// top-down. A 32-bit image keeps its alpha channel when it has one that is not all zero.
bool DecodeBmp(const uint8_t* data, size_t size, RgbaImage& out, std::string& error) {
    // 26 bytes cover the file header plus the fields read from the smallest, 12-byte, info header.
    if (size < 26) return Fail(error, "truncated BMP header");
    uint32_t pixelOffset = Le32(data + 10);
    uint32_t headerSize = Le32(data + 14);
    // The info header must be at least 12 bytes and must fit in the data; the 64-bit sum cannot
    // wrap.
    if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > size) return Fail(error, "damaged BMP header");
    int64_t width, height;
    int bits;
    uint32_t compression = 0, colorsUsed = 0;
    // A 12-byte header stores 16-bit width and height, with the height signed. Larger headers
    // store 32-bit signed values and need at least 40 bytes for the fields read here.
    if (headerSize == 12) {
        width = Le16(data + 18);
        height = static_cast<int16_t>(Le16(data + 20));
        bits = Le16(data + 24);
    } else {
        if (headerSize < 40) return Fail(error, "damaged BMP header");
        width = static_cast<int32_t>(Le32(data + 18));
        height = static_cast<int32_t>(Le32(data + 22));
        bits = Le16(data + 28);
        compression = Le32(data + 30);
        colorsUsed = Le32(data + 46);
    }
    // A negative height marks top-down row order; the sign is dropped before the size check.
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (!ImageSizeAllowed(width, height)) return Fail(error, "BMP size out of range");
    // Default masks read 32-bit pixels as BGRX; the next line switches 16-bit pixels to 5-5-5 when
    // no bit fields follow.
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    if (bits == 16) masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
    // Compression 3 and 6 carry masks right after a 40-byte info header. Compression 6, or a
    // header of 56 bytes or more, also carries an alpha mask.
    if (compression == 3 || compression == 6) { // bit fields
        if (bits != 16 && bits != 32) return Fail(error, "unsupported BMP layout");
        size_t at = 14 + 40;
        if (at + 12 > size) return Fail(error, "truncated BMP header");
        masks[0] = Le32(data + at), masks[1] = Le32(data + at + 4), masks[2] = Le32(data + at + 8);
        if (headerSize >= 56 || compression == 6) {
            if (at + 16 > size) return Fail(error, "truncated BMP header");
            masks[3] = Le32(data + at + 12);
        }
    } else if (compression != 0) {
        return Fail(error, "unsupported BMP compression");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported BMP bit depth");
    // Uncompressed 32-bit pixels read their fourth byte as alpha; whether it is kept is decided
    // after the loop.
    if (bits == 32 && compression == 0) masks[3] = 0xFF000000u;

    // Palette of up to 256 entries, 3 or 4 bytes each, right behind the header.
    uint8_t palette[256][3] = {};
    int paletteCount = 0;
    if (bits <= 8) {
        // A 12-byte header uses 3-byte palette entries and larger headers use 4. Entries are
        // stored blue first and are turned into RGB here.
        size_t entrySize = headerSize == 12 ? 3 : 4;
        // A colorsUsed of 0 means the full 2^bits entries, for example 16 for 4-bit images.
        size_t count = colorsUsed ? colorsUsed : (size_t{1} << bits);
        if (count > 256) return Fail(error, "damaged BMP palette");
        size_t at = 14 + headerSize;
        if (at + count * entrySize > size) return Fail(error, "truncated BMP palette");
        for (size_t i = 0; i < count; ++i) {
            palette[i][0] = data[at + i * entrySize + 2];
            palette[i][1] = data[at + i * entrySize + 1];
            palette[i][2] = data[at + i * entrySize + 0];
        }
        paletteCount = static_cast<int>(count);
    }
    // Rows are padded to 4 bytes. Width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, so the
    // stride is 12 bytes.
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    // The check compares against size - pixelOffset only once pixelOffset <= size holds. So the
    // subtraction cannot wrap, and every row read below lies inside data.
    if (pixelOffset > size || stride * height > size - pixelOffset) return Fail(error, "truncated BMP pixels");

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<size_t>(width * height * 4), 255);
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first, so output row y reads file row height - 1 - y.
        const uint8_t* row = data + pixelOffset + stride * (topDown ? y : height - 1 - y);
        uint8_t* dst = out.pixels.data() + y * width * 4;
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            if (bits <= 8) {
                int index;
                // At 4 bits the even pixel is the high nibble; at 1 bit, pixel 0 is the top bit of
                // its byte.
                if (bits == 8)
                    index = row[x];
                else if (bits == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                if (index >= paletteCount) index = 0; // out-of-palette indexes read as the first colour
                dst[0] = palette[index][0], dst[1] = palette[index][1], dst[2] = palette[index][2];
            } else if (bits == 24) {
                dst[0] = row[x * 3 + 2], dst[1] = row[x * 3 + 1], dst[2] = row[x * 3];
            } else {
                // 16-bit and 32-bit pixels are read little-endian and split by the masks.
                uint32_t v = bits == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
                dst[0] = MaskChannel(v, masks[0]);
                dst[1] = MaskChannel(v, masks[1]);
                dst[2] = MaskChannel(v, masks[2]);
                if (masks[3]) {
                    dst[3] = MaskChannel(v, masks[3]);
                    // Records whether any pixel has nonzero alpha, for the pass after the loop.
                    anyAlpha = anyAlpha || dst[3] != 0;
                }
            }
        }
    }
    // Many writers leave the fourth byte of 32-bit pixels at zero: such an image is opaque.
    if (masks[3] && !anyAlpha)
        for (size_t i = 3; i < out.pixels.size(); i += 4)
            out.pixels[i] = 255;
    return true;
}

} // namespace tarn
