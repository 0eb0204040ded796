// Which files are tunes, by the one list of their extensions, and the name a tune is
// shown by. Paths are bytes. Header-only, so that the audio module reads the same list.
#pragma once

#include <string_view>

namespace tumbly {

enum class TuneKind { None, Midi, Karaoke, Wave };

struct TuneExtension {
    std::string_view extension;  // in small letters, with its dot
    TuneKind kind;
};
// .kar is a MIDI file made to sing along with; .rmi a MIDI file in a RIFF wrapper.
inline constexpr TuneExtension kTuneExtensions[] = {
    {".mid", TuneKind::Midi},    {".midi", TuneKind::Midi}, {".rmi", TuneKind::Midi},
    {".kar", TuneKind::Karaoke}, {".wav", TuneKind::Wave},
};

// What a path names by its extension, in any case. The file's own name must hold more
// than the extension: "/music/.mid" is a hidden file, not a tune.
constexpr TuneKind TuneKindOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const TuneExtension& e : kTuneExtensions) {
        if (name.size() <= e.extension.size()) continue;
        const std::string_view end = name.substr(name.size() - e.extension.size());
        bool same = true;
        for (std::size_t i = 0; i < end.size() && same; ++i) {
            const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
            same = c == e.extension[i];
        }
        if (same) return e.kind;
    }
    return TuneKind::None;
}
constexpr bool IsTunePath(std::string_view path) {
    return TuneKindOf(path) != TuneKind::None;
}
constexpr bool IsMidiKind(TuneKind kind) {
    return kind == TuneKind::Midi || kind == TuneKind::Karaoke;
}

// Where a tune's name ends in its file name: the face's title line cuts at the last dot
// ("Two.dots.mid" is "Two.dots"), the playlist editor's list at the first ("Two").
enum class NameEnd { LastDot, FirstDot };

// A tune's name: its file name without the folders and from the dot that NameEnd says
// on; a name that begins with that dot is empty. Letter case is the caller's: the face
// changes ASCII letters only, the editor's list every letter.
constexpr std::string_view TuneName(std::string_view path, NameEnd end) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = end == NameEnd::LastDot ? name.rfind('.') : name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace tumbly
