// The record changer's phases, one table of frames, places and cues.
#include "record_changer.h"

#include "face.h"

namespace tumbly {

const std::array<RecordChanger::PhaseDesc, 4> RecordChanger::kPhases = {{
    {Phase::ArmUp, &Pictures::armFrames, 0, +1, 159, 36, std::nullopt, Cue::None},
    {Phase::ArmDown, &Pictures::armFrames, 7, -1, 159, 36, std::nullopt, Cue::StartTune},
    {Phase::RecordUp, &Pictures::recordFrames, 7, -1, 95, 105, Phase::ArmDown, Cue::None},
    {Phase::RecordDown, &Pictures::recordFrames, 0, +1, 95, 105, std::nullopt, Cue::OpenTune},
}};

void RecordChanger::reset() {
    spinFrame_ = 0;
    spinStep_ = 1;
    spinning_ = false;
}

std::optional<Phase> RecordChanger::runningPhase() const {
    for (const PhaseDesc& d : kPhases)
        if (pending_[Index(d.phase)]) return d.phase;
    return std::nullopt;
}

RecordChanger::Cue RecordChanger::tick(bool startingTune) {
    if (spinning_) {
        // Back and forth over the five frames, each end shown once.
        blitter_.draw(MainDc(), pictures_.spinFrames[static_cast<std::size_t>(spinFrame_)], 94, 88);
        spinFrame_ += spinStep_;
        if (spinFrame_ == -1) {
            spinStep_ = 1;
            spinFrame_ = 1;
        }
        if (spinFrame_ == 5) {
            spinFrame_ = 3;
            spinStep_ = -1;
        }
    }
    const auto running = runningPhase();
    if (!running) return Cue::None;
    const PhaseDesc& d = kPhases[Index(*running)];
    int& progress = progress_[Index(d.phase)];
    const int frame = d.firstFrame + d.frameStep * progress;
    blitter_.draw(MainDc(), (pictures_.*d.frames)[static_cast<std::size_t>(frame)], d.x, d.y);
    if (++progress < 8) return Cue::None;
    // Done before anything follows: a failure's message box runs ticks of its own, which
    // must see this phase over.
    progress = 0;
    pending_[Index(d.phase)] = false;
    if (!startingTune) return Cue::None;
    if (d.next) begin(*d.next);
    return d.cue;
}

}  // namespace tumbly
