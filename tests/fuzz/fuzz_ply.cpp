// The .ply reader over arbitrary bytes: every 256-byte record decoded on its own, and
// the whole file loaded through the store, as the program does. A
// file the parser refuses leaves the list and the rotation as they were.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/fileio.h"
#include "core/playlist.h"
#include "fuzz_support.h"

namespace {

using namespace tumbly;

std::vector<std::pair<std::string, bool>> Listed(const PlaylistStore& store) {
    std::vector<std::pair<std::string, bool>> items;
    for (const PlyRecord& r : store.records()) items.emplace_back(r.path, r.ticked);
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TempDir dir;
    const std::size_t records = size / kPlyRecordSize;
    std::vector<PlyRecord> decoded;
    for (std::size_t i = 0; i < records; ++i) {
        PlyRecord r =
            DecodePlyRecord(std::span<const std::uint8_t, kPlyRecordSize>(data + i * kPlyRecordSize, kPlyRecordSize));
        if (r.path.size() > kPlyMaxPath || r.path.find('\0') != std::string::npos) std::abort();
        decoded.push_back(std::move(r));
    }

    const std::string path = dir.path() + "/in.ply";
    fuzz::WriteFile(path, data, size);
    fuzz::NullUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.path() + "/current.ply");
    store.replaceWith({{"/before.mid", true}});
    std::vector<PlyRecord> parsed;
    std::string error;
    const bool wellFormed = ParsePly(std::span<const std::uint8_t>(data, size), parsed, error);
    if (store.loadPlaylist(path) != wellFormed) std::abort();
    if (!wellFormed) {
        if (error.empty() || Listed(store) != std::vector<std::pair<std::string, bool>>{{"/before.mid", true}} ||
            store.rotation() != std::vector<std::string>{"/before.mid"})
            std::abort();
        return 0;
    }
    // The store and the record decoder agree.
    const auto items = Listed(store);
    if (items.size() != records || parsed.size() != records || size % kPlyRecordSize != 0) std::abort();
    std::size_t ticked = 0;
    for (std::size_t i = 0; i < records; ++i) {
        if (items[i].first != decoded[i].path || items[i].second != decoded[i].ticked) std::abort();
        ticked += decoded[i].ticked;
    }
    if (store.rotation().size() != ticked || store.playIndex != -1) std::abort();

    // Saved and loaded again, the list comes back as it was.
    std::string out = dir.path() + "/out.ply";
    if (!store.savePlaylist(out)) std::abort();
    PlaylistStore again(ui, "/opt/juke", dir.path() + "/current.ply");
    if (!again.loadPlaylist(out) || Listed(again) != items) std::abort();
    return 0;
}
