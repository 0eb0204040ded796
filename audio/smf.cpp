// We read Standard MIDI Files ourselves instead of handing them to FluidSynth's
// player. The player of the FluidSynth we ship with (2.3.1) rejects running status
// across meta and SysEx events, which real files use; it parses in the audio thread,
// so a bad file cannot fail the open; it reports the end seconds after the last voice
// has died, or never when a note has no note-off; and its stop is only a pause. With
// our own reader the open fails synchronously, the end is the tune's own last event,
// and the audio callback only walks a ready, sorted event list.
#include "audio/smf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tumbly::audio {
namespace {

constexpr double kDefaultTempo = 500000.0;  // microseconds per quarter note: 120 bpm
constexpr double kLongestTune = 12.0 * 3600.0;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool done() const { return pos_ >= n_; }
    bool byte(std::uint8_t& b) {
        if (pos_ >= n_) return false;
        b = p_[pos_++];
        return true;
    }
    bool peek(std::uint8_t& b) const {
        if (pos_ >= n_) return false;
        b = p_[pos_];
        return true;
    }
    // Variable-length quantity of at most four bytes.
    bool vlq(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool skip(std::uint32_t count, const std::uint8_t** start) {
        if (count > n_ - pos_) return false;
        *start = p_ + pos_;
        pos_ += count;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// Data bytes that follow a status byte in a MIDI stream.
int channelDataLength(std::uint8_t status) {
    const std::uint8_t high = status & 0xF0;
    return (high == 0xC0 || high == 0xD0) ? 1 : 2;
}
int systemDataLength(std::uint8_t status) {
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;  // F6, real-time bytes and the undefined ones
    }
}

enum class Kind : std::uint8_t { Channel, Sysex, Tempo, Text };

// One event of a track that matters to playing.
struct Item {
    std::uint64_t tick = 0;
    Kind kind = Kind::Channel;
    std::uint8_t status = 0, data1 = 0, data2 = 0;
    const std::uint8_t* body = nullptr;  // SysEx: its bytes without F0 and a closing F7; text: its bytes
    std::uint32_t value = 0;             // SysEx, text: its length; tempo: microseconds per quarter
};

// Walks one MTrk body event by event; stops quietly where the data ends or turns to
// garbage and keeps what came before. Nothing is copied: tracks are read where they
// lie, once to count and once to merge.
class TrackReader {
public:
    TrackReader(const std::uint8_t* data, std::size_t size) : r_(data, size) {}
    // The next channel message, whole SysEx, tempo change, text or lyric; false at the
    // track's end.
    bool next(Item& item);
    // The tick of the last complete event, meta events included.
    std::uint64_t lastTick() const { return lastTick_; }

private:
    Reader r_;
    std::uint64_t tick_ = 0;
    std::uint64_t lastTick_ = 0;
    std::uint8_t running_ = 0;
    bool ended_ = false;
};

bool TrackReader::next(Item& item) {
    while (!ended_) {
        ended_ = true;  // until the event turns out whole
        std::uint32_t delta;
        std::uint8_t b;
        if (!r_.vlq(delta) || !r_.peek(b)) return false;
        const std::uint64_t eventTick = tick_ + delta;
        bool found = false;
        if (b < 0xF0) {
            // Running status; real files keep it across meta and SysEx events.
            if (b >= 0x80) {
                r_.byte(b);
                running_ = b;
            }
            if (running_ == 0) return false;
            std::uint8_t d[2] = {0, 0};
            const int n = channelDataLength(running_);
            for (int i = 0; i < n; ++i)
                if (!r_.byte(d[i]) || d[i] >= 0x80) return false;
            item.kind = Kind::Channel;
            item.status = running_;
            item.data1 = d[0];
            item.data2 = d[1];
            found = true;
        } else if (b == 0xF0 || b == 0xF7) {
            r_.byte(b);
            std::uint32_t len;
            const std::uint8_t* body;
            if (!r_.vlq(len) || !r_.skip(len, &body)) return false;
            // F7 packets continue a split SysEx or escape raw bytes; neither is
            // something a synth needs from a file, so only whole F0 messages go on.
            if (b == 0xF0) {
                if (len > 0 && body[len - 1] == 0xF7) --len;
                item.kind = Kind::Sysex;
                item.status = 0xF0;
                item.body = body;
                item.value = len;
                found = true;
            }
        } else if (b == 0xFF) {
            r_.byte(b);
            std::uint8_t type;
            std::uint32_t len;
            const std::uint8_t* body;
            if (!r_.byte(type) || !r_.vlq(len) || !r_.skip(len, &body)) return false;
            if (type == 0x51 && len >= 3) {
                item.value = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
                item.kind = Kind::Tempo;
                found = item.value > 0;
            } else if ((type == 0x01 || type == 0x05) && len > 0) {
                item.kind = Kind::Text;
                item.status = type;
                item.body = body;
                item.value = len;
                found = true;
            }
            if (type == 0x2F) {
                tick_ = lastTick_ = eventTick;
                return false;
            }
        } else {
            // System common and real-time bytes have no place in a file; skip them
            // with their usual data instead of giving up on the tune.
            r_.byte(b);
            for (int i = 0; i < systemDataLength(b); ++i) {
                std::uint8_t d;
                if (!r_.byte(d) || d >= 0x80) return false;
            }
        }
        tick_ = lastTick_ = eventTick;
        ended_ = r_.done();
        if (found) {
            item.tick = eventTick;
            return true;
        }
    }
    return false;
}

bool plausibleChunkId(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

// The synth picks presets from bank selects, program changes and GS part modes; we
// note what the tune asks for so that those samples are in memory before it plays.
void collectPresets(const MidiSong& song, std::vector<PresetRequest>& out) {
    std::array<int, 16> bank{};
    std::array<int, 16> program{};
    std::array<bool, 16> drum{};
    auto resetParts = [&] {
        bank.fill(0);
        program.fill(0);
        drum.fill(false);
        drum[9] = true;
    };
    resetParts();
    auto request = [&](int ch) {
        PresetRequest p{drum[ch] ? 128 : bank[ch], program[ch], drum[ch]};
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    for (const MidiEvent& e : song.events) {
        if (e.status != 0xF0) {
            const int ch = e.status & 0x0F;
            const int type = e.status & 0xF0;
            if (type == 0xB0 && e.data1 == 0) {
                bank[ch] = e.data2;
            } else if (type == 0xC0) {
                program[ch] = e.data1;
                request(ch);
                // Banks from 120 up are drum kits to XG-minded synths.
                if (!drum[ch] && bank[ch] >= 120) {
                    PresetRequest p{128, program[ch], true};
                    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
                }
            }
        } else {
            const std::span<const std::uint8_t> body = song.sysex(e);
            const std::uint8_t* s = body.data();
            const std::size_t n = body.size();
            // Roland GS "use for rhythm part": 41 dev 42 12 40 1x 15 vv sum
            if (n >= 8 && s[0] == 0x41 && s[2] == 0x42 && s[3] == 0x12 && s[4] == 0x40 && (s[5] & 0xF0) == 0x10 &&
                s[6] == 0x15) {
                const int part = s[5] & 0x0F;
                const int ch = part == 0 ? 9 : (part <= 9 ? part - 1 : part);
                drum[ch] = s[7] != 0;
                request(ch);
            } else if ((n >= 4 && s[0] == 0x7E && s[2] == 0x09) ||                                  // GM on/off
                       (n >= 7 && s[0] == 0x41 && s[4] == 0x40 && s[5] == 0x00 && s[6] == 0x7F) ||  // GS reset
                       (n >= 6 && s[0] == 0x43 && s[2] == 0x4C && s[5] == 0x7E)) {                  // XG on
                resetParts();
            }
        }
    }
}

const char* const kUnreadable = "It is not a MIDI file we can read";

}  // namespace

std::span<const std::uint8_t> unwrapRmid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return bytes;
    std::size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::size_t len = le32(chunk + 4);
        const std::size_t avail = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "data", 4) == 0) return bytes.subspan(pos + 8, std::min(len, avail));
        if (len >= avail) break;
        pos += 8 + len + (len & 1);  // RIFF chunks are padded to even sizes
    }
    return {};
}

