// Checks the generated coin sounds that the program embeds and the fifteen
// default tunes installed beside it: the wave format the coin slot plays,
// the durations it was designed around, and tunes that are complete files
// of a sensible length.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef TUMBLY_MUSIC_DIR
#error "TUMBLY_MUSIC_DIR must name the directory of the default tunes"
#endif

namespace {

// ---------------------------------------------------------------- sounds

constexpr double kShortest = 0.37;  // SFX_COIN6
// Both limits are in seconds. The duration test allows one sample beyond either, and separately
// holds coin 6 and coin 3 to within 5 ms of them.
constexpr double kLongest = 2.29;   // SFX_COIN3

// Filled by parseWave: the numbers come from the format chunk, and samples holds the data chunk's
// bytes undecoded. A caller gets one only when both chunks were found in that order.
struct WaveInfo {
    int formatTag = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byteRate = 0;
    int blockAlign = 0;
    int bits = 0;
    QByteArray samples;
};

// Least significant byte first. The caller must have checked that four bytes exist at this offset.
// Going through uint8_t matters where char is signed: 0x80 would otherwise widen to 0xFFFFFF80 and
// overwrite the higher bytes in the OR.
std::uint32_t le32(const QByteArray& b, qsizetype at) {
    auto u = [&](qsizetype i) { return std::uint32_t(std::uint8_t(b[at + i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

int le16(const QByteArray& b, qsizetype at) {
    return int(std::uint8_t(b[at])) | (int(std::uint8_t(b[at + 1])) << 8);
}

// Reads a RIFF WAVE image the way a strict player would: the RIFF size must
// match the image, and the format chunk must come before the data chunk.
std::optional<WaveInfo> parseWave(const QByteArray& b, std::string& why) {
    // The length test stands first so that the size field at offset 4 can be read below without
    // running off a short image.
    if (b.size() < 12 || b.mid(0, 4) != "RIFF" || b.mid(8, 4) != "WAVE") {
        why = "no RIFF WAVE header";
        return std::nullopt;
    }
    // The RIFF size leaves out its own field and the four-byte tag before it, hence the 8: a
    // 48-byte image must state 40.
    if (qsizetype(le32(b, 4)) + 8 != b.size()) {
        why = "RIFF size does not match the image";
        return std::nullopt;
    }
    WaveInfo w;
    bool haveFmt = false;
    qsizetype at = 12;
    // A chunk header takes eight bytes. Fewer than that left over end the walk, which then reports
    // a missing data chunk.
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype len = le32(b, at + 4);
        const qsizetype body = at + 8;
        // The length comes from the file, so it is checked before anything in the body is read.
        // The format fields and the copy of the samples both rely on it.
        if (body + len > b.size()) {
            why = "chunk " + id.toStdString() + " runs past the end";
            return std::nullopt;
        }
        if (id == "fmt ") {
            // The six fields read below fill exactly 16 bytes. A longer format chunk is accepted
            // and its extra bytes are stepped over.
            if (len < 16) {
                why = "short format chunk";
                return std::nullopt;
            }
            w.formatTag = le16(b, body);
            w.channels = le16(b, body + 2);
            w.rate = le32(b, body + 4);
            w.byteRate = le32(b, body + 8);
            w.blockAlign = le16(b, body + 12);
            w.bits = le16(b, body + 14);
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) {
                why = "data chunk before the format chunk";
                return std::nullopt;
            }
            w.samples = b.mid(body, len);
            // The first data chunk ends the walk, so chunks after it are not examined.
            return w;
        }
        // Chunks start on even offsets, so an odd length is followed by a pad byte: a 5-byte body
        // at 20 puts the next header at 26, not 25.
        at = body + len + (len & 1);
    }
    why = "no data chunk";
    return std::nullopt;
}

struct CoinSound {
    int number;
    std::uint32_t rate;
};

// The expected rate of each sound, keyed by the number in its resource name. The tests take the
// rate from here and compare the file's header against it.
const std::vector<CoinSound>& coinSounds() {
    static const std::vector<CoinSound> v = {
        {1, 11025}, {2, 22050}, {3, 22050}, {4, 22050},  {5, 22050},  {6, 22050},
        {7, 22050}, {8, 22050}, {9, 22050}, {10, 22050}, {11, 11025},
    };
    return v;
}

// A resource that can't be opened gives an empty array, which parseWave turns down for want of a
// header.
QByteArray loadResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

TEST(CoinSounds, EachIsMono8BitPcmAtItsRateWithinTheDesignedDurations) {
    // Durations are gathered first and compared after the loop, since the shortest and longest can
    // only be judged against the full set.
    std::map<int, double> seconds;
    for (const CoinSound& c : coinSounds()) {
        const QString name = QString(":/resources/SFX_COIN%1.wav").arg(c.number);
        SCOPED_TRACE(name.toStdString());
        const QByteArray image = loadResource(name);
        ASSERT_FALSE(image.isEmpty()) << "missing from the embedded resources";
        std::string why;
        const auto w = parseWave(image, why);
        ASSERT_TRUE(w.has_value()) << why;
        EXPECT_EQ(w->formatTag, 1);
        EXPECT_EQ(w->channels, 1);
        EXPECT_EQ(w->bits, 8);
        // With one channel of 8 bits a frame is one byte, so the block size is 1 and the byte rate
        // equals the sample rate.
        EXPECT_EQ(w->blockAlign, 1);
        EXPECT_EQ(w->rate, c.rate);
        EXPECT_EQ(w->byteRate, c.rate);
        // One byte is one sample here, so the byte count over the rate gives seconds: 11025 bytes
        // at 22050 Hz last 0.5 s.
        const double d = double(w->samples.size()) / double(c.rate);
        const double sample = 1.0 / double(c.rate);
        EXPECT_GE(d, kShortest - sample);
        EXPECT_LE(d, kLongest + sample);
        seconds[c.number] = d;
    }
    // Must stop the test on failure: the lookups by number below would insert a missing sound with
    // a duration of 0 and compare against that.
    ASSERT_EQ(seconds.size(), 11u);

    // SFX_COIN6 is the shortest and SFX_COIN3 the longest; most of the
    // others last between half a second and a second and a quarter.
    EXPECT_NEAR(seconds[6], kShortest, 0.005);
    EXPECT_NEAR(seconds[3], kLongest, 0.005);
    int typical = 0;
    for (const auto& [n, d] : seconds) {
        if (n != 6) {
            EXPECT_GT(d, seconds[6]) << "SFX_COIN" << n << " is not longer than SFX_COIN6";
        }
        if (n != 3) {
            EXPECT_LT(d, seconds[3]) << "SFX_COIN" << n << " is not shorter than SFX_COIN3";
        }
        if (d >= 0.5 && d <= 1.25) ++typical;
    }
    // Integer division makes this 5, so at least six of the eleven must fall in the typical range.
    EXPECT_GT(typical, 11 / 2);
}

TEST(CoinSounds, AreAudibleUnclippedAndEndWithoutAClick) {
    for (const CoinSound& c : coinSounds()) {
        const QString name = QString(":/resources/SFX_COIN%1.wav").arg(c.number);
        SCOPED_TRACE(name.toStdString());
        std::string why;
        const auto w = parseWave(loadResource(name), why);
        ASSERT_TRUE(w.has_value()) << why;
        ASSERT_FALSE(w->samples.isEmpty());
        int peak = 0;
        int railHits = 0;
        for (char ch : w->samples) {
            const int s = int(std::uint8_t(ch));
            // Distance from the midpoint in either direction: 0x90 is 144 and counts 16, as does
            // 0x70 at 112.
            peak = std::max(peak, std::abs(s - 128));
            if (s == 0 || s == 255) ++railHits;
        }
        // Unsigned 8-bit: 128 is silence. Loud enough to hear (above -6 dBFS),
        // never pinned against the rails.
        EXPECT_GE(peak, 64);
        EXPECT_EQ(railHits, 0);
        // The last 10 ms fade to silence, so playback ends without a click.
        const qsizetype tail = qsizetype(c.rate / 100);
        int tailPeak = 0;
        // Covers one hundredth of a second at the sound's own rate: the last 220 samples at 22050
        // Hz, the last 110 at 11025 Hz.
        for (qsizetype i = w->samples.size() - tail; i < w->samples.size(); ++i)
            tailPeak = std::max(tailPeak, std::abs(int(std::uint8_t(w->samples[i])) - 128));
        // 8 steps of a possible 128 is one sixteenth of full scale, about -24 dB.
        EXPECT_LE(tailPeak, 8);
    }
}

// The images from build differ from the accepted one in a single respect each, so a refusal can be
// put down to that change.
TEST(CoinSounds, WaveReaderRejectsBrokenImages) {
    // A valid 4-sample image, then the same image damaged in ways a player
    // must notice.
    auto build = [](const QByteArray& fmtId, const QByteArray& dataId, int extraRiff) {
        QByteArray fmt;
        auto put16 = [](QByteArray& b, int v) {
            b.append(char(v & 0xff));
            b.append(char((v >> 8) & 0xff));
        };
        auto put32 = [](QByteArray& b, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
        };
        put16(fmt, 1);
        put16(fmt, 1);
        put32(fmt, 22050);
        put32(fmt, 22050);
        put16(fmt, 1);
        put16(fmt, 8);
        QByteArray body = "WAVE";
        body += fmtId;
        put32(body, std::uint32_t(fmt.size()));
        body += fmt;
        body += dataId;
        put32(body, 4);
        body += QByteArray("\x80\x90\x70\x80", 4);
        QByteArray img = "RIFF";
        // extraRiff falsifies only the stated size. The true value is 40; with 10 added the header
        // claims a 58-byte image while 48 bytes are there.
        put32(img, std::uint32_t(body.size() + extraRiff));
        return img + body;
    };
    std::string why;
    const auto ok = parseWave(build("fmt ", "data", 0), why);
    ASSERT_TRUE(ok.has_value()) << why;
    EXPECT_EQ(ok->samples.size(), 4);
    EXPECT_FALSE(parseWave(build("fmt ", "data", 10), why).has_value());
    // An unknown chunk is skipped rather than refused, so this one fails by reaching the end with
    // no data chunk found.
    EXPECT_FALSE(parseWave(build("fmt ", "junk", 0), why).has_value());
    // Here the format chunk is the one skipped, so the data chunk arrives with no format known.
    EXPECT_FALSE(parseWave(build("junk", "data", 0), why).has_value());
    // The explicit length keeps the zero bytes, which would otherwise end the string after four
    // characters. At 12 bytes it passes the length test and fails on its first tag.
    EXPECT_FALSE(parseWave(QByteArray("RIFX\0\0\0\0WAVE", 12), why).has_value());
}

// ---------------------------------------------------------------- tunes

struct TuneInfo {
    int format = -1;
    int tracks = 0;
    double seconds = 0;
    // Channels are counted from 0 as in the status byte, so the drum channel, usually called 10,
    // appears as 9.
    std::set<int> noteChannels;
    int unmatchedNoteOns = 0;
    int strayNoteOffs = 0;
    double lastNoteOffSeconds = 0;
    bool everyTrackEnds = true;
};

// Most significant byte first, unlike le32. Each byte is widened to unsigned before the shift,
// because a byte of 0x80 or more moved up by 24 would not fit a signed int. The caller checks the
// bounds.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           std::uint32_t(b[at + 3]);
}

// A small Standard MIDI File reader: running status, meta and system
// exclusive events, a tempo map gathered from every track. Returns nothing
// if the file is damaged.
std::optional<TuneInfo> parseSmf(const std::vector<std::uint8_t>& b, std::string& why) {
    if (b.size() < 14 || be32(b, 0) != 0x4d546864 /* MThd */ || be32(b, 4) < 6) {
        why = "no MThd header";
        return std::nullopt;
    }
    TuneInfo info;
    info.format = (b[8] << 8) | b[9];
    const int ntracks = (b[10] << 8) | b[11];
    const int division = (b[12] << 8) | b[13];
    // A set top bit means the division counts SMPTE frames. The time arithmetic below knows only
    // ticks per quarter note.
    if (division & 0x8000) {
        why = "SMPTE time division is not used by the default tunes";
        return std::nullopt;
    }
    // The division is a divisor in secondsAt, so zero has to be refused here.
    if (division == 0) {
        why = "zero ticks per quarter note";
        return std::nullopt;
    }
    std::size_t at = 8 + be32(b, 4);
    // Tempo changes from any track apply to all of them. The map is complete only once the last
    // track is read, so ticks are turned into seconds after the loop. At an equal tick the later
    // one read wins.
    std::map<std::uint64_t, std::uint32_t> tempo;  // tick -> microseconds per quarter
    std::uint64_t endTick = 0;
    std::uint64_t lastOffTick = 0;

    for (int t = 0; t < ntracks; ++t) {
        if (at + 8 > b.size() || be32(b, at) != 0x4d54726b /* MTrk */) {
            why = "track " + std::to_string(t) + " missing";
            return std::nullopt;
        }
        const std::size_t end = at + 8 + be32(b, at + 4);
        if (end > b.size()) {
            why = "track " + std::to_string(t) + " runs past the end";
            return std::nullopt;
        }
        std::size_t p = at + 8;
        std::uint64_t tick = 0;
        int status = 0;
        bool ended = false;
        // Counts notes held per channel and key. It is made anew for each track, so a note-off in
        // one track doesn't release a note started in another.
        std::map<std::pair<int, int>, int> sounding;
        // Seven bits per byte, high bit set while more follow: 0x87 0x40 is 7 * 128 + 64 = 960. It
        // fails at the track's end or when a fourth byte still asks for more, and otherwise leaves
        // p on the byte after the number.
        auto varlen = [&](std::uint32_t& v) {
            v = 0;
            for (int i = 0; i < 4; ++i) {
                if (p >= end) return false;
                const std::uint8_t c = b[p++];
                v = (v << 7) | (c & 0x7f);
                if (!(c & 0x80)) return true;
            }
            return false;
        };
        while (p < end && !ended) {
            std::uint32_t delta;
            if (!varlen(delta)) {
                why = "bad delta time";
                return std::nullopt;
            }
            tick += delta;
            if (p >= end) {
                why = "event cut short";
                return std::nullopt;
            }
            // A byte with its high bit clear is already data for the remembered status, so p stays
            // on it and the event is read from there.
            if (b[p] & 0x80)
                status = b[p++];
            else if (status == 0) {
                why = "running status without a status";
                return std::nullopt;
            }
            if (status == 0xff) {
                if (p >= end) {
                    why = "meta event cut short";
                    return std::nullopt;
                }
                const int type = b[p++];
                std::uint32_t len;
                if (!varlen(len) || p + len > end) {
                    why = "meta event cut short";
                    return std::nullopt;
                }
                // The three bytes are microseconds per quarter note, high byte first: 0x07 0xa1
                // 0x20 is 500000, or 120 bpm.
                if (type == 0x51 && len == 3) tempo[tick] = (std::uint32_t(b[p]) << 16) | (b[p + 1] << 8) | b[p + 2];
                if (type == 0x2f) ended = true;
                p += len;
                status = 0;  // meta events cancel running status
            } else if (status == 0xf0 || status == 0xf7) {
                std::uint32_t len;
                if (!varlen(len) || p + len > end) {
                    why = "system exclusive cut short";
                    return std::nullopt;
                }
                p += len;
                status = 0;
            } else {
                const int kind = status & 0xf0;
                const int ch = status & 0x0f;
                // Program change and channel pressure carry one data byte. Taking two would
                // swallow the next delta time and put the rest of the track out of step.
                const int nData = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
                if (p + nData > end) {
                    why = "channel message cut short";
                    return std::nullopt;
                }
                const int d1 = b[p];
                const int d2 = nData == 2 ? b[p + 1] : 0;
                p += nData;
                if (kind == 0x90 && d2 > 0) {
                    info.noteChannels.insert(ch);
                    // The count is tested before it is raised, so only a strike on a key already
                    // held adds here. Such a note released only once adds another at the track's
                    // end.
                    if (sounding[{ch, d1}]++ > 0) ++info.unmatchedNoteOns;  // re-struck before its note-off
                } else if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
                    auto it = sounding.find({ch, d1});
                    if (it == sounding.end() || it->second == 0)
                        ++info.strayNoteOffs;
                    else
                        --it->second;
                    lastOffTick = std::max(lastOffTick, tick);
                }
            }
        }
        // Not a refusal, only a flag: the track must have an End-of-Track event, and that event
        // must finish on the last byte of the stated length.
        if (!ended || p != end) info.everyTrackEnds = false;
        for (const auto& [key, n] : sounding) info.unmatchedNoteOns += n;
        endTick = std::max(endTick, tick);
        // The next track is found by the stated length, not by where reading stopped, so bytes
        // after an early End-of-Track don't shift it.
        at = end;
    }
    info.tracks = ntracks;

    // Adds up the stretches between tempo changes, each at the tempo in force. With 480 ticks per
    // quarter, 120 bpm to tick 960 and 60 bpm after it, tick 1920 gives 1 s + 2 s = 3 s.
    auto secondsAt = [&](std::uint64_t target) {
        double secs = 0;
        std::uint64_t from = 0;
        std::uint32_t usPerQuarter = 500000;  // 120 bpm until told otherwise
        for (const auto& [tick, us] : tempo) {
            // The map is ordered by tick, so the first change at or beyond the target ends the
            // search. The stretch still open is added after the loop.
            if (tick >= target) break;
            secs += double(tick - from) * usPerQuarter / 1e6 / division;
            from = tick;
            usPerQuarter = us;
        }
        return secs + double(target - from) * usPerQuarter / 1e6 / division;
    };
    info.seconds = secondsAt(endTick);
    info.lastNoteOffSeconds = secondsAt(lastOffTick);
    return info;
}

// An unreadable file comes back empty, and parseSmf then refuses it for lack of a header.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::vector<std::uint8_t>(all.begin(), all.end());
}

const std::vector<std::string>& defaultTunes() {
    static const std::vector<std::string> v = {
        "Birthday", "blu_funk", "cantus", "classic", "eazee",   "ethnotec", "king_wen", "rave",
        "rave_on",  "rockday",  "saints", "sleevie", "street1", "terminum", "weezil",
    };
    return v;
}

TEST(TuneReader, FollowsTheTempoMapAndRunningStatus) {
    // Two tracks, 480 ticks per quarter. The conductor starts at 120 bpm and
    // drops to 60 bpm at tick 960; the second track plays two notes with
    // running status and ends at tick 1920: 1 s + 2 s.
    const std::vector<std::uint8_t> smf = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xff, 0x51, 0x03,
        0x07, 0xa1, 0x20,                                                              // 120 bpm
        0x87, 0x40, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40,                                // +960: 60 bpm
        0x00, 0xff, 0x2f, 0x00, 'M', 'T', 'r', 'k', 0, 0, 0, 21, 0x00, 0x99, 36, 100,  // drum note on
                                                                                       // channel 10
        0x00, 40, 90,                  // running status: a second note-on
        0x83, 0x60, 0x89, 36, 0,       // +480 note-off
        0x00, 0x99, 40, 0,             // note-on with velocity 0 ends the other
        0x8b, 0x20, 0xff, 0x2f, 0x00,  // +1440: end of track at 1920
    };
    std::string why;
    const auto info = parseSmf(smf, why);
    ASSERT_TRUE(info.has_value()) << why;
    EXPECT_EQ(info->format, 1);
    EXPECT_EQ(info->tracks, 2);
    EXPECT_NEAR(info->seconds, 3.0, 1e-9);
    // Both notes are released at tick 480, before the tempo drops, so only the first tempo counts:
    // 480 / 480 * 0.5 s.
    EXPECT_NEAR(info->lastNoteOffSeconds, 0.5, 1e-9);
    EXPECT_EQ(info->noteChannels, std::set<int>{9});
    EXPECT_EQ(info->unmatchedNoteOns, 0);
    EXPECT_EQ(info->strayNoteOffs, 0);
    EXPECT_TRUE(info->everyTrackEnds);

