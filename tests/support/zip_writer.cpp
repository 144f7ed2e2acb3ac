// Zip archive writer of the test support (deflate through zlib).
#include "support/zip_writer.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace tarn::test {

namespace {

// Zip header fields are little-endian: Put16(out, 0x0403) appends 0x03 then 0x04, and Put32 writes
// its low half first.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Window bits of -15 give raw deflate with no zlib header or trailer, which zip method 8 stores.
// The buffer is sized by deflateBound, so one Z_FINISH call takes all the input, and the string is
// then cut to total_out.
std::string Deflate(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

// Local entries and central records are built side by side, then the central directory and the end
// record that points at it are appended; offsets are byte positions in the archive string, so
// every size and offset must fit in 32 bits.
std::string WriteZipArchive(const std::vector<ZipEntrySpec>& entries) {
    std::string archive;
    std::string central;
    for (const ZipEntrySpec& entry : entries) {
        const std::string body = entry.deflate ? Deflate(entry.data) : entry.data;
        // The CRC is taken over the uncompressed data, whether or not the body is deflated.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        // The XOR flips bits, so the stored CRC never equals the real one, in both the local and
        // the central header.
        if (entry.badCrc) crc ^= 0x5A5A5A5Au;
        const uint32_t flags = entry.utf8Name ? 0x0800 : 0;
        const uint32_t method = entry.deflate ? 8 : 0;
        // Where this entry's local header starts; the central record repeats it so a reader can
        // find the entry.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        // The fields from flags through the extra-field length are the same in the local header
        // and the central record, so both take them from this lambda: the compressed size is the
        // body's, the uncompressed size the data's.
        auto common = [&](std::string& out) {
            Put16(out, flags);
            Put16(out, method);
            Put16(out, 0);    // time
            Put16(out, 0x21); // date: 1980-01-01
            Put32(out, crc);
            Put32(out, static_cast<uint32_t>(body.size()));
            Put32(out, static_cast<uint32_t>(entry.data.size()));
            Put16(out, static_cast<uint32_t>(entry.name.size()));
            Put16(out, 0); // extra field
        };
        // Local file header signature and version needed 20, followed by the name and the body
        // with no data descriptor.
        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        common(archive);
        archive += entry.name;
        archive += body;

        // Central record signature, then version made by, then version needed.
        Put32(central, 0x02014b50);
        Put16(central, (3u << 8) | 20u); // made on Unix: the external attributes hold the mode
        Put16(central, 20);
        common(central);
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        // The mode goes into the upper 16 bits of the 32-bit external attributes, where a reader
        // that sees the Unix version made by looks for it.
        Put32(central, entry.unixMode << 16);
        Put32(central, offset);
        central += entry.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(archive.size());
    archive += central;
    // End record: disk numbers 0, the entry count twice (this disk and in all), the central
    // directory's size and offset, and an empty comment.
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<uint32_t>(entries.size()));
    Put16(archive, static_cast<uint32_t>(entries.size()));
    Put32(archive, static_cast<uint32_t>(central.size()));
    Put32(archive, centralOffset);
    Put16(archive, 0);
    return archive;
}

// Opened binary with truncation, so an older archive at the path is replaced by exactly these
// bytes.
void WriteZipFile(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = WriteZipArchive(entries);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tarn::test
