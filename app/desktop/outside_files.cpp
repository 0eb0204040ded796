// Tunes and playlists from outside: arguments, drops, the hand-over socket, searched on a worker.
#include "app/desktop/outside_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/desktop/playlist_reader.h"
#include "app/dialogs/add_tunes_dialog.h"
#include "app/shell/jukebox_window.h"
#include "core/append_tunes.h"
#include "core/tune_files.h"

namespace tumbly {

namespace {

// Turns paths given from outside into playlist entries, and lets a second copy of the program pass
// its paths and button presses to the running one over a Unix socket. The GUI thread queues each
// set of paths and a worker turns it into tunes and rejection texts, sharing only a progress
// record with the GUI. Back on the GUI thread the tunes are appended, problems are shown in one
// box, and a coin may be dropped. The socket server collects a client's bytes until the end of the
// stream, decodes them, and feeds the same queue before pressing any controls.
QString Shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Works on the text alone, so the path need not exist: "/music/a/../b.mid" becomes "/music/b.mid".
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// Every tune under a folder, in byte order; hidden entries are left out and linked
// folders are not followed (they may loop). Stops early at the cap or when cancelled.
void SearchFolder(const std::string& dir, std::vector<std::string>& out, SearchProgress& progress) {
    if (progress.stopped()) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // Names are gathered and the folder closed before any subfolder is opened, so a deep tree
    // holds one directory handle at a time.
    std::vector<std::string> files, dirs;
    while (dirent* e = ::readdir(d)) {
        // A break, not a return, so that closedir still runs.
        if (progress.cancelled) break;
        // This also drops "." and "..", which would otherwise make the search descend for ever.
        if (e->d_name[0] == '.') continue;
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
        struct stat st {};
        // lstat reports a link as a link, so a linked folder never gets into dirs.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(path);
        } else if (IsTunePath(path) && path.size() <= kPlyMaxPath) {
            // For a link, stat overwrites st with the target's details, which is what lets a link
            // to a regular file pass the next test. Dangling links and links to anything else are
            // dropped.
            if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
            if (S_ISREG(st.st_mode)) files.push_back(path);
        }
    }
    ::closedir(d);
    // readdir gives no useful order. Sorting is by byte, so "B.mid" comes before "a.mid", and a
    // folder's own files come before those of its subfolders.
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (std::string& file : files) {
        if (progress.stopped()) return;
        out.push_back(std::move(file));
        ++progress.found;
    }
    for (const std::string& sub : dirs) SearchFolder(sub, out, progress);
}

// With 12 rejections the first ten are listed, followed by "(and 2 more)", which keeps the message
// box to a readable height.
QString RejectedText(const QStringList& rejected) {
    constexpr int kShown = 10;
    QString text = "These were not added to the playlist:\n\n" + rejected.mid(0, kShown).join('\n');
    if (rejected.size() > kShown) text += QString("\n(and %1 more)").arg(rejected.size() - kShown);
    return text;
}

// send may take only part of the data, so the loop carries on from what was accepted. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that would end the program.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too, so a path as long as sun_path itself is refused rather
    // than cut short.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Another player's playlist given like a file: its ticked tunes are taken as if each
// had been given by itself.
void CollectPlaylist(const std::string& path, GivenTunes& given, SearchProgress& progress) {
    const OtherPlaylistFile file = ReadOtherPlaylist(path);
    if (!file.error.empty()) {
        given.rejected << Shown(path) + " (cannot be read: " + QString::fromLocal8Bit(file.error) + ")";
        return;
    }
    std::vector<std::string> tunes;
    for (const PlyRecord& entry : file.list.entries)
        if (entry.ticked) tunes.push_back(entry.path);
    if (file.list.skipped == 1)
        given.rejected << Shown(path) + " (1 entry is not a tune)";
    else if (file.list.skipped > 1)
        given.rejected << Shown(path) + QString(" (%1 entries are not tunes)").arg(file.list.skipped);
    else if (tunes.empty())
        given.rejected << Shown(path) + " (no tunes in this playlist)";
    // The same progress is passed on, so the count, the cap and Cancel cover the playlist's
    // entries together with everything else in this hand-over.
    GivenTunes entries = CollectTunes(tunes, progress);
    given.tunes.insert(given.tunes.end(), entries.tunes.begin(), entries.tunes.end());
    given.rejected << entries.rejected;
}

}  // namespace