    // Cut inside the second track: the reader must refuse it.
    std::vector<std::uint8_t> cut(smf.begin(), smf.end() - 6);
    // The second track still states 21 bytes but has 15 left, so the length check refuses it
    // before any of its events are read.
    EXPECT_FALSE(parseSmf(cut, why).has_value());
}

TEST(DefaultTunes, AreCompleteGeneralMidiFilesOfSensibleLength) {
    const std::filesystem::path dir(TUMBLY_MUSIC_DIR);
    int withDrums = 0;
    for (const std::string& name : defaultTunes()) {
        const std::filesystem::path path = dir / (name + ".mid");
        SCOPED_TRACE(path.string());
        // Exact spelling: the playlist names them with this case.
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        std::string why;
        const auto info = parseSmf(readFile(path), why);
        ASSERT_TRUE(info.has_value()) << why;
        EXPECT_EQ(info->format, 1);
        EXPECT_GE(info->tracks, 2);
        EXPECT_TRUE(info->everyTrackEnds) << "a track lacks its End-of-Track";
        EXPECT_GE(info->seconds, 45.0);
        EXPECT_LE(info->seconds, 180.0);
        EXPECT_GE(info->noteChannels.size(), 3u) << "fewer than three instruments";
        EXPECT_EQ(info->unmatchedNoteOns, 0) << "notes left sounding";
        EXPECT_EQ(info->strayNoteOffs, 0);
        // The file ends shortly after its last note, not after a long silence.
        EXPECT_LE(info->seconds - info->lastNoteOffSeconds, 2.0);
        if (info->noteChannels.count(9)) ++withDrums;
    }
    // Two of the fifteen tunes may do without notes on the drum channel.
    EXPECT_GE(withDrums, 13);
}

}  // namespace
