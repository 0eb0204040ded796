/*
 * Parses a SoundFont's preset data into nine record tables, copies the records a chosen set of
 * presets reaches, and serves the result to FluidSynth through file callbacks.
 * SoundFontIndex::read must succeed first: it records where the preset data start and which
 * presets exist. subsetTail then rereads that region and builds the replacement, which a
 * SubsetLoad announces to the current thread through tLoad. SoundFontOpen picks it up there, and
 * the handle it returns joins the file's leading bytes and the new tail into one stream for the
 * read, seek and tell calls.
 */
#include "audio/sf2_subset.h"

#include <fluidsynth.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>

namespace tumbly::audio {
namespace {

// Little-endian whatever the host. The bytes go through unsigned char so that values above 127 are
// not sign-extended, and the top byte is widened before its shift so that it cannot overflow an
// int.
std::uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
unsigned Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8);
}
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Set16(char* p, unsigned v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// Generator operators whose amount is an index into another table: 41 in a preset zone names an
// instrument, 53 in an instrument zone names a sample.
constexpr unsigned kGenInstrument = 41;
constexpr unsigned kGenSampleId = 53;

// The nine sub-chunks of the preset data, in the order the format fixes.
enum Part { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr, kParts };
constexpr std::array<const char*, kParts> kIds = {"phdr", "pbag", "pmod", "pgen", "inst",
                                                  "ibag", "imod", "igen", "shdr"};
// Bytes per record, in the order of Part. All are even, so the rebuilt sub-chunks need no padding
// byte.
constexpr std::array<std::size_t, kParts> kRecord = {38, 4, 10, 4, 22, 4, 10, 4, 46};

// A view into the caller's preset data, owning nothing: it holds only while that string lives
// unchanged. The members' order matters, since SubsetPresetData fills them by position.
struct Table {
    const char* data = nullptr;
    std::size_t count = 0;  // records, the closing one included
    const char* at(std::size_t i) const { return data + i * recordSize; }
    std::size_t recordSize = 0;
};

// One level of zones: headers (presets or instruments) own runs of bags, bags own runs
// of generators and modulators. Checks that every run lies inside the next table.
bool RunsHold(const Table& headers, std::size_t bagField, const Table& bags, const Table& gens, const Table& mods) {
    // Start indexes may not fall and must lie below the next table's count. As a run ends where
    // the next record's begins, this is what lets the later loops read record i + 1 without
    // checking again.
    unsigned prev = 0;
    for (std::size_t i = 0; i < headers.count; ++i) {
        const unsigned b = Le16(headers.at(i) + bagField);
        if (b < prev || b >= bags.count) return false;
        prev = b;
    }
    unsigned prevGen = 0, prevMod = 0;
    for (std::size_t i = 0; i < bags.count; ++i) {
        const unsigned g = Le16(bags.at(i)), m = Le16(bags.at(i) + 2);
        if (g < prevGen || g >= gens.count || m < prevMod || m >= mods.count) return false;
        prevGen = g;
        prevMod = m;
    }
    return true;
}

// Copies the zones of the chosen headers: headers with their bag index rebased, then
// bags, modulators and generators, with the generator that names the next level
// (instrument or sample) renumbered through map. The closing records follow.
void CopyLevel(const Table& headers, std::size_t bagField, const Table& bags, const Table& mods, const Table& gens,
               unsigned linkGen, const std::vector<std::size_t>& chosen, const std::map<unsigned, unsigned>& map,
               std::array<std::string, kParts>& out, Part headerPart, Part bagPart, Part modPart, Part genPart) {
    // Running totals of what has been written, which become the new start indexes. If presets 0
    // and 2 are chosen and own bags 0-1 and 5-7, their headers get bag indexes 0 and 2, and the
    // closing header gets 5. Runs do not overlap and each header is chosen once, so the totals
    // never exceed the source's own 16-bit indexes.
    std::size_t bagCount = 0, genCount = 0, modCount = 0;
    for (std::size_t h : chosen) {
        std::string rec(headers.at(h), headers.recordSize);
        Set16(rec.data() + bagField, static_cast<unsigned>(bagCount));
        out[headerPart] += rec;
        const unsigned b0 = Le16(headers.at(h) + bagField), b1 = Le16(headers.at(h + 1) + bagField);
        for (unsigned b = b0; b < b1; ++b, ++bagCount) {
            std::string bag(4, '\0');
            Set16(bag.data(), static_cast<unsigned>(genCount));
            Set16(bag.data() + 2, static_cast<unsigned>(modCount));
            out[bagPart] += bag;
            const unsigned g0 = Le16(bags.at(b)), g1 = Le16(bags.at(b + 1));
            for (unsigned g = g0; g < g1; ++g, ++genCount) {
                std::string gen(gens.at(g), 4);
                // The map holds every target the chosen headers name, because SubsetPresetData
                // gathered them with the same walk; at() would throw otherwise.
                if (Le16(gen.data()) == linkGen) Set16(gen.data() + 2, map.at(Le16(gen.data() + 2)));
                out[genPart] += gen;
            }
            const unsigned m0 = Le16(bags.at(b) + 2), m1 = Le16(bags.at(b + 1) + 2);
            out[modPart].append(mods.at(m0), (m1 - m0) * mods.recordSize);
            modCount += m1 - m0;
        }
    }
    // The closing header and bag carry the final totals, since the last copied run finds its end
    // there.
    std::string last(headers.at(headers.count - 1), headers.recordSize);
    Set16(last.data() + bagField, static_cast<unsigned>(bagCount));
    out[headerPart] += last;
    std::string bag(4, '\0');
    Set16(bag.data(), static_cast<unsigned>(genCount));
    Set16(bag.data() + 2, static_cast<unsigned>(modCount));
    out[bagPart] += bag;
    out[genPart].append(gens.at(gens.count - 1), gens.recordSize);
    out[modPart].append(mods.at(mods.count - 1), mods.recordSize);
}

// The generators of a header's zones that name the next level, in range or not.
template <typename F>
bool ForEachLink(const Table& headers, std::size_t bagField, const Table& bags, const Table& gens, std::size_t h,
                 unsigned linkGen, std::size_t limit, F&& f) {
    const unsigned b0 = Le16(headers.at(h) + bagField), b1 = Le16(headers.at(h + 1) + bagField);
    for (unsigned b = b0; b < b1; ++b) {
        for (unsigned g = Le16(bags.at(b)); g < Le16(bags.at(b + 1)); ++g) {
            if (Le16(gens.at(g)) != linkGen) continue;
            const unsigned target = Le16(gens.at(g) + 2);
            // The limit leaves out the closing record, which is no real instrument or sample. One
            // bad link fails the whole walk.
            if (target >= limit) return false;
            f(target);
        }
    }
    return true;
}

// One handle given to FluidSynth. It owns the stream, which SoundFontClose closes. Positions below
// prefix come from the file, those from prefix up to size from tail; without a view, prefix equals
// size and tail is empty.
struct OpenFile {
    std::FILE* f = nullptr;
    std::uint64_t size = 0;    // as the reader sees it
    std::uint64_t prefix = 0;  // bytes read from the file itself
    std::uint64_t pos = 0;
    // Where the stream itself stands, as against pos, where the reader believes it is. They part
    // after a seek or a read from the tail, and the next file read then seeks.
    std::uint64_t filePos = 0;
    std::string tail;  // the view's preset data
};

// Set by SubsetLoad's constructor and cleared, not restored, by its destructor: keep one at a time
// on a thread, and end it on the thread that made it.
thread_local const SubsetLoad* tLoad = nullptr;

}  // namespace

