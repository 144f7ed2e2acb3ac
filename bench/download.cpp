// Download and zip-extraction figures: 50 MB through the download job against a bare libcurl transfer into a
// file, and a 50 MB archive extracted as the download extracts it (ExtractZipFromFile into the destination held in the
// game folder) against plain minizip inflating into files.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "platform/files/game_folder.h"
#include "support/download_server.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"
#include "tools/download_job.h"
#include "tools/zip_extract.h"

namespace {

namespace fs = std::filesystem;
// 50 MiB, 52428800 bytes, split into 50 zip entries of 1048576 bytes each.
constexpr size_t kTotalBytes = 50u << 20;
constexpr size_t kEntries = 50;

// Bytes that deflate to about half: runs of repeated letters between random ones.
std::string Payload(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (size_t i = 0; i < size;) {
        const char c = static_cast<char>('a' + random() % 26);
        const size_t run = 1 + random() % 4;
        for (size_t k = 0; k < run && i < size; ++k)
            data[i++] = c;
    }
    return data;
}

struct Fixture {
    tarn::test::TempDir dir;
    std::unique_ptr<tarn::test::DownloadServer> server;
    fs::path zip;
    Fixture() {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the server starts.
        std::ofstream(dir.path() / "big.bin", std::ios::binary) << Payload(kTotalBytes, 1);
        server = std::make_unique<tarn::test::DownloadServer>(dir.path());
        std::vector<tarn::test::ZipEntrySpec> entries;
        for (size_t k = 0; k < kEntries; ++k)
            entries.push_back({"d/" + std::to_string(k) + ".bin", Payload(kTotalBytes / kEntries, 2 + k), false, true});
        zip = dir.path() / "big.zip";
        tarn::test::WriteZipFile(zip.string(), entries);
        fs::create_directories(dir.path() / "game");
        tarn::GameFolderResolver().SetBase(dir.path() / "game");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Write callback for libcurl. Returning 0 on a short write makes libcurl stop the transfer with an
// error instead of silently losing bytes.
size_t WriteToFd(char* data, size_t size, size_t count, void* user) {
    const int fd = *static_cast<int*>(user);
    return write(fd, data, size * count) == static_cast<ssize_t>(size * count) ? size * count : 0;
}

void BM_Baseline_CurlIntoFile(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string url = f.server->Url("/files/big.bin");
    const fs::path out = f.dir.path() / "game" / "curl.bin";
    for (auto _ : state) {
        // O_TRUNC rewrites the same file each iteration, so both sides write the full 50 MiB every
        // time.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFd);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
        curl_easy_cleanup(easy);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_DownloadJob(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string url = f.server->Url("/files/big.bin");
    tarn::DownloadJob job;
    for (auto _ : state) {
        job.Start(url, "job.bin", false, 0, tarn::kNoInterpreter);
        // Polls every 500 microseconds until the job finishes. The sleeps fall inside the measured
        // real time.
        while (job.IsBusy()) {
            job.Poll();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // The job's file lands in the game folder set by the fixture. Its size confirms the full
        // download.
        if (fs::file_size(f.dir.path() / "game" / "job.bin") != kTotalBytes) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_Baseline_MinizipIntoFiles(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path dest = f.dir.path() / "plain";
    // One 80 KiB buffer, reused for every entry.
    std::vector<char> buffer(81920);
    for (auto _ : state) {
        unzFile zip = unzOpen64(f.zip.c_str());
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            char name[512];
            unz_file_info64 info;
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            const fs::path target = dest / name;
            fs::create_directories(target.parent_path());
            unzOpenCurrentFile(zip);
            const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Reads until unzReadCurrentFile returns 0 at the end of the entry, or a negative
            // value on an error.
            for (int n; (n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;)
                if (write(fd, buffer.data(), static_cast<size_t>(n)) != n) state.SkipWithError("write failed");
            close(fd);
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_ExtractZipFromFile(benchmark::State& state) {
    Fixture& f = Shared();
    // Opened once outside the loop. The same descriptor is handed to every extraction.
    const int zip = open(f.zip.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        // Asks the game folder for the "Job" place each iteration and moves its folder into the
        // extraction.
        tarn::WritePlace dest = tarn::GameFolderResolver().FolderForWriting("Job", true);
        if (!tarn::ExtractZipFromFile(zip, std::move(dest.folder))) state.SkipWithError("extraction failed");
    }
    close(zip);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

// Each pair runs baseline first, then ours, alternating, so that both see the same machine.
BENCHMARK(BM_Baseline_CurlIntoFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Real time, not CPU time: the transfers and extractions wait on the server, the job's polling and
// the disk.
BENCHMARK(BM_DownloadJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Baseline_MinizipIntoFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExtractZipFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
