// The scrambling key made in blocks from many generator lanes, against the generator stepped once per byte.
#include "data/scramble_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "data/crt_random.h"
#include "data/data_file_format.h"
#include "data/xor_bytes.h"

namespace tarn {
namespace {

// The plain definition: one generator step per visited byte.
void XorOneStepAtATime(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift) {
    if (stride == 0) return; // visits nothing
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

uint8_t SumOf(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

// A copy of `bytes` in a heap block of its own that starts `misalign` bytes before it and ends where it ends: a
// vector load or store past its end is the sanitizer's to see.
struct OwnBlock {
    std::unique_ptr<uint8_t[]> block;
    std::span<uint8_t> bytes;
    OwnBlock(std::span<const uint8_t> content, size_t misalign) : block(new uint8_t[misalign + content.size()]) {
        bytes = {block.get() + misalign, content.size()};
        std::copy(content.begin(), content.end(), bytes.begin());
    }
};

// Sizes from 0 to 100 KB, most of them small enough to end inside the first few blocks and vector pieces.
size_t RandomSize(std::mt19937& random) {
    return std::min<size_t>(100 * 1024, random() % (size_t{2} << (random() % 17)));
}

// Half the sets as the vector walks take them (the first pass visits every byte, up to three later ones with strides
// that divide 63, stride 1 among them, shifts up to 7), half anything the functions accept.
std::vector<KeystreamPass> RandomPasses(std::mt19937& random) {
    static const size_t kWalkStrides[] = {1, 3, 7, 9, 21, 63};
    static const size_t kAnyStrides[] = {0,  1,  2,  3,  4,  5,  6,   7,   8,    9,    13,   14,    15,    16,
                                         17, 21, 31, 32, 63, 64, 126, 127, 1000, 4032, 4033, 65536, 200000};
    const bool walk = random() % 2 == 0;
    std::vector<KeystreamPass> passes(walk ? 1 + random() % 4 : 1 + random() % 10);
    for (size_t k = 0; k < passes.size(); ++k) {
        passes[k].stride = walk ? (k == 0 ? 1 : kWalkStrides[random() % std::size(kWalkStrides)])
                                : kAnyStrides[random() % std::size(kAnyStrides)];
        passes[k].seed = static_cast<uint32_t>(random());
        passes[k].shift = static_cast<int>(random() % (walk ? 8 : 32));
    }
    return passes;
}

std::string Describe(const std::vector<KeystreamPass>& passes) {
    std::string text;
    for (const KeystreamPass& p : passes)
        text += "{" + std::to_string(p.stride) + ", " + std::to_string(p.seed) + ", " + std::to_string(p.shift) + "} ";
    return text;
}

// A way of making the key that a CPU may take: the widest walk, the AVX2 one (forced as the benchmark forces it on
// a CPU that has more), or the base forms alone.
struct KeyWay {
    const char* name;
    KeyPath allowed;
    bool (*available)();
};

bool Always() {
    return true;
}

class KeystreamWay : public ::testing::TestWithParam<KeyWay> {
protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << "this CPU lacks the instructions of the " << GetParam().name;
        AllowFastestKeyPath(GetParam().allowed);
    }
    void TearDown() override { AllowFastestKeyPath(KeyPath::Fastest); }
};

TEST_P(KeystreamWay, RandomPassesGiveTheOneStepGeneratorsBytes) {
    std::mt19937 random(20270311);
    std::vector<uint8_t> data(100 * 1024);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    for (int round = 0; round < 300; ++round) {
        const std::vector<KeystreamPass> passes = RandomPasses(random);
        const size_t size = RandomSize(random);
        const size_t start = random() % (data.size() - size + 1);
        const std::span<const uint8_t> content(data.data() + start, size);
        const size_t misalign = random() % 64;
        SCOPED_TRACE(testing::Message() << "round " << round << ", size " << size << ", misalign " << misalign
                                        << ", passes " << Describe(passes));
        std::vector<uint8_t> expected(content.begin(), content.end());
        for (const KeystreamPass& p : passes)
            XorOneStepAtATime(expected, p.stride, p.seed, p.shift);

        OwnBlock walked(content, misalign), summed(content, misalign), first(content, misalign);
        XorKeystreams(walked.bytes, passes);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), walked.bytes.begin()));
        uint8_t sum = 0x5A;
        XorKeystreams(summed.bytes, passes, KeyPath::Fastest, &sum);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), summed.bytes.begin()));
        ASSERT_EQ(sum, SumOf(expected));

        // One pass alone.
        std::vector<uint8_t> one(content.begin(), content.end());
        XorOneStepAtATime(one, passes[0].stride, passes[0].seed, passes[0].shift);
        XorKeystream(first.bytes, passes[0].stride, passes[0].seed, passes[0].shift);
        ASSERT_TRUE(std::equal(one.begin(), one.end(), first.bytes.begin()));

        // In pieces cut anywhere (odd offsets inside the strides too), each in a block of its own.
        uint8_t total = 0;
        std::vector<uint8_t> pieces;
        for (size_t at = 0; at < size;) {
            const size_t n = std::min(size - at, 1 + random() % (size / 3 + 1));
            OwnBlock piece(content.subspan(at, n), random() % 64);
            uint8_t pieceSum = 0;
            XorKeystreamsFrom(piece.bytes, at, passes, &pieceSum);
            pieces.insert(pieces.end(), piece.bytes.begin(), piece.bytes.end());
            total = static_cast<uint8_t>(total + pieceSum);
            at += n;
        }
        ASSERT_EQ(pieces, expected);
        ASSERT_EQ(total, SumOf(expected));
    }
}

TEST_P(KeystreamWay, ALaterPassOfStrideOneGivesThePassesBytes) {
    // A later pass that visits every byte, as no file of the format has it: between the walks' vector pieces and
    // blocks, and across several blocks.
    const std::vector<KeystreamPass> passSets[] = {{{1, 0x5A, 0}, {1, 0x01, 4}},
                                                   {{1, 7, 3}, {3, 8, 4}, {1, 9, 0}, {7, 10, 7}},
                                                   {{1, 0xFFFFFFFF, 7}, {21, 2, 1}, {63, 3, 2}, {1, 4, 5}}};
    std::mt19937 random(20270312);
    for (const auto& passes : passSets)
        for (size_t size : {size_t{100}, size_t{4031}, size_t{4032}, size_t{4033}, size_t{3 * 4032 + 65}}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", passes " << Describe(passes));
            std::vector<uint8_t> content(size);
            for (uint8_t& b : content)
                b = static_cast<uint8_t>(random());
            std::vector<uint8_t> expected = content;
            for (const KeystreamPass& p : passes)
                XorOneStepAtATime(expected, p.stride, p.seed, p.shift);
            OwnBlock made(content, 3);
            XorKeystreams(made.bytes, passes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), made.bytes.begin()));
        }
}

INSTANTIATE_TEST_SUITE_P(Ways, KeystreamWay,
                         ::testing::Values(KeyWay{"widest walk", KeyPath::Fastest, CpuHasAvx512Bytes},
                                           KeyWay{"AVX2 walk", KeyPath::Avx2, CpuHasAvx2},
                                           KeyWay{"base forms", KeyPath::Plain, Always}),
                         [](const testing::TestParamInfo<KeyWay>& info) {
                             return std::string(info.param.allowed == KeyPath::Fastest ? "Widest"
                                                : info.param.allowed == KeyPath::Avx2  ? "Avx2"
                                                                                       : "Base");
                         });

} // namespace
} // namespace tarn
