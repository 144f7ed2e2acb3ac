// Starting and stopping the download tests' server; the certificate through openssl.
#include "support/download_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

// Declared for posix_spawnp, which hands each child this process's environment.
extern char** environ;

namespace tarn::test {

namespace {

// Runs a command looked up on PATH with stdout and stderr sent to /dev/null, waits for it, and
// returns its exit code. It returns -1 when the spawn fails or the child does not exit normally,
// for example when a signal ends it.
int RunAndWait(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // `arguments` is taken by value, so the char pointers into it stay valid through the spawn.
    // The trailing null ends argv.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Spawns the Python server with its stdout on a pipe and reads the first decimal number it prints
// as the port. The constructor throws when the pipe, the spawn or the port read fails.
DownloadServer::DownloadServer(const std::filesystem::path& root, const std::filesystem::path& certificate,
                               const std::filesystem::path& key)
    : tls_(!certificate.empty()) {
    std::vector<std::string> arguments{"python3", TARN_SOURCE_DIR "/tests/support/download_server.py", "--root",
                                       root.string()};
    // TLS is chosen only by a non-empty certificate path. The key path is passed on as given.
    if (tls_) {
        arguments.insert(arguments.end(), {"--cert", certificate.string(), "--key", key.string()});
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes stdout and the read end is closed, so only the
    // parent holds the read end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, so the read below ends at end-of-file if the child
    // exits without printing, instead of blocking.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start the download test server");
    }
    FILE* out = fdopen(pipeFds[0], "r");
    // A failed read and a printed 0 both leave the port at 0, which throws below. fclose also
    // closes the pipe's read descriptor.
    if (!out || std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    if (out) std::fclose(out);
    if (port_ == 0) throw std::runtime_error("the download test server gave no port");
}

// SIGTERM followed by waitpid reaps the child, so no zombie is left behind.
DownloadServer::~DownloadServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string DownloadServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

bool MakeSelfSignedCertificate(const std::filesystem::path& folder) {
    // Writes an unencrypted key (-nodes) and a certificate valid for one day. The subjectAltName
    // IP lets clients that check the host name accept 127.0.0.1. Returns true only when openssl
    // exits with 0.
    return RunAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       (folder / "key.pem").string(), "-out", (folder / "cert.pem").string()}) == 0;
}

} // namespace tarn::test
