// Reading a tune file the user named: regular files only, never waiting on the open.
#include "audio/tune_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tumbly::audio {

// Opens a path the user gave and, in readTuneFile, loads it whole. Both report failure through a
// message in error, and a descriptor that fails a check is closed before the return. openTuneFile
// leaves a successful descriptor for its caller to close, as readTuneFile does once it has the
// bytes.
int openTuneFile(const std::string& path, std::string& error) {
    // O_NONBLOCK only for the open: on a FIFO without a writer open() would wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            error = "The file was not found.";
        else if (e == EACCES || e == EPERM)
            error = "We may not read the file.";
        else
            error = std::string("The file cannot be opened: ") + std::strerror(e) + ".";
        return -1;
    }
    // Zeroed, so that when fstat itself fails the mode matches no file type and the general
    // message is chosen.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = S_ISDIR(st.st_mode) ? "It is a folder, not a tune." : "It is not a regular file.";
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readTuneFile(const std::string& path, std::size_t largest, const std::string& tooLarge,
                  std::vector<std::uint8_t>& bytes, std::string& error) {
    const int fd = openTuneFile(path, error);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    if (static_cast<std::uintmax_t>(st.st_size) > largest) {
        ::close(fd);
        error = tooLarge;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // read may return fewer bytes than asked, so got marks where to go on. An interrupted call is
    // repeated; end of file or an error leaves got short, which fails the check after the loop.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        error = "The file could not be read to its end.";
        return false;
    }
    return true;
}

}  // namespace tumbly::audio
