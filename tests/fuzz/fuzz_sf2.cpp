// The SoundFont view builder over arbitrary preset data: whatever the bytes, a view it
// builds lists only presets asked for and reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "audio/sf2_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tumbly::audio;
    const std::string pdta(reinterpret_cast<const char*>(data), size);
    std::set<PresetKey> all;
    if (SubsetPresetData(pdta, {}, &all).empty()) return 0;
    // Every other preset, so that instruments and samples are renumbered.
    std::set<PresetKey> keep;
    bool take = true;
    for (const PresetKey& k : all) {
        if (take) keep.insert(k);
        take = !take;
    }
    const std::string view = SubsetPresetData(pdta, keep);
    std::set<PresetKey> listed;
    if (view.empty() || SubsetPresetData(view, keep, &listed) != view) std::abort();
    for (const PresetKey& k : listed)
        if (!keep.count(k)) std::abort();
    return 0;
}
