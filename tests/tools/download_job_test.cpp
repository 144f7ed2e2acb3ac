// The download job against a local HTTP(S) server: results, system values 43..48 and 51, files, reports, stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/store_fixture.h"
#include "support/download_server.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"
#include "tools/download_job.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The letters A to W repeated, so a cut, shifted or partial copy does not compare equal;
// Body(3000) is what file.bin holds.
std::string Body(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('A' + i % 23);
    return data;
}

// An environment variable set for one scope.
class EnvScope {
public:
    // Any earlier value is saved first; a null value unsets the variable for the scope.
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the earlier value, or unsets the variable when there was none.
    ~EnvScope() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // The caller's pointer is kept, so the name must outlive the scope, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// One server for the suite (plain and TLS), serving a file, a zip and a text.
class DownloadJobTest : public ::testing::Test {
protected:
    // Built once for every test: the temporary folder, its three files and the servers. The TLS
    // server exists only when a self-signed certificate could be made, and the tests that need it
    // assert that it is non-null.
    static void SetUpTestSuite() {
        files = new test::TempDir;
        std::ofstream(files->path() / "file.bin", std::ios::binary) << Body(3000);
        // Ten bytes with a NUL in the middle; the length argument keeps the tail that the literal
        // alone would drop.
        std::ofstream(files->path() / "text.txt", std::ios::binary) << std::string("hello\0tail", 10);
        // One deflated entry, so the zip case goes through inflating.
        test::WriteZipFile((files->path() / "pack.zip").string(), {{"z/a.txt", "zipped", false, true}});
        server = new test::DownloadServer(files->path());
        if (test::MakeSelfSignedCertificate(files->path()))
            tlsServer = new test::DownloadServer(files->path(), files->path() / "cert.pem", files->path() / "key.pem");
    }
    // The servers are deleted before the folder they serve, and the pointers are cleared so later
    // use finds none.
    static void TearDownTestSuite() {
        delete tlsServer;
        delete server;
        delete files;
        tlsServer = nullptr;
        server = nullptr;
        files = nullptr;
    }

    // The job is linked into the fixture's runtime so the store's download values and the job see
    // each other; a write of -1 to value 48 stops the job.
    DownloadJobTest() { f.runtime.links.downloadJob = &job; }

    // The recorder's folder is the game folder that destinations resolve under, with a leading "/"
    // as well.
    fs::path game() const { return f.recorder.folder(); }
    // Polls once per 10 ms until the job has ended (10 s at most), then once more for the mirror.
    void Finish() {
        // At most 1000 rounds of 10 ms; a job still busy after that leaves the test to fail on its
        // values.
        for (int i = 0; i < 1000 && job.IsBusy(); ++i) {
            job.Poll();
            std::this_thread::sleep_for(10ms);
        }
        job.Poll();
    }
    // System values sit at 9000000 + n, so Value(48) reads the store at 9000048, the same id the
    // stop tests write.
    int32_t Value(int32_t n) { return f.store().ReadInt(9000000 + n); }
    // A temporary file of the safe writer (".NAME.tmp…") left anywhere in the game folder.
    bool TempLeft() const {
        // The walk covers the whole tree, so a temporary left in a subfolder such as Ex/z also
        // counts.
        for (const auto& entry : fs::recursive_directory_iterator(game())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name.find(".tmp") != std::string::npos) return true;
        }
        return false;
    }

    static test::TempDir* files;
    static test::DownloadServer* server;
    static test::DownloadServer* tlsServer;
    test::StoreFixture f;
    DownloadJob job;
};

test::TempDir* DownloadJobTest::files = nullptr;
test::DownloadServer* DownloadJobTest::server = nullptr;
test::DownloadServer* DownloadJobTest::tlsServer = nullptr;

