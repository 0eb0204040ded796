// WAV files and images decoded by libsndfile, resampled to the output's rate.
#include "audio/wav_stream.h"

#include <samplerate.h>
#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "audio/synth.h"
#include "audio/tune_file.h"

namespace tumbly::audio {
namespace {

// Turns WAV data from a descriptor or a memory image into a stereo float stream at the output's
// rate. openFile and openMemory both end in start, which checks the header, sizes the buffers and
// fills the ring once, so a new stream has frames to read at once. After that fill moves decoded
// frames, resampled if need be, into the ring and read takes them out. The two sides share no
// lock: fill advances written_ and sets eof_, read advances read_, and both positions only grow.
constexpr long kDecodeFrames = 2048;
const char* const kUnreadableWav = "It is not a WAV file we can read.";
constexpr std::size_t kRingFrames = 32768;  // about 0.75 s at 44100 Hz

// libsndfile's virtual I/O over a WAV image held in memory.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t memLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes.size();
}
// The target is checked before pos changes, so a refused seek leaves the position where it was. In
// 100 bytes, -8 from SEEK_END gives 92, while +1 returns -1.
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size()) : 0;
    const sf_count_t to = base + offset;
    if (to < 0 || to > static_cast<sf_count_t>(m->bytes.size())) return -1;
    m->pos = to;
    return m->pos;
}
// Cuts the count to what is left: 10 bytes asked for at 96 of 100 copies 4, and the next call
// returns 0, the end of the file.
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t left = static_cast<sf_count_t>(m->bytes.size()) - m->pos;
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t memTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

