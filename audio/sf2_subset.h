// FluidSynth builds a table of about 2 KB for every zone of every preset in a
// SoundFont, some 10 MB for a General MIDI set, although a tune uses a dozen presets.
// So we hand it a view of the file that lists only the presets in use: the same bytes
// up to the preset data, then preset data holding those presets alone. Sample offsets
// and the file's name stay the same, so FluidSynth's sample cache shares the samples
// between views.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tumbly::audio {

using PresetKey = std::pair<int, int>;  // bank, program

class SoundFontIndex {
public:
    // False (with the reason) unless the file is a SoundFont laid out as FluidSynth
    // reads it (INFO, sdta, pdta) whose preset data hold together.
    bool read(const std::string& path, std::string& error);

    const std::string& path() const { return path_; }
    bool has(int bank, int program) const { return presets_.count({bank, program}) != 0; }

    // The bytes that replace the file's preset data in a view listing only these
    // presets; empty when the file can no longer be read as it was.
    std::string subsetTail(const std::set<PresetKey>& keep) const;
    // Where the view's tail starts: the file's own preset data.
    std::uint64_t tailOffset() const { return pdtaOffset_; }

private:
    std::string path_;
    std::uint64_t pdtaOffset_ = 0;
    std::uint32_t pdtaSize_ = 0;
    std::set<PresetKey> presets_;
};

// Builds the preset data chunk (the whole "LIST pdta" chunk) listing only the presets
// in keep, from a file's own; empty when that data is malformed. Exposed for tests.
std::string SubsetPresetData(const std::string& pdta, const std::set<PresetKey>& keep,
                             std::set<PresetKey>* all = nullptr);

// FluidSynth's file callbacks. While a SubsetLoad is alive on a thread, the SoundFont
// it names, opened on that thread, reads as the view; every other open reads the file.
struct SubsetLoad {
    SubsetLoad(const SoundFontIndex& index, std::string tail);
    ~SubsetLoad();
    SubsetLoad(const SubsetLoad&) = delete;
    SubsetLoad& operator=(const SubsetLoad&) = delete;

    const SoundFontIndex& index;
    const std::string tail;
};

void* SoundFontOpen(const char* filename);
int SoundFontRead(void* buf, long long count, void* handle);
int SoundFontSeek(void* handle, long long offset, int origin);
long long SoundFontTell(void* handle);
int SoundFontClose(void* handle);

}  // namespace tumbly::audio
