// What a second copy sends the running one: the files it was given and the launcher
// actions (the desktop entry's "Drop a coin", "Stop", "Skip") it was started for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tumbly {

enum class LauncherAction { Coin, Stop, Skip };

struct HandOver {
    std::vector<std::string> paths;  // absolute, bytes as the system gives them
    std::vector<LauncherAction> actions;
};

// "--coin", "--stop" and "--skip" among the options, in order (none after "--").
std::vector<LauncherAction> LauncherActions(int argc, char** argv);

// A greeting line, then NUL-terminated entries: each path, then each action as
// "tumbly-action:<name>". Copies that know no actions take only the entries that begin
// with '/', so they still take the files of a newer copy's message.
std::string EncodeHandOver(const HandOver& handOver);
// False when data does not begin with the greeting. Entries that are neither an absolute
// path nor a known action are left out.
bool DecodeHandOver(std::string_view data, HandOver& handOver);

}  // namespace tumbly
