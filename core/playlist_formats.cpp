// The playlists other players write: names, entries to paths, file URLs, M3U, PLS.
#include "playlist_formats.h"

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "tune_files.h"

namespace tumbly {

namespace {

// Reads M3U and PLS text into playlist records and writes records out as M3U8. Both readers cut
// the text into lines and pass each entry to AddPlaylistEntry, which has PlaylistEntryPath turn it
// into a local path and then keeps it or counts it as skipped. WriteM3u8 writes a path plainly
// where it can and otherwise as a file URL, which the readers decode again. The functions share no
// state; only the check for an existing name and the length reader given to WriteM3u8 look beyond
// the arguments.
constexpr std::string_view kUntickedLine = "#TUMBLY-UNTICKED:";

// Folds ASCII letters only, whatever the locale, so the bytes of other characters pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only s is folded; the second argument must already be in lower case or it cannot match.
bool EqualNoCase(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (Lower(s[i]) != lower[i]) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    // The size test comes first, because the unsigned subtraction would wrap for a name shorter
    // than the suffix.
    return s.size() >= suffix.size() && EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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

bool NameExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a dangling link still counts as an existing name.
    // Any error counts as no such name.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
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
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before it is read.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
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

PlaylistFormat PlaylistFormatOf(std::string_view path) {
    if (EndsWithNoCase(path, ".m3u") || EndsWithNoCase(path, ".m3u8")) return PlaylistFormat::M3u;
    if (EndsWithNoCase(path, ".pls")) return PlaylistFormat::Pls;
    if (EndsWithNoCase(path, ".xspf")) return PlaylistFormat::Xspf;
    return PlaylistFormat::None;
}

std::string FileUrl(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : path) {
        // The unsigned value keeps c >> 4 within 0 to 15; a negative char would index outside
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            // A '%' in the path is escaped too, as "%25", so PercentDecode gives back the exact
            // bytes.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        // Decoded bytes are not looked at again: "%2541" becomes "%41", not "A". The bound leaves
        // a cut-off "%4" at the end as it is.
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string FileUrlPath(std::string_view url) {
    if (!EqualNoCase(url.substr(0, 5), "file:")) return {};
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        rest.remove_prefix(slash);
    }
    // Decoding waits until the host is split off, so an escaped slash cannot move the host's end.
    // The checks follow it, because "%00" turns into a NUL only here.
    std::string path = PercentDecode(rest);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    return path;
}

std::string PlaylistEntryPath(std::string_view entry, std::string_view folder) {
    std::string path;
    if (entry.empty()) return {};
    if (EqualNoCase(entry.substr(0, 5), "file:")) {
        path = FileUrlPath(entry);
        if (path.empty()) return {};
    } else if (HasUrlScheme(entry)) {
        return {};
    } else if (entry.front() == '/') {
        path = entry;
    } else {
        path = std::string(folder);
        if (!path.empty() && path.back() != '/') path += '/';
        // Marks where the entry begins, so that only the entry is decoded and a '%' in the
        // folder's name stays.
        const std::size_t base = path.size();
        path += entry;
        if (entry.find('%') != std::string_view::npos && !NameExists(path))
            path = path.substr(0, base) + PercentDecode(entry);
    }
    if (path.find('\0') != std::string::npos) return {};
    // Works on the text alone, without the disk: "/m/a/../b.mid" becomes "/m/b.mid".
    return std::filesystem::path(path).lexically_normal().string();
}

void AddPlaylistEntry(M3uPlaylist& list, std::string_view entry, std::string_view folder, bool ticked) {
    std::string path = PlaylistEntryPath(entry, folder);
    // The length is that of the finished path in bytes, after decoding and normalising, so a long
    // escaped entry may still fit.
    if (path.empty() || !IsTunePath(path) || path.size() > kPlyMaxPath) {
        ++list.skipped;
        return;
    }
    list.entries.push_back({std::move(path), ticked});
}

M3uPlaylist ParseM3u(std::string_view text, std::string_view folder) {
    M3uPlaylist list;
    // With the byte order mark left in, a first line "#EXTM3U" would not start with '#' and would
    // be taken for an entry.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // When no newline is left, end is npos and substr takes the rest, so a last line without a
        // newline is read too.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        bool ticked = true;
        // Has to be tested before the comment rule, since the marker itself starts with '#'.
        if (line.substr(0, kUntickedLine.size()) == kUntickedLine) {
            line.remove_prefix(kUntickedLine.size());
            ticked = false;
        } else if (line.empty() || line.front() == '#') {
            continue;
        }
        // Drops blank lines and a marker with nothing after it. Spaces around other entries are
        // kept as part of the name.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        AddPlaylistEntry(list, line, folder, ticked);
    }
    return list;
}

std::string WriteM3u8(const std::vector<PlyRecord>& entries, const TuneLengthReader& lengthMicros) {
    std::string out = "#EXTM3U\n";
    for (const PlyRecord& e : entries) {
        // A line break would split the entry in two, and a path without a leading slash could be
        // read back as a comment or against another folder.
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
            const std::string_view name = TuneName(e.path, NameEnd::LastDot);
            const std::int64_t micros = lengthMicros ? lengthMicros(e.path) : -1;
            out += "#EXTINF:";
            // Rounds to the nearest second: 2500000 gives 3, 2499999 gives 2. Any negative length
            // is written as -1.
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

M3uPlaylist ParsePls(std::string_view text, std::string_view folder) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The entries are views into text and are used only before this function returns.
    std::vector<std::pair<long, std::string_view>> files;  // N of "FileN", the entry
    int unreadable = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first '=' divides key from value, so "File1=/a=b.mid" keeps the path "/a=b.mid".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimSpaces(line.substr(0, equals));
        if (!EqualNoCase(key.substr(0, 4), "file")) continue;
        const std::string_view digits = key.substr(4);
        // Nine digits at most fit even a 32-bit long, and with the digit check std::stol below
        // cannot throw for bad input or range.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string_view value = line.substr(equals + 1);
        if (value.find('\0') != std::string_view::npos) {
            ++unreadable;
            continue;
        }
        if (value.find_first_not_of(" \t") == std::string_view::npos) continue;
        files.emplace_back(std::stol(std::string(digits)), value);
    }
    // Sorts by number, so File10 follows File2; entries with the same number keep their order in
    // the file.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    M3uPlaylist list;
    list.skipped = unreadable;
    for (const auto& [number, entry] : files) AddPlaylistEntry(list, entry, folder);
    return list;
}

}  // namespace tumbly