// The cases run in order on one job, each after the last has finished. A total of -2 leaves value
// 44 unchecked, and every case must end with no temporary file and, for the whole run, no report.
TEST_F(DownloadJobTest, RequestsEndWithTheirResultsValuesAndFiles) {
    ASSERT_NE(tlsServer, nullptr) << "openssl could not make a certificate";
    const std::string plain = server->Url("");
    struct Case {
        std::string what;
        std::string url;
        std::string destination;
        bool noFile;
        int32_t mode;
        int32_t state;    // system value 48
        int32_t total;    // 44
        int32_t status;   // 51
        std::string file; // under the game folder, empty: none expected
        std::string contents;
        int64_t sizeLimit = 100000000;
        bool trustTestCa = false;
    };
    const std::string body = Body(3000);
    const std::vector<Case> cases = {
        {"a file", plain + "/files/file.bin", "Down/", false, 0, 1, 3000, 200, "Down/file.bin", body},
        {"a named file", plain + "/files/file.bin?x=1", "Down/named.dat", false, 0, 1, 3000, 200, "Down/named.dat",
         body},
        {"a zip", plain + "/files/pack.zip", "Ex/", false, -2, 1, -2, 200, "Ex/z/a.txt", "zipped"},
        {"no length", plain + "/nolength/file.bin", "n.bin", false, 0, 1, -1, 200, "n.bin", body},
        {"404", plain + "/status/404", "Down/", false, 0, -1, -2, 404, "", ""},
        {"over the limit without a length", plain + "/nolength/file.bin", "cut.bin", false, 0, -1, -2, 200, "", "",
         1000},
        {"an announced length above the limit", plain + "/files/file.bin", "big.bin", false, 0, 1, 3000, 200, "big.bin",
         body, 1000},
        {"a redirect", plain + "/redirect?to=" + plain + "/files/file.bin", "r.bin", false, 0, 1, 3000, 200, "r.bin",
         body},
        // A redirect's own status never reaches the game, whether it is followed or fails.
        {"a redirect to file://", plain + "/redirect?to=file:///etc/hostname", "f.bin", false, 0, -1, -2, -2, "", ""},
        {"a redirect to where nothing answers", plain + "/redirect?to=http://127.0.0.1:9/x", "f.bin", false, 0, -1, -2,
         -2, "", ""},
        {"self-signed https", tlsServer->Url("/files/file.bin"), "s.bin", false, 0, -1, -2, -2, "", ""},
        {"self-signed https with its certificate", tlsServer->Url("/files/file.bin"), "s.bin", false, 0, 1, 3000, 200,
         "s.bin", body, 100000000, true},
        {"https redirected to http", tlsServer->Url("/redirect?to=" + plain + "/files/file.bin"), "d.bin", false, 0, -1,
         -2, -2, "", "", 100000000, true},
        {"/x is the game folder's x", plain + "/files/file.bin", "/rooted.bin", false, 0, 1, 3000, 200, "rooted.bin",
         body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are set for each case, since the job keeps them from one start to the
        // next.
        job.settings.sizeLimit = c.sizeLimit;
        job.settings.extraCaFile = c.trustTestCa ? (files->path() / "cert.pem").string() : "";
        // Reset so that a case that never gets a response shows -2 in value 51, not the status of
        // the case before.
        f.runtime.gameSystem.lastDownloadStatus = -2;
        ASSERT_TRUE(job.Start(c.url, c.destination, c.noFile, c.mode, kNoInterpreter));
        Finish();
        EXPECT_EQ(Value(48), c.state);
        if (c.total != -2) {
            EXPECT_EQ(Value(44), c.total);
        }
        // For a success with a checked total, value 43 must equal that total; when the total is -1
        // because no length was sent, the bytes received are still the body's 3000.
        if (c.state == 1 && c.total != -2) {
            EXPECT_EQ(Value(43), c.total == -1 ? 3000 : c.total);
        }
        EXPECT_EQ(Value(51), c.status);
        if (!c.file.empty()) {
            EXPECT_EQ(test::ReadFileBytes(game() / c.file), c.contents);
        }
        EXPECT_FALSE(TempLeft());
    }
    // Failures by network, status or size raise no report, and their destinations must not exist
    // at all, neither partial nor whole.
    EXPECT_TRUE(f.recorder.reports.empty());
    EXPECT_FALSE(fs::exists(game() / "cut.bin"));
    EXPECT_FALSE(fs::exists(game() / "f.bin"));
    EXPECT_FALSE(fs::exists(game() / "d.bin"));
}

TEST_F(DownloadJobTest, ATextGoesToItsVariableAndNoFileStays) {
    // With noFile set, the text goes to string variable 3000001 instead of a file; the stored
    // string ends at the NUL, so only "hello" is expected.
    ASSERT_TRUE(job.Start(server->Url("/files/text.txt"), "", true, 3000001, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(f.store().ReadString(3000001), "hello");
    EXPECT_FALSE(fs::exists(game() / "text.txt"));
    EXPECT_FALSE(TempLeft());
}

// The proxy named in http_proxy is on port 9, where nothing answers, and no_proxy is cleared, so
// the first start fails. With runtime.Proxy set to "NO" the same request bypasses it and the file
// arrives.
TEST_F(DownloadJobTest, NoBypassesADeadProxyThatTheEnvironmentNames) {
    EnvScope proxy("http_proxy", "http://127.0.0.1:9");
    EnvScope noProxy("no_proxy", nullptr);
    EnvScope noProxyUpper("NO_PROXY", nullptr);
    ASSERT_TRUE(job.Start(server->Url("/files/file.bin"), "p1.bin", false, 0, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), -1); // libcurl took the environment's proxy
    f.runtime.Proxy = "NO";
    ASSERT_TRUE(job.Start(server->Url("/files/file.bin"), "p2.bin", false, 0, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), 1);
    EXPECT_TRUE(fs::exists(game() / "p2.bin"));
}

TEST_F(DownloadJobTest, AFailedRenameIsReportedWithItsTarget) {
    // A directory already at the destination makes the final rename fail; the report must name the
    // destination and carry the system's error text, and the temporary file must be gone.
    fs::create_directories(game() / "taken.bin");
    ASSERT_TRUE(job.Start(server->Url("/files/file.bin"), "taken.bin", false, 0, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), -1);
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.recorder.reports[0].message.rfind("[\203_\203E\203\223\203\215\201[\203h] ", 0), 0u);
    EXPECT_EQ(f.recorder.reports[0].detail, "taken.bin");
    EXPECT_EQ(f.recorder.reports[0].extra, "Is a directory") << "the system's reason";
    EXPECT_FALSE(TempLeft());
}

TEST(DownloadFileName, TheLastSegmentBeforeTheQuery) {
    // A trailing slash gives index.htm, a host alone gives the host, and text without a scheme and
    // host gives an empty name; the name is cut at the first "?", even when a "/" follows it.
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/dir/", "index.htm"},
        {"http://h/a/b.zip?x=1", "b.zip"},
        {"http://host", "host"},
        {"http://h/..", ".."},
        {"/x", ""},
        {"noslash", ""},
        {"http://h/a?b/c", "a"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(DownloadFileName(url), name) << url;
}

// Each case is refused inside Start: the job never becomes busy and the waiter is released at
// once, and the next Poll sets value 48 to -1.
TEST_F(DownloadJobTest, RefusedRequestsReportInTestPlayAndReleaseTheirWaiter) {
    // A folder beside the game folder, named after it, that the link "linkout" points to.
    const fs::path outside = f.recorder.folder().parent_path() / ("outside_" + game().filename().string());
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, game() / "linkout");
    // The name the URL gives, in a folder where that name is a link out.
    fs::create_directories(game() / "Named");
    fs::create_symlink(outside / "x.bin", game() / "Named" / "FILE.BIN");
    struct Case {
        std::string url;
        std::string destination;
        const char* report;   // in test play; null: the path refusal
        bool linkOut = false; // said with its reason in every run, once for the destination
    };
    const std::string url = server->Url("/files/file.bin");
    const Case cases[] = {
        {url, "C:/x", nullptr},
        {url, "../x", nullptr},
        {url, "a..b", nullptr},
        {url, "linkout/x.bin", kMsgWriteError, true},
        {url, "linkout/", kMsgWriteError, true},
        {url, "Named/", kMsgWriteError, true},
        {"http://h/..", "Down/", kMsgUrlHasNoFileName},
        {"http://h/a\\b", "Down/", kMsgUrlHasNoFileName},
        {"nofile", "x.bin", kMsgUrlHasNoFileName},
    };
    for (int32_t testPlay : {0, 1}) {
        f.runtime.TestPlayFlag = testPlay;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.destination + " " + std::to_string(testPlay));
            f.recorder.reports.clear();
            Interpreter waiter;
            ASSERT_TRUE(job.Start(c.url, c.destination, false, 0, waiter.handle()));
            EXPECT_FALSE(job.IsBusy());
            EXPECT_EQ(waiter.downloadWait, 0);
            job.Poll();
            EXPECT_EQ(Value(48), -1);
            // Link-out cases report only outside test play; cases with a message report in every
            // run; plain path refusals report only in test play.
            const bool reported = c.linkOut ? testPlay == 0 : c.report || testPlay;
            ASSERT_EQ(f.recorder.reports.size(), reported ? 1u : 0u);
            if (reported) {
                EXPECT_STREQ(f.recorder.reports[0].message.c_str(),
                             Translate(c.report ? c.report : kMsgDownloadPathNotAllowed));
            }
        }
    }
    // Nothing was written through a link, and the link itself was not replaced.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(game() / "Named" / "FILE.BIN"));
    fs::remove_all(outside);
    // The same odd name is fine where the destination names the file.
    ASSERT_TRUE(job.Start(server->Url("/status/.."), "named.bin", false, 0, kNoInterpreter));
    EXPECT_TRUE(job.IsBusy());
    Finish();
}

