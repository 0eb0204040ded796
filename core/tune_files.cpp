#include "tune_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fileio.h"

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

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EndsWithNoCase(s.substr(0, prefix.size()), prefix);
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

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string FileUrl(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A scheme such as "http://": anything that is not a local file.
bool HasUrlScheme(std::string_view entry) {
    const std::size_t colon = entry.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = entry[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// The local path an entry names, or an empty string when it names none.
std::string EntryPath(std::string_view entry, std::string_view folder) {
    std::string path;
    if (StartsWithNoCase(entry, "file:")) {
        std::string_view rest = entry.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) return {};
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return {};
            rest.remove_prefix(slash);
        }
        path = PercentDecode(rest);
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    } else if (HasUrlScheme(entry)) {
        return {};
    } else if (entry.front() == '/') {
        path = entry;
    } else {
        path = std::string(folder);
        if (!path.empty() && path.back() != '/') path += '/';
        path += entry;
    }
    return std::filesystem::path(path).lexically_normal().string();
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
        std::string path = EntryPath(line, folder);
        if (path.empty() || !IsTunePath(path) || path.size() > kPlyMaxPath) {
            ++list.skipped;
            continue;
        }
        list.entries.push_back({std::move(path), ticked});
    }
    return list;
}

std::string WriteM3u8(const std::vector<PlyRecord>& entries) {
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
            out += "#EXTINF:-1,";
            out += name;
            out += '\n';
        }
        out += line;
        out += '\n';
    }
    return out;
}

void LoadRecords(PlaylistStore& store, const std::vector<PlyRecord>& records) {
    EditorList* list = store.editorList();
    if (list) {
        list->clear();
        list->setRedraw(false);
    }
    store.rotation.clear();
    store.rotationCount = 0;
    int i = 0;
    for (const PlyRecord& r : records) {
        if (list) {
            list->append(r.path);
            list->setTicked(i, r.ticked);
        }
        if (r.ticked) {
            store.rotation.push_back(r.path);
            ++store.rotationCount;
        }
        ++i;
    }
    store.playIndex = -1;
    if (list) list->setRedraw(true);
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

    // The records already in the file keep their bytes; a trailing partial record, which
    // no reader takes, would shift every new one and is dropped.
    const std::string& path = store.currentPlaylistPath();
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!ReadSmallFile(path, bytes, std::size_t{64} << 20)) {
            result.error = "cannot read " + path;
            return result;
        }
        bytes.resize(bytes.size() - bytes.size() % kPlyRecordSize);
    } else if (errno == ENOENT) {
        std::vector<PlyRecord> defaults;
        for (const char* name : kDefaultTunes) defaults.push_back({store.appPathWithSeparator() + name, true});
        bytes = EncodePly(defaults);
    } else {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    const std::vector<std::uint8_t> more = EncodePly(added);
    bytes.insert(bytes.end(), more.begin(), more.end());
    WriteFileAtomically(path, bytes, result.error);
    return result;
}

}  // namespace tumbly