// Gives absolute paths, so they still mean the same in a running copy with another working folder.
// Run in /music, "a.mid" becomes "/music/a.mid".
std::vector<std::string> FileArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    std::string cwd;
    // Given a null buffer, getcwd allocates one of the right size, which must be freed here.
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first "--" ends the options. After it "-x.mid" is a file, and so is a second
        // "--".
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (arg.empty() || (options && arg[0] == '-')) continue;
        std::string path = arg[0] == '/' ? std::string() : cwd + '/';
        path += arg;
        paths.push_back(Normal(path));
    }
    return paths;
}

// Keeps the order of the paths and does not remove duplicates. On Cancel or at the cap it returns
// what it has so far. Runs on the worker, so it must not touch the window or the playlist.
GivenTunes CollectTunes(const std::vector<std::string>& paths, SearchProgress& progress) {
    GivenTunes given;
    for (const std::string& path : paths) {
        if (progress.stopped()) break;
        struct stat st {};
        // stat follows links, so a linked folder given by name is searched, though links to
        // folders inside it are not.
        if (::stat(path.c_str(), &st) != 0) {
            given.rejected << Shown(path) + " (not found)";
        } else if (S_ISDIR(st.st_mode)) {
            // Earlier paths may already have added tunes, so only growth since this point shows
            // that this folder held some.
            const std::size_t before = given.tunes.size();
            SearchFolder(path, given.tunes, progress);
            if (given.tunes.size() == before) given.rejected << Shown(path) + " (no tunes in this folder)";
        } else if (S_ISREG(st.st_mode) && IsOtherPlayersPlaylist(path)) {
            CollectPlaylist(path, given, progress);
        } else if (!S_ISREG(st.st_mode) || !IsTunePath(path)) {
            given.rejected << Shown(path) + " (not a tune)";
        } else if (path.size() > kPlyMaxPath) {
            given.rejected << Shown(path) + QString(" (longer than the %1 bytes a playlist holds)").arg(kPlyMaxPath);
        } else {
            given.tunes.push_back(path);
            ++progress.found;
        }
    }
    if (progress.found >= progress.cap && !progress.cancelled)
        given.rejected << QString("(the search stopped at %1 tunes; the rest were not added)").arg(progress.cap);
    return given;
}

namespace {

// Takes given paths one hand-over at a time: the search runs on a worker; the status
// window (with its count and Cancel) shows once it takes a moment.
class TuneIntake : public QObject {
public:
    // The name by which IntakeOf finds the window's single intake; no other direct child of the
    // window may use it.
    static constexpr const char* kName = "tuneIntake";
    explicit TuneIntake(JukeboxWindow& window) : QObject(&window), window_(window) { setObjectName(kName); }

    bool busy() const { return watcher_ != nullptr || !waiting_.empty(); }

    // watcher_ doubles as the "search running" mark. While it is set, new paths wait, so
    // hand-overs reach the playlist in the order they came.
    void take(std::vector<std::string> paths) {
        waiting_.push_back(std::move(paths));
        if (!watcher_) startNext();
    }

private:
    static constexpr int kStatusAfterMs = 300;

    void startNext() {
        if (waiting_.empty()) return;
        std::vector<std::string> paths = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        // Shared by the worker, the timer and the Cancel callback, so it lives until the last of
        // them lets go.
        auto progress = std::make_shared<SearchProgress>();
        watcher_ = new QFutureWatcher<GivenTunes>(this);
        // A child of the watcher, so the count stops being updated once the watcher is deleted.
        auto* counter = new QTimer(watcher_);
        connect(counter, &QTimer::timeout, watcher_, [this, progress] {
            if (!status_) status_ = ShowStatus(window_, nullptr, [progress] { progress->cancelled = true; });
            SetStatusText(status_, QString("%1 found").arg(progress->found.load()));
        });
        counter->start(kStatusAfterMs);
        connect(watcher_, &QFutureWatcher<GivenTunes>::finished, this, [this] {
            const GivenTunes given = watcher_->result();
            // The watcher's own signal is being handled, so it cannot be deleted on the spot. The
            // pointer is cleared at once because startNext sets it anew.
            watcher_->deleteLater();
            watcher_ = nullptr;
            if (status_) status_->close();
            use(given);
            startNext();
        });
        // Set only after finished is connected, so that a search that ends at once is still
        // noticed.
        watcher_->setFuture(
            QtConcurrent::run([paths = std::move(paths), progress] { return CollectTunes(paths, *progress); }));
    }

