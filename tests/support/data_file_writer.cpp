// Data-file images for tests and tools: two-pass bodies and heads in every form.
#include "data_file_writer.h"

#include <fstream>
#include <iterator>

#include "data/data_file_format.h"

namespace tarn::test {

std::vector<uint8_t> WriteImage(const std::function<void(DataFileBuffer&)>& writer) {
    // Each call uses a fresh cursor, so no state carries over between images.
    DataFileBuffer cursor;
    return WriteTwoPass(cursor, writer);
}

std::vector<uint8_t> MakeDataFile(std::span<const uint8_t> body, const HeadOptions& options) {
    const size_t headSize = DataFileHeadSize(options.head);
    // The head is reserved as zeros of the size that options.head needs, and the body follows it.
    // Each path below then fills in only the head bytes or scrambles the body in place.
    std::vector<uint8_t> image(headSize, 0);
    image.insert(image.end(), body.begin(), body.end());
    if (!options.scrambled) {
        WritePlainHead(image, options.head, options.kind);
        return image;
    }
    // Seeding with fillerSeed makes the filler bytes the same on every run with the same seed.
    CrtRandom generator(options.fillerSeed);
    if (!options.gameDat) {
        SealDataFile(image, options.head, options.seeds, generator);
        return image;
    }
    namespace fmt = data_file_format;
    // The Game.dat form scrambles only the body, from headSize to the end. It then fills the whole
    // head with generator bytes. The three seeds are written last because the filler would
    // otherwise overwrite them.
    ScrambleDataFile("", image, static_cast<int32_t>(headSize), static_cast<int32_t>(image.size()), 3, options.seeds, 0,
                     nullptr);
    for (size_t i = 0; i < headSize; ++i)
        image[i] = static_cast<uint8_t>(generator.Next());
    for (int i = 0; i < 3; ++i)
        image[fmt::kGameDatSeedPositions[i]] = options.seeds[i];
    return image;
}

void WriteBinaryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // Missing parent folders are created first. trunc replaces any existing file instead of
    // writing over part of it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBinaryFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace tarn::test
