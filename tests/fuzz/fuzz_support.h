// What the fuzzers share: a private temporary folder, file writing, and a Ui that
// only records that a message was shown.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/quiet_ports.h"

namespace tumbly::fuzz {

class TempDir {
public:
    // In memory where there is a tmpfs: the saves flush every file, which on a disk
    // would cost more than the code under test.
    TempDir() {
        const bool shm = ::access("/dev/shm", W_OK) == 0;
        std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/tumbly-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        const std::string cmd = "rm -rf '" + path_ + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Counts message boxes; everything else as QuietUi.
class NullUi : public QuietUi {
public:
    int messages = 0;
    void messageBox(const std::string&, MessageIcon, bool, std::function<void()> closed) override {
        ++messages;
        if (closed) closed();
    }
};

}  // namespace tumbly::fuzz
