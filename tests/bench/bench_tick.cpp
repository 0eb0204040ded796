// One 100 ms tick of the jukebox with the whale swimming and the turntable spinning,
// against a plain copy of the same rectangles from the face; and the number of heap
// allocations a tick makes, which must be none.
#include <benchmark/benchmark.h>

#include <QImage>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/jukebox.h"
#include "core/quiet_ports.h"

// Every allocation of this program is counted.
namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace tumbly;

// The window's framebuffer; the presented rectangles are kept without allocating.
class BenchScreen : public Screen {
public:
    Image fb{kFaceWidth, kFaceHeight};
    std::array<Rect, 16> presented{};
    int presentCount = 0;

    Image& framebuffer() override { return fb; }
    void present(const Rect& r) override {
        if (presentCount < static_cast<int>(presented.size())) presented[static_cast<std::size_t>(presentCount)] = r;
        ++presentCount;
    }
    void invalidate(const Rect&) override {}
    bool isMinimised() const override { return false; }
    void drawTitle(std::string_view, const Rect&, const Rect&) override {}
};

// The real pictures, read from the source tree.
class PictureUi : public QuietUi {
public:
    Image loadPicture(std::string_view name) override {
        const QImage q =
            QImage(QString::fromStdString(std::string(TUMBLY_RESOURCES_DIR "/") + std::string(name) + ".png"))
                .convertToFormat(QImage::Format_RGB32);
        Image out(q.width(), q.height());
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(out.row(y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
        return out;
    }
    std::vector<std::uint8_t> loadSound(std::string_view) override { return {}; }
};

class CountingRandom : public Random {
public:
    int next() override { return (n_ = n_ * 1103515245 + 12345) >> 16 & 0x7FFF; }

private:
    unsigned n_ = 1;
};

struct Rig {
    BenchScreen screen;
    QuietDevice device;
    QuietSound sound;
    PictureUi ui;
    CountingRandom random;
    Jukebox jukebox{{screen, device, sound, ui, random}, "/nonexistent/", "/nonexistent/current.ply"};

    Rig() {
        jukebox.create();
        jukebox.paint();
        // Playing: the turntable spins and the whale swims across the lower face.
        jukebox.coinClick();
        while (jukebox.coinFalling()) jukebox.coinTick();
        jukebox.coinSoundEnded();
        while (jukebox.state() != Jukebox::State::Playing) jukebox.tick();
        jukebox.paint();
    }
    // What the window runs every 100 ms: the tick, then the paint it asked for.
    void tick() {
        jukebox.actors().start(Actor::Whale, {150, 350});  // stays in full view
        jukebox.tick();
        jukebox.paint();
    }
};

void BM_TickWithWhale(benchmark::State& state) {
    Rig rig;
    rig.tick();  // first use of the buffers
    const long before = gAllocations.load();
    for (auto _ : state) {
        rig.tick();
        benchmark::ClobberMemory();
    }
    const long allocations = gAllocations.load() - before;
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickWithWhale);

// The same rectangles the tick shows, copied plainly from the face.
void BM_PlainCopySameRects(benchmark::State& state) {
    Rig rig;
    rig.screen.presentCount = 0;
    rig.tick();
    const int n = std::min<int>(rig.screen.presentCount, static_cast<int>(rig.screen.presented.size()));
    const Image& face = rig.jukebox.pictures().face;
    Image& fb = rig.screen.fb;
    long pixels = 0;
    for (int i = 0; i < n; ++i)
        pixels += rig.screen.presented[static_cast<std::size_t>(i)].width() *
                  rig.screen.presented[static_cast<std::size_t>(i)].height();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const Rect& r = rig.screen.presented[static_cast<std::size_t>(i)];
            CopyPixels(fb, r.left, r.top, face, r.left, r.top, r.width(), r.height(), fb.rect());
        }
        benchmark::ClobberMemory();
    }
    state.counters["rects"] = n;
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_PlainCopySameRects);

}  // namespace

BENCHMARK_MAIN();