    // Runs on the GUI thread. Tunes found before a Cancel are added like any others.
    void use(const GivenTunes& given) {
        Jukebox& jukebox = window_.jukebox();
        AppendedTunes appended;
        if (!given.tunes.empty()) appended = AppendTunes(jukebox.playlist(), given.tunes);
        QString told = given.rejected.isEmpty() ? QString() : RejectedText(given.rejected);
        if (!appended.error.empty()) {
            // The tunes are in the rotation all the same: only the file did not take them.
            if (!told.isEmpty()) told += "\n\n";
            told +=
                "The tunes were added, but the playlist could not be saved:\n" + QString::fromLocal8Bit(appended.error);
        }
        if (!told.isEmpty()) {
            // Owned, so that it does not keep the program alive once the jukebox closes.
            auto* box = new QMessageBox(QMessageBox::Warning, kCaption, told, QMessageBox::Ok, &window_);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Non-modal and merely shown, so this returns at once and the next hand-over need not
            // wait for an answer.
            box->setWindowModality(Qt::NonModal);
            box->show();
        }
        // Music already playing is left alone: the new tunes then just join the playlist.
        // Otherwise the first one added is started.
        if (appended.rotationIndex.empty() || jukebox.state() != Jukebox::State::Idle || !window_.takesClicks()) return;
        window_.dropCoinFor(appended.rotationIndex.front());
    }

    JukeboxWindow& window_;
    std::vector<std::vector<std::string>> waiting_;
    QFutureWatcher<GivenTunes>* watcher_ = nullptr;
    // A QPointer, so it turns null by itself if the status window is deleted first.
    QPointer<QDialog> status_;
};

}  // namespace

namespace {
TuneIntake* IntakeOf(JukeboxWindow& window) {
    // TuneIntake has no Q_OBJECT and so cannot be looked up by type; the cast relies on the name
    // alone.
    return static_cast<TuneIntake*>(window.findChild<QObject*>(TuneIntake::kName, Qt::FindDirectChildrenOnly));
}
}  // namespace

void TakeTunes(JukeboxWindow& window, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    TuneIntake* intake = IntakeOf(window);
    if (!intake) intake = new TuneIntake(window);
    intake->take(paths);
}

bool TakingTunes(JukeboxWindow& window) {
    TuneIntake* intake = IntakeOf(window);
    return intake && intake->busy();
}

void PressForLauncher(JukeboxWindow& window, const std::vector<LauncherAction>& actions) {
    for (const LauncherAction action : actions) {
        switch (action) {
            case LauncherAction::Coin:
                window.pressControl(JukeboxWindow::FaceControl::CoinSlot);
                break;
            case LauncherAction::Stop:
                window.pressControl(JukeboxWindow::FaceControl::Stop);
                break;
            case LauncherAction::Skip:
                window.pressControl(JukeboxWindow::FaceControl::Skip);
                break;
        }
    }
}

// ---- the hand-over

std::string HandOverSocketPath(const QString& runtimeDir) {
    return QFile::encodeName(runtimeDir).toStdString() + "/tumbly.sock";
}

// The descriptor is a plain int that nothing closes by itself: dropClient or the server's
// destructor must do it.
struct HandOverServer::Client {
    int id;
    int fd;
    std::unique_ptr<QSocketNotifier> readable;
    QTimer timeout;
    std::string data;
};

namespace {

// Another user's process may reach a socket whose folder we do not control; never talk to it.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::geteuid();
}

}  // namespace

HandOverServer* HandOverServer::Listen(JukeboxWindow& window, const QString& runtimeDir, Limits limits) {
    const std::string path = HandOverSocketPath(runtimeDir);
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) return nullptr;
    // Non-blocking, so that the accept loop ends when nobody is waiting instead of freezing the
    // GUI thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    // This copy holds the lock: a socket file left here is a dead copy's.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    // From here the server owns the descriptor and the socket file, and the window owns the
    // server.
    return new HandOverServer(window, fd, path, limits);
}

HandOverServer::HandOverServer(JukeboxWindow& window, int fd, std::string path, Limits limits)
    : QObject(&window), window_(window), fd_(fd), path_(std::move(path)), limits_(limits) {
    listening_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] { acceptClients(); });
}