constexpr std::uintmax_t kLargestReordered = 64u << 20;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// RIFF allows the data chunk before the format chunk, but libsndfile does not read
// such files. For those (small) files we rebuild the image with the format first.
std::vector<std::uint8_t> formatFirst(const std::string& path) {
    std::vector<std::uint8_t> in;
    std::string ignored;
    if (!readTuneFile(path, kLargestReordered, "", in, ignored) || in.size() < 12) return {};
    if (std::memcmp(in.data(), "RIFF", 4) != 0 || std::memcmp(in.data() + 8, "WAVE", 4) != 0) return {};
    // fmt and data hold places in keep counted from 1, so that 0 can mean not seen yet; only the
    // first chunk of each kind sets them.
    std::size_t pos = 12, fmt = 0, data = 0;
    std::vector<std::pair<std::size_t, std::size_t>> keep;  // fmt, fact, data: offset, length
    while (pos + 8 <= in.size()) {
        // A length running past the end is cut to the bytes present, so the copies below stay
        // inside in. The loop condition keeps this subtraction from wrapping.
        const std::size_t len = std::min<std::size_t>(le32(in.data() + pos + 4), in.size() - pos - 8);
        const bool isFmt = std::memcmp(in.data() + pos, "fmt ", 4) == 0;
        const bool isData = std::memcmp(in.data() + pos, "data", 4) == 0;
        if (isFmt && !fmt) fmt = keep.size() + 1;
        if (isData && !data) data = keep.size() + 1;
        if (isFmt || isData || std::memcmp(in.data() + pos, "fact", 4) == 0) keep.emplace_back(pos, len);
        // Chunks are padded to an even length, and the pad byte is not in the stored length: a
        // length of 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    // With the format already first, reordering would not help; the empty result leaves openFile
    // with its own error.
    if (!fmt || !data || fmt < data) return {};
    std::stable_partition(keep.begin(), keep.end(),
                          [&](const auto& c) { return std::memcmp(in.data() + c.first, "data", 4) != 0; });
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [off, len] : keep) {
        out.insert(out.end(), in.begin() + static_cast<long>(off), in.begin() + static_cast<long>(off + 8));
        const auto n = static_cast<std::uint32_t>(len);
        for (int i = 0; i < 4; ++i) out[out.size() - 4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        out.insert(out.end(), in.begin() + static_cast<long>(off + 8), in.begin() + static_cast<long>(off + 8 + len));
        if (len & 1) out.push_back(0);
    }
    // The RIFF size leaves out its own 8 header bytes: with a 16-byte fmt and 4 bytes of data, out
    // is 12 + 24 + 12 = 48 and the field 40.
    const auto riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

}  // namespace

// Owns what libsndfile reads from. The destructor body runs before the members go, so sf_close
// still finds memory alive, and the descriptor is closed only after the file that uses it.
struct WavStream::Source {
    MemoryFile memory;
    SF_INFO info{};
    SNDFILE* file = nullptr;
    int fd = -1;  // ours to close, whatever libsndfile did with it
    ~Source() {
        if (file) sf_close(file);
        if (fd >= 0) ::close(fd);
    }
};

std::shared_ptr<WavStream> WavStream::openFile(const std::string& path, std::string& error) {
    std::shared_ptr<WavStream> s(new WavStream);
    s->src_ = std::make_unique<Source>();
    s->src_->fd = openTuneFile(path, error);
    if (s->src_->fd < 0) return nullptr;
    s->src_->file = sf_open_fd(s->src_->fd, SFM_READ, &s->src_->info, SF_FALSE);
    if (!s->src_->file) {
        error = kUnreadableWav;
        if (auto image = formatFirst(path); !image.empty()) {
            std::string reorderedError;
            if (auto reordered = openMemory(std::move(image), reorderedError)) return reordered;
            error = reorderedError;
        }
        return nullptr;
    }
    return s->start(error) ? s : nullptr;
}

std::shared_ptr<WavStream> WavStream::openMemory(std::vector<std::uint8_t> bytes, std::string& error) {
    static SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    std::shared_ptr<WavStream> s(new WavStream);
    s->src_ = std::make_unique<Source>();
    // The bytes move in before the open, which already reads the header through the callbacks.
    // Source is on the heap, so the address of memory stays good when the stream is handed on.
    s->src_->memory.bytes = std::move(bytes);
    s->src_->file = sf_open_virtual(&io, SFM_READ, &s->src_->info, &s->src_->memory);
    if (!s->src_->file) {
        error = kUnreadableWav;
        return nullptr;
    }
    return s->start(error) ? s : nullptr;
}

WavStream::~WavStream() {
    if (resampler_) src_delete(static_cast<SRC_STATE*>(resampler_));
}

bool WavStream::start(std::string& error) {
    const SF_INFO& info = src_->info;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
        error = kUnreadableWav;
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "It is not a WAV file we can read: it has no channels or no sample rate.";
        return false;
    }
    if (info.samplerate > kHighestWavRate) {
        error = "Its sample rate, " + std::to_string(info.samplerate) + " Hz, is above the " +
                std::to_string(kHighestWavRate / 1000) + " kHz we play.";
        return false;
    }
    channels_ = info.channels;
    // Output frames for each input frame: 22050 Hz gives 2.0, so 1000 frames in the header become
    // a length of 2000.
    ratio_ = static_cast<double>(kSampleRate) / info.samplerate;
    if (info.frames > 0 && info.frames < SF_COUNT_MAX)
        lengthFrames_ = static_cast<std::int64_t>(static_cast<double>(info.frames) * ratio_);
    // At 44100 Hz resampler_ stays null and fill copies straight through. libsamplerate takes
    // ratios from 1/256 to 256, so 100 Hz, a ratio of 441, is refused here.
    if (info.samplerate != kSampleRate) {
        if (!src_is_valid_ratio(ratio_)) {
            error = "Its sample rate, " + std::to_string(info.samplerate) + " Hz, is too low to play.";
            return false;
        }
        int err = 0;
        resampler_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &err);
        if (!resampler_) {
            error = src_strerror(err);
            return false;
        }
    }
    // Floats normalised to [-1, 1] whatever the encoding.
    sf_command(src_->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    decoded_.resize(static_cast<std::size_t>(kDecodeFrames) * channels_);
    stereoIn_.resize(kDecodeFrames * 2);
    stereoOut_.resize(kDecodeFrames * 2);
    capacity_ = kRingFrames;
    ring_.assign(capacity_ * 2, 0.0f);
    fill();
    return true;
}

