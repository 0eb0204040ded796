// The music device and coin-sound player over the mixer: open, play, stop, close.
#include "audio/media_device.h"

#include <chrono>

#include "audio/lyrics.h"
#include "audio/tune_file.h"
#include "audio/wav_stream.h"
#include "core/tune_files.h"

namespace tumbly::audio {
namespace {

// Opening reads and parses a tune into an entry under a new id, and playing hands that entry's
// song or WAV stream to the engine, whose token stops it later or tells its position. How a play
// ended comes back on the engine's service thread and goes through the poster as news. Each
// entry's armed ticket settles who tells it, the end handler or the call that cut the play short.
// The sound player keeps its own set of sounding handles under its own mutex, which its end
// handlers empty.
const char* const kNoOutput = "There is no sound output.";

}  // namespace

EngineMediaDevice::EngineMediaDevice(Engine& engine, Poster poster, std::function<void(const PlayNews&)> news)
    : engine_(engine), poster_(std::move(poster)), news_(std::move(news)) {}

EngineMediaDevice::EngineMediaDevice(Engine& engine, Poster poster, std::function<void()> onNotify)
    : EngineMediaDevice(engine, std::move(poster), [onNotify = std::move(onNotify)](const PlayNews& n) {
          // Without this test a refused play that asked for no notification would reach onNotify
          // too.
          if (n.notify) onNotify();
      }) {}

EngineMediaDevice::~EngineMediaDevice() {
    std::lock_guard lock(mutex_);
    for (auto& [id, o] : open_) {
        o.armed->store(0);  // the program is going away: nobody waits for these
        silence(o);
        if (o.midi) engine_.releasePresets(o.presets);
    }
}

// A refusal found on the service thread takes precedence over the stored text; it sets only the
// atomic flag, so the end handler needs no mutex_.
std::string EngineMediaDevice::lastError() const {
    std::lock_guard lock(mutex_);
    return refused_->load() ? kNoOutput : lastError_;
}

void EngineMediaDevice::setError(std::string error) {
    lastError_ = std::move(error);
    refused_->store(false);
}

int EngineMediaDevice::open(const std::string& path) {
    Open o;
    o.path = path;
    // Shared with the end handlers, which may still hold it after close has erased the entry.
    o.armed = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::string error;
    const TuneKind kind = TuneKindOf(path);
    if (!engine_.usableSoon()) {
        error = kNoOutput;
    } else if (IsMidiKind(kind)) {
        o.midi = true;
        std::vector<std::uint8_t> bytes;
        auto song = std::make_shared<MidiSong>();
        if (readTuneFile(
                path, kLargestMidiFile,
                "It is over " + std::to_string(kLargestMidiFile >> 20) + " MiB, too large for a MIDI tune we play.",
                bytes, error) &&
            parseSmf(unwrapRmid(bytes), kSampleRate, *song, error)) {
            // Waited for only after the file has parsed, so a broken tune fails without it.
            if (engine_.waitForSoundFont()) {
                o.presets = engine_.holdPresets(*song);
                o.lengthFrames = song->endFrame;
                // The lyrics must be taken before the texts are dropped below.
                o.lyrics = LyricsOf(song->texts, kSampleRate);
                song->texts = {};  // the synth has no use for them
                o.song = std::move(song);
            } else {
                error = engine_.soundFontError();
            }
        }
    } else if (kind == TuneKind::Wave) {
        o.ready = WavStream::openFile(path, error);
        if (o.ready) o.lengthFrames = o.ready->lengthFrames();
    } else {
        error = "It is not a MIDI or WAV file.";
    }
    // Reading and parsing are done by now, so a slow open does not hold up calls on other tunes. A
    // song or a WAV stream in the entry marks success; ids start at 1, leaving 0 for failure.
    std::lock_guard lock(mutex_);
    if (!o.song && !o.ready) {
        setError(error);
        return 0;
    }
    const int id = nextId_++;
    open_.emplace(id, std::move(o));
    return id;
}

// The exchange lets just one side tell the end: if the end handler has already cleared the ticket,
// nothing is posted here.
void EngineMediaDevice::disarm(Open& o) {
    if (o.armed->exchange(0) != 0 && o.notify)
        poster_([news = news_, n = PlayNews{o.serial, true, PlayNews::End::Ended}] { news(n); });
}

void EngineMediaDevice::silence(Open& o) {
    if (o.token) engine_.stop(o.token);
    o.token = 0;
}

bool EngineMediaDevice::play(int id, bool notify, std::uint64_t serial) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    // An id that is not open keeps the reason of the open that failed to give one:
    // the jukebox plays the id it has after an open, failed or not.
    if (it == open_.end()) return false;
    Open& o = it->second;
    // A play while playing starts again from the start; the earlier play with
    // notify gets its notification now, as it has been cut short.
    silence(o);
    // Must come before notify and serial are overwritten below, since the news is about the
    // earlier play.
    disarm(o);
    std::shared_ptr<WavStream> stream;
    if (!o.midi) {
        std::string error;
        // The first play takes the stream made by open; a later one opens the file again to start
        // from its beginning.
        stream = o.ready ? std::move(o.ready) : WavStream::openFile(o.path, error);
        o.ready.reset();
        if (!stream) {
            setError(error);
            return false;
        }
    }
    // Every play is armed: with notify for its end, without for a refusal only.
    const std::uint64_t ticket = nextNotification_++;
    o.notify = notify;
    o.serial = serial;
    // Armed before the engine gets the sound, as the end handler may run before the token is
    // returned.
    o.armed->store(ticket);
    // The handler captures copies and not this, so it depends on neither the device nor its lock.
    Engine::EndHandler onEnd = [armed = o.armed, ticket, poster = poster_, news = news_, refused = refused_,
                                n = PlayNews{serial, notify, PlayNews::End::Ended}](bool heard) mutable {
        if (heard && !n.notify) return;
        std::uint64_t expected = ticket;
        // A late handler of an earlier play changes nothing: with ticket 1 it finds 0, or 2 after
        // a restart, and returns.
        if (!armed->compare_exchange_strong(expected, 0)) return;
        if (!heard) {
            n.end = PlayNews::End::NoOutput;
            // Set before the news is posted, so that whoever receives it can already read the
            // reason from lastError.
            refused->store(true);
        }
        poster([news, n] { news(n); });
    };
    o.token = o.midi ? engine_.playMidi(o.song, std::move(onEnd), o.gain)
                     : engine_.playWav(std::move(stream), std::move(onEnd), o.gain);
    // The engine has dropped the handler, so the false result is the only word of this failure.
    if (o.token == 0) {
        o.armed->store(0);
        setError(kNoOutput);
        return false;
    }
    return true;
}

