// Renders every ambient actor's whole run over the jukebox face and writes one PNG per
// actor: snapshots of the actor's part of the face, left to right, top to bottom.
//
//   actor_strips [output-folder] [resources-folder]
//
// The actors run through the real core, started the way the scheduler starts them, so
// the strips show exactly what a player would see, trails and thread included.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/jukebox.h"
#include "core/quiet_ports.h"

#ifndef TUMBLY_RESOURCE_DIR
// The fallback is a relative path, so without a build-time value the pictures are looked up from
// the working directory.
#define TUMBLY_RESOURCE_DIR "resources"
#endif

namespace {

using namespace tumbly;

// Gives the core a plain image to draw into. Presenting and invalidating do nothing because main
// reads the pixels straight from fb after each tick, and drawTitle is empty, so no title text is
// drawn through this screen.
class ImageScreen : public Screen {
public:
    Image fb{kFaceWidth, kFaceHeight};
    Image& framebuffer() override { return fb; }
    void present(const Rect&) override {}
    void invalidate(const Rect&) override {}
    bool isMinimised() const override { return false; }
    void drawTitle(std::string_view, const Rect&, const Rect&) override {}
};

// Pictures come straight from the PNG files of the resources folder.
class FolderUi : public QuietUi {
public:
    explicit FolderUi(QString folder) : folder_(std::move(folder)) {}

    // Names carry neither folder nor extension: "BMP_NOTE1" becomes <folder>/BMP_NOTE1.png.
    QString file(std::string_view name) const {
        return folder_ + "/" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png";
    }
    // Tests existence only. A file that exists but cannot be decoded passes here and comes back
    // from loadPicture as an empty Image.
    bool has(const std::string& name) const { return QFileInfo::exists(file(name)); }

    Image loadPicture(std::string_view name) override {
        // RGB32 fixes the pixel size at four bytes, which the row copy below relies on. Converting
        // an image that failed to load leaves it null, so a single check afterwards covers a
        // missing and an unreadable file.
        const QImage q = QImage(file(name)).convertToFormat(QImage::Format_RGB32);
        if (q.isNull()) return {};
        Image out(q.width(), q.height());
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(out.row(y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
        return out;
    }

private:
    QString folder_;
};

// A fixed seed: the same strips on every run.
class SeededRandom : public Random {
public:
    // The result lies in 0..32767, so the cast to int can never turn negative.
    int next() override { return static_cast<int>(gen_() % 32768u); }

private:
    std::mt19937 gen_{1994u};
};

// Builds numbered picture names; step is the distance between the numbers. Names("BMP_SPEAKER", 1,
// 4, 2) gives BMP_SPEAKER1, 3, 5 and 7.
std::vector<std::string> Names(const char* stem, int first, int count, int step = 1) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(first + i * step));
    return names;
}

struct ActorRun {
    const char* file;
    // Checked before the run starts: if one of them is missing, the whole actor is skipped.
    std::vector<std::string> pictures;
    std::function<void(Actors&)> start;  // start values, as the scheduler sets them
    Rect band;                           // the part of the face shown
    // Must not be 0, since the tick count is taken modulo this value.
    int every;                           // one snapshot per this many ticks
    // With every = 1 and ticks = 8 the strip holds nine snapshots, the starting position plus one
    // per tick, so it wraps to a second row.
    int ticks;                           // for actors that the scheduler ends; 0 runs to the actor's own end
};

std::vector<ActorRun> Runs() {
    const Rect top{0, 0, kFaceWidth, 90};
    const Rect bottom{0, 330, kFaceWidth, kFaceHeight};
    return {
        {"spider",
         {"BMP_SPIDER11"},
         [](Actors& a) {
             a.startSpider({250, -30}, 120, 5);
         },
         {230, 0, kFaceWidth, 180},
         4,
         0},
        {"note", Names("BMP_NOTE", 1, 4),
         [](Actors& a) {
             // Only x is given here; the height comes from the core's own placement of the note.
             a.start(Actor::Note, {330, a.placeOf(Actor::Note).y});
         },
         top, 8, 0},
        {"whale", Names("BMP_WHALE", 1, 12),
         [](Actors& a) {
             a.start(Actor::Whale, {330, 350});
         },
         bottom, 8, 0},
        {"worm_left", Names("BMP_WORM", 1, 5),
         [](Actors& a) {
             a.start(Actor::WormLeft, {310, 368});
         },
         bottom, 8, 0},
        {"worm_right", Names("BMP_WORMBACK", 1, 5),
         [](Actors& a) {
             a.start(Actor::WormRight, {-45, 368});
         },
         bottom, 8, 0},
        {"dancing_man", Names("BMP_MAN", 1, 16),
         [](Actors& a) {
             a.start(Actor::Man, {-40, 360});
         },
         bottom, 8, 0},
        {"speaker", Names("BMP_SPEAKER", 1, 4, 2), [](Actors& a) { a.start(Actor::Speaker); }, kResetSpeaker, 1, 8},
        {"left_foot", Names("BMP_LEFTFOOT", 1, 4), [](Actors& a) { a.start(Actor::LeftFoot); }, kResetFeet, 1, 8},
        {"right_foot", Names("BMP_RIGHTFOOT", 1, 4), [](Actors& a) { a.start(Actor::RightFoot); }, kResetFeet, 1, 8},
        {"both_feet",
         [] {
             // This lambda is called on the spot to join two name lists into one, so that both
             // feet need all eight pictures.
             auto n = Names("BMP_LEFTFOOT", 1, 4);
             auto r = Names("BMP_RIGHTFOOT", 1, 4);
             n.insert(n.end(), r.begin(), r.end());
             return n;
         }(),
         [](Actors& a) { a.start(Actor::BothFeet); }, kResetFeet, 1, 8},
        {"bouncing_notes",
         Names("BMP_BOUNCE", 1, 5),
         [](Actors& a) {
             a.start(Actor::Bounce, {90, 290});
         },
         {70, 270, 280, 360},
         1,
         10},
    };
}

// Copies the band out of the framebuffer, so later ticks cannot alter a snapshot already taken.
// Nothing is clipped: r must lie wholly inside fb, or the copy reads outside it.
QImage Crop(const Image& fb, const Rect& r) {
    QImage out(r.width(), r.height(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(out.scanLine(y), fb.row(r.top + y) + r.left, static_cast<std::size_t>(r.width()) * 4);
    return out;
}

// Snapshots laid out left to right, wrapping after a few so that long runs stay viewable.
QImage Sheet(const std::vector<QImage>& shots) {
    // Needs at least one snapshot, and takes the first one's size for every cell.
    const int gap = 4, perRow = 8;
    const int w = shots.front().width(), h = shots.front().height();
    const int cols = std::min<int>(perRow, static_cast<int>(shots.size()));
    // Rounds up, so a partly filled row still gets its space: 9 snapshots give (9 + 7) / 8 = 2
    // rows.
    const int rows = (static_cast<int>(shots.size()) + perRow - 1) / perRow;
    QImage sheet(cols * w + (cols + 1) * gap, rows * h + (rows + 1) * gap, QImage::Format_RGB32);
    sheet.fill(QColor(64, 64, 64));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const int c = static_cast<int>(i) % perRow, r = static_cast<int>(i) / perRow;
        p.drawImage(gap + c * (w + gap), gap + r * (h + gap), shots[i]);
    }
    return sheet;
}

// Most actors are finished as soon as the current state differs from the starting one. The spider
// changes state during its run, so only None counts as its end.
bool Ends(Actor now, Actor started) {
    if (started == Actor::SpiderDown) return now == Actor::None;  // down, wait and up
    return now != started;
}

}  // namespace

int main(int argc, char** argv) {
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tumbly-strips");
    const QString resources = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(TUMBLY_RESOURCE_DIR);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }

