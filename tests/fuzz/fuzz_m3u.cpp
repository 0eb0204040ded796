// The M3U and PLS readers over arbitrary bytes: whatever they take is a local tune path a
// playlist record can hold, and a list written as M3U reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/playlist_formats.h"
#include "core/tune_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tumbly;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto check = [](const M3uPlaylist& read) {
        for (const PlyRecord& e : read.entries) {
            if (e.path.empty() || e.path.front() != '/' || e.path.size() > kPlyMaxPath) std::abort();
            if (e.path.find('\0') != std::string::npos || !IsTunePath(e.path)) std::abort();
        }
    };
    const M3uPlaylist list = ParseM3u(text, "/lists/mine");
    check(list);
    check(ParsePls(text, "/lists/mine"));
    const M3uPlaylist again = ParseM3u(WriteM3u8(list.entries), "/elsewhere");
    if (again.skipped != 0 || again.entries.size() != list.entries.size()) std::abort();
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (again.entries[i].path != list.entries[i].path || again.entries[i].ticked != list.entries[i].ticked)
            std::abort();
    return 0;
}
