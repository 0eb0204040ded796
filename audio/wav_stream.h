// A WAV file or image decoded by libsndfile, converted to 44100 Hz stereo float and
// streamed through a ring buffer: a non-audio thread fills, the audio callback reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tumbly::audio {

// Above this a rate is no recording's: the stream would keep a core busy resampling.
inline constexpr int kHighestWavRate = 384000;

class WavStream {
public:
    // Regular files only; error says why in words for the user.
    static std::shared_ptr<WavStream> openFile(const std::string& path, std::string& error);
    static std::shared_ptr<WavStream> openMemory(std::vector<std::uint8_t> bytes, std::string& error);
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Producer side, one non-audio thread at a time (the opener, then the engine's
    // service thread): decodes until the ring is full or the data ends.
    void fill();
    // Consumer side, the audio thread only: copies up to frames stereo frames,
    // returns how many were there.
    int read(float* stereo, int frames);
    bool wantsMore() const;  // below the refill mark and not at the end
    bool finished() const;   // all data decoded and played
    // Its length at the output's rate, from its header; -1 when the header does not say.
    std::int64_t lengthFrames() const { return lengthFrames_; }

private:
    struct Source;
    WavStream() = default;
    bool start(std::string& error);
    bool decodeSome();  // false at the end of the input

    std::unique_ptr<Source> src_;
    int channels_ = 0;
    double ratio_ = 1.0;
    void* resampler_ = nullptr;   // SRC_STATE
    std::vector<float> decoded_;  // interleaved, file channels
    std::vector<float> stereoIn_;
    std::vector<float> stereoOut_;
    long inFrames_ = 0;
    long inOffset_ = 0;
    bool inputEnded_ = false;

    std::int64_t lengthFrames_ = -1;
    std::vector<float> ring_;
    std::size_t capacity_ = 0;  // frames
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<bool> eof_{false};
};

}  // namespace tumbly::audio
