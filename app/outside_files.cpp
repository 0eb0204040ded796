/*
 * Brings tunes and launcher actions from outside into the jukebox window, whether they come from
 * the command line, the desktop or a second copy of the program. Given paths are sorted into
 * playable tunes and rejected ones with a reason; the tunes join the playlist, and an idle jukebox
 * starts the first of them. A second copy sends its request over a Unix socket, closes its writing
 * side to mark the end and waits for a one-byte answer. The server gathers each client's bytes
 * through Qt notifiers and acts on them from the event loop after the client is gone.
 */
#include "outside_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/tune_files.h"
#include "jukebox_window.h"
#include "playlist_reader.h"

namespace tumbly {

namespace {


QString Shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Works on the text alone: "/a/b/../c.mid" becomes "/a/c.mid" without touching the disk, so the
// path need not exist and links are not resolved.
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// Every tune under a folder, in byte order; hidden entries are left out and linked
// folders are not followed (they may loop).
void SearchFolder(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> files, dirs;
    while (dirent* e = ::readdir(d)) {
        // This also drops "." and "..", without which the recursion would never end.
        if (e->d_name[0] == '.') continue;
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
        // lstat sees a link as a link, so a linked folder fails the S_ISDIR test below and is not
        // entered.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(path);
        } else if (IsTunePath(path) && path.size() <= kPlyMaxPath) {
            // The stat overwrites st with the link's target, so the next test judges the target: a
            // link to a tune counts, a dangling one or one to a folder does not.
            if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
            if (S_ISREG(st.st_mode)) files.push_back(path);
        }
    }
    ::closedir(d);
    // readdir gives no fixed order. A folder's own tunes come before those of its subfolders.
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    out.insert(out.end(), files.begin(), files.end());
    for (const std::string& sub : dirs) SearchFolder(sub, out);
}

QString RejectedText(const QStringList& rejected) {
    constexpr int kShown = 10;
    QString text = "These were not added to the playlist:\n\n" + rejected.mid(0, kShown).join('\n');
    // With 12 rejected, ten are listed and the text ends with "(and 2 more)".
    if (rejected.size() > kShown) text += QString("\n(and %1 more)").arg(rejected.size() - kShown);
    return text;
}

// send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that would end the program. On a
// non-blocking socket a full buffer also returns false.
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
    // The terminating zero must fit too: with Linux's 108-byte sun_path, a path of 107 bytes
    // passes and one of 108 is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Another player's playlist given like a file: its ticked tunes are taken as if each
// had been given by itself.
void CollectPlaylist(const std::string& path, GivenTunes& given) {
    const OtherPlaylistFile file = ReadOtherPlaylist(path);
    if (!file.error.empty()) {
        given.rejected << Shown(path) + " (cannot be read: " + QString::fromLocal8Bit(file.error) + ")";
        return;
    }
    std::vector<std::string> tunes;
    for (const PlyRecord& entry : file.list.entries)
        if (entry.ticked) tunes.push_back(entry.path);
    // At most one of these lines is added per playlist, and skipped entries take precedence: with
    // three skipped and none ticked, only the skipped ones are mentioned.
    if (file.list.skipped == 1)
        given.rejected << Shown(path) + " (1 entry is not a tune)";
    else if (file.list.skipped > 1)
        given.rejected << Shown(path) + QString(" (%1 entries are not tunes)").arg(file.list.skipped);
    else if (tunes.empty())
        given.rejected << Shown(path) + " (no tunes in this playlist)";
    // Each entry goes through the same checks as a path given by hand, so missing or overlong ones
    // are reported singly.
    GivenTunes entries = CollectTunes(tunes);
    given.tunes.insert(given.tunes.end(), entries.tunes.begin(), entries.tunes.end());
    given.rejected << entries.rejected;
}

}  // namespace

// Paths are made absolute here because the copy that finally opens them may run in another working
// directory: "a.mid" given in /home/music becomes "/home/music/a.mid". After "--" a name such as
// "-x.mid" counts as a file.
std::vector<std::string> FileArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    std::string cwd;
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (arg.empty() || (options && arg[0] == '-')) continue;
        paths.push_back(Normal(arg[0] == '/' ? arg : cwd + "/" + arg));
    }
    return paths;
}

// Keeps the given order and any duplicates. stat follows links, so a linked folder named directly
// is searched, while one met inside a folder is not.
GivenTunes CollectTunes(const std::vector<std::string>& paths) {
    GivenTunes given;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            given.rejected << Shown(path) + " (not found)";
        } else if (S_ISDIR(st.st_mode)) {
            // The count before the search tells whether this folder added anything; given.tunes
            // may already hold tunes from earlier paths.
            const std::size_t before = given.tunes.size();
            SearchFolder(path, given.tunes);
            if (given.tunes.size() == before) given.rejected << Shown(path) + " (no tunes in this folder)";
        } else if (S_ISREG(st.st_mode) && IsOtherPlayersPlaylist(path)) {
            CollectPlaylist(path, given);
        } else if (!S_ISREG(st.st_mode) || !IsTunePath(path)) {
            given.rejected << Shown(path) + " (not a tune)";
        } else if (path.size() > kPlyMaxPath) {
            given.rejected << Shown(path) + QString(" (longer than the %1 bytes a playlist holds)").arg(kPlyMaxPath);
        } else {
            given.tunes.push_back(path);
        }
    }
    return given;
}

