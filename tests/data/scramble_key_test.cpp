// The scrambling key made in blocks from many generator lanes, against the generator stepped once per byte.
#include "data/scramble_key.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/crt_random.h"
#include "data/data_file_format.h"

namespace tarn {
namespace {

// The plain definition: one generator step per visited byte.
void XorOneStepAtATime(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift) {
    CrtRandom generator(seed);
    for (size_t i = 0; i < range.size(); i += stride)
        range[i] ^= static_cast<uint8_t>(generator.Next() >> shift);
}

TEST(ScrambleKey, BothPathsGiveTheOneStepGeneratorsBytes) {
    // Sizes around the lanes (32), the block (4,096) and their multiples, up to 100,003.
    const size_t sizes[] = {0, 1, 2, 31, 32, 33, 63, 4095, 4096, 4097, 8191, 3 * 4096 + 17, 24 * 4096 + 1, 100003};
    std::mt19937 random(20261213);
    const uint32_t seeds[] = {0, 1, 0xFF, 0xFFFFFFFF, static_cast<uint32_t>(random()), static_cast<uint32_t>(random())};
    std::vector<uint8_t> data(100003 + 5);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    for (const KeyPath path : {KeyPath::Fastest, KeyPath::Avx2, KeyPath::Plain}) {
        for (size_t size : sizes) {
            for (int pass = 0; pass < 3; ++pass) {
                for (uint32_t seed : seeds) {
                    // Offset 5: a range that starts inside the buffer, as the body after a file's head does.
                    for (size_t offset : {size_t{0}, size_t{5}}) {
                        SCOPED_TRACE(testing::Message()
                                     << "path " << static_cast<int>(path) << ", size " << size << ", pass " << pass
                                     << ", seed " << seed << ", offset " << offset);
                        std::vector<uint8_t> made = data, expected = data;
                        const size_t stride = data_file_format::kStrides[pass];
                        const int shift = data_file_format::kRandShifts[pass];
                        XorKeystream(std::span(made).subspan(offset, size), stride, seed, shift, path);
                        XorOneStepAtATime(std::span(expected).subspan(offset, size), stride, seed, shift);
                        ASSERT_EQ(made, expected);
                    }
                }
            }
        }
    }
}

TEST(ScrambleKey, AllPassesInOneWalkGiveTheBytesOfThePassesInTurn) {
    // Sizes around the walk's blocks (4,032 bytes) and the vector pieces (16, 32 and 64 bytes), every path.
    const size_t sizes[] = {0,         1,     15, 16, 47, 63, 64, 65, 112, 127, 4031, 4032, 4033, 3 * 4032 + 335,
                            8064 + 63, 100003};
    std::mt19937 random(20261214);
    std::vector<uint8_t> data(100003);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    // The format's passes, and four passes with the other strides the vector walks take (all dividing 63).
    const std::vector<KeystreamPass> passSets[] = {
        {{data_file_format::kStrides[0], 0x5A, data_file_format::kRandShifts[0]},
         {data_file_format::kStrides[1], 0x01, data_file_format::kRandShifts[1]},
         {data_file_format::kStrides[2], 0xFF, data_file_format::kRandShifts[2]}},
        {{1, 0x12345678, 3}, {9, 7, 0}, {21, 0xFFFFFFFF, 5}, {63, 99, 7}}};
    for (const auto& passes : passSets)
        for (const KeyPath path : {KeyPath::Fastest, KeyPath::Avx2, KeyPath::Plain}) {
            for (size_t size : sizes) {
                for (size_t passCount = 1; passCount <= passes.size(); ++passCount) {
                    SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", size " << size
                                                    << ", passes " << passCount << " of " << passes.size());
                    std::vector<uint8_t> made(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
                    std::vector<uint8_t> expected = made, summed = made;
                    XorKeystreams(made, std::span(passes).first(passCount), path);
                    for (size_t k = 0; k < passCount; ++k)
                        XorOneStepAtATime(expected, passes[k].stride, passes[k].seed, passes[k].shift);
                    ASSERT_EQ(made, expected);
                    // The walk that also sums leaves the same bytes and gives their 8-bit sum.
                    uint8_t sum = 0x5A;
                    XorKeystreams(summed, std::span(passes).first(passCount), path, &sum);
                    ASSERT_EQ(summed, expected);
                    uint8_t expectedSum = 0;
                    for (uint8_t b : expected)
                        expectedSum = static_cast<uint8_t>(expectedSum + b);
                    ASSERT_EQ(sum, expectedSum);
                }
            }
        }
}

TEST(ScrambleKey, AWalkInPiecesGivesTheWholeWalksBytesAndSums) {
    for (uint64_t steps : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
        CrtRandom stepped(0xA5);
        for (uint64_t i = 0; i < steps; ++i)
            stepped.Next();
        CrtRandom advanced(AdvanceCrtState(0xA5, steps));
        EXPECT_EQ(advanced.Next(), stepped.Next()) << steps;
    }
    std::mt19937 random(20261215);
    std::vector<uint8_t> data(50000);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    const KeystreamPass passes[3] = {{data_file_format::kStrides[0], 0x11, data_file_format::kRandShifts[0]},
                                     {data_file_format::kStrides[1], 0x22, data_file_format::kRandShifts[1]},
                                     {data_file_format::kStrides[2], 0x33, data_file_format::kRandShifts[2]}};
    std::vector<uint8_t> whole = data;
    uint8_t wholeSum = 0;
    XorKeystreams(whole, passes, KeyPath::Plain, &wholeSum);
    // Pieces of multiples of 21 (every stride divides them) of uneven lengths, the last one whatever is left;
    // by the fastest walk and by the AVX2 one.
    for (const KeyPath allowed : {KeyPath::Fastest, KeyPath::Avx2})
        for (size_t piece : {size_t{21}, size_t{4032}, size_t{21 * 500}, size_t{21 * 1001}}) {
            AllowFastestKeyPath(allowed);
            std::vector<uint8_t> made = data;
            uint8_t total = 0;
            for (size_t at = 0; at < made.size(); at += piece) {
                uint8_t sum = 0;
                XorKeystreamsFrom(std::span(made).subspan(at, std::min(piece, made.size() - at)), at, passes, &sum);
                total = static_cast<uint8_t>(total + sum);
            }
            AllowFastestKeyPath(KeyPath::Fastest);
            EXPECT_EQ(made, whole) << piece;
            EXPECT_EQ(total, wholeSum) << piece;
        }
}

} // namespace
} // namespace tarn
