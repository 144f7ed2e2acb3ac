// PNG (libpng) and JPEG (libjpeg) encoders writing to memory, and the file write behind them.
#include "platform/graphics/image_save.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/files/replacing_write.h"

namespace tarn {

// True only for FileWriteResult::Written; every other result counts as failure.
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    return WriteFileReplacing(std::filesystem::path(path), bytes) == FileWriteResult::Written;
}

namespace {
// libpng write callback that appends each chunk to the vector passed through png_set_write_fn.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// There is nothing to flush for an in-memory vector.
void PngFlush(png_structp) {}
} // namespace

bool EncodePng(const uint8_t* pixels, int width, int height, bool keepAlpha, int level, std::vector<uint8_t>& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    // No error functions are passed, so libpng's default handler reports the error and longjmps to
    // the jmpbuf set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row; // made before setjmp, so the jump crosses no constructor
    // On a libpng error the partial output is dropped along with the structs.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, PngWriteToVector, PngFlush);
    // Clamped to zlib's 0..9, so 12 becomes 9 and -1 becomes 0.
    png_set_compression_level(png, level < 0 ? 0 : level > 9 ? 9 : level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = keepAlpha ? 4 : 3;
    row.resize(static_cast<size_t>(width) * channels);
    // Copies the first channels bytes of each RGBA source pixel, so with keepAlpha false the alpha
    // byte is dropped.
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x)
            std::memcpy(row.data() + static_cast<size_t>(x) * channels, src + static_cast<size_t>(x) * 4, channels);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SavePngFile(const std::string& path, const uint8_t* pixels, int width, int height, bool keepAlpha, int level) {
    std::vector<uint8_t> bytes;
    return EncodePng(pixels, width, height, keepAlpha, level, bytes) && WriteWholeFile(path, bytes);
}

namespace {
struct JpegWriteError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
// Replaces libjpeg's default exit, which ends the process; the cast works because base is the
// first member.
void JpegWriteErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegWriteError*>(info->err)->jump, 1);
}
} // namespace

bool EncodeJpeg(const uint8_t* pixels, int width, int height, int quality, bool subsample, std::vector<uint8_t>& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    jpeg_compress_struct info;
    JpegWriteError jerr;
    info.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = JpegWriteErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    // libjpeg allocates buffer through jpeg_mem_dest, and it is freed with std::free on both the
    // error and the success path.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &bufferSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs in_color_space set first. It fills the component table that is
    // changed below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    // Component 0 is luma. A horizontal factor of 2 on it halves the colour planes horizontally,
    // and a vertical factor of 1 makes that 2x1 instead of the default 2x2.
    info.comp_info[0].h_samp_factor = subsample ? 2 : 1;
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each jpeg_write_scanlines call advances next_scanline, and each RGBA row is packed to
        // RGB first.
        const uint8_t* src = pixels + static_cast<size_t>(info.next_scanline) * width * 4;
        for (int x = 0; x < width; ++x)
            std::memcpy(line.data() + x * 3, src + x * 4, 3);
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The memory buffer holds the complete JPEG only after jpeg_finish_compress.
    out.assign(buffer, buffer + bufferSize);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

} // namespace tarn