std::string SubsetPresetData(const std::string& pdta, const std::set<PresetKey>& keep, std::set<PresetKey>* all) {
    if (pdta.size() < 12 || pdta.compare(0, 4, "LIST") != 0 || pdta.compare(8, 4, "pdta") != 0) return {};
    std::array<Table, kParts> t;
    std::size_t pos = 12;
    for (int i = 0; i < kParts; ++i) {
        if (pos + 8 > pdta.size() || pdta.compare(pos, 4, kIds[i]) != 0) return {};
        const std::uint32_t size = Le32(pdta.data() + pos + 4);
        pos += 8;
        // The size is compared with what remains, so a huge value cannot wrap the sum. Empty
        // tables are refused because each needs its closing record, and the count - 1 below relies
        // on it.
        if (size > pdta.size() - pos || size % kRecord[i] != 0 || size == 0) return {};
        t[i] = Table{pdta.data() + pos, size / kRecord[i], kRecord[i]};
        pos += size;
    }
    constexpr std::size_t kPresetBag = 24, kInstBag = 20;
    if (!RunsHold(t[Phdr], kPresetBag, t[Pbag], t[Pgen], t[Pmod]) ||
        !RunsHold(t[Inst], kInstBag, t[Ibag], t[Igen], t[Imod]))
        return {};

    std::vector<std::size_t> presets;
    std::set<unsigned> insts, samples;
    for (std::size_t p = 0; p + 1 < t[Phdr].count; ++p) {
        // The record stores the program at byte 20 and the bank at 22, while the key puts the bank
        // first.
        const PresetKey key{static_cast<int>(Le16(t[Phdr].at(p) + 22)), static_cast<int>(Le16(t[Phdr].at(p) + 20))};
        if (all) all->insert(key);
        const bool chosen = keep.count(key) != 0;
        if (chosen) presets.push_back(p);
        // Links of presets not chosen are checked too, so whether the data pass does not depend on
        // keep. That is why read() can validate with an empty set.
        if (!ForEachLink(t[Phdr], kPresetBag, t[Pbag], t[Pgen], p, kGenInstrument, t[Inst].count - 1, [&](unsigned i) {
                if (chosen) insts.insert(i);
            }))
            return {};
    }
    for (std::size_t i = 0; i + 1 < t[Inst].count; ++i) {
        const bool chosen = insts.count(static_cast<unsigned>(i)) != 0;
        if (!ForEachLink(t[Inst], kInstBag, t[Ibag], t[Igen], i, kGenSampleId, t[Shdr].count - 1, [&](unsigned s) {
                if (chosen) samples.insert(s);
            }))
            return {};
    }
    // A stereo half names its other half; both come along.
    for (unsigned s : std::set<unsigned>(samples)) {
        const unsigned link = Le16(t[Shdr].at(s) + 42);
        if ((Le16(t[Shdr].at(s) + 44) & 0x0E) != 0 && link + 1 < t[Shdr].count) samples.insert(link);
    }

    std::map<unsigned, unsigned> instMap, sampleMap;
    // New numbers follow the set's ascending order, the same order in which the records are
    // written below: instruments 3 and 7 become 0 and 1. Changing one order without the other
    // would make links point at the wrong records.
    for (unsigned i : insts) instMap.emplace(i, static_cast<unsigned>(instMap.size()));
    for (unsigned s : samples) sampleMap.emplace(s, static_cast<unsigned>(sampleMap.size()));
    std::array<std::string, kParts> out;
    CopyLevel(t[Phdr], kPresetBag, t[Pbag], t[Pmod], t[Pgen], kGenInstrument, presets, instMap, out, Phdr, Pbag, Pmod,
              Pgen);
    CopyLevel(t[Inst], kInstBag, t[Ibag], t[Imod], t[Igen], kGenSampleId,
              std::vector<std::size_t>(insts.begin(), insts.end()), sampleMap, out, Inst, Ibag, Imod, Igen);
    for (unsigned s : samples) {
        // Apart from the link, the header is copied as it stands: its offsets point into the
        // sample data, which the view leaves in place.
        std::string rec(t[Shdr].at(s), kRecord[Shdr]);
        const unsigned link = Le16(rec.data() + 42);
        if (auto it = sampleMap.find(link); it != sampleMap.end()) Set16(rec.data() + 42, it->second);
        out[Shdr] += rec;
    }
    out[Shdr].append(t[Shdr].at(t[Shdr].count - 1), kRecord[Shdr]);

    std::string body = "pdta";
    for (int i = 0; i < kParts; ++i) {
        body += kIds[i];
        Put32(body, static_cast<std::uint32_t>(out[i].size()));
        body += out[i];
    }
    std::string chunk = "LIST";
    // The list's size counts the four bytes of "pdta" as well as the sub-chunks.
    Put32(chunk, static_cast<std::uint32_t>(body.size()));
    return chunk + body;
}