TEST_F(DownloadJobTest, StoppingAStalledTransferAlsoInTheFrameOfItsStart) {
    f.runtime.downloadProgress.state = 1; // the mirror still shows the last job
    Interpreter waiter;
    // The stall endpoint keeps the transfer open. Writing -1 to value 48 stops the job even before
    // the first Poll and releases its waiter.
    ASSERT_TRUE(job.Start(server->Url("/stall"), "stall.bin", false, 0, waiter.handle()));
    EXPECT_EQ(waiter.downloadWait, 1);
    f.store().WriteInt(9000048, -1); // before any poll
    EXPECT_EQ(Value(48), -1);
    EXPECT_FALSE(job.IsBusy());
    EXPECT_EQ(waiter.downloadWait, 0);

    // Once it has begun, the same.
    ASSERT_TRUE(job.Start(server->Url("/stall"), "stall.bin", false, 0, kNoInterpreter));
    // Polls until 10 bytes have arrived, at most 500 rounds; while it stalls, value 44 is 1000 and
    // value 48 is 0.
    for (int i = 0; i < 500 && Value(43) != 10; ++i) {
        job.Poll();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(Value(43), 10);
    EXPECT_EQ(Value(44), 1000);
    EXPECT_EQ(Value(48), 0);
    // A second Start while one transfer runs is refused.
    EXPECT_FALSE(job.Start(server->Url("/files/file.bin"), "second.bin", false, 0, kNoInterpreter)); // busy
    // The stop leaves neither a temporary file nor the destination, and stopping raises no report.
    f.store().WriteInt(9000048, -1);
    EXPECT_EQ(Value(48), -1);
    EXPECT_FALSE(TempLeft());
    EXPECT_FALSE(fs::exists(game() / "stall.bin"));
    EXPECT_TRUE(f.recorder.reports.empty());

    // The next request runs.
    ASSERT_TRUE(job.Start(server->Url("/files/file.bin"), "next.bin", false, 0, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), 1);
}

TEST_F(DownloadJobTest, TheStatusIsReadableAsSoonAsTheHeadArrives) {
    // Set to 0 so that 200 in value 51 can only come from this request's head.
    f.runtime.gameSystem.lastDownloadStatus = 0;
    ASSERT_TRUE(job.Start(server->Url("/stall"), "stall.bin", false, 0, kNoInterpreter));
    for (int i = 0; i < 500 && Value(43) != 10; ++i) {
        job.Poll();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(Value(43), 10);
    EXPECT_EQ(Value(48), 0) << "still receiving";
    EXPECT_EQ(Value(51), 200);
    // Stops the stalled transfer before the test ends.
    f.store().WriteInt(9000048, -1);
}

TEST_F(DownloadJobTest, AStallPastItsTimeFails) {
    // With one second allowed without data, the stalled transfer fails well within the 10 s that
    // Finish waits, and leaves no temporary file.
    job.settings.stallSeconds = 1;
    ASSERT_TRUE(job.Start(server->Url("/stall"), "slow.bin", false, 0, kNoInterpreter));
    Finish();
    EXPECT_EQ(Value(48), -1);
    EXPECT_FALSE(TempLeft());
}

TEST_F(DownloadJobTest, WaitersResumeAfterSuccessAndFailureAndMayGoFirst) {
    // A 500 must release the waiter just as a success does.
    for (const char* path : {"/files/file.bin", "/status/500"}) {
        Interpreter waiter;
        ASSERT_TRUE(job.Start(server->Url(path), "w.bin", false, 0, waiter.handle()));
        EXPECT_EQ(waiter.downloadWait, 1);
        Finish();
        EXPECT_EQ(waiter.downloadWait, 0) << path;
    }
    // The waiter is destroyed while the job runs; the job must still finish and the download still
    // succeed.
    auto gone = std::make_unique<Interpreter>();
    ASSERT_TRUE(job.Start(server->Url("/files/file.bin"), "w.bin", false, 0, gone->handle()));
    gone.reset();
    Finish();
    EXPECT_EQ(Value(48), 1);
}

} // namespace
} // namespace tarn
