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
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

enum class Kind : std::uint8_t { Channel, Sysex, Tempo };

struct TrackEvent {
    std::uint64_t tick;
    std::uint32_t track;
    std::uint32_t seq;
    Kind kind;
    std::uint8_t status, data1, data2;
    std::uint32_t sysexOffset, sysexLength;
    std::uint32_t tempo;
};

struct Track {
    std::vector<TrackEvent> events;
    std::uint64_t lastTick = 0;  // of its last complete event, meta events included
};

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
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;  // F6, real-time bytes and the undefined ones
    }
}

// Reads one MTrk body; stops quietly where the data ends or turns to garbage and
// keeps what came before.
Track readTrack(const std::uint8_t* data, std::size_t size, std::uint32_t trackIndex,
                std::vector<std::uint8_t>& sysex) {
    Track track;
    Reader r(data, size);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    std::uint32_t seq = 0;
    auto push = [&](Kind kind, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                    std::uint32_t off, std::uint32_t len, std::uint32_t tempo) {
        track.events.push_back(
            TrackEvent{tick, trackIndex, seq++, kind, status, d1, d2, off, len, tempo});
    };
    while (!r.done()) {
        std::uint32_t delta;
        if (!r.vlq(delta)) break;
        std::uint8_t b;
        if (!r.peek(b)) break;
        const std::uint64_t eventTick = tick + delta;
        if (b < 0x80) {
            // Running status; real files keep it across meta and SysEx events.
            if (running == 0) break;
            std::uint8_t d[2] = {0, 0};
            const int n = channelDataLength(running);
            bool ok = true;
            for (int i = 0; i < n && ok; ++i) ok = r.byte(d[i]) && d[i] < 0x80;
            if (!ok) break;
            tick = eventTick;
            push(Kind::Channel, running, d[0], d[1], 0, 0, 0);
        } else if (b < 0xF0) {
            r.byte(b);
            std::uint8_t d[2] = {0, 0};
            const int n = channelDataLength(b);
            bool ok = true;
            for (int i = 0; i < n && ok; ++i) ok = r.byte(d[i]) && d[i] < 0x80;
            if (!ok) break;
            running = b;
            tick = eventTick;
            push(Kind::Channel, b, d[0], d[1], 0, 0, 0);
        } else if (b == 0xF0 || b == 0xF7) {
            r.byte(b);
            std::uint32_t len;
            const std::uint8_t* body;
            if (!r.vlq(len) || !r.skip(len, &body)) break;
            tick = eventTick;
            // F7 packets continue a split SysEx or escape raw bytes; neither is
            // something a synth needs from a file, so only whole F0 messages go on.
            if (b == 0xF0) {
                std::uint32_t n = len;
                if (n > 0 && body[n - 1] == 0xF7) --n;
                const auto off = static_cast<std::uint32_t>(sysex.size());
                sysex.insert(sysex.end(), body, body + n);
                push(Kind::Sysex, 0xF0, 0, 0, off, n, 0);
            }
        } else if (b == 0xFF) {
            r.byte(b);
            std::uint8_t type;
            std::uint32_t len;
            const std::uint8_t* body;
            if (!r.byte(type) || !r.vlq(len) || !r.skip(len, &body)) break;
            tick = eventTick;
            if (type == 0x51 && len >= 3) {
                const std::uint32_t tempo = (std::uint32_t{body[0]} << 16) |
                                            (std::uint32_t{body[1]} << 8) | body[2];
                if (tempo > 0) push(Kind::Tempo, 0xFF, 0, 0, 0, 0, tempo);
            }
            if (type == 0x2F) {
                track.lastTick = tick;
                return track;
            }
        } else {
            // System common and real-time bytes have no place in a file; skip them
            // with their usual data instead of giving up on the tune.
            r.byte(b);
            bool ok = true;
            for (int i = 0; i < systemDataLength(b) && ok; ++i) {
                std::uint8_t d;
                ok = r.byte(d) && d < 0x80;
            }
            if (!ok) break;
            tick = eventTick;
        }
        track.lastTick = tick;
    }
    return track;
}

bool plausibleChunkId(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

// The synth picks presets from bank selects, program changes and GS part modes; we
// note what the tune asks for so that those samples are in memory before it plays.
void collectPresets(const std::vector<TrackEvent>& events, const std::vector<std::uint8_t>& sysex,
                    std::vector<PresetRequest>& out) {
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
    for (const TrackEvent& e : events) {
        if (e.kind == Kind::Channel) {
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
        } else if (e.kind == Kind::Sysex) {
            const std::uint8_t* s = sysex.data() + e.sysexOffset;
            const std::uint32_t n = e.sysexLength;
            // Roland GS "use for rhythm part": 41 dev 42 12 40 1x 15 vv sum
            if (n >= 8 && s[0] == 0x41 && s[2] == 0x42 && s[3] == 0x12 && s[4] == 0x40 &&
                (s[5] & 0xF0) == 0x10 && s[6] == 0x15) {
                const int part = s[5] & 0x0F;
                const int ch = part == 0 ? 9 : (part <= 9 ? part - 1 : part);
                drum[ch] = s[7] != 0;
                request(ch);
            } else if ((n >= 4 && s[0] == 0x7E && s[2] == 0x09) ||             // GM on/off
                       (n >= 7 && s[0] == 0x41 && s[4] == 0x40 && s[5] == 0x00 &&
                        s[6] == 0x7F) ||                                        // GS reset
                       (n >= 6 && s[0] == 0x43 && s[2] == 0x4C && s[5] == 0x7E)) {  // XG on
                resetParts();
            }
        }
    }
}

}  // namespace

