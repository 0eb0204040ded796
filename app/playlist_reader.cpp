// Another player's playlist file read into entries.
#include "playlist_reader.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/fileio.h"

namespace tumbly {

// Walks the tree with nested readNextStartElement loops: each loop ends at its own parent's end
// tag, so every child must be read or skipped to its end before the next turn. Names are compared
// without their namespace prefix.
M3uPlaylist ParseXspf(std::string_view text, std::string_view folder, std::string& error) {
    // fromRawData does not copy, so text must stay alive for as long as the reader is used.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    M3uPlaylist list;
    error.clear();
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("playlist")) {
        error = "not an XSPF playlist";
        return {};
    }
    // playlist > trackList > track > location; anything else is skipped whole.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("trackList")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("track")) {
                xml.skipCurrentElement();
                continue;
            }
            // A track may list several locations of the same tune: the first is taken.
            bool located = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("location") && !located) {
                    // readElementText also consumes the end tag, so this branch needs no skip. A
                    // child element inside location raises a reader error, which fails the whole
                    // document below.
                    const QByteArray location = xml.readElementText().trimmed().toUtf8();
                    AddPlaylistEntry(list, std::string_view(location.constData(), location.size()), folder);
                    located = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            // A track without a location adds no entry, but is still counted.
            if (!located) ++list.skipped;
        }
    }
    // An error in the XML makes the loops end as if the elements had run out, so it can only be
    // told apart here. Entries gathered before it are dropped.
    if (xml.hasError()) {
        error = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()).toStdString();
        return {};
    }
    return list;
}

OtherPlaylistFile ReadOtherPlaylist(const std::string& path) {
    OtherPlaylistFile file;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, file.error, std::size_t{16} << 20)) {
        // An empty error means success to the caller, so a failed read must leave some text.
        if (file.error.empty()) file.error = std::strerror(ENOENT);
        return file;
    }
    // A view into bytes, not a copy: bytes must outlive the parsing.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t slash = path.rfind('/');
    // "a.m3u" gives ".", "/a.m3u" gives "/" and "/music/a.m3u" gives "/music".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    switch (PlaylistFormatOf(path)) {
        case PlaylistFormat::M3u:
            file.list = ParseM3u(text, folder);
            break;
        case PlaylistFormat::Pls:
            file.list = ParsePls(text, folder);
            break;
        case PlaylistFormat::Xspf:
            file.list = ParseXspf(text, folder, file.error);
            break;
        case PlaylistFormat::None:
            file.error = "not a playlist type this program reads";
            break;
    }
    return file;
}

}  // namespace tumbly
