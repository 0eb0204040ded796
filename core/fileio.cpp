// POSIX file helpers: reading regular files, atomic saves, our temporaries.
#include "fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tumbly {

// Reads whole regular files up to a size limit, and saves files so that the old contents stay in
// place until the new are complete. ReadWholeFile() opens through OpenRegularFileForReading(),
// which checks the type on the open descriptor, so the file checked is the file read.
// WriteFileAtomically() resolves links with SaveTarget(), fills a file from
// CreateTemporaryBeside(), syncs it and renames it over the target. Maker and IsTemporaryName()
// share one name pattern, by which the RemoveLeftover functions find what an interrupted save left
// behind.
int OpenRegularFileForReading(const std::string& path) {
    // O_NONBLOCK so that opening a FIFO cannot hang; cleared again for the reads.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close(), which may change errno itself; ReadWholeFile() turns EINVAL into its
        // own words.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// A missing file returns false with error empty, which is how a caller tells it from an unreadable
// one. A file of exactly maxBytes is accepted; after a failure part way, out still holds the bytes
// read so far.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error, std::size_t maxBytes) {
    out.clear();
    error.clear();
    int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        if (errno != ENOENT) error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Only a hint to save reallocations: the size may change or be reported as 0, so the loop
    // below counts the bytes itself.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes)
        out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return error.empty();
}

bool ReadSmallFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    std::string error;
    return ReadWholeFile(path, out, error, maxBytes);
}

static std::string DirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string NameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renaming onto a link would replace the link, so saves go to the file it leads to, which need not
// exist yet. A relative link counts from its own directory: "/a/l" pointing to "../b/t" gives
// "/a/../b/t".
std::string SaveTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on a chain of links
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        // The spare byte shows a cut-off result: if readlink() fills the whole buffer, the target
        // may be incomplete and is not followed.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) break;
        const std::string next(buf.data(), static_cast<std::size_t>(n));
        if (next.front() == '/') {
            target = next;
        } else {
            target = DirectoryOf(target);
            target += '/';
            target += next;
        }
    }
    return target;
}

namespace {

constexpr char kTemporaryMark[] = ".tumbly-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kRandomChars = 6;
// "." + name + mark + six characters + suffix must fit in one file name.
constexpr std::size_t kMaxNameInTemporary =
    NAME_MAX - 1 - (sizeof kTemporaryMark - 1) - kRandomChars - (sizeof kTemporarySuffix - 1);

// Read rather than set and restored: umask(0) for a moment would give files that other
// threads make meanwhile (the audio module's) no protection at all.
mode_t CurrentUmask() {
    std::vector<std::uint8_t> status;
    if (ReadSmallFile("/proc/self/status", status, 1u << 16)) {
        const std::string text(status.begin(), status.end());
        if (const auto at = text.find("\nUmask:"); at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(text.c_str() + at + 7, nullptr, 8) & 0777);
    }
    return 022;
}

// Maker and matcher must cut long names alike, or their leftovers would not be recognised.
std::string NameInTemporary(const std::string& name) {
    return name.substr(0, kMaxNameInTemporary);
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// For "current.ply", ".current.ply.tumbly-Ab3dE9.tmp" has 30 characters and a tail of 18, so the
// mark starts at 12 and the 11 characters after the dot are compared. An empty of accepts a
// temporary of any file.
bool IsTemporaryName(const std::string& name, const std::string& of) {
    const std::size_t tail = (sizeof kTemporaryMark - 1) + kRandomChars + (sizeof kTemporarySuffix - 1);
    if (name.size() < 2 + tail || name.front() != '.') return false;
    const std::size_t markAt = name.size() - tail;
    if (name.compare(markAt, sizeof kTemporaryMark - 1, kTemporaryMark) != 0) return false;
    if (name.compare(name.size() - (sizeof kTemporarySuffix - 1), std::string::npos, kTemporarySuffix) != 0)
        return false;
    for (std::size_t i = 0; i < kRandomChars; ++i)
        if (!IsAlnum(name[markAt + sizeof kTemporaryMark - 1 + i])) return false;
    return of.empty() || name.compare(1, markAt - 1, NameInTemporary(of)) == 0;
}

// Made in the target's own directory because rename() cannot cross file systems. The caller owns
// the descriptor and must rename or remove the file; temporary is set only on success.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    std::string tmpl = DirectoryOf(path) + "/." + NameInTemporary(NameOf(path)) + kTemporaryMark +
                       std::string(kRandomChars, 'X') + kTemporarySuffix;
    int fd = ::mkostemps(tmpl.data(), sizeof kTemporarySuffix - 1, O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemps makes 0600; a playlist, the settings or a tune is an ordinary user file.
    ::fchmod(fd, 0666 & ~CurrentUmask());
    temporary = tmpl;
    return fd;
}

// On success error is left as it was, so a caller that tests the string must pass it in empty.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error) {
    const std::string target = SaveTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    std::string name;
    int fd = CreateTemporaryBeside(target, name);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The replacement keeps the file's mode: a private playlist stays private.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    bool ok = true;
    // write() may take only part of the data, so the rest is offered again; empty data skips the
    // loop and saves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    // close() and unlink() may overwrite errno, so the first failure's reason is kept for the
    // message.
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(name.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(name.c_str());
        error = std::strerror(savedErrno);
        return false;
    }
    // Syncing the directory makes the rename itself last through a crash. A failure here is
    // ignored, as the new file is already in place.
    int dfd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

namespace {

template <class Pred>
void RemoveRegularFiles(const std::string& dir, Pred ours) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!ours(name)) continue;
        std::string full = dir;
        full += '/';
        full += name;
        struct stat st {};
        // lstat() does not follow links, so a link with a matching name stays.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
    ::closedir(d);
}

}  // namespace

// Files are matched by name alone, so this must not run during a save of the same path: it would
// remove the temporary in use.
void RemoveLeftoverTemporaries(const std::string& path) {
    const std::string target = SaveTarget(path);
    const std::string name = NameOf(target);
    RemoveRegularFiles(DirectoryOf(target), [&](const std::string& n) { return IsTemporaryName(n, name); });
}

void RemoveLeftoverTemporariesIn(const std::string& dir) {
    RemoveRegularFiles(dir, [](const std::string& n) { return IsTemporaryName(n); });
}

// For "/a/b" the search starts past the leading slash, making "/a" and then "/a/b". EEXIST is also
// what a plain file gives, hence the final check that dir is a directory.
bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tumbly
