// Stands in for the GUI thread's queue in the audio tests: posted functions run only
// when drained.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "audio/module.h"

namespace tumbly::audio {

struct PostQueue {
    std::vector<std::function<void()>> pending;
    int notified = 0;
    Poster poster() {
        return [this](std::function<void()> f) { pending.push_back(std::move(f)); };
    }
    std::function<void()> onNotify() {
        return [this] { ++notified; };
    }
    void drain() {
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now) f();
    }
};

}  // namespace tumbly::audio
