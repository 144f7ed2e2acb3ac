// Test-image writers: PNG (libpng), JPEG (libjpeg), TIFF (libtiff) and BMP (by hand).
#include "image_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

namespace tarn::test {

namespace {
// libpng's write callback appends each block of encoded output to the vector that was registered
// as the I/O pointer.
void PngToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes to memory, so a flush has nothing to do.
void PngNoFlush(png_structp) {}

// Little-endian, as BMP header fields are stored: Put32 of 0x12345678 appends 78 56 34 12.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
} // namespace

std::vector<uint8_t> WritePng(const TestImage& img, PngKind kind) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error functions given, libpng long-jumps back here on failure, and the failure
    // leaves as an exception.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &out, PngToVector, PngNoFlush);
    // Grey16 falls through to plain grey; only Grey16 gets 16 bits per sample.
    int colorType = kind == PngKind::Rgba        ? PNG_COLOR_TYPE_RGBA
                    : kind == PngKind::Rgb       ? PNG_COLOR_TYPE_RGB
                    : kind == PngKind::Palette   ? PNG_COLOR_TYPE_PALETTE
                    : kind == PngKind::GreyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                                                 : PNG_COLOR_TYPE_GRAY;
    int depth = kind == PngKind::Grey16 ? 16 : 8;
    png_set_IHDR(png, info, img.width, img.height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::map<uint32_t, int> index;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (kind == PngKind::Palette) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = img.at(x, y);
                // The key packs all four channels, so two pixels with equal RGB but different
                // alpha get separate entries. Indices follow first appearance in row order.
                uint32_t key = (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
                if (index.count(key)) continue;
                index[key] = static_cast<int>(palette.size());
                palette.push_back(png_color{p[0], p[1], p[2]});
                alphas.push_back(p[3]);
            }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        // The alpha list runs parallel to the palette, entry for entry.
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // Eight bytes per pixel is more than any kind writes; the most is four, for RGBA.
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * 8);
    for (int y = 0; y < img.height; ++y) {
        size_t n = 0;
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            switch (kind) {
            case PngKind::Rgba:
                std::memcpy(&row[n], p, 4), n += 4;
                break;
            case PngKind::Rgb:
                std::memcpy(&row[n], p, 3), n += 3;
                break;
            case PngKind::GreyAlpha:
                row[n++] = p[0], row[n++] = p[3];
                break;
            case PngKind::Grey16:
                // Both bytes of the big-endian sample are the red value, so 0x80 becomes 0x8080
                // (the value times 257).
                row[n++] = p[0], row[n++] = p[0];
                break;
            case PngKind::Palette:
                // Looks up the same four-channel key that was built while collecting the palette.
                row[n++] = uint8_t(index[(uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]]);
                break;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> WriteJpeg(const TestImage& img, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets its size; the buffer is copied out and freed
    // after compression.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = img.width;
    info.image_height = img.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, quality, TRUE);
    // jpeg_set_defaults samples luma at 2x2, which halves the chroma resolution; 1x1 keeps chroma
    // at full resolution.
    info.comp_info[0].h_samp_factor = 1, info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> line(static_cast<size_t>(img.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < img.width; ++x)
            std::memcpy(&line[x * 3], img.at(x, info.next_scanline), 3);
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> WriteTiff(const TestImage& img, bool alpha) {
    // libtiff writes to a named file here, so the image goes through a temporary file that is read
    // back and removed.
    char path[] = "/tmp/tarn-tiff-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("no temp file");
    // Only the unique name is needed; TIFFOpen reopens the file by that name.
    close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    int channels = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Four rows per strip: a height of 10 gives strips of 4, 4 and 2 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    if (alpha) {
        // Unassociated alpha: colours are stored as given, not multiplied by alpha.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * channels);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x)
            std::memcpy(&row[x * channels], img.at(x, y), channels);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
    std::vector<uint8_t> out = ReadFileBytes(path);
    std::remove(path);
    return out;
}

std::vector<uint8_t> WriteBmp(const TestImage& img, BmpKind kind) {
    int bits = kind == BmpKind::Rgba32 ? 32 : kind == BmpKind::Palette8 ? 8 : 24;
    std::map<uint32_t, int> index;
    std::vector<uint32_t> palette;
    if (kind == BmpKind::Palette8)
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = img.at(x, y);
                // The palette key ignores alpha. Stored as a little-endian 32-bit word, 0x00RRGGBB
                // lays out as B, G, R, 0, which is BMP's palette entry order.
                uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
                if (!index.count(key)) index[key] = static_cast<int>(palette.size()), palette.push_back(key);
            }
    // Rows are padded to a multiple of four bytes: a width of 5 at 24 bits is 15 bytes, so the
    // stride is 16.
    uint32_t stride = ((img.width * bits + 31) / 32) * 4;
    // The 14-byte file header, the 40-byte info header, then 4 bytes per palette entry.
    uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
    std::vector<uint8_t> out;
    out.push_back('B'), out.push_back('M');
    Put32(out, offset + stride * img.height);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, img.width);
    // A negative height marks rows stored top to bottom; otherwise BMP rows run bottom up.
    Put32(out, kind == BmpKind::Rgb24TopDown ? uint32_t(-img.height) : uint32_t(img.height));
    Put16(out, 1);
    Put16(out, bits);
    // Compression 0 means uncompressed pixels.
    Put32(out, 0);
    Put32(out, stride * img.height);
    // The horizontal and vertical resolution in pixels per metre; 2835 is about 72 per inch.
    Put32(out, 2835), Put32(out, 2835);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    for (uint32_t c : palette)
        Put32(out, c);
    for (int r = 0; r < img.height; ++r) {
        // In bottom-up files the first stored row is the image's last one.
        int y = kind == BmpKind::Rgb24TopDown ? r : img.height - 1 - r;
        size_t start = out.size();
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            if (bits == 8) {
                out.push_back(uint8_t(index[(p[0] << 16) | (p[1] << 8) | p[2]]));
            } else {
                // BMP stores channels as blue, green, red, with alpha last in 32-bit files.
                out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
                if (bits == 32) out.push_back(p[3]);
            }
        }
        while (out.size() - start < stride)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> WritePngHeaderOnly(uint32_t width, uint32_t height) {
    // The PNG signature, then the IHDR length of 13 as a big-endian word.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            chunk.push_back(uint8_t(v >> (8 * i)));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace 0. No IDAT or IEND
    // chunk follows.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    // The CRC covers the chunk type and data, not the length.
    uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(crc >> (8 * i)));
    return out;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

} // namespace tarn::test