std::span<const std::uint8_t> unwrapRmid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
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

bool parseSmf(std::span<const std::uint8_t> bytes, int sampleRate, MidiSong& song,
              std::string& error) {
    song = MidiSong{};
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 14 || std::memcmp(p, "MThd", 4) != 0) {
        error = "not a Standard MIDI File";
        return false;
    }
    const std::uint32_t headerLength = be32(p + 4);
    if (headerLength < 6 || headerLength > n - 8) {
        error = "bad MIDI header length";
        return false;
    }
    const int format = be16(p + 8);
    const std::uint16_t division = be16(p + 12);
    if (format > 2) {
        error = "unknown MIDI file format " + std::to_string(format);
        return false;
    }
    double secondsPerTickSmpte = 0.0;
    int ticksPerQuarter = 0;
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            error = "bad SMPTE time division";
            return false;
        }
        const double rate = fps == 29 ? 30000.0 / 1001.0 : fps;
        secondsPerTickSmpte = 1.0 / (rate * perFrame);
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) {
            error = "time division of zero";
            return false;
        }
    }

    // Chunks follow the header; the track count in the header is not trusted.
    std::vector<Track> tracks;
    std::size_t pos = 8 + headerLength;
    while (n - pos >= 8) {
        const std::uint8_t* chunk = p + pos;
        if (!plausibleChunkId(chunk)) {
            // Lost our footing (an odd-sized chunk without its pad, say): look for the
            // next track chunk instead of reading garbage as lengths.
            const std::uint8_t* next = nullptr;
            for (std::size_t i = pos + 1; i + 4 <= n; ++i)
                if (std::memcmp(p + i, "MTrk", 4) == 0) {
                    next = p + i;
                    break;
                }
            if (!next) break;
            pos = static_cast<std::size_t>(next - p);
            continue;
        }
        const std::size_t len = be32(chunk + 4);
        const std::size_t avail = n - pos - 8;
        const std::size_t body = std::min(len, avail);
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            tracks.push_back(
                readTrack(chunk + 8, body, static_cast<std::uint32_t>(tracks.size()), song.sysex));
        }
        if (len >= avail) break;
        pos += 8 + len;
    }
    if (tracks.empty()) {
        error = "no MIDI track in the file";
        return false;
    }

    // Ticks to seconds: one shared tempo map for formats 0 and 1; format 2 plays its
    // tracks one after another, each starting at the default tempo.
    std::vector<TrackEvent> ordered;
    std::vector<double> seconds;
    double endSeconds = 0.0;
    auto timeTrackList = [&](std::vector<TrackEvent> list, std::uint64_t endTick,
                             double startSeconds) {
        std::stable_sort(list.begin(), list.end(), [](const TrackEvent& a, const TrackEvent& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            if (a.track != b.track) return a.track < b.track;
            return a.seq < b.seq;
        });
        double tempo = kDefaultTempo;
        std::uint64_t tick = 0;
        double t = startSeconds;
        auto advance = [&](std::uint64_t to) {
            const double ticks = static_cast<double>(to - tick);
            t += secondsPerTickSmpte > 0.0 ? ticks * secondsPerTickSmpte
                                           : ticks * tempo / 1e6 / ticksPerQuarter;
            tick = to;
        };
        for (const TrackEvent& e : list) {
            advance(e.tick);
            if (e.kind == Kind::Tempo) {
                tempo = e.tempo;
                continue;
            }
            ordered.push_back(e);
            seconds.push_back(t);
        }
        advance(std::max(endTick, tick));
        return t;
    };
    if (format == 2) {
        double t = 0.0;
        for (Track& tr : tracks) t = timeTrackList(std::move(tr.events), tr.lastTick, t);
        endSeconds = t;
    } else {
        std::vector<TrackEvent> all;
        std::uint64_t endTick = 0;
        for (Track& tr : tracks) {
            all.insert(all.end(), tr.events.begin(), tr.events.end());
            endTick = std::max(endTick, tr.lastTick);
        }
        endSeconds = timeTrackList(std::move(all), endTick, 0.0);
    }
    if (!(endSeconds <= kLongestTune)) {
        error = "the tune would play for more than twelve hours";
        return false;
    }

    song.events.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const TrackEvent& e = ordered[i];
        song.events.push_back(MidiEvent{std::llround(seconds[i] * sampleRate), e.status, e.data1,
                                        e.data2, e.sysexOffset, e.sysexLength});
    }
    song.endFrame = std::llround(endSeconds * sampleRate);
    collectPresets(ordered, song.sysex, song.presets);
    return true;
}

}  // namespace tumbly::audio
