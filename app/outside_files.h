// Tunes from outside the jukebox: the command line ("Open with"), a second copy that
// hands its files to the running one, files dropped on the face. Paths are bytes as the
// system gives them, never decoded and encoded again.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "hand_over_message.h"

class QSocketNotifier;

namespace tumbly {

class JukeboxWindow;

// The file arguments, made absolute against the current folder. Options (a leading '-')
// are skipped until "--".
std::vector<std::string> FileArguments(int argc, char** argv);

struct GivenTunes {
    std::vector<std::string> tunes;
    QStringList rejected;  // shown to the user: what was not taken, and why
};
// The tunes among paths: a folder is searched (sorted, hidden entries left out), a file
// must be a tune by its name. Anything else is rejected with a reason.
GivenTunes CollectTunes(const std::vector<std::string>& paths);

// The tunes join the rotation and current.ply, ticked; when nothing plays and the face
// takes clicks, the first of them starts as if a coin had been dropped with it next.
// What was not taken is told once, in one box that does not hold up the jukebox.
void TakeTunes(JukeboxWindow& window, const std::vector<std::string>& paths);

struct HandOverLimits {
    int clients = 8;
    std::size_t message = 4u << 20;  // some 16 000 paths
    int clientMs = 10000;            // from connecting to the end of the message
    int retryAcceptMs = 1000;        // after the process ran out of descriptors
};

// The desktop entry's actions, each pressed as its click on the face (and ignored when
// that click would be).
void PressForLauncher(JukeboxWindow& window, const std::vector<LauncherAction>& actions);

// The running copy's end of the hand-over: a Unix socket beside the single-copy lock.
// Only this user's processes are heard, and a few at a time, each for a bounded size and
// time, so that nobody can make the jukebox spin or grow by connecting.
class HandOverServer : public QObject {
public:
    using Limits = HandOverLimits;

    // Null when the socket cannot be made; the jukebox runs without it.
    static HandOverServer* Listen(JukeboxWindow& window, const QString& runtimeDir, Limits limits = {});
    ~HandOverServer() override;

    int clientCount() const { return static_cast<int>(clients_.size()); }
    bool accepting() const;

private:
    HandOverServer(JukeboxWindow& window, int fd, std::string path, Limits limits);
    void acceptClients();
    void readClient(int id);
    void dropClient(int id);
    void updateListening();

    JukeboxWindow& window_;
    int fd_;
    std::string path_;
    Limits limits_;
    QSocketNotifier* listening_;
    bool acceptPaused_ = false;
    int nextId_ = 0;
    struct Client;
    std::vector<std::unique_ptr<Client>> clients_;
};

// The second copy's end: true once the running copy has the message.
bool HandOverToRunningCopy(const QString& runtimeDir, const HandOver& handOver);

std::string HandOverSocketPath(const QString& runtimeDir);

}  // namespace tumbly
