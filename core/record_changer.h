// The record changer: the record going down into the machine and up onto the
// turntable, the arm swinging down onto it and up off it, and the turntable's spin.
#pragma once

#include <array>
#include <optional>

#include "blit.h"
#include "pictures.h"

namespace tumbly {

// In the order they take turns: when several are pending, the earliest runs.
enum class Phase { ArmUp, ArmDown, RecordUp, RecordDown };

class RecordChanger {
public:
    // What a starting tune needs from music control when a phase ends.
    enum class Cue { None, OpenTune, StartTune };

    RecordChanger(Blitter& blitter, const Pictures& pictures) : blitter_(blitter), pictures_(pictures) {}

    // A fresh window: the turntable still, at its first frame.
    void reset();
    void begin(Phase phase) { pending_[Index(phase)] = true; }
    void setSpinning(bool on) { spinning_ = on; }

    // One tick: a turntable frame, then a frame of the pending phase that comes first.
    // A phase that ends hands on to its successor, or cues the music, only while a
    // tune is starting.
    Cue tick(bool startingTune);

    bool spinning() const { return spinning_; }
    bool pending(Phase phase) const { return pending_[Index(phase)]; }
    std::optional<Phase> runningPhase() const;

private:
    struct PhaseDesc {
        Phase phase;
        const std::array<Image, 8> Pictures::*frames;
        int firstFrame, frameStep;  // eight frames from firstFrame on
        int x, y;
        std::optional<Phase> next;  // begins after this one while a tune is starting
        Cue cue;
    };
    static const std::array<PhaseDesc, 4> kPhases;
    static std::size_t Index(Phase p) { return static_cast<std::size_t>(p); }

    Blitter& blitter_;
    const Pictures& pictures_;
    // Several phases may be pending at once (the arm rises while the record comes back
    // up after a failure); each keeps its own progress while another runs.
    std::array<bool, 4> pending_{};
    std::array<int, 4> progress_{};
    bool spinning_ = false;
    int spinFrame_ = 0, spinStep_ = 1;
};

}  // namespace tumbly