bool EngineMediaDevice::stop(int id) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end()) return false;
    silence(it->second);
    disarm(it->second);
    return true;
}

bool EngineMediaDevice::close(int id) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end()) return false;
    silence(it->second);
    disarm(it->second);
    if (it->second.midi) engine_.releasePresets(it->second.presets);
    open_.erase(it);
    return true;
}

std::int64_t EngineMediaDevice::lengthMicros(int id) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end() || it->second.lengthFrames < 0) return -1;
    // Multiplying first keeps the fraction: two and a half seconds of frames give 2,500,000, where
    // dividing first would give 2,000,000.
    return it->second.lengthFrames * 1'000'000 / kSampleRate;
}

std::int64_t EngineMediaDevice::positionMicros(int id) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end() || !it->second.midi) return -1;
    // Negative while the engine is not sounding this token, as before its first block or after its
    // end.
    const std::int64_t frames = engine_.heardFrames(it->second.token);
    return frames < 0 ? -1 : frames * 1'000'000 / kSampleRate;
}

Lyrics EngineMediaDevice::lyrics(int id) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    return it == open_.end() ? Lyrics{} : it->second.lyrics;
}

void EngineMediaDevice::setGain(int id, float gain) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it != open_.end()) it->second.gain = gain;
}

// Works from the file alone: it needs no open id, lock or SoundFont, and a failure gives -1 and
// leaves lastError as it was.
std::int64_t EngineMediaDevice::fileLengthMicros(const std::string& path) const {
    const TuneKind kind = TuneKindOf(path);
    std::string error;
    std::int64_t frames = -1;
    if (IsMidiKind(kind)) {
        std::vector<std::uint8_t> bytes;
        MidiSong song;
        if (readTuneFile(path, kLargestMidiFile, "too large", bytes, error) &&
            parseSmf(unwrapRmid(bytes), kSampleRate, song, error))
            frames = song.endFrame;
    } else if (kind == TuneKind::Wave) {
        if (auto stream = WavStream::openFile(path, error)) frames = stream->lengthFrames();
    }
    return frames < 0 ? -1 : frames * 1'000'000 / kSampleRate;
}

// ---------------------------------------------------------------- coin sounds

EngineSoundPlayer::EngineSoundPlayer(Engine& engine) : engine_(engine) {}

std::uint64_t EngineSoundPlayer::startSound(const std::vector<std::uint8_t>& wav, std::function<void()> onEnded) {
    std::string error;
    auto stream = WavStream::openMemory(wav, error);
    if (!stream) return 0;
    // Held until the handle is in playing_: a handler that runs early waits here, or its erase
    // would come before the insert and the handle would never count as finished.
    std::lock_guard lock(mutex_);
    // The handler may run before playWav returns, so the token is filled in first.
    auto token = std::make_shared<std::uint64_t>(0);
    const std::uint64_t handle = engine_.playWav(std::move(stream), [this, token, onEnded = std::move(onEnded)](bool) {
        {
            std::lock_guard l(mutex_);
            playing_.erase(*token);
            ended_.notify_all();
        }
        // Called with the mutex released, so it may start another sound.
        if (onEnded) onEnded();
    });
    if (handle) {
        *token = handle;
        playing_.insert(handle);
    }
    return handle;
}

bool EngineSoundPlayer::soundFinished(std::uint64_t handle) const {
    std::lock_guard lock(mutex_);
    // A handle never given out, 0 included, also counts as finished.
    return playing_.count(handle) == 0;
}

void EngineSoundPlayer::playToEnd(const std::vector<std::uint8_t>& wav) {
    std::string error;
    auto probe = WavStream::openMemory(wav, error);
    const std::int64_t frames = probe && probe->lengthFrames() > 0 ? probe->lengthFrames() : 10 * kSampleRate;
    probe.reset();
    const std::uint64_t handle = startSound(wav);
    if (!handle) return;
    std::unique_lock lock(mutex_);
    // A sound of 1.5 seconds waits at most 3500 ms, one of unknown length 12000. The test runs
    // before the first wait, so an end that came earlier is not missed. Called on the service
    // thread, this would hold up the very handler it waits for.
    ended_.wait_for(lock, std::chrono::milliseconds(frames * 1000 / kSampleRate + 2000),
                    [&] { return playing_.count(handle) == 0; });
}

}  // namespace tumbly::audio