namespace {

bool ReadAt(std::FILE* f, std::uint64_t at, char* buf, std::size_t n) {
    return ::fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

std::string ReadPdta(std::FILE* f, std::uint64_t at, std::uint32_t size) {
    // The eight extra bytes are the chunk's own id and size, which SubsetPresetData expects at the
    // front. A short read gives an empty string, which it rejects.
    std::string pdta(static_cast<std::size_t>(size) + 8, '\0');
    if (!ReadAt(f, at, pdta.data(), pdta.size())) return {};
    return pdta;
}

}  // namespace

bool SoundFontIndex::read(const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = "cannot open";
        return false;
    }
    char head[12];
    if (!ReadAt(f.get(), 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) {
        error = "not a SoundFont";
        return false;
    }
    const std::uint64_t end = 8 + static_cast<std::uint64_t>(Le32(head + 4));
    // FluidSynth itself wants the RIFF chunk to be the whole file.
    if (::fseeko(f.get(), 0, SEEK_END) != 0 || static_cast<std::uint64_t>(::ftello(f.get())) != end) {
        error = "the file's size is not the one its header gives";
        return false;
    }
    std::uint64_t pos = 12;
    for (const char* want : {"INFO", "sdta", "pdta"}) {
        char list[12];
        if (pos + 12 > end || !ReadAt(f.get(), pos, list, 12) || std::memcmp(list, "LIST", 4) != 0 ||
            std::memcmp(list + 8, want, 4) != 0) {
            error = std::string("no ") + want + " list where expected";
            return false;
        }
        const std::uint32_t size = Le32(list + 4);
        if (std::strcmp(want, "pdta") == 0) {
            // The view cuts the file at this chunk and appends its own, so anything after it would
            // be lost.
            if (pos + 8 + size != end) {
                error = "the preset data do not end the file";
                return false;
            }
            pdtaOffset_ = pos;
            pdtaSize_ = size;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count: a size of 7
        // moves on by 16.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
    std::set<PresetKey> all;
    // With nothing to keep, well-formed data still yield a chunk of closing records, so an empty
    // result means malformed data.
    if (SubsetPresetData(ReadPdta(f.get(), pdtaOffset_, pdtaSize_), {}, &all).empty()) {
        error = "malformed preset data";
        return false;
    }
    path_ = path;
    presets_ = std::move(all);
    return true;
}

// Keys the file lacks are ignored. The offset and size come from read(), so a file that has since
// become shorter gives an empty string.
std::string SoundFontIndex::subsetTail(const std::set<PresetKey>& keep) const {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path_.c_str(), "rb"), &std::fclose);
    if (!f) return {};
    return SubsetPresetData(ReadPdta(f.get(), pdtaOffset_, pdtaSize_), keep);
}

// The index is held by reference and must outlive this object; the tail is its own.
SubsetLoad::SubsetLoad(const SoundFontIndex& i, std::string t) : index(i), tail(std::move(t)) {
    tLoad = this;
}

SubsetLoad::~SubsetLoad() {
    tLoad = nullptr;
}

void* SoundFontOpen(const char* filename) {
    auto file = std::make_unique<OpenFile>();
    file->f = std::fopen(filename, "rb");
    if (!file->f) return nullptr;
    if (::fseeko(file->f, 0, SEEK_END) != 0) {
        std::fclose(file->f);
        return nullptr;
    }
    file->size = file->prefix = static_cast<std::uint64_t>(::ftello(file->f));
    // Measuring left the stream at the end while pos is 0, so the first read seeks.
    file->filePos = file->size;
    // The name must equal the indexed path character for character. The tail is copied into the
    // handle, which can therefore outlive the SubsetLoad.
    if (tLoad && tLoad->index.path() == filename && tLoad->index.tailOffset() <= file->size) {
        file->prefix = tLoad->index.tailOffset();
        file->tail = tLoad->tail;
        file->size = file->prefix + file->tail.size();
    }
    return file.release();
}

int SoundFontRead(void* buf, long long count, void* handle) {
    auto* file = static_cast<OpenFile*>(handle);
    // All or nothing: a read reaching past the end fails before a byte is copied.
    if (count < 0 || file->pos + static_cast<std::uint64_t>(count) > file->size) return FLUID_FAILED;
    char* out = static_cast<char*>(buf);
    const std::uint64_t start = file->pos;
    std::uint64_t n = static_cast<std::uint64_t>(count);
    // A read may straddle the seam. With prefix 1000, 30 bytes from position 990 take 10 from the
    // file and 20 from the start of the tail.
    if (file->pos < file->prefix) {
        const std::uint64_t part = std::min(n, file->prefix - file->pos);
        if (file->filePos != file->pos && ::fseeko(file->f, static_cast<off_t>(file->pos), SEEK_SET) != 0)
            return FLUID_FAILED;
        if (std::fread(out, 1, part, file->f) != part) return FLUID_FAILED;
        file->pos += part;
        file->filePos = file->pos;
        out += part;
        n -= part;
    }
    if (n > 0) {
        std::memcpy(out, file->tail.data() + (file->pos - file->prefix), n);
        file->pos += n;
    }
    // The RIFF header's size is the view's, not the file's.
    if (!file->tail.empty() && start < 8 && start + static_cast<std::uint64_t>(count) > 4) {
        char size[4];
        const std::uint64_t v = file->size - 8;
        for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        for (std::uint64_t at = std::max<std::uint64_t>(start, 4); at < std::min<std::uint64_t>(start + count, 8); ++at)
            static_cast<char*>(buf)[at - start] = size[at - 4];
    }
    return FLUID_OK;
}

int SoundFontSeek(void* handle, long long offset, int origin) {
    auto* file = static_cast<OpenFile*>(handle);
    long long base = origin == SEEK_SET   ? 0
                     : origin == SEEK_CUR ? static_cast<long long>(file->pos)
                     : origin == SEEK_END ? static_cast<long long>(file->size)
                                          : -1;
    // An unknown origin gives base -1 and fails here. Only pos moves, so seeking past the end
    // succeeds and the next read fails.
    if (base < 0 || base + offset < 0) return FLUID_FAILED;
    file->pos = static_cast<std::uint64_t>(base + offset);
    return FLUID_OK;
}

long long SoundFontTell(void* handle) {
    return static_cast<long long>(static_cast<OpenFile*>(handle)->pos);
}

// Frees the handle along with its stream, so it must not be used again.
int SoundFontClose(void* handle) {
    auto* file = static_cast<OpenFile*>(handle);
    std::fclose(file->f);
    delete file;
    return FLUID_OK;
}

}  // namespace tumbly::audio