HandOverServer::~HandOverServer() {
    for (const auto& c : clients_) ::close(c->fd);
    ::close(fd_);
    ::unlink(path_.c_str());
}

// A listening notifier left on while accept cannot succeed fires without end.
void HandOverServer::updateListening() {
    listening_->setEnabled(accepting());
}

bool HandOverServer::accepting() const {
    // At the client limit further connections wait in the listen queue until dropClient frees a
    // place.
    return !acceptPaused_ && clientCount() < limits_.clients;
}

void HandOverServer::acceptClients() {
    while (clientCount() < limits_.clients) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // The connection stays pending after these errors, so the notifier would fire again
            // immediately. Accepting rests for retryAcceptMs to let descriptors or memory come
            // free.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                acceptPaused_ = true;
                QTimer::singleShot(limits_.retryAcceptMs, this, [this] {
                    acceptPaused_ = false;
                    updateListening();
                });
            }
            break;
        }
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->fd = fd;
        client->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The callbacks hold the id, not a pointer, since the client may be gone when they run; an
        // unknown id is then ignored.
        const int id = client->id;
        connect(client->readable.get(), &QSocketNotifier::activated, this, [this, id] { readClient(id); });
        client->timeout.setSingleShot(true);
        connect(&client->timeout, &QTimer::timeout, this, [this, id] { dropClient(id); });
        // Started once and not renewed by reads, so it limits the whole message: a client that
        // sends a byte now and then is dropped too.
        client->timeout.start(limits_.clientMs);
        clients_.push_back(std::move(client));
    }
    updateListening();
}

void HandOverServer::dropClient(int id) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [id](const auto& c) { return c->id == id; });
    if (it == clients_.end()) return;
    (*it)->readable->setEnabled(false);
    ::close((*it)->fd);
    // Its notifier may be the one whose signal is being handled.
    (*it)->readable.release()->deleteLater();
    clients_.erase(it);
    updateListening();
}

// May run several times for one message. What has arrived stays in client.data, and only the end
// of the stream or an error leads on to decoding.
void HandOverServer::readClient(int id) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [id](const auto& c) { return c->id == id; });
    if (it == clients_.end()) return;
    Client& client = **it;
    char buf[65536];
    bool tooLong = false;
    for (;;) {
        const ssize_t n = ::read(client.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
        if (n > 0) {
            // Tested before appending, so the data never outgrows the limit: with a limit of 100
            // and 90 held, 11 more bytes are refused.
            if (client.data.size() + static_cast<std::size_t>(n) > limits_.message) {
                tooLong = true;
                break;
            }
            client.data.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        break;  // the end of the message, or an error
    }
    HandOver handOver;
    if (!tooLong && DecodeHandOver(client.data, handOver))
        WriteAll(client.fd, "\1");  // received: the second copy may go
    // The client reference is dead after this. The acknowledgement has gone out already, so the
    // second copy does not wait for the search.
    dropClient(id);
    TakeTunes(window_, handOver.paths);
    PressForLauncher(window_, handOver.actions);
}

// Blocks the caller: about five seconds of connection attempts at most, then up to five more for
// the acknowledgement. False means that no acknowledgement came.
bool HandOverToRunningCopy(const QString& runtimeDir, const HandOver& handOver) {
    sockaddr_un addr;
    if (!SocketAddress(HandOverSocketPath(runtimeDir), addr)) return false;
    const std::string message = EncodeHandOver(handOver);
    // The running copy may have taken the lock a moment ago and not be listening yet.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // Closing the sending side marks the end of the message, which readClient waits for;
            // the other direction stays open for the acknowledgement.
            bool ok = PeerIsThisUser(fd) && WriteAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
            char ack = 0;
            pollfd pfd{fd, POLLIN, 0};
            // A server that refuses the message closes without the byte 1, so read gives 0 and the
            // result is false.
            ok = ok && ::poll(&pfd, 1, 5000) == 1 && ::read(fd, &ack, 1) == 1 && ack == 1;
            ::close(fd);
            return ok;
        }
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        // No socket file yet, or one nobody listens on, can mean that the other copy is still
        // starting, so only these two are tried again.
        if ((error != ENOENT && error != ECONNREFUSED) || std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace tumbly
