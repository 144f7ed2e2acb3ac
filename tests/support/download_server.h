// The download tests' HTTP(S) server (download_server.py) as a child process, and a self-signed certificate.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tarn::test {

// Started on 127.0.0.1 with a port the kernel picks, serving the files of `root`; stopped when destroyed.
// With `certificate` and `key` it speaks TLS.
class DownloadServer {
public:
    explicit DownloadServer(const std::filesystem::path& root, const std::filesystem::path& certificate = {},
                            const std::filesystem::path& key = {});
    ~DownloadServer();
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (https with TLS).
    std::string Url(const std::string& path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
};

// A self-signed certificate for 127.0.0.1 made by the openssl command line into `folder` (cert.pem,
// key.pem); false when openssl failed.
bool MakeSelfSignedCertificate(const std::filesystem::path& folder);

} // namespace tarn::test
