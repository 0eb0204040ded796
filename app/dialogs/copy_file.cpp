// Copying a tune into the music folder through a temporary, expanding SZDD files.
#include "app/dialogs/copy_file.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/dialogs/path_text.h"
#include "core/fileio.h"

namespace tumbly {

namespace {

struct SzddDecompressor {
    msszdd_decompressor* d = nullptr;
    SzddDecompressor() {
        int selftest = MSPACK_ERR_OK;
        MSPACK_SYS_SELFTEST(selftest);
        if (selftest == MSPACK_ERR_OK) d = mspack_create_szdd_decompressor(nullptr);
    }
    ~SzddDecompressor() {
        if (d) mspack_destroy_szdd_decompressor(d);
    }
};

// A unique hidden temporary of ours in the destination's folder (see CreateTemporaryBeside),
// with the permissions a new file gets from the user's umask. The name is returned; the
// descriptor is closed.
std::string MakeTempBeside(const std::string& dest) {
    std::string name;
    const int fd = CreateTemporaryBeside(dest, name);
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

// Opened by their bytes: a name that is not UTF-8 would not survive a QFile.
bool PlainCopy(const std::string& source, const std::string& temp) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w;
        }
    }
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
    return ok;
}

// True when the source was SZDD and has been expanded into temp; expanded is false
// (and the result true) when the source is not in that format.
bool ExpandSzdd(const std::string& source, const std::string& temp, bool& expanded) {
    expanded = false;
    SzddDecompressor szdd;
    if (!szdd.d) return true;
    msszddd_header* header = szdd.d->open(szdd.d, source.c_str());
    if (!header) return szdd.d->last_error(szdd.d) == MSPACK_ERR_SIGNATURE;
    expanded = true;
    const int err = szdd.d->extract(szdd.d, header, temp.c_str());
    szdd.d->close(szdd.d, header);
    return err == MSPACK_ERR_OK;
}

}  // namespace

CopyResult CopyDataFile(const std::string& source, const std::string& dest) {
    // Only a regular file is copied: a FIFO would hang the copy (and the window) for ever.
    const int sourceFd = OpenRegularFileForReading(source);
    if (sourceFd < 0) return CopyResult::Failed;
    ::close(sourceFd);

    const std::string temp = MakeTempBeside(dest);
    if (temp.empty()) return CopyResult::Failed;
    bool expanded = false;
    bool ok = ExpandSzdd(source, temp, expanded);
    if (ok && !expanded) ok = PlainCopy(source, temp);
    if (!ok || std::rename(temp.c_str(), dest.c_str()) != 0) {
        ::unlink(temp.c_str());
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

}  // namespace tumbly
