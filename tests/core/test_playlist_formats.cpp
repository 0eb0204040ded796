// The playlists other players write: M3U read and written, which names are playlists.
#include <map>

#include "core/fakes.h"
#include "core/playlist_formats.h"

namespace tumbly::testing {
namespace {

using Items = std::vector<std::pair<std::string, bool>>;

// The one reader of file: URLs, for playlist entries and for drops on the face and the
// editor's list alike.
TEST(FileUrls, AFileUrlNamesTheBytesOfALocalPathOrNothing) {
    // Each row pairs a URL with the path expected from it, and an empty path means the URL is
    // refused. The host may be missing, empty or localhost. %E9 becomes the single byte E9, with
    // no check for UTF-8, while the percent sign in "50%.mid" has no two hex digits after it and
    // stays as it is.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"file:///m/My%20Tunes/caf%E9.mid", "/m/My Tunes/caf\xE9.mid"},
        {"FILE:///m/a.mid", "/m/a.mid"},
        {"file://localhost/m/a.mid", "/m/a.mid"},
        {"file:/m/a.mid", "/m/a.mid"},
        {"file:///m/50%.mid", "/m/50%.mid"},
        {"file://elsewhere/m/a.mid", ""},
        {"file://localhost", ""},
        {"file:m/a.mid", ""},
        {"file:///m/a.mid%00.txt", ""},
        {"http://example.org/a.mid", ""},
        {"/m/a.mid", ""},
    };
    for (const auto& [url, path] : rows) EXPECT_EQ(FileUrlPath(url), path) << url;
    EXPECT_EQ(FileUrlPath(FileUrl("/m/\x01 \xFF%.mid")), "/m/\x01 \xFF%.mid") << "the encoder's own URLs";
}

TEST(M3u, PlaylistsByExtensionInAnyCase) {
    EXPECT_TRUE(IsM3uPath("/p/List.M3U8"));
    EXPECT_TRUE(IsM3uPath("/p/list.m3u"));
    EXPECT_FALSE(IsM3uPath("/p/list.ply"));
}

TEST(M3u, ReadsPathsUrlsAndCommentsAndCountsWhatIsNotATune) {
    // The text mixes a byte order mark, CRLF and LF endings, a blank line and a last line without
    // an ending, so one parse has to cope with them all.
    const std::string text =
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:123,Artist - Song\r\n"
        "song.mid\r\n"
        "\r\n"
        "sub/../other/Caf\xC3\xA9.kar\r\n"
        "/abs/tune.WAV\n"
        "file:///abs/with%20space%FF.midi\n"
        "file://localhost/abs/host.rmi\n"
        "file://elsewhere/abs/remote.mid\n"
        "http://radio.example/stream.mid\n"
        "notes.txt\n"
        "#TUMBLY-UNTICKED:/abs/off.mid\n"
        "./here.mid";  // no newline at the end
    // The second argument is the folder that relative entries are joined to. The result is also
    // tidied: "sub/../other" becomes "/lists/mine/other" and "./here.mid" loses its dot.
    const M3uPlaylist list = ParseM3u(text, "/lists/mine");
    const std::vector<std::pair<std::string, bool>> want = {
        {"/lists/mine/song.mid", true}, {"/lists/mine/other/Caf\xC3\xA9.kar", true},
        {"/abs/tune.WAV", true},        {"/abs/with space\xFF.midi", true},
        {"/abs/host.rmi", true},        {"/abs/off.mid", false},
        {"/lists/mine/here.mid", true},
    };
    Items got;
    for (const PlyRecord& r : list.entries) got.push_back({r.path, r.ticked});
    EXPECT_EQ(got, want);
    // Blank lines and ordinary comments such as #EXTINF are passed over without being counted.
    EXPECT_EQ(list.skipped, 3);  // the other host, the stream, the text file
}

TEST(M3u, ALineWithANulNamesNothing) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; a plain literal converted to std::string would
    // end there. In the third line the NUL appears only once %00 is decoded.
    for (const std::string& line : {"/abs/a\0b.mid"s, "rel\0x.mid"s, "file:///abs/a%00b.mid"s}) {
        // The good entry after the bad line shows that reading goes on past it.
        const M3uPlaylist list = ParseM3u("#EXTM3U\n" + line + "\n/abs/ok.mid\n", "/lists");
        ASSERT_EQ(list.entries.size(), 1u) << line;
        EXPECT_EQ(list.entries[0].path, "/abs/ok.mid");
        EXPECT_EQ(list.skipped, 1) << line;
    }
}

