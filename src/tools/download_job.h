// DownloadJob: the one download at a time, from its start on the main thread through its libcurl
// worker thread to the per-frame poll that ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "events/store_links.h"
#include "platform/files/held_folder.h"
#include "shell/game_system.h"
#include "tools/zip_extract.h"

namespace tarn {

// Lifetime and threads. One job per process (TheDownloadJob), never replaced at a reset; tests make
// their own. Start, Poll, Stop and CloseInternet run on the main thread. The worker shares only the
// atomics below with it; the texts, the fetched text and the paths are read by the main thread only
// after the worker has been joined, and nothing the worker uses is freed or reused before that join.
// The waiting interpreter is held by handle: one destroyed meanwhile is simply not released.
class DownloadJob final : public link::DownloadJob {
public:
    // Parameters a test may lower; the player uses the defaults.
    struct Settings {
        int64_t sizeLimit = 100000000; // bytes, when the server announces no length
        long connectTimeoutSeconds = 30;
        long stallSeconds = 60;  // below 1 byte/s for this long ends the transfer
        std::string extraCaFile; // a certificate file trusted besides the system's (test hook)
    };

    DownloadJob();
    explicit DownloadJob(Settings settings);
    ~DownloadJob() override; // stops and joins a running worker
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // `DownloadJob::Start`: false only while a job is busy (nothing changes then). True when the worker
    // was started, and also when the request was refused after its own report (the waiter released).
    // `mode`: -2 extract a zip archive into the destination folder; above 0 the string variable that
    // receives the text; else a plain file.
    bool Start(const std::string& url, const std::string& destination, bool noFileOutput, int32_t mode,
               InterpreterHandle waiter) override;
    // `DownloadJob::Poll`, once per frame: the progress into `downloadProgress`, a new HTTP status into
    // `lastDownloadStatus`, and when the worker has ended its report or its text, then the release.
    void Poll() override;
    // `DownloadJob::Stop`: a running worker is cancelled (also on a stalled link) and joined, then the job
    // ends without a report and system value 48 reads -1.
    void Stop() override;
    bool IsBusy() const override { return busy_; }

    Settings settings;

private:
    void Run();         // the worker's body
    bool Fetch(int fd); // the transfer into `fd`: true when the whole body of a 200 response arrived
    // `DownloadJob::CloseInternet`: the report of the non-empty texts, the temporary file deleted, the
    // job ended with result -1 and the waiter released.
    void CloseInternet(const std::string& text1, const std::string& text2, const std::string& text3);
    void ReleaseWaiter();
    void JoinWorker();
    void WakeWorker(); // a worker waiting on its link looks at the cancel flag at once

    // Main thread only.
    bool busy_ = false;
    InterpreterHandle waiter_ = kNoInterpreter;
    std::thread worker_;
    // Set by Start before the worker starts; the worker reads them, the main thread again after the join.
    std::string url_;
    std::string fileName_;
    bool noFileOutput_ = false;
    int32_t mode_ = 0;
    HeldFolder targetFolder_; // the folder the file is written in, or the zip extracted into; held from the start
    std::string targetName_;  // the file's name in it
    std::string targetShown_; // the destination as the game named it, for the report
    std::string proxy_;       // "Proxy=", and "ProxyPort=", as they stood at the start
    std::string proxyPort_;
    std::chrono::steady_clock::time_point startTime_;
    // Written by the worker, read by the main thread after the join.
    std::string failText1_, failText2_, failText3_;
    std::string resultText_;
    ZipExtractReport zipReport_;

    // Shared with the worker.
    std::atomic<int32_t> result_{-1}; // -1 failed or none, 0 running, 1 done; the worker's last write
    std::atomic<int32_t> bytesRead_{0};
    std::atomic<int32_t> totalBytes_{0}; // 100000000 when no length was announced
    std::atomic<int32_t> bytesPerSecond_{0};
    std::atomic<int32_t> elapsedSeconds_{0};
    std::atomic<int32_t> remainingSeconds_{0};
    std::atomic<int32_t> newStatus_{kNoNewStatus}; // an HTTP status not yet taken by the poll
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false}; // the worker has ended (it will touch nothing more)
    std::mutex multiMutex_;             // guards multi_: the worker's libcurl multi handle while it waits
    void* multi_ = nullptr;

    static constexpr int32_t kNoNewStatus = INT32_MIN;
    friend struct DownloadTransfer;
};

// The program's one job; `RuntimeLinks::downloadJob` points to it from the start-up on.
DownloadJob& TheDownloadJob();

// The file name a URL gives (its last "/"-segment before any "?", "index.htm" for a final "/"), or an
// empty text when no "/" follows its first character.
std::string DownloadFileName(const std::string& url);

} // namespace tarn
