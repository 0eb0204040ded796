// Views of a SoundFont that list only some presets: what FluidSynth loads through
// them, and the preset data and files they refuse.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "audio/sf2_subset.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
// An installed system file, so the tests that read it fail on a machine without a General MIDI
// SoundFont at this path.
const std::string kGm = "/usr/share/sounds/sf2/default-GM.sf2";

// Returns the bytes from offset to the end of the file. A file that cannot be opened gives an
// empty string, which SetUp would catch as empty preset data.
std::string ReadFrom(const std::string& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(in), {}};
}

// The presets FluidSynth sees in the file, read through our loader; through a view
// when keep is given.
std::set<PresetKey> PresetsFluidSynthLoads(const SoundFontIndex& index, std::optional<std::set<PresetKey>> keep) {
    fluid_settings_t* settings = new_fluid_settings();
    // With dynamic loading, sample data is read when a preset is selected and not at load, so
    // listing the presets stays cheap even for a large SoundFont.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    // The callbacks must be in place before the load: through them FluidSynth's own parser reads
    // by our functions, and those can serve a view in place of the file.
    fluid_sfloader_set_callbacks(loader, SoundFontOpen, SoundFontRead, SoundFontSeek, SoundFontTell, SoundFontClose);
    // The synth owns the loader from here on and deletes it with itself, so there is no delete for
    // it below.
    fluid_synth_add_sfloader(synth, loader);
    int id;
    if (keep) {
        // The view has to be alive during the load. Both branches pass the same path, and only the
        // existence of this object makes the callbacks present the shortened preset list.
        SubsetLoad view(index, index.subsetTail(*keep));
        id = fluid_synth_sfload(synth, index.path().c_str(), 0);
    } else {
        id = fluid_synth_sfload(synth, index.path().c_str(), 0);
    }
    std::set<PresetKey> seen;
    // A load that failed leaves no font under the id, and the function then returns an empty set.
    if (fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth, id)) {
        // The font keeps the iteration's position itself, so it is rewound before the first next.
        fluid_sfont_iteration_start(font);
        while (fluid_preset_t* p = fluid_sfont_iteration_next(font))
            seen.insert({fluid_preset_get_banknum(p), fluid_preset_get_num(p)});
    }
    // The synth was made from the settings and refers to them, so it goes first.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return seen;
}

TEST(SoundFontViews, FluidSynthSeesOnlyThePresetsOfTheView) {
    SoundFontIndex index;
    std::string error;
    ASSERT_TRUE(index.read(kGm, error)) << error;
    // Keys are bank, then program; bank 128 is where FluidSynth keeps the drum kits.
    EXPECT_TRUE(index.has(0, 0) && index.has(128, 0) && index.has(8, 4) && index.has(0, 127));
    // The third case below relies on this preset being absent.
    EXPECT_FALSE(index.has(1, 0));

    // The unfiltered load is the reference: the expected set of each case is what it asks for, cut
    // down to what the file really holds.
    const std::set<PresetKey> whole = PresetsFluidSynthLoads(index, std::nullopt);
    EXPECT_GT(whole.size(), 150u);
    const std::set<PresetKey> cases[] = {
        {{0, 0}, {128, 0}},            // what a reset selects
        {{0, 40}, {8, 4}, {128, 25}},  // melodic banks and a kit
        {{0, 41}, {1, 0}},             // a preset the file lacks is left out
        {},
    };
    for (const auto& keep : cases) {
        // For {0, 41} and {1, 0} this leaves only {0, 41}, since the file has no bank 1 piano.
        std::set<PresetKey> expected;
        for (const auto& k : keep)
            if (whole.count(k)) expected.insert(k);
        EXPECT_EQ(PresetsFluidSynthLoads(index, keep), expected);
    }
}

