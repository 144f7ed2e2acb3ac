// Reads out of a file's mapping under the guard: pages cut from the file end the read, never the process; any other
// fault still ends it.
#include "platform/files/mapping_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/data_file_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 1 << 20;

// A file of kSize bytes, mapped whole.
class MappedFile : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < kSize; ++i)
            bytes_[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        test::WriteBinaryFile(path_, bytes_);
        fd_ = ::open(path_.c_str(), O_RDONLY);
        ASSERT_GE(fd_, 0);
        void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd_, 0);
        ASSERT_NE(map, MAP_FAILED);
        mapped_ = static_cast<const uint8_t*>(map);
    }
    void TearDown() override {
        if (mapped_) ::munmap(const_cast<uint8_t*>(mapped_), kSize);
        if (fd_ >= 0) ::close(fd_);
    }
    // A guarded copy of [offset, offset + size) of the mapping into `out_`.
    bool Copy(size_t offset, size_t size) {
        struct Job {
            uint8_t* to;
            const uint8_t* from;
            size_t size;
        } job{out_.data(), mapped_ + offset, size};
        const auto copy = [](void* context) {
            const auto& j = *static_cast<const Job*>(context);
            std::memcpy(j.to, j.from, j.size);
        };
        return GuardedMappingRead(mapped_ + offset, size, copy, &job);
    }
    test::TempDir dir_;
    fs::path path_ = dir_.path() / "mapped.bin";
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kSize);
    std::vector<uint8_t> out_ = std::vector<uint8_t>(kSize);
    int fd_ = -1;
    const uint8_t* mapped_ = nullptr;
};

TEST_F(MappedFile, PagesCutFromTheFileEndTheReadNotTheProcess) {
    ASSERT_TRUE(Copy(0, kSize));
    EXPECT_EQ(out_, bytes_);
    fs::resize_file(path_, kSize / 2);
    // Again and again, and from another thread: each read that meets the cut ends alone.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Copy(0, kSize));
    bool otherThread = true;
    std::thread([&] { otherThread = Copy(kSize / 4, kSize / 2); }).join();
    EXPECT_FALSE(otherThread);
    // What is left of the file still reads.
    std::fill(out_.begin(), out_.end(), 0);
    ASSERT_TRUE(Copy(kSize / 8, kSize / 4));
    EXPECT_TRUE(std::equal(out_.begin(), out_.begin() + kSize / 4, bytes_.begin() + kSize / 8));
}

TEST_F(MappedFile, AFaultOutsideAGuardedReadStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(Copy(0, 16)); // the guard is in place
    fs::resize_file(path_, kSize / 2);
    // A read of a cut page outside any guarded read, and a guarded read that strays outside the bytes it named.
    EXPECT_DEATH(
        {
            volatile uint8_t byte = mapped_[kSize - 1];
            (void)byte;
        },
        "");
    EXPECT_DEATH(
        {
            struct Job {
                const uint8_t* from;
            } job{mapped_ + kSize - 1};
            GuardedMappingRead(
                mapped_, 16,
                [](void* context) {
                    volatile uint8_t byte = *static_cast<const Job*>(context)->from;
                    (void)byte;
                },
                &job);
        },
        "");
}

} // namespace
} // namespace tarn
