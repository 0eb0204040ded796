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

constexpr std::string_view kUntickedLine = "#TUMBLY-UNTICKED:";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s.remove_prefix(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (Lower(s[i]) != suffix[i]) return false;
    return true;
}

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
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        bool ticked = true;
        if (line.substr(0, kUntickedLine.size()) == kUntickedLine) {
            line.remove_prefix(kUntickedLine.size());
            ticked = false;
        } else if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::string path = PlaylistEntryPath(line, folder);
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
        const bool plain = ValidUtf8(e.path) && e.path.find_first_of("\r\n") == std::string::npos && !e.path.empty() &&
                           e.path.front() == '/';
        const std::string line = plain ? e.path : FileUrl(e.path);
        if (!e.ticked) {
            out += kUntickedLine;
            out += line;
            out += '\n';
            continue;
        }
        if (plain) {
            // The title another player shows: the file name without its extension.
            std::string_view name(e.path);
            name.remove_prefix(name.rfind('/') + 1);
            name = name.substr(0, name.rfind('.'));
            const std::int64_t micros = lengthMicros ? lengthMicros(e.path) : -1;
            out += "#EXTINF:";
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

namespace {

std::uint32_t Le32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint32_t Be(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The body of the first RIFF chunk named id after the form type, or nothing.
std::string_view RiffChunk(std::string_view riff, std::string_view id, std::size_t* offset = nullptr) {
    std::size_t at = 12;
    while (at + 8 <= riff.size()) {
        const std::uint32_t size = Le32(riff, at + 4);
        if (riff.substr(at, 4) == id) {
            if (offset) *offset = at + 8;
            return riff.substr(at + 8, size);
        }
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
    if (fmt.size() < 16 || dataAt == 0) return -1;
    const std::uint32_t byteRate = Le32(fmt, 8);
    if (byteRate == 0) return -1;
    // A header may claim more than the file holds.
    std::uint64_t bytes = Le32(head, dataAt - 4);
    if (fileSize >= dataAt) bytes = std::min<std::uint64_t>(bytes, fileSize - dataAt);
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 1e6 / byteRate);
}

std::int64_t MidiLengthMicros(std::string_view file) {
    if (file.size() >= 12 && file.substr(0, 4) == "RIFF" && file.substr(8, 4) == "RMID") file = RiffChunk(file, "data");
    if (file.size() < 14 || file.substr(0, 4) != "MThd") return -1;
    const std::uint32_t headerSize = Be(file, 4, 4);
    if (headerSize < 6 || file.size() < 8 + std::size_t{headerSize}) return -1;
    const std::uint32_t division = Be(file, 12, 2);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;  // tick, microseconds per beat
    std::uint64_t lastTick = 0;
    std::size_t at = 8 + headerSize;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = Be(file, at + 4, 4);
        const std::size_t end = std::min(file.size(), at + 8 + std::size_t{size});
        if (file.substr(at, 4) == "MTrk") {
            std::size_t pos = at + 8;
            std::uint64_t tick = 0;
            unsigned char running = 0;
            auto varLen = [&](std::uint32_t& v) {
                v = 0;
                for (int i = 0; i < 4; ++i) {
                    if (pos >= end) return false;
                    const auto b = static_cast<unsigned char>(file[pos++]);
                    v = (v << 7) | (b & 0x7F);
                    if (!(b & 0x80)) return true;
                }
                return false;
            };
            for (;;) {
                std::uint32_t delta = 0, length = 0;
                if (!varLen(delta) || pos >= end) break;
                tick += delta;
                unsigned char status = static_cast<unsigned char>(file[pos]);
                if (status < 0x80) {
                    if (!running) break;
                    status = running;
                } else {
                    ++pos;
                }
                if (status < 0xF0) {
                    running = status;
                    pos += (status & 0xE0) == 0xC0 ? 1 : 2;
                } else if (status == 0xF0 || status == 0xF7) {
                    if (!varLen(length)) break;
                    pos += length;
                } else if (status == 0xFF) {
                    if (pos >= end) break;
                    const auto type = static_cast<unsigned char>(file[pos++]);
                    if (!varLen(length)) break;
                    if (type == 0x51 && length == 3 && pos + 3 <= end) tempos.emplace_back(tick, Be(file, pos, 3));
                    pos += length;
                    if (type == 0x2F) break;
                } else {
                    break;  // not an event a file holds
                }
                if (pos > end) break;
            }
            lastTick = std::max(lastTick, tick);
        }
        at += 8 + std::size_t{size};
    }
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || perFrame == 0) return -1;
        const double framesPerSecond = fps == 29 ? 29.97 : fps;
        return static_cast<std::int64_t>(static_cast<double>(lastTick) * 1e6 / (framesPerSecond * perFrame));
    }
    if (division == 0) return -1;
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double micros = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = 500000;
    for (const auto& [at_, next] : tempos) {
        if (at_ >= lastTick) break;
        micros += static_cast<double>(at_ - tick) * tempo / division;
        tick = at_;
        tempo = next;
    }
    micros += static_cast<double>(lastTick - tick) * tempo / division;
    return static_cast<std::int64_t>(micros);
}

std::int64_t TuneLengthMicros(const std::string& path) {
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return -1;
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!sized) return -1;
    const std::string_view name(path);
    std::vector<std::uint8_t> bytes;
    if (EndsWithNoCase(name, ".wav")) {
        // The header is at the front; the samples need not be read.
        const int in = OpenRegularFileForReading(path);
        if (in < 0) return -1;
        bytes.resize(65536);
        const ssize_t n = ::read(in, bytes.data(), bytes.size());
        ::close(in);
        if (n <= 0) return -1;
        bytes.resize(static_cast<std::size_t>(n));
        return WavLengthMicros({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                               static_cast<std::uint64_t>(st.st_size));
    }
    if (!IsTunePath(path) || !ReadSmallFile(path, bytes)) return -1;
    return MidiLengthMicros({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

AppendedTunes AppendTunes(PlaylistStore& store, const std::vector<std::string>& tunes) {
    AppendedTunes result;
    std::vector<PlyRecord> added;
    for (const std::string& tune : tunes) {
        const auto have = std::find(store.rotation.begin(), store.rotation.end(), tune);
        if (have != store.rotation.end()) {
            result.rotationIndex.push_back(static_cast<int>(have - store.rotation.begin()));
            continue;
        }
        store.rotation.push_back(tune);
        store.rotationCount = static_cast<int>(store.rotation.size());
        result.rotationIndex.push_back(store.rotationCount - 1);
        added.push_back({tune, true});
        if (EditorList* list = store.editorList()) {
            list->append(tune);
            list->setTicked(list->count() - 1, true);
        }
    }
    if (added.empty()) return result;

    // The records already in the file are kept as they are; a file that cannot be read,
    // or is not a playlist, is never written over.
    const std::string& path = store.currentPlaylistPath();
    PlyFile current = ReadPlyFile(path);
    if (current.status == PlyFile::Status::Unreadable) {
        result.error = path + ": " + current.error;
        return result;
    }
    if (current.status == PlyFile::Status::Missing)
        for (const char* name : kDefaultTunes) current.records.push_back({store.appPathWithSeparator() + name, true});
    std::vector<std::uint8_t> bytes = EncodePly(current.records);
    const std::vector<std::uint8_t> more = EncodePly(added);
    bytes.insert(bytes.end(), more.begin(), more.end());
    WriteFileAtomically(path, bytes, result.error);
    return result;
}

}  // namespace tumbly
