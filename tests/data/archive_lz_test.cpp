// The LZ decoder: a table of coded units, damaged blocks, and round trips through the builder's encoder.
#include "data/archive_lz.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "support/lz_encoder.h"

namespace tarn {
namespace {

// A block with escape byte `escape` around `stream`; the decoded size is `decodedSize`.
std::vector<uint8_t> Block(uint32_t decodedSize, uint8_t escape, std::vector<uint8_t> stream) {
    std::vector<uint8_t> block;
    const uint32_t encoded = static_cast<uint32_t>(stream.size() + kArchiveLzHeadSize);
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<uint8_t>(encoded >> (8 * i)));
    block.push_back(escape);
    block.insert(block.end(), stream.begin(), stream.end());
    return block;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& block, bool* ok) {
    const int64_t size = ArchiveLzDecodedSize(block);
    std::vector<uint8_t> out(size < 0 ? 0 : static_cast<size_t>(size), 0xCD);
    *ok = DecodeArchiveLz(block, out);
    return out;
}

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, size_t times) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// One copy unit (escape byte 0x40) of `length` bytes from `distance` back.
std::vector<uint8_t> CopyUnit(size_t length, size_t distance) {
    const uint8_t E = 0x40;
    const size_t field = length - 4, d = distance - 1;
    const unsigned select = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
    unsigned code = static_cast<unsigned>((field & 31) << 3) | (field >> 5 ? 4u : 0u) | select;
    if (code >= E) ++code; // a code byte never reads as the escape byte
    std::vector<uint8_t> unit = {E, static_cast<uint8_t>(code)};
    if (field >> 5) unit.push_back(static_cast<uint8_t>(field >> 5));
    for (unsigned k = 0; k <= select; ++k)
        unit.push_back(static_cast<uint8_t>(d >> (8 * k)));
    return unit;
}

// Literal bytes that never hold the escape byte 0x40, any 63 in a row distinct: a copy from the wrong distance
// (up to 62 off) gives other bytes.
std::vector<uint8_t> Plain(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>((seed + i) % 0x3F));
    return bytes;
}

TEST(ArchiveLz, DecodesEachKindOfUnit) {
    const uint8_t E = 0x40; // escape byte
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"literals", Block(3, E, {'a', 'b', 'c'}), {'a', 'b', 'c'}},
        {"escaped escape byte", Block(2, E, {E, E, 'z'}), {E, 'z'}},
        // code 0: length 4, one distance byte 0 -> distance 1: repeats the last byte (overlap).
        {"overlapping copy, distance 1", Block(5, E, {'q', E, 0x00, 0x00}), Repeat({'q'}, 5)},
        // Code 6 << 3: length 6 + 4 = 10 from distance 1.
        {"distance 1 length 10", Block(11, E, {'r', E, 6 << 3, 0x00}), Repeat({'r'}, 11)},
        // A code above the escape byte is one less: 0x49 -> 0x48 = length (9 + 4), distance 2.
        {"code above the escape byte",
         Block(15, E, {'a', 'b', E, 0x49, 0x01}),
         {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
        // Overlapping copies longer than twice their distance: length 7 + 4 = 11 from distances 3 and 5.
        {"overlapping copy, distance 3",
         Block(14, E, {'a', 'b', 'c', E, 7 << 3, 0x02}),
         {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
        {"overlapping copy, distance 5",
         Block(16, E, {'1', '2', '3', '4', '5', E, 7 << 3, 0x04}),
         {'1', '2', '3', '4', '5', '1', '2', '3', '4', '5', '1', '2', '3', '4', '5', '1'}},
        // Bit 2: an extension byte adds 32 per unit: length (0 + 2 * 32) + 4 = 68.
        {"extension byte", Block(69, E, {'e', E, 0x04, 0x02, 0x00}), Repeat({'e'}, 69)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        auto out = Decode(c.block, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.expected);
    }
    // Two and three distance bytes: a prefix of distinct bytes, then a 4-byte copy from its start.
    for (size_t distance : {size_t{259}, size_t{0x10001}}) {
        SCOPED_TRACE(distance);
        std::vector<uint8_t> stream = Plain(distance, 0);
        std::vector<uint8_t> expected = stream;
        const std::vector<uint8_t> unit = CopyUnit(4, distance);
        stream.insert(stream.end(), unit.begin(), unit.end());
        expected.insert(expected.end(), expected.begin(), expected.begin() + 4);
        bool ok = false;
        EXPECT_EQ(Decode(Block(static_cast<uint32_t>(expected.size()), E, stream), &ok), expected);
        EXPECT_TRUE(ok);
    }
}

TEST(ArchiveLz, DamagedBlocksStopCleanly) {
    const uint8_t E = 0x40;
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    auto tooLongEncoded = Block(1, E, {'a'});
    tooLongEncoded[4] = 200; // encoded size beyond the block
    auto shortEncoded = Block(1, E, {'a'});
    shortEncoded[4] = 3; // smaller than the head
    const Case cases[] = {
        {"shorter than the head", {1, 0, 0, 0, 9}},
        {"encoded size beyond the block", tooLongEncoded},
        {"encoded size below the head", shortEncoded},
        {"escape at the end", Block(1, E, {'a', E})},
        {"code with both low bits set", Block(9, E, {'a', E, 0x03, 0, 0, 0, 0})},
        {"distance before the start", Block(8, E, {'a', E, 0x00, 0x01})},
        {"copy past the decoded size", Block(4, E, {'a', E, 0x00, 0x00})},
        {"literal past the decoded size", Block(1, E, {'a', 'b'})},
        {"cut distance bytes", Block(8, E, {'a', E, 0x02, 0x00})},
        {"cut extension byte", Block(8, E, {'a', E, 0x04})},
        {"less output than stated", Block(3, E, {'a'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        Decode(c.block, &ok);
        EXPECT_FALSE(ok);
    }
    // A buffer of another size than the stated one is refused before anything is written.
    std::vector<uint8_t> out(2, 0xCD);
    EXPECT_FALSE(DecodeArchiveLz(Block(3, E, {'a', 'b', 'c'}), out));
    EXPECT_EQ(out, std::vector<uint8_t>(2, 0xCD));
}

TEST(ArchiveLz, CopiesEveryShortDistanceAtEveryVectorBoundary) {
    // Each copy is checked against the byte-by-byte rule: as the block's last unit, with a little room after it,
    // and with room to spare.
    const size_t lengths[] = {4, 5, 15, 16, 17, 30, 31, 32, 33, 34, 47, 48, 49, 63, 64, 65, 100, 300};
    for (size_t distance = 1; distance <= 40; ++distance) {
        for (size_t length : lengths) {
            for (size_t tail : {size_t{0}, size_t{20}, size_t{40}}) {
                SCOPED_TRACE(testing::Message() << "distance " << distance << " length " << length << " tail " << tail);
                std::vector<uint8_t> expected = Plain(distance + 3, static_cast<uint8_t>(distance));
                std::vector<uint8_t> stream = expected;
                for (uint8_t b : CopyUnit(length, distance))
                    stream.push_back(b);
                for (size_t i = 0; i < length; ++i)
                    expected.push_back(expected[expected.size() - distance]);
                for (uint8_t b : Plain(tail, 5)) {
                    stream.push_back(b);
                    expected.push_back(b);
                }
                bool ok = false;
                EXPECT_EQ(Decode(Block(static_cast<uint32_t>(expected.size()), 0x40, stream), &ok), expected);
                EXPECT_TRUE(ok);
            }
        }
    }
}

TEST(ArchiveLz, DamageAmidPlentyOfRoomStopsCleanly) {
    // The damaged unit sits between long runs of plain bytes, where the decoder has room at both ends.
    const uint8_t E = 0x40;
    struct Case {
        const char* name;
        std::vector<uint8_t> unit;
        size_t stated; // decoded size the head states
    };
    const Case cases[] = {
        {"code with both low bits set", {E, 0x03, 0, 0, 0}, 200},
        {"distance before the start", CopyUnit(8, 101), 200},
        {"distance three bytes long before the start", CopyUnit(8, 0x20000), 200},
        {"copy past the decoded size", CopyUnit(300, 1), 200},
        {"copy one byte past the decoded size", CopyUnit(61, 1), 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream = Plain(100, 1);
        stream.insert(stream.end(), c.unit.begin(), c.unit.end());
        for (uint8_t b : Plain(40, 2))
            stream.push_back(b);
        bool ok = true;
        Decode(Block(static_cast<uint32_t>(c.stated), E, stream), &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(ArchiveLz, CutOrUndersizedBlocksFail) {
    // A valid block loses its last bytes, or states a decoded size a little short of its output.
    std::vector<uint8_t> input;
    uint32_t state = 99;
    for (int i = 0; i < 4000; ++i) {
        state = state * 214013u + 2531011u;
        input.push_back(i % 50 < 10 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>(i / 50 % 5));
    }
    const auto block = test::EncodeArchiveLz(input);
    for (size_t cut = 1; cut <= 48; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        std::vector<uint8_t> shorter(block.begin(), block.end() - static_cast<ptrdiff_t>(cut));
        const uint32_t encoded = static_cast<uint32_t>(shorter.size());
        for (int k = 0; k < 4; ++k)
            shorter[4 + k] = static_cast<uint8_t>(encoded >> (8 * k));
        bool ok = true;
        Decode(shorter, &ok);
        EXPECT_FALSE(ok);
    }
    for (uint32_t less = 1; less <= 48; ++less) {
        SCOPED_TRACE(testing::Message() << "less " << less);
        std::vector<uint8_t> undersized = block;
        const uint32_t stated = static_cast<uint32_t>(input.size()) - less;
        for (int k = 0; k < 4; ++k)
            undersized[k] = static_cast<uint8_t>(stated >> (8 * k));
        bool ok = true;
        Decode(undersized, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(ArchiveLz, EncoderRoundTrips) {
    std::vector<std::vector<uint8_t>> inputs = {{}, {0x00}, Repeat({0xFF}, 20000), Repeat({1, 2, 3}, 5000)};
    std::vector<uint8_t> mixed;
    uint32_t state = 12345;
    for (int i = 0; i < 300000; ++i) {
        state = state * 214013u + 2531011u;
        mixed.push_back(i % 1000 < 600 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>(i % 7));
    }
    inputs.push_back(mixed);
    std::vector<uint8_t> allBytes;
    for (int i = 0; i < 512; ++i)
        allBytes.push_back(static_cast<uint8_t>(i)); // every byte: escapes appear
    inputs.push_back(allBytes);
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        auto block = test::EncodeArchiveLz(input);
        bool ok = false;
        EXPECT_EQ(Decode(block, &ok), input);
        EXPECT_TRUE(ok);
    }
    EXPECT_LT(test::EncodeArchiveLz(Repeat({1, 2, 3}, 5000)).size(), 100u);
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The coding as the format states it: one unit at a time, each copied byte taken from the output as written so far.
// False where the decoder must stop: a cut unit, a code with both low bits set, a distance before the start, more
// output than stated or, at the end, less.
bool DecodeUnitByUnit(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
    out.clear();
    if (block.size() < kArchiveLzHeadSize) return false;
    const uint32_t stated = Le32(block.data());
    const uint32_t encoded = Le32(block.data() + 4);
    if (encoded < kArchiveLzHeadSize || encoded > block.size()) return false;
    const uint8_t escape = block[8];
    for (size_t ip = kArchiveLzHeadSize; ip < encoded;) {
        const uint8_t b = block[ip++];
        if (b != escape) {
            out.push_back(b);
        } else {
            if (ip >= encoded) return false;
            unsigned code = block[ip++];
            if (code == escape) {
                out.push_back(escape);
            } else {
                if (code > escape) --code;
                size_t length = code >> 3;
                if (code & 4) {
                    if (ip >= encoded) return false;
                    length += block[ip++] * size_t{32};
                }
                length += 4;
                const unsigned select = code & 3;
                if (select == 3 || encoded - ip < select + 1) return false;
                size_t distance = 0;
                for (unsigned k = 0; k <= select; ++k)
                    distance |= static_cast<size_t>(block[ip++]) << (8 * k);
                distance += 1;
                if (distance > out.size()) return false;
                for (size_t i = 0; i < length && out.size() <= stated; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        }
        if (out.size() > stated) return false;
    }
    return out.size() == stated;
}

// A random coded stream of about `target` output bytes: plain runs (escape bytes among them doubled), copies of
// every length and distance width, mostly valid.
std::vector<uint8_t> RandomStream(std::mt19937& random, uint8_t escape, size_t target, uint32_t& produced) {
    std::vector<uint8_t> stream;
    produced = 0;
    while (produced < target) {
        const unsigned kind = random() % 8;
        if (kind < 3 || produced == 0) {
            const size_t run = 1 + random() % (kind == 0 ? 200 : 20);
            for (size_t i = 0; i < run; ++i) {
                // A few distinct values, so that the escape byte turns up often.
                const auto b = static_cast<uint8_t>(random() % 4 == 0 ? escape + random() % 3 : random());
                stream.push_back(b);
                if (b == escape) stream.push_back(escape);
            }
            produced += static_cast<uint32_t>(run);
            continue;
        }
        const size_t length = kind == 3 ? 4 + random() % 8192 : 4 + random() % 36;
        const size_t reach = std::min<size_t>(produced, size_t{1} << 24);
        const size_t distance = kind == 4 ? 1 + random() % reach : 1 + random() % std::min<size_t>(reach, 40);
        const size_t field = length - 4, d = distance - 1;
        const unsigned select = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
        unsigned code = static_cast<unsigned>((field & 31) << 3) | (field >> 5 ? 4u : 0u) | select;
        if (code >= escape) ++code; // a code byte never reads as the escape byte
        stream.push_back(escape);
        stream.push_back(static_cast<uint8_t>(code));
        if (field >> 5) stream.push_back(static_cast<uint8_t>(field >> 5));
        for (unsigned k = 0; k <= select; ++k)
            stream.push_back(static_cast<uint8_t>(d >> (8 * k)));
        produced += static_cast<uint32_t>(length);
    }
    return stream;
}

TEST(ArchiveLz, RandomBlocksDecodeAsUnitByUnit) {
    // Blocks with output of 0 to 100 KB at odd places in memory, each in a heap block of its own that ends where
    // it ends; a fifth of them damaged (a byte changed, the stream cut, or a stated size a little off).
    std::mt19937 random(20270313);
    for (int round = 0; round < 400; ++round) {
        const auto escape = static_cast<uint8_t>(random());
        const size_t target = std::min<size_t>(100 * 1024, random() % (size_t{2} << (random() % 17)));
        uint32_t produced = 0;
        std::vector<uint8_t> stream = RandomStream(random, escape, target, produced);
        uint32_t stated = produced;
        const unsigned damage = random() % 10;
        if (damage == 0 && !stream.empty()) stream[random() % stream.size()] = static_cast<uint8_t>(random());
        if (damage == 1 && !stream.empty()) stream.resize(random() % stream.size());
        if (damage == 2)
            stated =
                static_cast<uint32_t>(std::max<int64_t>(0, int64_t{stated} + static_cast<int64_t>(random() % 9) - 4));
        const std::vector<uint8_t> block = Block(stated, escape, stream);
        SCOPED_TRACE(testing::Message() << "round " << round << ", output " << stated << ", damage " << damage);

        std::vector<uint8_t> expected;
        const bool expectedOk = DecodeUnitByUnit(block, expected);
        const size_t inMisalign = random() % 64, outMisalign = random() % 64;
        std::unique_ptr<uint8_t[]> in(new uint8_t[inMisalign + block.size()]);
        std::copy(block.begin(), block.end(), in.get() + inMisalign);
        std::unique_ptr<uint8_t[]> out(new uint8_t[outMisalign + stated]);
        const std::span<uint8_t> output(out.get() + outMisalign, stated);
        ASSERT_EQ(DecodeArchiveLz({in.get() + inMisalign, block.size()}, output), expectedOk);
        if (expectedOk) {
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output.begin(), output.end()));
        }
    }
}

} // namespace
} // namespace tarn
