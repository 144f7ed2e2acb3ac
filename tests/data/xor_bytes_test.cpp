// The key exclusive-or in its AVX2 and base forms, alone and as the archive key stream, against a byte loop.
#include "data/xor_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "data/archive_format.h"

namespace tarn {
namespace {

// `size` random bytes at `misalign` bytes into a heap block of their own that ends where they end.
struct OwnBlock {
    std::unique_ptr<uint8_t[]> block;
    uint8_t* bytes;
    OwnBlock(std::mt19937& random, size_t size, size_t misalign) : block(new uint8_t[misalign + size]) {
        bytes = block.get() + misalign;
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(random());
    }
};

struct XorWay {
    const char* name;
    bool avx2;
};

class XorBytesWay : public ::testing::TestWithParam<XorWay> {
protected:
    void SetUp() override {
        if (GetParam().avx2 && !CpuHasAvx2()) GTEST_SKIP() << "this CPU has no AVX2";
        AllowAvx2(GetParam().avx2);
    }
    void TearDown() override { AllowAvx2(true); }
};

TEST_P(XorBytesWay, RandomRangesGiveTheByteLoopsBytes) {
    std::mt19937 random(20270314);
    for (int round = 0; round < 200; ++round) {
        const size_t size = std::min<size_t>(100 * 1024, random() % (size_t{2} << (random() % 17)));
        const uint64_t phase = (uint64_t{random()} << 32) | random();
        SCOPED_TRACE(testing::Message() << "round " << round << ", size " << size << ", phase " << phase);
        OwnBlock data(random, size, random() % 64), key(random, size, random() % 64),
            source(random, size, random() % 64), out(random, size, random() % 64);
        std::vector<uint8_t> expected(data.bytes, data.bytes + size);
        for (size_t i = 0; i < size; ++i)
            expected[i] ^= key.bytes[i];
        XorBytes(data.bytes, key.bytes, size);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), data.bytes));

        for (size_t i = 0; i < size; ++i)
            expected[i] = source.bytes[i] ^ key.bytes[i];
        XorBytesCopy(out.bytes, source.bytes, key.bytes, size);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.bytes));

        // The archive key stream: key byte (phase + i) mod 12 over byte i, in place and as a copy.
        ArchiveKey archiveKey;
        for (uint8_t& b : archiveKey)
            b = static_cast<uint8_t>(random());
        for (size_t i = 0; i < size; ++i)
            expected[i] =
                source.bytes[i] ^ archiveKey[(phase % archive_format::kKeySize + i) % archive_format::kKeySize];
        XorArchiveCopy({out.bytes, size}, source.bytes, phase, archiveKey);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.bytes));
        XorArchiveData({source.bytes, size}, phase, archiveKey);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), source.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, XorBytesWay, ::testing::Values(XorWay{"AVX2", true}, XorWay{"base", false}),
                         [](const testing::TestParamInfo<XorWay>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarn
