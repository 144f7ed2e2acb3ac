// DownloadJob: start, the libcurl worker, poll, stop and the common ending.
#include "tools/download_job.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/text/code_page.h"
#include "shell/runtime.h"
#include "shell/write_failures.h"
#include "tools/zip_extract.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kNoLengthAnnounced = 100000000;
constexpr char kAgent[] = "TarnPlayer/1.0";
// Shown as it stands, not through the translation table (the worker's copy failure).
constexpr char kCopyFailedText[] =
    "[\203_\203E\203\223\203\215\201[\203h] "
    "\203t\203@\203C\203\213\202\252\203_\203E\203\223\203\215\201[\203h\202\305\202\253\202\334\202\271\202\361\202"
    "\305\202\265\202\275\201B\210\310\211\272\202\314\203t\203@\203C\203\213\202\252\223\307\202\335\216\346\202\350"
    "\220\352\227p\202\311\202\310\202\301\202\304\202\242\202\310\202\242\202\251\202\262\212m\224F\211\272\202\263"
    "\202\242\201B";

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A name that, joined to a folder, names a file in that folder.
bool JoinsAsFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// One transfer on the worker thread: the libcurl handles, the temporary file and what arrived.
struct DownloadTransfer {
    DownloadJob& job;
    CURL* easy = nullptr;
    int fd = -1;
    bool started = false; // the 200 response's body has begun
    bool announced = false;
    int64_t limit = 0;
    int64_t received = 0;
    bool failed = false; // a wrong status, an over-long body or a failed write
    bool sawHttps = false;
    bool textEnded = false;
    bool headHasLocation = false; // the response head being read names a place to go on to
    bool redirected = false;      // the last whole head was a redirect (libcurl follows it, or fails)

    void Begin(curl_off_t length) {
        started = true;
        announced = length >= 0;
        limit = announced ? length : job.settings.sizeLimit;
        job.bytesRead_ = 0;
        job.totalBytes_ = announced ? ToInt32(length) : kNoLengthAnnounced;
    }

    void Count() {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - job.startTime_);
        const int32_t elapsed = ToInt32(ms.count() / 1000);
        const int32_t read = ToInt32(received);
        const int32_t perSecond = read / std::max(1, elapsed);
        job.bytesRead_ = read;
        job.elapsedSeconds_ = elapsed;
        job.bytesPerSecond_ = perSecond;
        if (announced) job.remainingSeconds_ = (job.totalBytes_ - read) / std::max(1, perSecond);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& t = *static_cast<DownloadTransfer*>(user);
        const size_t bytes = size * count;
        if (!t.started) {
            long status = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200) {
                t.failed = true;
                return 0;
            }
            curl_off_t length = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            t.Begin(length);
        }
        // The body may not run past its announced length, nor past the limit when none was announced.
        if (static_cast<int64_t>(bytes) > t.limit - t.received) {
            t.failed = true;
            return 0;
        }
        t.received += static_cast<int64_t>(bytes);
        if (!t.job.noFileOutput_) {
            for (size_t done = 0; done < bytes;) {
                const ssize_t n = write(t.fd, data + done, bytes - done);
                if (n <= 0) {
                    t.failed = true; // a short file is never taken for the download
                    return 0;
                }
                done += static_cast<size_t>(n);
            }
        }
        if (t.job.mode_ > 0 && !t.textEnded) {
            // The text ends at its first zero byte.
            char* end = std::find(data, data + bytes, '\0');
            t.job.resultText_.append(data, end);
            t.textEnded = end != data + bytes;
        }
        t.Count();
        return bytes;
    }

    // Every response of a redirect chain: once on https, never back to http. The status is the game's as
    // soon as the head of the response that the body comes from is complete, while that body may still be on
    // the way. A redirect (a 3xx naming its Location) is the request's own business, followed or failed: the
    // game never sees its status.
    static size_t OnHeader(char* line, size_t size, size_t count, void* user) {
        auto& t = *static_cast<DownloadTransfer*>(user);
        char* url = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
        const bool https = url && StartsWithNoCase(url, "https:");
        if (t.sawHttps && !https) return 0;
        t.sawHttps = t.sawHttps || https;
        const std::string text(line, size * count);
        if (StartsWithNoCase(text, "http/")) t.headHasLocation = false; // a status line begins a head
        if (StartsWithNoCase(text, "location:")) t.headHasLocation = true;
        if (text == "\r\n" || text == "\n") {
            long status = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            t.redirected = status >= 300 && status <= 399 && t.headHasLocation;
            if (status != 0 && !t.redirected) t.job.newStatus_ = static_cast<int32_t>(status);
        }
        return size * count;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<DownloadTransfer*>(user)->job.cancel_ ? 1 : 0;
    }
};

DownloadJob& TheDownloadJob() {
    static DownloadJob job;
    return job;
}

std::string DownloadFileName(const std::string& url) {
    const std::string path = url.substr(0, url.find('?'));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    if (slash + 1 == path.size()) return "index.htm";
    return path.substr(slash + 1);
}

DownloadJob::DownloadJob() : DownloadJob(Settings{}) {}

DownloadJob::DownloadJob(Settings settingsIn) : settings(std::move(settingsIn)) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloadJob::~DownloadJob() {
    cancel_ = true;
    WakeWorker();
    JoinWorker();
}

void DownloadJob::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void DownloadJob::WakeWorker() {
    std::lock_guard lock(multiMutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void DownloadJob::ReleaseWaiter() {
    if (waiter_ != kNoInterpreter) Interpreter::SetDownloadWait(waiter_, 0);
    waiter_ = kNoInterpreter;
}

bool DownloadJob::Start(const std::string& url, const std::string& destination, bool noFileOutput, int32_t mode,
                        InterpreterHandle waiter) {
    if (busy_) return false;
    JoinWorker(); // a stopped worker is joined already; this only keeps the thread object reusable
    busy_ = true;
    waiter_ = waiter;
    if (waiter_ != kNoInterpreter) Interpreter::SetDownloadWait(waiter_, 1);
    noFileOutput_ = noFileOutput;
    url_ = url;
    mode_ = mode;
    zipReport_ = {};
    Runtime& runtime = CurrentRuntime();
    // A destination refused for a link out of the game folder or for its length is said once with that reason, named as
    // the file the download writes (the name from the URL in a destination folder) or the folder a zip goes into; one
    // whose folder the system cannot reach (a dangling link whose folder is missing too) as the file that cannot be
    // written there, with the system's reason (a zip's extraction into it says nothing); the others as the test-play
    // refusal of ":" and "..".
    std::string shown = destination;
    const auto refuseDestination = [&](const WritePlace& place) {
        if (place.refusal == PathRefusal::Unresolved && mode != -2)
            CloseInternet(kCopyFailedText, targetShown_, place.Reason());
        else if (place.refusal == PathRefusal::Unresolved)
            CloseInternet({}, {}, {}); // a zip with nowhere to go: nothing extracted, and nothing said
        else if (ReportRefusalOnce(Translate(kMsgWriteError), shown, place))
            CloseInternet({}, {}, {});
        else if (runtime.TestPlayFlag)
            CloseInternet(Translate(kMsgDownloadPathNotAllowed), Translate(kMsgOutsideGameFolder),
                          FormatErrorLocation());
        else
            CloseInternet({}, {}, {});
        return true;
    };
    const auto refuseFileName = [&] {
        CloseInternet(Translate(kMsgUrlHasNoFileName), "URL : " + url, {});
        return true;
    };
    if (destination.find(':') != std::string::npos || destination.find("..") != std::string::npos) {
        WritePlace refused;
        refused.refusal = PathRefusal::ParentComponent;
        return refuseDestination(refused);
    }
    fileName_ = DownloadFileName(url);
    if (fileName_.empty()) return refuseFileName();
    PathResolver& resolver = GameFolderResolver();
    // The destination is appended to the game folder: leading separators name the game folder itself, and a rooted
    // destination that starts at the game folder names the place it names there.
    const std::optional<size_t> prefix = resolver.BasePrefixLength(destination);
    const std::string folderPart =
        prefix && *prefix > 0 ? destination.substr(*prefix)
                              : destination.substr(std::min(destination.find_first_not_of("/\\"), destination.size()));
    const bool intoFolder = folderPart.empty() || folderPart.back() == '/' || folderPart.back() == '\\';
    const bool writesFile = mode != -2 && !noFileOutput;
    targetShown_ = folderPart + (intoFolder ? fileName_ : std::string());
    if (intoFolder && writesFile && !JoinsAsFileName(fileName_)) return refuseFileName();
    // Where the worker writes is found here and held from here on, its folders made: the worker makes and renames its
    // file relative to the folder held, so nothing done to the names on the way meanwhile can lead the file elsewhere.
    // A file is placed as every write is, whether the destination names it or the URL does: an existing name matched
    // without regard to case, a link at it followed where it stays inside. A zip's destination is a folder whatever
    // its last character. A download that keeps no file still makes the destination's folders; its scratch file goes
    // into the game folder.
    WritePlace place;
    if (mode == -2) {
        place = resolver.FolderForWriting(folderPart, true);
    } else if (writesFile) {
        // The name from the URL after a "/" of its own: the folder's part splits as it does alone (its closing "\"
        // may be the trail byte of a double-byte character).
        const std::string file = !intoFolder          ? folderPart
                                 : folderPart.empty() ? fileName_
                                                      : folderPart + "/" + fileName_;
        if (intoFolder) shown = folderPart + fileName_;
        place = resolver.PlaceForWriting(file, {.makeFolders = true});
    } else {
        const WritePlace folders =
            intoFolder ? resolver.FolderForWriting(folderPart, true)
                       : resolver.PlaceForWriting(folderPart, {.makeFolders = true, .followLastLink = false});
        if (!folders && folders.refusal != PathRefusal::Unresolved) return refuseDestination(folders);
        place = resolver.FolderForWriting("");
    }
    if (!place) return refuseDestination(place);
    targetFolder_ = std::move(place.folder);
    targetName_ = std::move(place.name);
    proxy_ = runtime.Proxy;
    proxyPort_ = runtime.ProxyPort;
    startTime_ = std::chrono::steady_clock::now();
    bytesPerSecond_ = 0;
    result_ = 0;
    failText1_.clear();
    failText2_.clear();
    failText3_.clear();
    resultText_.clear();
    cancel_ = false;
    finished_ = false;
    worker_ = std::thread([this] {
        Run();
        finished_ = true;
    });
    return true;
}

void DownloadJob::Run() {
    // The body goes into a temporary file in the folder held since the start. A file the game keeps goes through the
    // safe writer, the transfer being what fills its temporary file, renamed over the target only once whole. The
    // other two (a zip to extract, a text for a variable) use a scratch file that is never renamed into place. A
    // download killed while the body arrives leaves nothing where the file system has unnamed files. Where the
    // temporary file must be named (and in the moment the whole file is named before its rename) a killed download
    // leaves it, hidden, until the next download of the same file into that folder takes it away; a scratch file's,
    // until the next scratch file made in that folder.
    bool made = false; // the temporary file could be made
    bool fetched = false;
    const auto transfer = [&](int fd) {
        made = true;
        fetched = Fetch(fd);
        return fetched ? 0 : ECANCELED;
    };
    const auto cannotMakeTemporary = [&] {
        failText1_ = Translate(kMsgDownloadTempFileFailed);
        failText2_ = Utf8ToGameText(targetFolder_.Shown().string());
        result_ = -1;
    };
    const auto cannotReplace = [&](int error) {
        failText1_ = kCopyFailedText;
        failText2_ = targetShown_;
        failText3_ = error != 0 ? FileFailureReason(error) : std::string();
        result_ = -1;
    };
    if (mode_ != -2 && !noFileOutput_) {
        int failure = 0;
        const FileWriteResult written = WriteFileReplacing(targetFolder_.Fd(), targetName_, transfer, &failure);
        if (!made) {
            // A target the writer may not replace (read-only, no plain file) is refused before its temporary file is
            // made, so before anything is fetched: the file is blamed, not a temporary file that never was.
            if (const int refused = ReplacementRefusal(targetFolder_.Fd(), targetName_)) return cannotReplace(refused);
            return cannotMakeTemporary();
        }
        if (!fetched) {
            result_ = -1;
            return;
        }
        // Renamed whole over the target, never leaving half of it.
        if (written != FileWriteResult::Written) return cannotReplace(failure);
        result_ = 1;
        return;
    }
    int failure = 0;
    const int scratch = OpenScratchFile(targetFolder_.Fd(), &failure);
    if (scratch < 0) return cannotMakeTemporary();
    transfer(scratch);
    // An archive that cannot be opened still counts as done.
    if (fetched && mode_ == -2) ExtractZipFromFile(scratch, targetFolder_.Duplicate(), {}, &zipReport_);
    ::close(scratch);
    result_ = fetched ? 1 : -1;
}

bool DownloadJob::Fetch(int fd) {
    DownloadTransfer t{*this};
    t.fd = fd;
    bool ok = false;
    long status = 0;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy && multi) {
        t.easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithNoCase(url_, "https:") ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.extraCaFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.extraCaFile.c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
        curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds);
        // "NO": straight out, whatever the environment says; a host: through it; empty: libcurl's
        // http_proxy, https_proxy and no_proxy.
        const std::string proxy = proxy_ == "NO" ? std::string() : proxy_ + ":" + proxyPort_;
        if (!proxy_.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTransfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadTransfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &DownloadTransfer::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard lock(multiMutex_);
            multi_ = multi;
        }
        CURLcode code = CURLE_OK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                CURLMsg* message = curl_multi_info_read(multi, &left);
                code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
                break;
            }
            if (cancel_) break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            if (cancel_) break;
        }
        {
            std::lock_guard lock(multiMutex_);
            multi_ = nullptr;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 0 && !t.redirected) newStatus_ = static_cast<int32_t>(status);
        if (!cancel_ && code == CURLE_OK && !t.failed && status == 200) {
            if (!t.started) { // an empty body: the write callback never ran
                curl_off_t length = -1;
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                t.Begin(length);
            }
            t.Count();
            ok = true;
        }
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(headers);
    }
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return ok;
}

void DownloadJob::Poll() {
    Runtime& runtime = CurrentRuntime();
    DownloadProgress& progress = runtime.downloadProgress;
    progress.bytesReceived = bytesRead_;
    const int32_t total = totalBytes_;
    progress.totalBytes = total == kNoLengthAnnounced ? -1 : total;
    progress.bytesPerSecond = bytesPerSecond_;
    progress.secondsElapsed = elapsedSeconds_;
    progress.secondsLeft = remainingSeconds_;
    progress.state = result_;
    const int32_t status = newStatus_.exchange(kNoNewStatus);
    if (status != kNoNewStatus) runtime.gameSystem.lastDownloadStatus = status;
    if (!busy_ || !finished_) return;
    JoinWorker();
    if (result_ != 1) {
        CloseInternet(failText1_, failText2_, failText3_);
        return;
    }
    if (mode_ > 0) runtime.variableStore.WriteString(mode_, resultText_);
    // Entries that would have led out of their folder are said once per extraction.
    if (zipReport_.refused > 0)
        ReportError(Translate(kMsgWriteError),
                    FormatText(Translate(kMsgCannotWriteFile), zipReport_.firstRefused.c_str()),
                    std::to_string(zipReport_.refused) + (zipReport_.refused == 1 ? " entry" : " entries") +
                        " of the zip archive skipped: they lead out of the folder (by their name or through a link)");
    busy_ = false;
    ReleaseWaiter();
}

void DownloadJob::Stop() {
    if (!worker_.joinable()) return;
    const bool running = !finished_;
    cancel_ = true;
    WakeWorker();
    JoinWorker();
    if (!running) return; // the poll ends a job whose worker had ended
    CloseInternet({}, {}, {});
    CurrentRuntime().downloadProgress.state = -1;
}

void DownloadJob::CloseInternet(const std::string& text1, const std::string& text2, const std::string& text3) {
    if (!text1.empty() || !text2.empty() || !text3.empty()) ReportError(text1, text2, text3);
    totalBytes_ = -1;
    bytesRead_ = -1;
    result_ = -1;
    busy_ = false;
    ReleaseWaiter();
}

} // namespace tarn
