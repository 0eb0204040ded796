// The hand-over of files from a second copy, under a hostile local user: where its socket
// may live, who is heard, and how much anybody can make the jukebox hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <future>

#include "app/desktop/outside_files.h"
#include "app/shell/paths.h"
#include "app_fixture.h"

namespace tumbly::testing {
namespace {

constexpr uid_t kNobody = 65534;

TEST(HandOver, OnlyAPrivateFolderOfThisUserMayHoldTheLockAndTheSocket) {
    QTemporaryDir dir;
    const auto folder = [&](const QString& name, mode_t mode, uid_t owner) {
        QString path = dir.path() + "/" + name;
        QDir().mkpath(path);
        const QByteArray bytes = QFile::encodeName(path);
        ::chmod(bytes.constData(), mode);
        if (::chown(bytes.constData(), owner, static_cast<gid_t>(-1)) != 0)
            ADD_FAILURE() << "chown " << name.toStdString();
        return path;
    };
    QFile file(dir.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct Row {
        QString path;
        bool usable;
        const char* what;
    };
    const std::vector<Row> rows = {
        {folder("mine", 0700, ::geteuid()), true, "this user's, 0700"},
        {folder("open", 0755, ::geteuid()), false, "others may enter"},
        {folder("group", 0770, ::geteuid()), false, "the group may enter"},
        {folder("shared", 01777, ::geteuid()), false, "shared like /tmp"},
        {"/tmp", false, "the shared temporary folder"},
        {folder("theirs", 0700, ::geteuid() == 0 ? kNobody : 0), false, "another user's"},
        {dir.path() + "/none", false, "missing"},
        {dir.path() + "/file", false, "not a folder"},
    };
    for (const Row& row : rows) {
        const QString problem = PrivateFolderProblem(row.path);
        EXPECT_EQ(problem.isEmpty(), row.usable) << row.what << ": " << problem.toStdString();
    }
}

// A client that connects and sends part of a message, then stays. Never blocks: with the
// server's backlog full it gives up at once (-1).
int HalfClient(const std::string& socketPath, const std::string& part) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    if (!part.empty() && ::send(fd, part.data(), part.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs the jukebox's event loop until the hand-over from a second copy (a blocking call)
// has its answer.
bool HandOverWhileRunning(const QString& runtimeDir, const std::vector<std::string>& paths) {
    auto handed = std::async(std::launch::async, [=] {
        return HandOverToRunningCopy(runtimeDir, HandOver{paths, {}});
    });
    while (handed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(10);
    return handed.get();
}

TEST(HandOver, ClientsAreBoundedInNumberSizeAndTime) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    HandOverServer::Limits limits;
    limits.clients = 3;
    limits.message = 64 * 1024;
    limits.clientMs = 400;
    HandOverServer* server = HandOverServer::Listen(w, rig.paths.runtimeDir, limits);
    ASSERT_NE(server, nullptr);
    const std::string socket = HandOverSocketPath(rig.paths.runtimeDir);

    std::vector<int> idle;
    for (int i = 0; i < 10; ++i)
        if (const int fd = HalfClient(socket, i == 0 ? std::string("tumbly-op") : ""); fd >= 0) idle.push_back(fd);
    ASSERT_GT(idle.size(), static_cast<std::size_t>(limits.clients));
    QTest::qWait(100);
    EXPECT_EQ(server->clientCount(), limits.clients) << "the rest wait in the backlog";
    EXPECT_FALSE(server->accepting());

    // Every idle client is let go after its time, so the backlog drains and nothing is kept.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->clientCount() == 0; }, 5000));
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->clientCount() == 0 && server->accepting(); }, 5000));
    EXPECT_EQ(server->clientCount(), 0);

    // A message larger than the limit is dropped unread, and takes nothing.
    const int big = HalfClient(socket, "tumbly-open\n" + std::string(limits.message, '/'));
    QTest::qWait(100);
    ::close(big);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->clientCount() == 0; }, 5000));
    const std::size_t before = w.jukebox().playlist().rotation().size();

    // The server still answers a real second copy.
    QFile tune(rig.dir.path() + "/handed.mid");
    ASSERT_TRUE(tune.open(QIODevice::WriteOnly));
    tune.write("x");
    tune.close();
    const std::string handed = QFile::encodeName(tune.fileName()).toStdString();
    ASSERT_TRUE(HandOverWhileRunning(rig.paths.runtimeDir, {handed}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.jukebox().playlist().rotation().size() == before + 1; }, 2000));
    EXPECT_EQ(w.jukebox().playlist().rotation().back(), handed);
}

TEST(HandOver, AtTheDescriptorLimitTheServerStopsListeningInsteadOfSpinning) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    HandOverServer::Limits limits;
    limits.retryAcceptMs = 200;
    HandOverServer* server = HandOverServer::Listen(w, rig.paths.runtimeDir, limits);
    ASSERT_NE(server, nullptr);
    const std::string socket = HandOverSocketPath(rig.paths.runtimeDir);

    // The clients' sockets exist before the limit; every descriptor below it is then taken,
    // so the server has none left for them.
    std::vector<int> clients;
    clients.reserve(3);
    for (int i = 0; i < 3; ++i) clients.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(clients.back()) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
    for (int fd : clients) EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server->accepting(); }, 2000));
    EXPECT_FALSE(server->accepting()) << "a notifier left on at EMFILE fires without end";
    EXPECT_EQ(server->clientCount(), 0);

    for (int fd : filler) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->clientCount() == 3; }, 3000));
    EXPECT_EQ(server->clientCount(), 3) << "taken once descriptors are free again";
    for (int fd : clients) ::close(fd);
}

TEST(HandOver, AnotherUsersProcessIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    AppRig rig;
    JukeboxWindow& w = rig.open();
    // The folder is opened up here only so that the other user can reach the socket at all.
    const QByteArray folder = QFile::encodeName(rig.paths.runtimeDir);
    ::chmod(folder.constData(), 0755);
    HandOverServer* server = HandOverServer::Listen(w, rig.paths.runtimeDir);
    ASSERT_NE(server, nullptr);
    const std::string socket = HandOverSocketPath(rig.paths.runtimeDir);
    ::chmod(socket.c_str(), 0666);
    const std::size_t before = w.jukebox().playlist().rotation().size();

    const std::string message = std::string("tumbly-open\n/tmp/theirs.mid") + '\0';
    const pid_t child = ::fork();
    if (child == 0) {  // nothing here allocates: the parent has threads
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        const int fd = HalfClient(socket, message);
        if (fd < 0) ::_exit(4);
        ::fcntl(fd, F_SETFL, 0);  // wait for the answer
        ::shutdown(fd, SHUT_WR);
        char ack = 0;
        const ssize_t n = ::read(fd, &ack, 1);  // the server closes without an answer
        ::_exit(n == 1 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) QTest::qWait(10);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the server answered another user";
    QTest::qWait(50);
    EXPECT_EQ(w.jukebox().playlist().rotation().size(), before);
    ::chmod(folder.constData(), 0700);
}

}  // namespace
}  // namespace tumbly::testing