bool WavStream::decodeSome() {
    const sf_count_t got = sf_readf_float(src_->file, decoded_.data(), kDecodeFrames);
    if (got <= 0) return false;
    // The first two channels are front left and right in every WAV channel order.
    for (sf_count_t i = 0; i < got; ++i) {
        const float* f = decoded_.data() + i * channels_;
        stereoIn_[2 * i] = f[0];
        stereoIn_[2 * i + 1] = channels_ > 1 ? f[1] : f[0];
    }
    inFrames_ = static_cast<long>(got);
    inOffset_ = 0;
    return true;
}

void WavStream::fill() {
    while (!eof_.load(std::memory_order_relaxed)) {
        const std::size_t w = written_.load(std::memory_order_relaxed);
        const std::size_t freeFrames = capacity_ - (w - read_.load(std::memory_order_acquire));
        // A pass produces at most kDecodeFrames frames, so with this much room it overwrites
        // nothing unread.
        if (freeFrames < static_cast<std::size_t>(kDecodeFrames)) return;
        if (inFrames_ == 0 && !inputEnded_ && !decodeSome()) inputEnded_ = true;

        const float* out = nullptr;
        long produced = 0;
        if (!resampler_) {
            out = stereoIn_.data() + 2 * inOffset_;
            produced = inFrames_;
            inOffset_ += inFrames_;
            inFrames_ = 0;
        } else {
            SRC_DATA d{};
            d.data_in = stereoIn_.data() + 2 * inOffset_;
            d.input_frames = inFrames_;
            d.data_out = stereoOut_.data();
            d.output_frames = kDecodeFrames;
            d.end_of_input = inputEnded_ ? 1 : 0;
            d.src_ratio = ratio_;
            if (src_process(static_cast<SRC_STATE*>(resampler_), &d) != 0) {
                // An error ends the stream: with no input and nothing produced, eof_ is set below
                // in this same pass and the loop stops.
                inputEnded_ = true;
                inFrames_ = 0;
            } else {
                // The resampler may fill its output first and leave input for the next pass: 8000
                // Hz has a ratio of 5.5125, so 2048 frames out use only about 372 in.
                inOffset_ += d.input_frames_used;
                inFrames_ -= d.input_frames_used;
                out = stereoOut_.data();
                produced = d.output_frames_gen;
            }
        }
        for (long i = 0; i < produced; ++i) {
            const std::size_t slot = ((w + i) % capacity_) * 2;
            ring_[slot] = out[2 * i];
            ring_[slot + 1] = out[2 * i + 1];
        }
        written_.store(w + produced, std::memory_order_release);
        // The end of the input is not yet the end of the stream: the resampler still holds a tail,
        // so passes without input go on until one yields nothing.
        if (inputEnded_ && inFrames_ == 0 && produced == 0) eof_.store(true, std::memory_order_release);
    }
}

int WavStream::read(float* stereo, int frames) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t avail = written_.load(std::memory_order_acquire) - r;
    const std::size_t n = std::min<std::size_t>(avail, static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t slot = ((r + i) % capacity_) * 2;
        stereo[2 * i] = ring_[slot];
        stereo[2 * i + 1] = ring_[slot + 1];
    }
    // The slots go back to fill only after their samples are copied out; stored earlier, fill
    // could write over them.
    read_.store(r + n, std::memory_order_release);
    return static_cast<int>(n);
}

bool WavStream::wantsMore() const {
    if (eof_.load(std::memory_order_acquire)) return false;
    const std::size_t avail = written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    // The mark is 24576 of 32768 frames, so more than 8192 are free by then, room for at least
    // four passes of fill.
    return avail < capacity_ * 3 / 4;
}

bool WavStream::finished() const {
    if (!eof_.load(std::memory_order_acquire)) return false;
    // eof_ is set after the last change to written_, so once it is seen this count is final, and
    // equal positions mean an empty ring.
    return written_.load(std::memory_order_acquire) == read_.load(std::memory_order_relaxed);
}

}  // namespace tumbly::audio