bool parseSmf(std::span<const std::uint8_t> bytes, int sampleRate, MidiSong& song, std::string& error) {
    song = MidiSong{};
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 14 || std::memcmp(p, "MThd", 4) != 0) {
        error = std::string(kUnreadable) + ".";
        return false;
    }
    const std::uint32_t headerLength = be32(p + 4);
    if (headerLength < 6 || headerLength > n - 8) {
        error = std::string(kUnreadable) + ": its header is damaged.";
        return false;
    }
    const int format = be16(p + 8);
    const std::uint16_t division = be16(p + 12);
    if (format > 2) {
        error = std::string(kUnreadable) + ": its format (" + std::to_string(format) + ") is unknown.";
        return false;
    }
    double secondsPerTickSmpte = 0.0;
    int ticksPerQuarter = 0;
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            error = std::string(kUnreadable) + ": its time division is damaged.";
            return false;
        }
        const double rate = fps == 29 ? 30000.0 / 1001.0 : fps;
        secondsPerTickSmpte = 1.0 / (rate * perFrame);
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) {
            error = std::string(kUnreadable) + ": its time division is zero.";
            return false;
        }
    }

    // Chunks follow the header; the track count in the header is not trusted.
    std::vector<std::span<const std::uint8_t>> tracks;
    std::size_t pos = 8 + headerLength;
    while (n - pos >= 8) {
        const std::uint8_t* chunk = p + pos;
        if (!plausibleChunkId(chunk)) {
            // Lost our footing (an odd-sized chunk without its pad, say): look for the
            // next track chunk instead of reading garbage as lengths.
            const void* next = memmem(p + pos + 1, n - pos - 1, "MTrk", 4);
            if (!next) break;
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - p);
            continue;
        }
        const std::size_t len = be32(chunk + 4);
        const std::size_t avail = n - pos - 8;
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            if (tracks.size() == kMostMidiTracks) {
                error = "It has more than " + std::to_string(kMostMidiTracks) + " tracks, more than a tune we play.";
                return false;
            }
            tracks.emplace_back(chunk + 8, std::min(len, avail));
        }
        if (len >= avail) break;
        pos += 8 + len;
    }
    if (tracks.empty()) {
        error = std::string(kUnreadable) + ": it has no tracks.";
        return false;
    }

    // Counted first, so that a file beyond our limits is refused before it takes any
    // memory, and the rest is taken in one piece.
    std::size_t events = 0, sysexBytes = 0, sysexCount = 0, texts = 0;
    for (const auto& t : tracks) {
        TrackReader reader(t.data(), t.size());
        Item item;
        while (reader.next(item)) {
            if (item.kind == Kind::Tempo) continue;
            texts += item.kind == Kind::Text;
            if (++events > kMostMidiEvents) {
                error = "It has more than " + std::to_string(kMostMidiEvents / 1'000'000) +
                        " million events, more than a tune we play.";
                return false;
            }
            if (item.kind == Kind::Sysex) {
                sysexBytes += item.value;
                ++sysexCount;
            }
        }
    }
    song.events.reserve(events - texts);
    song.texts.reserve(texts);
    song.sysexBytes.reserve(sysexBytes);
    song.sysexEnds.reserve(sysexCount);

    // Ticks to seconds: one shared tempo map for formats 0 and 1, the tracks merged in
    // order of tick, then track; format 2 plays its tracks one after another, each
    // starting at the default tempo.
    const double longest = std::min(kLongestTune, 4e9 / sampleRate);  // frames fit 32 bits
    double seconds = 0.0;
    double tempo = kDefaultTempo;
    std::uint64_t tick = 0;
    bool tooLong = false;
    auto advance = [&](std::uint64_t to) {
        const double ticks = static_cast<double>(to - tick);
        seconds += secondsPerTickSmpte > 0.0 ? ticks * secondsPerTickSmpte : ticks * tempo / 1e6 / ticksPerQuarter;
        tick = to;
        tooLong = tooLong || !(seconds <= longest);
    };
    auto take = [&](const Item& item, std::uint32_t track) {
        advance(item.tick);
        if (item.kind == Kind::Tempo) {
            tempo = item.value;
            return;
        }
        const auto frame = static_cast<std::uint32_t>(std::llround(seconds * sampleRate));
        if (item.kind == Kind::Channel) {
            song.events.push_back(MidiEvent{frame, item.status, item.data1, item.data2, 0});
            return;
        }
        if (item.kind == Kind::Text) {
            song.texts.push_back(
                MidiText{frame, item.status, track, std::string(reinterpret_cast<const char*>(item.body), item.value)});
            return;
        }
        const auto number = static_cast<std::uint32_t>(song.sysexEnds.size());
        song.sysexBytes.insert(song.sysexBytes.end(), item.body, item.body + item.value);
        song.sysexEnds.push_back(static_cast<std::uint32_t>(song.sysexBytes.size()));
        song.events.push_back(MidiEvent{frame, 0xF0, static_cast<std::uint8_t>(number),
                                        static_cast<std::uint8_t>(number >> 8),
                                        static_cast<std::uint8_t>(number >> 16)});
    };

    struct Cursor {
        TrackReader reader;
        Item item;
        std::uint32_t track;
    };
    std::vector<Cursor> cursors;
    cursors.reserve(tracks.size());
    if (format == 2) {
        for (std::uint32_t track = 0; track < tracks.size(); ++track) {
            TrackReader reader(tracks[track].data(), tracks[track].size());
            tempo = kDefaultTempo;
            tick = 0;
            Item item;
            while (!tooLong && reader.next(item)) take(item, track);
            advance(std::max(reader.lastTick(), tick));
            tick = 0;
        }
    } else {
        for (const auto& t : tracks) {
            Cursor c{TrackReader(t.data(), t.size()), Item{}, static_cast<std::uint32_t>(cursors.size())};
            cursors.push_back(c);
        }
        // A heap of the tracks that have events left, the earliest on top.
        std::vector<Cursor*> heap;
        auto later = [](const Cursor* a, const Cursor* b) {
            return a->item.tick != b->item.tick ? a->item.tick > b->item.tick : a->track > b->track;
        };
        for (Cursor& c : cursors)
            if (c.reader.next(c.item)) heap.push_back(&c);
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty() && !tooLong) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Cursor* c = heap.back();
            take(c->item, c->track);
            if (c->reader.next(c->item))
                std::push_heap(heap.begin(), heap.end(), later);
            else
                heap.pop_back();
        }
        std::uint64_t endTick = 0;
        for (const Cursor& c : cursors) endTick = std::max(endTick, c.reader.lastTick());
        advance(std::max(endTick, tick));
    }
    if (tooLong) {
        song = MidiSong{};
        error = "It would play for more than twelve hours.";
        return false;
    }
    song.endFrame = std::llround(seconds * sampleRate);
    collectPresets(song, song.presets);
    return true;
}

}  // namespace tumbly::audio
