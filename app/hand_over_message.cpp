// The hand-over message between a second copy and the running one.
#include "hand_over_message.h"

#include <array>

namespace tumbly {

namespace {

constexpr std::string_view kGreeting("tumbly-open\n", 12);
constexpr std::string_view kActionPrefix = "tumbly-action:";

struct ActionName {
    LauncherAction action;
    std::string_view name;
};
// The one table behind option parsing, encoding and decoding, so the three cannot disagree on a
// name.
constexpr std::array<ActionName, 3> kActions = {{
    {LauncherAction::Coin, "coin"},
    {LauncherAction::Stop, "stop"},
    {LauncherAction::Skip, "skip"},
}};

}  // namespace

// Starts at 1 to pass over the program name. Repeats count: "--coin --coin" gives two Coin
// actions. Arguments that match no name are ignored.
std::vector<LauncherAction> LauncherActions(int argc, char** argv) {
    std::vector<LauncherAction> actions;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        for (const ActionName& a : kActions)
            if (arg.substr(0, 2) == "--" && arg.substr(2) == a.name) actions.push_back(a.action);
    }
    return actions;
}

// A path cannot contain a NUL byte, so NUL ends an entry whatever else the name holds, newlines
// included. Path /a.mid with Stop gives the greeting, "/a.mid", NUL, "tumbly-action:stop", NUL.
std::string EncodeHandOver(const HandOver& handOver) {
    std::string message(kGreeting);
    for (const std::string& path : handOver.paths) {
        message += path;
        message += '\0';
    }
    for (const LauncherAction action : handOver.actions)
        for (const ActionName& a : kActions)
            if (a.action == action) {
                message += kActionPrefix;
                message += a.name;
                message += '\0';
            }
    return message;
}

// handOver is emptied first, so a refused message leaves nothing old in it. Paths are copied out
// of data, which need not outlive the call.
bool DecodeHandOver(std::string_view data, HandOver& handOver) {
    handOver = {};
    if (data.substr(0, kGreeting.size()) != kGreeting) return false;
    data.remove_prefix(kGreeting.size());
    for (;;) {
        const std::size_t end = data.find('\0');
        if (end == std::string_view::npos) break;  // an unterminated entry is cut short
        const std::string_view entry = data.substr(0, end);
        data.remove_prefix(end + 1);
        if (!entry.empty() && entry.front() == '/') {
            handOver.paths.emplace_back(entry);
        } else if (entry.substr(0, kActionPrefix.size()) == kActionPrefix) {
            // A name that is not in kActions matches nothing and is passed over.
            for (const ActionName& a : kActions)
                if (entry.substr(kActionPrefix.size()) == a.name) handOver.actions.push_back(a.action);
        }
    }
    return true;
}

}  // namespace tumbly