TEST(M3u, PathsTooLongForAPlaylistRecordAreSkipped) {
    // One slash, kPlyMaxPath - 5 letters and four characters of extension make exactly kPlyMaxPath
    // bytes, so the limit itself is still allowed.
    const std::string fits = "/" + std::string(kPlyMaxPath - 5, 'x') + ".mid";
    const std::string tooLong = "/" + std::string(kPlyMaxPath, 'x') + ".mid";
    const M3uPlaylist list = ParseM3u(fits + "\n" + tooLong + "\n", "/");
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].path, fits);
    EXPECT_EQ(list.skipped, 1);
}

TEST(M3u, WrittenListReadsBackWithTicksAndOddBytes) {
    const std::vector<PlyRecord> entries = {
        {"/m/Birthday.mid", true},         {"/m/off.wav", false},
        {"/m/latin1-\xE9t\xE9.mid", true},  // not UTF-8: kept through a file URL
        {"/m/new\nline.kar", false},       {"/m/\xE2\x99\xAA notes.midi", true},
    };
    // With no length function given, ticked tunes get the length -1.
    const std::string text = WriteM3u8(entries);
    EXPECT_EQ(text.substr(0, 8), "#EXTM3U\n");
    EXPECT_NE(text.find("#EXTINF:-1,Birthday\n/m/Birthday.mid\n"), std::string::npos) << text;
    EXPECT_NE(text.find("file:///m/latin1-%E9t%E9.mid\n"), std::string::npos) << text;
    // A folder unrelated to the entries shows that the written paths are absolute and do not
    // depend on where the list is read.
    const M3uPlaylist back = ParseM3u(text, "/elsewhere");
    EXPECT_EQ(back.skipped, 0);
    ASSERT_EQ(back.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].path, entries[i].path) << i;
        EXPECT_EQ(back.entries[i].ticked, entries[i].ticked) << i;
    }
}

TEST(M3u, ExtinfCarriesEachTickedTunesLengthInWholeSeconds) {
    const std::vector<PlyRecord> entries = {
        {"/m/a.mid", true}, {"/m/b.wav", true}, {"/m/c.mid", true}, {"/m/d.mid", false}};
    // Lengths are in microseconds and round to the nearest second: 61'499'999 gives 61 and 500'000
    // gives 1. The tune c is left out on purpose, so its lookup returns -1, which is written
    // unchanged.
    const std::map<std::string, std::int64_t> lengths = {{"/m/a.mid", 61'499'999}, {"/m/b.wav", 500'000}};
    std::vector<std::string> asked;
    const std::string text = WriteM3u8(entries, [&](const std::string& path) -> std::int64_t {
        asked.push_back(path);
        const auto it = lengths.find(path);
        return it == lengths.end() ? -1 : it->second;
    });
    // An unticked tune is written as a single comment line with no #EXTINF before it.
    EXPECT_EQ(text,
              "#EXTM3U\n#EXTINF:61,a\n/m/a.mid\n#EXTINF:1,b\n/m/b.wav\n#EXTINF:-1,c\n/m/c.mid\n"
              "#TUMBLY-UNTICKED:/m/d.mid\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"/m/a.mid", "/m/b.wav", "/m/c.mid"})) << "unticked tunes are not read";
}

}  // namespace
}  // namespace tumbly::testing
