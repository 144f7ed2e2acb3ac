// Reads out of a file's mapping under the guard: pages cut from the file end the read, never the process; any other
// SIGBUS, a fault elsewhere or one sent, meets the disposition that was there before the guard, which stays.
#include "platform/files/mapping_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "support/data_file_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 1 << 20;

// What a SIGBUS handler of the program's own, there before the guard, has seen. A fault that reaches it ends the
// process with kFaultSeen: returning would only fault again.
constexpr int kFaultSeen = 42;
std::atomic<int> priorCalls{0};
std::atomic<int> priorCode{1};
void PriorHandler(int, siginfo_t* info, void*) {
    ++priorCalls;
    priorCode = info->si_code;
    if (info->si_code > 0) _exit(kFaultSeen);
}

enum class Prior { Handler, Ignore, Default };
enum class Bus { Raised, Killed, FaultOutside, FaultStraying };

struct PriorRow {
    const char* name;
    Prior prior;
    Bus bus;
    int signal; // the signal that ends the process, or 0 when it exits with `code`
    int code;
};

// A sent signal goes where it went before and the guard stays (a guarded read of a cut page is still caught:
// the process exits 0); a fault elsewhere too, and the system does not let a fault be ignored.
const PriorRow kPriorRows[] = {
    {"raised, own handler", Prior::Handler, Bus::Raised, 0, 0},
    {"killed, own handler", Prior::Handler, Bus::Killed, 0, 0},
    {"raised, ignored", Prior::Ignore, Bus::Raised, 0, 0},
    {"killed, ignored", Prior::Ignore, Bus::Killed, 0, 0},
    {"raised, default", Prior::Default, Bus::Raised, SIGBUS, 0},
    {"killed, default", Prior::Default, Bus::Killed, SIGBUS, 0},
    {"fault outside, own handler", Prior::Handler, Bus::FaultOutside, 0, kFaultSeen},
    {"fault outside, ignored", Prior::Ignore, Bus::FaultOutside, SIGBUS, 0},
    {"fault outside, default", Prior::Default, Bus::FaultOutside, SIGBUS, 0},
    {"read straying, own handler", Prior::Handler, Bus::FaultStraying, 0, kFaultSeen},
    {"read straying, ignored", Prior::Ignore, Bus::FaultStraying, SIGBUS, 0},
    {"read straying, default", Prior::Default, Bus::FaultStraying, SIGBUS, 0},
};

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
    // Sets `row`'s disposition, puts the guard in over it, cuts the file and meets `row`'s SIGBUS; then exits 0 when
    // a guarded read of a cut page is still caught and the handler of the row (if any) saw the one signal sent.
    [[noreturn]] void MeetSigbus(const PriorRow& row) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (row.prior == Prior::Handler) {
            action.sa_sigaction = PriorHandler;
            action.sa_flags = SA_SIGINFO;
        } else {
            action.sa_handler = row.prior == Prior::Ignore ? SIG_IGN : SIG_DFL;
        }
        sigaction(SIGBUS, &action, nullptr);
        const bool whole = Copy(0, 16);
        fs::resize_file(path_, kSize / 2);
        switch (row.bus) {
        case Bus::Raised:
            raise(SIGBUS);
            break;
        case Bus::Killed:
            kill(getpid(), SIGBUS);
            break;
        case Bus::FaultOutside: {
            volatile uint8_t byte = mapped_[kSize - 1];
            (void)byte;
            break;
        }
        case Bus::FaultStraying: {
            const uint8_t* from = mapped_ + kSize - 1;
            GuardedMappingRead(
                mapped_, 16,
                [](void* context) {
                    volatile uint8_t byte = **static_cast<const uint8_t* const*>(context);
                    (void)byte;
                },
                &from);
            break;
        }
        }
        const bool seen = row.prior != Prior::Handler || (priorCalls == 1 && priorCode <= 0);
        const bool caught = !Copy(0, kSize);
        std::_Exit(whole && seen && caught ? 0 : 1);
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

TEST_F(MappedFile, ASigbusNotOfAGuardedReadMeetsTheDispositionBeforeTheGuardAndTheGuardStays) {
    // Each row in a process of its own, started afresh, so that the guard is installed over the row's disposition.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const PriorRow& row : kPriorRows) {
        SCOPED_TRACE(row.name);
        const auto ended = [&row](int status) {
            return row.signal ? WIFSIGNALED(status) && WTERMSIG(status) == row.signal
                              : WIFEXITED(status) && WEXITSTATUS(status) == row.code;
        };
        EXPECT_EXIT(MeetSigbus(row), ended, "");
    }
}

} // namespace
} // namespace tarn
