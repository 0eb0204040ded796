#include "copy_file.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/fileio.h"
#include "core/ports.h"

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

bool PlainCopy(const std::string& source, const std::string& temp) {
    QFile in(QFile::decodeName(QByteArray::fromStdString(source)));
    QFile out(QFile::decodeName(QByteArray::fromStdString(temp)));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) return false;
    }
    return out.flush();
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

CopyResult CopyDataFile(Ui& ui, const std::string& lpszSource, const std::string& lpszDest) {
    struct stat st;
    if (::lstat(lpszDest.c_str(), &st) == 0) {
        // The question shows the name lower-cased; the copy goes to the real one.
        const QString shown = QFile::decodeName(QByteArray::fromStdString(lpszDest)).toLower();
        if (!ui.askYesNo("File " + shown.toStdString() + " already exists\nOverwrite?"))
            return CopyResult::Declined;
    }
    // Only a regular file is copied: a FIFO would hang the copy (and the window) for ever.
    const int sourceFd = OpenRegularFileForReading(lpszSource);
    if (sourceFd < 0) return CopyResult::Failed;
    ::close(sourceFd);

    const std::string temp = MakeTempBeside(lpszDest);
    if (temp.empty()) return CopyResult::Failed;
    bool expanded = false;
    bool ok = ExpandSzdd(lpszSource, temp, expanded);
    if (ok && !expanded) ok = PlainCopy(lpszSource, temp);
    if (!ok || std::rename(temp.c_str(), lpszDest.c_str()) != 0) {
        ::unlink(temp.c_str());
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

}  // namespace tumbly
