// What counts as a tune, the M3U playlists other players write, tunes added from outside.
#include "tune_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fileio.h"
#include "playlist_formats.h"

namespace tumbly {

namespace {

// Recognises tune files by extension, converts between M3U text and playlist records, adds tunes
// to the stored playlist and works out how long a WAV lasts. Parsing turns each usable line into a
// path with a tick and counts the entries it must drop; writing does the reverse and hides
// unticked tunes behind this comment prefix, which the parser looks for. Appending changes the
// store's rotation first and the playlist file after it. The WAV part needs only the start of a
// file and its total size, as it walks chunk headers and never reads samples.
constexpr std::string_view kUntickedLine = "#TUMBLY-UNTICKED:";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only s is lowered, so the suffix must be given in small letters.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s.remove_prefix(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (Lower(s[i]) != suffix[i]) return false;
    return true;
}

// Decides whether a path can stand as it is in a UTF-8 playlist. The lead byte gives the number of
// continuation bytes, and each of those adds six bits to the code point.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra and must lie inside the text: a three-byte
        // lead at 0 in a two-byte string fails, since 0 + 2 >= 2.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool IsTunePath(std::string_view path) {
    for (std::string_view ext : {".mid", ".midi", ".kar", ".rmi", ".wav"})
        if (path.size() > ext.size() && EndsWithNoCase(path, ext)) return true;
    return false;
}

bool IsM3uPath(std::string_view path) {
    return EndsWithNoCase(path, ".m3u") || EndsWithNoCase(path, ".m3u8");
}

M3uPlaylist ParseM3u(std::string_view text, std::string_view folder) {
    M3uPlaylist list;
    // A byte order mark would otherwise become part of the first line and spoil its path or its
    // leading "#".
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further newline the rest of the text is the last line, and removing all of it
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        bool ticked = true;
        // Has to come before the test for "#", which would drop these lines as comments.
        if (line.substr(0, kUntickedLine.size()) == kUntickedLine) {
            line.remove_prefix(kUntickedLine.size());
            ticked = false;
        } else if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::string path = PlaylistEntryPath(line, folder);
        // Entries that give no path, aren't tunes or are too long for the playlist format are
        // counted for the caller. Blank lines and comments are passed over uncounted.
        if (path.empty() || !IsTunePath(path) || path.size() > kPlyMaxPath) {
            ++list.skipped;
            continue;
        }
        list.entries.push_back({std::move(path), ticked});
    }
    return list;
}

std::string WriteM3u8(const std::vector<PlyRecord>& entries, const TuneLengthReader& lengthMicros) {
    std::string out = "#EXTM3U\n";
    for (const PlyRecord& e : entries) {
        // Paths that are not valid UTF-8, hold a line break or don't start at the root would be
        // misread as a bare line, so they are written as file URLs instead.
        const bool plain = ValidUtf8(e.path) && e.path.find_first_of("\r\n") == std::string::npos && !e.path.empty() &&
                           e.path.front() == '/';
        const std::string line = plain ? e.path : FileUrl(e.path);
        if (!e.ticked) {
            out += kUntickedLine;
            out += line;
            out += '\n';
            // Unticked tunes get no title line, because an #EXTINF would attach to the next tune's
            // path. To other players the whole line is a comment.
            continue;
        }
        if (plain) {
            // The title another player shows: the file name without its extension.
            std::string_view name(e.path);
            name.remove_prefix(name.rfind('/') + 1);
            // A name without a dot stays whole, since rfind then gives npos and substr takes
            // everything.
            name = name.substr(0, name.rfind('.'));
            const std::int64_t micros = lengthMicros ? lengthMicros(e.path) : -1;
            out += "#EXTINF:";
            // Rounds to the nearest second: 2600000 microseconds become 3100000 / 1000000 = 3. An
            // unknown length, or no reader at all, is written as -1.
            out += std::to_string(micros < 0 ? -1 : (micros + 500000) / 1000000);
            out += ',';
            out += name;
            out += '\n';
        }
        out += line;
        out += '\n';
    }
    return out;
}

void LoadRecords(PlaylistStore& store, const std::vector<PlyRecord>& records) {
    store.replaceWith(records);
}

AppendedTunes AppendTunes(PlaylistStore& store, const std::vector<std::string>& tunes) {
    AppendedTunes result;
    std::vector<PlyRecord> added;
    for (const std::string& tune : tunes) {
        const int before = store.rotationSize();
        result.rotationIndex.push_back(store.addToRotation(tune));
        // Only tunes that made the rotation grow go to the file; the others still get their index
        // in the result.
        if (store.rotationSize() > before) added.push_back({tune, true});
    }
    if (added.empty()) return result;

    // The records already in the file are kept as they are; a file that cannot be read,
    // or is not a playlist, is never written over.
    const std::string& path = store.currentPlaylistPath();
    PlyFile current = ReadPlyFile(path);
    if (current.status == PlyFile::Status::Unreadable) {
        // The rotation already holds the new tunes here, so the caller gets their indexes together
        // with the error.
        result.error = path + ": " + current.error;
        return result;
    }
    // With no file yet, the default tunes are written ahead of the added ones, so that the new
    // file doesn't hold the additions alone.
    if (current.status == PlyFile::Status::Missing)
        for (const char* name : kDefaultTunes) current.records.push_back({store.appPathWithSeparator() + name, true});
    std::vector<std::uint8_t> bytes = EncodePly(current.records);
    const std::vector<std::uint8_t> more = EncodePly(added);
    // Joining the two blocks relies on encoded records simply following one another.
    bytes.insert(bytes.end(), more.begin(), more.end());
    // The outcome reaches the caller through result.error alone.
    WriteFileAtomically(path, bytes, result.error);
    return result;
}

namespace {

std::uint32_t Le32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    // Lowest byte first: 10 27 00 00 in hex gives 0x2710, or 10000. The cast keeps bytes from 0x80
    // up from being sign-extended. Callers make sure that four bytes are there.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The body of the first RIFF chunk named id after the form type, or nothing.
std::string_view RiffChunk(std::string_view riff, std::string_view id, std::size_t* offset = nullptr) {
    // Skips "RIFF", the overall size and the form type, four bytes each.
    std::size_t at = 12;
    while (at + 8 <= riff.size()) {
        const std::uint32_t size = Le32(riff, at + 4);
        if (riff.substr(at, 4) == id) {
            if (offset) *offset = at + 8;
            // substr stops at the end of the text, so a chunk that runs past the part in memory
            // comes back short, with its offset still right.
            return riff.substr(at + 8, size);
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + std::size_t{size} + (size & 1);
    }
    return {};
}

}  // namespace

std::int64_t WavLengthMicros(std::string_view head, std::uint64_t fileSize) {
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return -1;
    const std::string_view fmt = RiffChunk(head, "fmt ");
    std::size_t dataAt = 0;
    RiffChunk(head, "data", &dataAt);
    // The byte rate lies at bytes 8 to 11 of the format body. No chunk body can start at 0, so 0
    // stands for a missing data chunk.
    if (fmt.size() < 16 || dataAt == 0) return -1;
    const std::uint32_t byteRate = Le32(fmt, 8);
    if (byteRate == 0) return -1;
    // A header may claim more than the file holds.
    std::uint64_t bytes = Le32(head, dataAt - 4);
    if (fileSize >= dataAt) bytes = std::min<std::uint64_t>(bytes, fileSize - dataAt);
    // 176400 bytes at 88200 bytes a second give 2000000 microseconds.
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 1e6 / byteRate);
}

}  // namespace tumbly
