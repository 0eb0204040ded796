// A private PulseAudio server for the tests that stop or kill one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tumbly::audio {

// A PulseAudio server of our own on a private socket, as tests/e2e/sound_server.sh
// starts one. The variables that point clients at it are as they were once it is gone.
class SoundServer {
public:
    // Only prepares the ground; the server runs once start() is called. The process id in the
    // directory name keeps test programs running side by side off each other's socket.
    SoundServer() {
        for (Saved& v : saved_) {
            const char* value = std::getenv(v.name);
            v.had = value != nullptr;
            if (value) v.value = value;
        }
        dir_ = std::filesystem::temp_directory_path() / ("tumbly-pulse-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "pulse");
        // Without this a client that finds our server stopped could start one itself.
        std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (dir_ / "pulse").c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", (dir_ / "client.conf").c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
    }
    // The server goes before its directory does, and the error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~SoundServer() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        for (const Saved& v : saved_) {
            if (v.had)
                ::setenv(v.name, v.value.c_str(), 1);
            else
                ::unsetenv(v.name);
        }
    }
    bool start() {
        pid_ = ::fork();
        // The child becomes the server. _exit is reached only if exec fails, and skips the exit
        // handlers and buffered output copied from the test process.
        if (pid_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disallow-exit", "--no-cpu-limit", "--load=module-null-sink sink_name=holds rate=44100",
                     "--load=module-native-protocol-unix auth-anonymous=1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The socket file is the sign of readiness, looked for every 5 ms. If the child dies
        // early, the full 5 s pass before false; pid_ stays set, so stop() still reaps it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!std::filesystem::exists(dir_ / "pulse" / "native")) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Does nothing when no server runs, so the destructor may follow an explicit stop(). The
    // socket file is removed because a killed server leaves it behind, and the next start() would
    // take it for a ready one.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::error_code ec;
        std::filesystem::remove(dir_ / "pulse" / "native", ec);
    }

private:
    struct Saved {
        // had tells a variable that was unset from one set to nothing.
        const char* name;
        bool had = false;
        std::string value;
    };
    Saved saved_[4] = {{"XDG_RUNTIME_DIR", false, {}},
                       {"PULSE_RUNTIME_PATH", false, {}},
                       {"PULSE_CLIENTCONFIG", false, {}},
                       {"HOME", false, {}}};
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace tumbly::audio