// The preset data of a one-preset view: small enough to break on purpose.
class PresetData : public ::testing::Test {
protected:
    // Runs anew for each test, so a test may damage its data freely. A failed ASSERT here also
    // keeps the test body from running on empty data.
    void SetUp() override {
        SoundFontIndex index;
        std::string error;
        ASSERT_TRUE(index.read(kGm, error)) << error;
        pdta_ = SubsetPresetData(ReadFrom(kGm, index.tailOffset()), {{0, 0}});
        ASSERT_FALSE(pdta_.empty());
    }
    // Where the records of a sub-chunk start.
    std::size_t find(const char* id) const { return pdta_.find(id, 12) + 8; }
    // Walks the 4-byte generator records: a little-endian operator, then a 16-bit amount at offset
    // 2. There is no stop at the end of the sub-chunk, so ask only for an operator below 256 that
    // the data contains.
    std::size_t findGenerator(const char* id, unsigned oper) const {
        for (std::size_t at = find(id);; at += 4)
            if (static_cast<unsigned char>(pdta_[at]) == oper && pdta_[at + 1] == 0) return at;
    }
    // SoundFont numbers are little-endian: 999 is 0x03E7 and is stored as E7 03.
    static void set16(std::string& s, std::size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
    }
    std::string pdta_;
};

// Filtering by the same key again must give identical bytes, which shows that the output is itself
// valid input and that nothing is renumbered twice.
TEST_F(PresetData, AViewOfAViewIsTheSame) {
    EXPECT_EQ(SubsetPresetData(pdta_, {{0, 0}}), pdta_);
    std::set<PresetKey> all;
    // Keeping nothing still yields a well-formed, non-empty block, because the empty string is how
    // refusal is reported. The third argument collects the presets found in the input, whatever is
    // kept.
    EXPECT_FALSE(SubsetPresetData(pdta_, {}, &all).empty());
    EXPECT_EQ(all, (std::set<PresetKey>{{0, 0}}));
}

TEST_F(PresetData, MalformedDataIsRefused) {
    // Each entry breaks one rule and leaves the rest intact. The offsets come from the record
    // layouts: find() - 4 is a sub-chunk's size field, where 6 is no multiple of the 4-byte zone
    // record; phdr + 24 is the first preset's zone index; a generator's amount sits 2 bytes after
    // its operator.
    const struct {
        const char* what;
        std::function<void(std::string&)> breakIt;
    } cases[] = {
        {"cut short", [](std::string& s) { s.pop_back(); }},
        {"sub-chunks out of order", [](std::string& s) { std::memcpy(s.data() + 12, "pbag", 4); }},
        {"a size that is no whole number of records", [&](std::string& s) { set16(s, find("pbag") - 4, 6); }},
        {"a preset's zones past the end", [&](std::string& s) { set16(s, find("phdr") + 24, 999); }},
        {"an instrument that is not there", [&](std::string& s) { set16(s, findGenerator("pgen", 41) + 2, 999); }},
        {"a sample that is not there", [&](std::string& s) { set16(s, findGenerator("igen", 53) + 2, 9999); }},
        {"not preset data", [](std::string& s) { std::memcpy(s.data() + 8, "sdta", 4); }},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so damage does not add up. Offsets the lambdas look up in the
        // intact pdta_ hold for the copy too.
        std::string broken = pdta_;
        c.breakIt(broken);
        EXPECT_EQ(SubsetPresetData(broken, {{0, 0}}), "") << c.what;
    }
}

TEST(SoundFontIndex, FilesItCannotTakeApartAreRefused) {
    const fs::path dir = fs::temp_directory_path() / "tumbly-sf2-test";
    fs::create_directories(dir);
    fs::copy_file(kGm, dir / "trailer.sf2", fs::copy_options::overwrite_existing);
    // A chunk id and a zero length, eight bytes after the end of an otherwise whole SoundFont: the
    // refusal is for the extra data alone.
    std::ofstream(dir / "trailer.sf2", std::ios::binary | std::ios::app).write("JUNK\0\0\0\0", 8);
    std::string head(1 << 20, '\0');
    // The first MiB of a real SoundFont has valid headers that announce more data than the file
    // holds.
    std::ifstream(kGm, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    const struct {
        const char* name;
        std::string bytes;  // none: already written
    } cases[] = {
        {"text.sf2", "not a SoundFont at all"},
        {"wave.sf2", std::string("RIFF\x04\0\0\0WAVE", 12)},
        {"cut.sf2", head},
        {"trailer.sf2", ""},
    };
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        // An empty entry stands for the copy made above, which must not be overwritten.
        if (!c.bytes.empty())
            std::ofstream(p, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        SoundFontIndex index;
        std::string error;
        EXPECT_FALSE(index.read(p.string(), error)) << c.name;
        // A refusal has to come with a reason as well as the false.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    SoundFontIndex index;
    std::string error;
    EXPECT_FALSE(index.read((dir / "missing.sf2").string(), error));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tumbly::audio
