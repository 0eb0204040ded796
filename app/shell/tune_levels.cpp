// The tunes' loudness: measured on a thread of low priority, cached, turned into gains.
#include "app/shell/tune_levels.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QMetaObject>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "core/fileio.h"
#include "core/tune_files.h"

namespace tumbly {
namespace {

// The cache is written after this many new figures, and whenever the work runs out.
constexpr int kSaveEvery = 16;

// Percent-encoding leaves no space or newline in a field, so the reader can split a line on
// blanks. The slash is left as it is: "/music/My Tune.mid" becomes "/music/My%20Tune.mid". An
// empty name is written "-", since an empty field would shift the ones after it.
std::string Encoded(const std::string& s) {
    if (s.empty()) return "-";
    const QByteArray raw(s.data(), static_cast<qsizetype>(s.size()));
    return raw.toPercentEncoding("/").toStdString();
}

std::string Decoded(const std::string& s) {
    if (s == "-") return {};
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(s)).toStdString();
}

// Links and dots resolved, so that one SoundFont has one name whichever way it was chosen.
std::string FontName(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

// One line a tune, the fields in the order DecodeLoudnessCache reads them: a 5120-byte tune at
// -14.5 LUFS without a SoundFont gives "5120 <mtime> -14.500000 0.900000 - /music/a.wav". A
// loudness that is not finite is written "-inf".
std::string EncodeLoudnessCache(const std::map<std::string, LoudnessEntry>& entries) {
    std::string text = "# Tumbly's loudness of tunes: size mtime-ns LUFS peak SoundFont path\n";
    char figures[96];
    for (const auto& [path, e] : entries) {
        const double lufs = e.loudness.integratedLufs;
        std::snprintf(figures, sizeof figures, "%lld %lld %s %.6f ", static_cast<long long>(e.size),
                      static_cast<long long>(e.mtimeNs), std::isfinite(lufs) ? std::to_string(lufs).c_str() : "-inf",
                      e.loudness.peak);
        text += figures + Encoded(e.soundFont) + " " + Encoded(path) + "\n";
    }
    return text;
}

// A bad line is skipped by itself and the rest still count; of two lines for one path the later
// wins.
std::map<std::string, LoudnessEntry> DecodeLoudnessCache(const std::string& text) {
    std::map<std::string, LoudnessEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        LoudnessEntry e;
        // The loudness is read as text first, because a stream does not read "-inf" into a double.
        std::string lufs, font, path;
        if (!(fields >> e.size >> e.mtimeNs >> lufs >> e.loudness.peak >> font >> path)) continue;
        char* end = nullptr;
        e.loudness.integratedLufs = lufs == "-inf" ? -HUGE_VAL : std::strtod(lufs.c_str(), &end);
        // Trailing characters reject the line too: "-14.5x" stops strtod at the x.
        if (lufs != "-inf" && (end == lufs.c_str() || *end != '\0')) continue;
        e.soundFont = Decoded(font);
        path = Decoded(path);
        if (path.empty() || path[0] != '/' || e.size < 0) continue;
        entries[path] = std::move(e);
    }
    return entries;
}

TuneLevels::TuneLevels(std::string cacheFile, Meter meter, QObject* parent)
    : QObject(parent), cacheFile_(std::move(cacheFile)), meter_(std::move(meter)) {}

TuneLevels::~TuneLevels() {
    stop();
}

// Does nothing while a worker exists, and nothing after stop(), as quitting_ is never cleared
// again.
void TuneLevels::start() {
    if (worker_.joinable() || quitting_.load()) return;
    worker_ = std::thread(&TuneLevels::run, this);
}

// The flags change under queueMutex_, so the worker cannot test them, miss the notification and
// then sleep for good. cancel_ asks a running measurement to end early, as the join waits for it.
// A second call finds nothing to join.
void TuneLevels::stop() {
    {
        std::lock_guard lock(queueMutex_);
        quitting_.store(true);
        cancel_.store(true);
    }
    queueChanged_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Switching off does not cancel the measurement under way; the worker pauses after it, and
// gainDbFor gives 0 dB meanwhile.
void TuneLevels::setOn(bool on) {
    {
        std::lock_guard lock(queueMutex_);
        on_.store(on);
    }
    queueChanged_.notify_all();
}

// Replaces the list and starts at its head. Tunes already measured cost little, since run() passes
// over those known() finds.
void TuneLevels::measureAhead(std::vector<std::string> paths) {
    {
        std::lock_guard lock(queueMutex_);
        ahead_ = std::move(paths);
        aheadNext_ = 0;
    }
    queueChanged_.notify_all();
}

// The newest request goes to the front. Only a measurement from the ahead list is interrupted for
// it; one for another tune about to play is left to finish.
void TuneLevels::opening(const std::string& path) {
    if (!on() || known(path)) return;
    {
        std::lock_guard lock(queueMutex_);
        soon_.push_front(path);
        if (measuringAhead_) cancel_.store(true);
    }
    queueChanged_.notify_all();
}

// Size and modification time stand for the contents: a changed tune no longer fits its old figure.
// The time is one number of nanoseconds, so 5 s and 25 ns give 5000000025.
std::optional<TuneLevels::Key> TuneLevels::keyOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return Key{ec ? path : absolute.lexically_normal().string(), static_cast<std::int64_t>(st.st_size),
               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Call with figuresMutex_ held, as it reads fontNow_. The SoundFont matters to MIDI tunes only; a
// wave file's figure outlives a change of font.
bool TuneLevels::fits(const Key& key, const LoudnessEntry& e) const {
    if (e.size != key.size || e.mtimeNs != key.mtimeNs) return false;
    return !IsMidiKind(TuneKindOf(key.path)) || e.soundFont == fontNow_;
}

std::optional<audio::TuneLoudness> TuneLevels::known(const std::string& path) {
    const auto key = keyOf(path);
    if (!key) return std::nullopt;
    std::lock_guard lock(figuresMutex_);
    auto it = figures_.find(key->path);
    if (it == figures_.end() || !fits(*key, it->second)) return std::nullopt;
    return it->second.loudness;
}

// Never waits for a measurement: a tune without a fitting figure plays at 0 dB.
double TuneLevels::gainDbFor(const std::string& path) {
    if (!on()) return 0.0;
    const auto loudness = known(path);
    return loudness ? audio::LevellingGainDb(*loudness) : 0.0;
}

// The old figures stay in the map, but fits() turns down MIDI ones made with another font. The two
// mutexes are taken one after the other, never nested.
void TuneLevels::soundFontChanged(const std::string& path) {
    {
        std::lock_guard lock(figuresMutex_);
        fontNow_ = FontName(path);
    }
    std::lock_guard lock(queueMutex_);
    aheadNext_ = 0;  // the MIDI tunes ahead are measured again with it
    queueChanged_.notify_all();
}

void TuneLevels::save(const std::map<std::string, LoudnessEntry>& entries) {
    const std::string text = EncodeLoudnessCache(entries);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cacheFile_).parent_path(), ec);
    std::string error;
    if (!WriteFileAtomically(cacheFile_, std::vector<std::uint8_t>(text.begin(), text.end()), error))
        std::fprintf(stderr, "tumbly: cannot keep the tunes' loudness in %s: %s\n", cacheFile_.c_str(), error.c_str());
}

void TuneLevels::run() {
    // Below everything else the desktop runs: a measurement takes a core for a second.
    ::pthread_setname_np(::pthread_self(), "tumbly-levels");  // told apart from the GUI thread in top
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    std::map<std::string, LoudnessEntry> mine;  // what the file holds, the thread's own
    {
        std::vector<std::uint8_t> bytes;
        if (ReadSmallFile(cacheFile_, bytes)) mine = DecodeLoudnessCache(std::string(bytes.begin(), bytes.end()));
        for (auto it = mine.begin(); it != mine.end();) {  // tunes gone from the disk
            std::error_code ec;
            // Only a clear "not there" drops an entry; when the check itself fails, the figure is
            // kept.
            it = std::filesystem::exists(it->first, ec) || ec ? std::next(it) : mine.erase(it);
        }
        std::lock_guard lock(figuresMutex_);
        for (const auto& [path, e] : mine) figures_.emplace(path, e);
    }
    QMetaObject::invokeMethod(this, &TuneLevels::measured, Qt::QueuedConnection);
    bool fontKnown = false, meterLoaded = false;
    int unsaved = 0;
    // queueMutex_ held.
    auto nothingToDo = [this] { return soon_.empty() && aheadNext_ >= ahead_.size(); };
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(queueMutex_);
            if ((unsaved > 0 || meterLoaded) && (!on_.load() || nothingToDo())) {
                // Saving and resting happen unlocked, so callers of opening() or setOn() are not
                // held up by the disk. The wait below tests the queue again, so a tune added
                // meanwhile is not missed.
                lock.unlock();
                if (unsaved > 0) save(mine);
                meter_.rest();  // its synth is not kept while there is nothing to measure
                unsaved = 0;
                meterLoaded = false;
                lock.lock();
            }
            queueChanged_.wait(lock, [&] { return quitting_.load() || (on_.load() && !nothingToDo()); });
            if (quitting_.load()) break;
            measuringAhead_ = soon_.empty();
            if (!measuringAhead_) {
                path = soon_.front();
                soon_.pop_front();
            } else {
                path = ahead_[aheadNext_++];
            }
            // Cleared under the same lock that stop() and opening() set it under, so a cancel
            // meant for this tune cannot be wiped out.
            cancel_.store(false);
        }
        if (!fontKnown && IsMidiKind(TuneKindOf(path))) {
            const std::string font = FontName(meter_.soundFontInUse());
            std::lock_guard lock(figuresMutex_);
            // A font set by soundFontChanged() in the meantime takes precedence.
            if (fontNow_.empty()) fontNow_ = font;
            fontKnown = true;
        }
        if (known(path)) continue;
        const auto key = keyOf(path);
        if (!key) continue;
        audio::TuneLoudness loudness;
        std::string font, why;
        meterLoaded = true;
        if (!meter_.measure(key->path, cancel_, loudness, font, why)) {
            // Left for a tune about to play, it comes back after that one; otherwise it
            // will fail to play too.
            std::lock_guard lock(queueMutex_);
            // With ahead_[3] interrupted, aheadNext_ goes from 4 back to 3. The path is compared
            // because the list may have been replaced or rewound during the measurement.
            if (cancel_.load() && measuringAhead_ && aheadNext_ > 0 && ahead_[aheadNext_ - 1] == path) --aheadNext_;
            continue;
        }
        const auto after = keyOf(path);
        if (!after || after->size != key->size || after->mtimeNs != key->mtimeNs) continue;  // changed meanwhile
        LoudnessEntry e{key->size, key->mtimeNs, FontName(font), loudness};
        {
            std::lock_guard lock(figuresMutex_);
            if (!e.soundFont.empty()) fontNow_ = e.soundFont;
            figures_[key->path] = e;
        }
        // The worker's own copy lets save() write the file without holding figuresMutex_.
        mine[key->path] = e;
        if (++unsaved >= kSaveEvery) {
            save(mine);
            unsaved = 0;
        }
        QMetaObject::invokeMethod(this, &TuneLevels::measured, Qt::QueuedConnection);
    }
    if (unsaved > 0) save(mine);
}

}  // namespace tumbly