void TakeTunes(JukeboxWindow& window, const std::vector<std::string>& paths) {
    GivenTunes given = CollectTunes(paths);
    Jukebox& jukebox = window.jukebox();
    AppendedTunes appended;
    if (!given.tunes.empty()) appended = AppendTunes(jukebox.playlist(), given.tunes);
    QString told = given.rejected.isEmpty() ? QString() : RejectedText(given.rejected);
    if (!appended.error.empty()) {
        // The tunes are in the rotation all the same: only the file did not take them.
        if (!told.isEmpty()) told += "\n\n";
        told += "The tunes were added, but the playlist could not be saved:\n" + QString::fromLocal8Bit(appended.error);
    }
    if (!told.isEmpty()) {
        // Owned, so that it does not keep the program alive once the jukebox closes.
        auto* box = new QMessageBox(QMessageBox::Warning, kCaption, told, QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Shown without a loop of its own, so the code below can start the tune while the message
        // is still up.
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
    // An empty rotationIndex means nothing was appended. A playing jukebox is not interrupted; the
    // new tunes just wait in the playlist.
    if (appended.rotationIndex.empty() || jukebox.state() != Jukebox::State::Idle || !window.takesClicks()) return;
    // The coin picks the next tune in order, so the first given comes next whatever the
    // shuffle setting.
    const bool shuffle = jukebox.shuffle();
    jukebox.setShuffle(false);
    // One before the wanted tune: if the first new one is at 7, playIndex becomes 6 and the step
    // to the next lands on 7.
    jukebox.playlist().playIndex = appended.rotationIndex.front() - 1;
    window.pressControl(JukeboxWindow::FaceControl::CoinSlot);
    jukebox.setShuffle(shuffle);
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
    // Both the server and the second copy build the address here, so they meet at the same file.
    return QFile::encodeName(runtimeDir).toStdString() + "/tumbly.sock";
}

struct HandOverServer::Client {
    // Handlers capture this number instead of a pointer; a signal that arrives after the client
    // was erased then finds nothing and does no harm.
    int id;
    int fd;
    std::unique_ptr<QSocketNotifier> readable;
    QTimer timeout;
    std::string data;
};

namespace {

// Another user's process may reach a socket whose folder we do not control; never talk to it.
bool PeerIsThisUser(int fd) {
    // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
    // as a stranger.
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::geteuid();
}

}  // namespace

// Returns null when the path is too long or a socket call fails; the jukebox then runs without
// taking hand-overs. On success the window owns the server.
HandOverServer* HandOverServer::Listen(JukeboxWindow& window, const QString& runtimeDir, Limits limits) {
    const std::string path = HandOverSocketPath(runtimeDir);
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    // This copy holds the lock: a socket file left here is a dead copy's.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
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
    // Two separate reasons to stop listening: a pause after a shortage, and a full client list.
    // Either one alone is enough.
    return !acceptPaused_ && clientCount() < limits_.clients;
}

void HandOverServer::acceptClients() {
    // One activation may stand for several waiting connections. The listening socket is
    // non-blocking, so accept4 fails with EAGAIN once the queue is empty and the loop ends.
    while (clientCount() < limits_.clients) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Out of descriptors or memory, the connection stays queued and would wake the
            // notifier again at once, so listening rests for retryAcceptMs.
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
        const int id = client->id;
        connect(client->readable.get(), &QSocketNotifier::activated, this, [this, id] { readClient(id); });
        client->timeout.setSingleShot(true);
        connect(&client->timeout, &QTimer::timeout, this, [this, id] { dropClient(id); });
        // Counts from the accept and is not restarted by arriving data, so a client that trickles
        // bytes cannot hold its place for long.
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
    // The freed place may bring the count below the limit, hence the update that turns listening
    // on again.
    clients_.erase(it);
    updateListening();
}

// Called for each batch of bytes; they pile up in client.data until the sender shuts its writing
// side and read returns 0.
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
            // Checked before appending, so the buffer never grows past the limit; a message of
            // exactly that size still passes.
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
    // Ends the life of client and it; from here on only the decoded handOver is used.
    dropClient(id);
    // Taken after this handler returns: the coin's frames and sound run their own loops.
    if (!handOver.paths.empty() || !handOver.actions.empty())
        QTimer::singleShot(0, &window_, [w = &window_, handOver] {
            if (!handOver.paths.empty()) TakeTunes(*w, handOver.paths);
            PressForLauncher(*w, handOver.actions);
        });
}

// True only once the running copy has acknowledged the message. Every failure gives false, on
// which the caller can fall back to telling the user.
bool HandOverToRunningCopy(const QString& runtimeDir, const HandOver& handOver) {
    sockaddr_un addr;
    if (!SocketAddress(HandOverSocketPath(runtimeDir), addr)) return false;
    const std::string message = EncodeHandOver(handOver);
    // The running copy may have taken the lock a moment ago and not be listening yet.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // A fresh socket for each try, as POSIX leaves its state unspecified after a failed
        // connect.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // The shutdown marks the end of the message; without it the server would keep waiting
            // for more until its timer drops the client.
            bool ok = PeerIsThisUser(fd) && WriteAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
            char ack = 0;
            pollfd pfd{fd, POLLIN, 0};
            // A server that refuses the message closes without the byte: poll wakes, read returns
            // 0 and the result is false.
            ok = ok && ::poll(&pfd, 1, 5000) == 1 && ::read(fd, &ack, 1) == 1 && ack == 1;
            ::close(fd);
            return ok;
        }
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        // ENOENT means no socket file yet, ECONNREFUSED one that nobody listens on. Both can pass
        // while the other copy starts, so they are retried every 100 ms for about five seconds;
        // other errors give up at once.
        if ((error != ENOENT && error != ECONNREFUSED) || std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace tumbly