    // The jukebox is handed these objects, so they are declared before it and are destroyed after
    // it.
    ImageScreen screen;
    QuietDevice device;
    QuietSound sound;
    FolderUi ui(resources);
    SeededRandom random;
    if (!ui.has("BMP_JUKEBOX")) {
        std::fprintf(stderr, "no face picture %s: nothing to draw over\n", qPrintable(ui.file("BMP_JUKEBOX")));
        return 1;
    }
    Jukebox jukebox({screen, device, sound, ui, random}, "/nonexistent/", "/nonexistent/current.ply");
    jukebox.create();
    Actors& actors = jukebox.actors();

    int written = 0, skipped = 0;
    for (const ActorRun& run : Runs()) {
        std::vector<std::string> missing;
        for (const std::string& name : run.pictures)
            if (!ui.has(name)) missing.push_back(name);
        if (!missing.empty()) {
            std::fprintf(stderr, "skipping %s: missing %s.png%s\n", run.file, missing.front().c_str(),
                         missing.size() > 1 ? " and more" : "");
            ++skipped;
            continue;
        }

        // A clean face with a tune playing, then the actor's run tick by tick.
        actors.start(Actor::None);
        // The whole face is marked and repainted because all runs share one framebuffer; otherwise
        // remains of the previous actor could show up in this strip.
        jukebox.face().invalidate({0, 0, kFaceWidth, kFaceHeight});
        jukebox.face().paint(false, [&] { return jukebox.titleLine(); });
        run.start(actors);
        // Read after the start, as this state is what Ends compares against.
        const Actor started = actors.current();
        // The first snapshot shows the actor before any tick, and also guarantees that Sheet never
        // gets an empty list.
        std::vector<QImage> shots{Crop(screen.fb, run.band)};
        int tick = 0, waited = 0;
        for (;;) {
            // waited grows only while the spider is waiting, because && skips the increment in
            // other states. Ten waiting passes go by, and the eleventh sends it up before that
            // same pass's step.
            if (actors.current() == Actor::SpiderWait && ++waited > 10)
                actors.start(Actor::SpiderUp);  // the scheduler's next tick, a second later
            actors.step(true, false);
            ++tick;
            const bool done = run.ticks ? tick >= run.ticks : Ends(actors.current(), started);
            // The final tick is kept even when it falls between intervals, and only once when it
            // falls on one. With every = 8 and an end at tick 19, the snapshots are from ticks 0,
            // 8, 16 and 19.
            if (tick % run.every == 0 || done) shots.push_back(Crop(screen.fb, run.band));
            // The upper limit stops an actor that never reaches its end; its strip is still
            // written with what was gathered.
            if (done || tick > 2000) break;
        }
        const QString path = out + "/" + run.file + ".png";
        // A failed write ends the program, unlike missing pictures, which only cost that one
        // actor.
        if (!Sheet(shots).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %d ticks, %zu snapshots -> %s\n", run.file, tick, shots.size(), qPrintable(path));
        ++written;
    }
    std::printf("%d strips written, %d actors skipped\n", written, skipped);
    // Skipped actors do not affect the exit code; only the printed count shows them.
    return 0;
}
