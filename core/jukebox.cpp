#include "jukebox.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace tumbly {

namespace {

std::string Numbered(std::string_view stem, int n) { return std::string(stem) + std::to_string(n); }

template <std::size_t N>
void LoadFrames(Ui& ui, std::array<Image, N>& frames, std::string_view stem, int first) {
    for (std::size_t i = 0; i < N; ++i) frames[i] = ui.loadPicture(Numbered(stem, first + static_cast<int>(i)));
}

bool IsFeet(int anim) { return anim == ANIM_LEFTFOOT || anim == ANIM_RIGHTFOOT || anim == ANIM_BOTHFEET; }

// Back and forth over 0..n-1, each end frame shown twice.
void StepPingPong(FrameCounter& c, int n) {
    c.frame += c.dir;
    if (c.frame == -1) {
        c.frame = 0;
        c.dir = 1;
    }
    if (c.frame == n) {
        c.frame = n - 1;
        c.dir = -1;
    }
}

Rect BounceRect(const Jukebox& j) {
    return {j.nBounceX - 20, j.nBounceY - 20, j.nBounceX + 170, j.nBounceY + 170};
}

}  // namespace

void Pictures::load(Ui& ui) {
    hbmpJukebox = ui.loadPicture("BMP_JUKEBOX");
    LoadFrames(ui, hbmpDisk, "BMP_DISK", 0);
    hbmpStop = ui.loadPicture("BMP_STOP");
    hbmpExit = ui.loadPicture("BMP_EXIT");
    hbmpSkip = ui.loadPicture("BMP_SKIP");
    LoadFrames(ui, hbmpCoin, "BMP_COIN", 0);
    LoadFrames(ui, hbmpArm, "BMP_ARM", 0);
    LoadFrames(ui, hbmpDskDwn, "BMP_DOWN", 0);
    LoadFrames(ui, hbmpBounce, "BMP_BOUNCE", 1);
    for (int i = 0; i < 4; ++i) hbmpSpeaker[i] = ui.loadPicture(Numbered("BMP_SPEAKER", 1 + 2 * i));
    LoadFrames(ui, hbmpLeftFoot, "BMP_LEFTFOOT", 1);
    LoadFrames(ui, hbmpRightFoot, "BMP_RIGHTFOOT", 1);
    hbmpSpider = ui.loadPicture("BMP_SPIDER11");
    LoadFrames(ui, hbmpMan, "BMP_MAN", 1);
    LoadFrames(ui, hbmpNotes, "BMP_NOTE", 1);
    LoadFrames(ui, hbmpWhale, "BMP_WHALE", 1);
    LoadFrames(ui, hbmpWorm, "BMP_WORM", 1);
}

void Pictures::loadWorms(Ui& ui, bool facingRight) {
    for (auto& w : hbmpWorm) w = Image();
    LoadFrames(ui, hbmpWorm, facingRight ? "BMP_WORMBACK" : "BMP_WORM", 1);
}

Jukebox::Jukebox(Ports ports, std::string appPath, std::string currentPlaylistPath)
    : playlist(ports.ui, std::move(appPath), std::move(currentPlaylistPath)), ports_(ports) {
    invalid_.reserve(32);
    BuildActorTable();
}

// ---------------------------------------------------------------------------------------
// Window life cycle

void Jukebox::Create() {
    playlist.LoadCurrentPlaylist();
    pictures.load(ports_.ui);
    nNoteX = -80;
    nNoteY = 20;
    nDrivePos = 0;
    nDriveDir = 1;
    bDriveOn = 0;
    bStop = 0;
    bSkipping = 0;
    nAnimation = ANIM_NONE;
    note = {};
    bStartPlaying = 0;
    Invalidate({0, 0, kFaceWidth, kFaceHeight});
}

void Jukebox::Destroy() {
    bStop = 1;
    CloseMCI();
    // Between a successful open and the start of play the device is open while
    // bMCIFlag is still 0; close it too rather than leave it behind.
    if (openDevice_ != 0) {
        ports_.device.stop(openDevice_);
        ports_.device.close(openDevice_);
        openDevice_ = 0;
    }
}

Jukebox::State Jukebox::state() const {
    if (bMCIFlag) return State::Playing;
    if (bStartPlaying) return State::Starting;
    return State::Idle;
}

// ---------------------------------------------------------------------------------------
// Drawing

void Jukebox::Invalidate(const Rect& r) {
    Rect clipped = r.intersected({0, 0, kFaceWidth, kFaceHeight});
    if (clipped.empty()) return;
    for (const Rect& have : invalid_)
        if (have.intersected(clipped) == clipped) return;
    if (invalid_.size() >= 24) {
        // Many scattered rectangles: one bounding rectangle repaints a little more.
        Rect all = clipped;
        for (const Rect& have : invalid_) all = all.united(have);
        invalid_.clear();
        invalid_.push_back(all);
    } else {
        invalid_.push_back(clipped);
    }
    ports_.screen.invalidate(clipped);
}

void Jukebox::DrawBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart) {
    DrawTrimBitmap(dc, bmp, xStart, yStart, bmp.width(), bmp.height());
}

void Jukebox::DrawTrimBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart, int cx, int cy) {
    if (ports_.screen.isMinimised()) return;
    if (cx <= 0 || cy <= 0) return;
    Image& fb = ports_.screen.framebuffer();
    const int dx = dc.ox + xStart, dy = dc.oy + yStart;
    CopyPixels(fb, dx, dy, bmp, 0, 0, cx, cy, dc.clip);
    Rect changed = Rect{dx, dy, dx + std::min(cx, bmp.width()), dy + std::min(cy, bmp.height())}
                       .intersected(dc.clip)
                       .intersected(fb.rect());
    if (!changed.empty()) ports_.screen.present(changed);
}

void Jukebox::DrawTransparentBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart) {
    if (ports_.screen.isMinimised()) return;
    // The buffers hold (w + 20) x (h + 20); larger sprites are cut to fit.
    const int w = std::min(bmp.width(), kBufferWidth - 20);
    const int h = std::min(bmp.height(), kBufferHeight - 20);
    const int sx = xStart - 10, sy = yStart - 10;
    if (nAnimation == ANIM_NOTE) {
        nTrimX = w + 10;
        nTrimY = h + 10;
        CopyFaceAsPainted(hbmpStore, sx, sy, w + 20, h + 20);
    }
    CopyFaceAsPainted(hbmpBuffer, sx, sy, w + 20, h + 20);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = bmp.row(y);
        std::uint32_t* dst = hbmpBuffer.row(y);
        for (int x = 0; x < w; ++x)
            if ((src[x] | 0xFF000000u) != Image::kWhite) dst[x] = src[x] | 0xFF000000u;
    }
    // One copy to the screen: the sprite and a 20-pixel strip of face to its right.
    DrawTrimBitmap(dc, hbmpBuffer, sx, sy, w + 20, h);
}

bool Jukebox::DeckAtRest() const { return !bMCIFlag && !bSkipping; }

// The face picture carries the lowered arm that play needs; at rest the paint puts the
// resting record and the raised arm over it, and an actor's background must match.
void Jukebox::CopyFaceAsPainted(Image& dst, int sx, int sy, int w, int h) const {
    const Rect box = Rect{0, 0, w, h}.intersected(dst.rect());
    CopyPixels(dst, 0, 0, pictures.hbmpJukebox, sx, sy, w, h, box);
    if (!DeckAtRest()) return;
    for (const auto& [pic, x, y] : {std::tuple{&pictures.hbmpDskDwn[0], 95, 105},
                                    std::tuple{&pictures.hbmpArm[7], 159, 36}})
        CopyPixels(dst, x - sx, y - sy, *pic, 0, 0, pic->width(), pic->height(), box);
}

std::string Jukebox::TitleText(const std::string& entry) {
    auto slash = entry.find_last_of('/');
    std::string text = entry.substr(slash == std::string::npos ? 0 : slash + 1);
    if (text.size() > 99) text.resize(99);  // what the title buffer holds
    auto dot = text.find_last_of('.');
    if (dot != std::string::npos) text.resize(dot);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char& c = text[i];
        if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Jukebox::CurrentTitle() const {
    if ((bMCIFlag || bSkipping) && playlist.nPlayNumber >= 0 &&
        playlist.nPlayNumber < static_cast<int>(playlist.cPlayList.size()))
        return TitleText(playlist.cPlayList[static_cast<std::size_t>(playlist.nPlayNumber)]);
    // Also after a Skip before any tune was chosen: there is no entry to name.
    return TitleText("Click to Edit Playlist");
}

void Jukebox::Paint() {
    if (ports_.screen.isMinimised()) {
        invalid_.clear();
        return;
    }
    // Most paints only show what a tick drew: no repaint, and no title to build.
    if (invalid_.empty()) return;
    std::string title;
    for (const Rect& clip : invalid_) {
        Dc dc{0, 0, clip};
        DrawBitmap(dc, pictures.hbmpJukebox, 0, 0);
        if (DeckAtRest()) {
            DrawBitmap(dc, pictures.hbmpDskDwn[0], 95, 105);
            DrawBitmap(dc, pictures.hbmpArm[7], 159, 36);
        }
        if (!clip.intersected(kTitleRect).empty()) {
            if (title.empty()) title = CurrentTitle();
            ports_.screen.drawTitle(title, kTitleRect, clip);
        }
    }
    invalid_.clear();
}

void Jukebox::LButtonDown(int mx, int my) {
    if (bStartPlaying) return;
    const Dc dc = mainDc();
    if (kStopRect.strictlyContains(mx, my)) DrawBitmap(dc, pictures.hbmpStop, 62, 198);
    if (kSkipRect.strictlyContains(mx, my)) DrawBitmap(dc, pictures.hbmpSkip, 92, 198);
    if (kExitRect.strictlyContains(mx, my)) DrawBitmap(dc, pictures.hbmpExit, 231, 152);
    if (kTitleRect.strictlyContains(mx, my) && !bMCIFlag && !bSkipping) {
        CloseMCI();
        ports_.ui.openPlaylistEditor();
    }
}

void Jukebox::LButtonUp(int mx, int my) {
    if (bStartPlaying) return;
    Invalidate(kStopRect);
    Invalidate(kSkipRect);
    Invalidate(kExitRect);
    if (kStopRect.strictlyContains(mx, my)) {
        bSkipping = 0;
        bStop = 1;
        CloseMCI();
    }
    if (kSkipRect.strictlyContains(mx, my)) {
        bSkipping = 1;
        CloseMCI();
    }
    if (kExitRect.strictlyContains(mx, my)) {
        if (ports_.ui.askYesNo("Are you sure you want to exit?")) ports_.ui.destroyMainWindow();
    }
}

// ---------------------------------------------------------------------------------------
// Record changer

void Jukebox::DriveTick() {
    if (bDriveOn) {
        DrawBitmap(mainDc(), pictures.hbmpDisk[static_cast<std::size_t>(nDrivePos)], 94, 88);
        nDrivePos += nDriveDir;
        if (nDrivePos == -1) {
            nDriveDir = 1;
            nDrivePos = 1;
        }
        if (nDrivePos == 5) {
            nDrivePos = 3;
            nDriveDir = -1;
        }
    }
    if (bArmUp)
        NextArmUp();
    else if (bArmDown)
        NextArmDown();
    else if (bDiskUp)
        NextDiskUp();
    else if (bDiskDown)
        NextDiskDown();
    if (nAnimation > 0) StepActor();
}

bool Jukebox::needsTick() const {
    if (bDriveOn || bArmUp || bArmDown || bDiskUp || bDiskDown) return true;
    if (nAnimation <= 0 || nAnimation >= static_cast<int>(actors_.size())) return false;
    const ActorDesc& a = actors_[static_cast<std::size_t>(nAnimation)];
    if (!a.pics) return false;  // the hanging spider
    return bMCIFlag || a.withoutMusic != ActorDesc::WithoutMusic::Wait;
}

// Each stepper resets its counter and clears its flag before the follow-up call: a
// failure message box runs a nested loop in which later ticks must see the phase done.
void Jukebox::NextDiskDown() {
    DrawBitmap(mainDc(), pictures.hbmpDskDwn[static_cast<std::size_t>(nFrame1)], 95, 105);
    if (++nFrame1 == 8) {
        nFrame1 = 0;
        bDiskDown = 0;
        if (bStartPlaying) OpenMusicFile();
    }
}

void Jukebox::NextDiskUp() {
    DrawBitmap(mainDc(), pictures.hbmpDskDwn[static_cast<std::size_t>(nFrame2)], 95, 105);
    if (--nFrame2 == -1) {
        nFrame2 = 7;
        bDiskUp = 0;
        if (bStartPlaying) bArmDown = 1;
    }
}

void Jukebox::NextArmDown() {
    DrawBitmap(mainDc(), pictures.hbmpArm[static_cast<std::size_t>(nFrame4)], 159, 36);
    if (--nFrame4 == -1) {
        nFrame4 = 7;
        bArmDown = 0;
        if (bStartPlaying) StartMusic();
    }
}

void Jukebox::NextArmUp() {
    DrawBitmap(mainDc(), pictures.hbmpArm[static_cast<std::size_t>(nFrame3)], 159, 36);
    if (++nFrame3 == 8) {
        nFrame3 = 0;
        bArmUp = 0;
    }
}

void Jukebox::PlayNext() {
    auto& p = playlist;
    if (p.nPlayCount == 1) {
        p.nPlayNumber = 0;
        OpenMCI(p.cPlayList[0]);
        return;
    }
    if (p.nPlayCount <= 0) return;
    if (bShuffle) {
        const int nLastPlay = p.nPlayNumber;
        do {
            p.nPlayNumber = rand() % p.nPlayCount;
        } while (p.nPlayNumber == nLastPlay);
    } else {
        ++p.nPlayNumber;
        if (p.nPlayNumber >= p.nPlayCount) p.nPlayNumber = 0;
    }
    OpenMCI(p.cPlayList[static_cast<std::size_t>(p.nPlayNumber)]);
}

void Jukebox::MciNotify() {
    CloseMCI();
    bDriveOn = 0;
    if (playlist.nPlayCount > 0 && !bStop) {
        bSkipping = 1;
        PlayNext();
    }
}

// ---------------------------------------------------------------------------------------
// Music device

void Jukebox::OpenMCI(const std::string& cFilename) {
    if (bMCIFlag) CloseMCI();
    bMCIFlag = 0;
    cCurrentTune = cFilename;
    bStartPlaying = 1;
    bDiskDown = 1;
    ports_.ui.setCoinCursor(false);
}

// The path as it is (the file system tells case apart), then the device's reason.
static std::string UnableTo(const std::string& what, const std::string& path, const std::string& why) {
    return what + "\n" + path + (why.empty() ? "" : "\n" + why);
}

static std::string UnableToStart(const std::string& path, const std::string& why) {
    return UnableTo("Unable to start playing tune:", path, why);
}

// Without any sound output no tune can play; the tune is not the reason.
static std::string WhyNotPlaying(const MediaDevice& device, const std::string& path) {
    if (!device.hasOutput())
        return "There is no sound output, so the jukebox cannot play.\n"
               "Start the desktop's sound service or connect speakers, then drop a coin again.";
    return UnableToStart(path, device.lastError());
}

void Jukebox::OpenMusicFile() {
    mci.notify = true;
    const int id = ports_.device.open(cCurrentTune);
    if (id != 0) {
        mci.wDeviceID = id;
        openDevice_ = id;
        bDiskUp = 1;
        return;
    }
    bDriveOn = 0;
    ports_.ui.messageBox(WhyNotPlaying(ports_.device, cCurrentTune), MessageIcon::Exclamation, true);
    bStartPlaying = 0;
    bDiskUp = 1;
    bMCIFlag = 1;
    bSkipping = 0;
    bStop = 1;
    CloseMCI();
}

void Jukebox::StartMusic() {
    if (ports_.device.play(mci.wDeviceID, mci.notify)) {
        Invalidate(kTitleRect);
        bMCIFlag = 1;
        bDriveOn = 1;
        bStop = 0;
        bStartPlaying = 0;
        return;
    }
    bDriveOn = 0;
    const std::string text = WhyNotPlaying(ports_.device, cCurrentTune);
    bStartPlaying = 0;
    bDiskUp = 1;
    ports_.ui.messageBox(text, MessageIcon::Exclamation, true);
    bMCIFlag = 1;
    bSkipping = 0;
    bStop = 1;
    CloseMCI();
}

void Jukebox::CloseMCI() {
    if (!bMCIFlag) return;
    bMCIFlag = 0;
    if (nAnimation == ANIM_NOTE)
        DrawTrimBitmap(mainDc(), hbmpStore, nNoteX - 10, nNoteY - 10, nTrimX, nTrimY);
    ports_.device.stop(mci.wDeviceID);
    if (ports_.device.close(mci.wDeviceID) && mci.wDeviceID == openDevice_) openDevice_ = 0;
    bDriveOn = 0;
    Invalidate(kTitleRect);
    ports_.ui.setCoinCursor(true);
    if (nAnimation == ANIM_SPEAKER) {
        Invalidate(kResetSpeaker);
        nAnimation = ANIM_NONE;
    }
    if (IsFeet(nAnimation)) {
        Invalidate(kResetFeet);
        nAnimation = ANIM_NONE;
    }
    bArmUp = 1;
}

void Jukebox::PlayTune(const std::string& path) {
    mci.notify = false;
    const int id = ports_.device.open(path);
    if (id != 0) mci.wDeviceID = id;
    if (!ports_.device.play(mci.wDeviceID, mci.notify))
        ports_.ui.messageBox(UnableTo("Unable to play selected tune:", path, ports_.device.lastError()),
                             MessageIcon::Exclamation, true);
}

void Jukebox::StopTune() {
    ports_.device.stop(mci.wDeviceID);
    ports_.device.close(mci.wDeviceID);
}

// ---------------------------------------------------------------------------------------
// Coin slot

void Jukebox::CoinClick() {
    if (bMCIFlag || bStartPlaying) return;
    ports_.ui.hidePointer();
    const Dc dc = coinDc();
    for (const Image& frame : pictures.hbmpCoin) {
        DrawBitmap(dc, frame, 0, 0);
        ports_.ui.holdCoinFrame();
    }
    DropCoin();
    if (playlist.nPlayCount > 0)
        PlayNext();
    else
        ports_.ui.messageBox("No tunes in playlist", MessageIcon::Stop, false);
}

void Jukebox::DropCoin() {
    const int n = rand() % 11;
    ports_.sound.playToEnd(ports_.ui.loadSound(cCoinNames[static_cast<std::size_t>(n)]));
}

// ---------------------------------------------------------------------------------------
// Scheduler

void Jukebox::AnimationTick() {
    if (rand() % 100 < 25 && nAnimation == ANIM_NONE) {
        nAnimation = ANIM_SPEAKER;
        return;
    }
    if (rand() % 100 < 15 && nAnimation == ANIM_NONE) {
        nAnimation = ANIM_LEFTFOOT + rand() % 3;
        return;
    }
    if (nAnimation == ANIM_SPIDERWAIT) {
        nAnimation = ANIM_SPIDERUP;
        return;
    }
    if (IsFeet(nAnimation)) {
        if (rand() % 100 < 5) {
            nAnimation = ANIM_NONE;
            Invalidate(kResetFeet);
        }
        return;
    }
    if (nAnimation == ANIM_SPEAKER) {
        if (rand() % 100 < 5) {
            Invalidate(kResetSpeaker);
            nAnimation = ANIM_NONE;
        }
        return;
    }
    if (nAnimation == ANIM_BOUNCE) {
        if (rand() % 100 < 8) {
            Invalidate(BounceRect(*this));
            nAnimation = ANIM_NONE;
        }
        return;
    }
    const int r7 = rand() % 100;
    if (!(bMCIFlag && r7 < 15 && nAnimation == ANIM_NONE)) return;
    if (rand() % 1000 < 3) {
        nAnimation = ANIM_WHALE;
        nWhaleY = 350;
        nWhaleX = 330;
        return;
    }
    switch (rand() % 9) {
        case 0:
            nAnimation = ANIM_SPIDERDOWN;
            nSpiderY = -30;
            nSpiderX = rand() % 100 <= 50 ? 250 : 10;
            nSpiderH = rand() % 150 + 25;
            nSpiderSpeed = 5;
            break;
        case 1:
            nAnimation = ANIM_SPIDERDOWN;
            nSpiderY = -30;
            nSpiderX = rand() % 250;
            nSpiderH = 30;
            nSpiderSpeed = rand() % 3 + 2;
            break;
        case 2:
            nAnimation = ANIM_NOTE;
            nNoteX = 330;
            break;
        case 3: {
            const bool left = rand() % 100 <= 50;
            pictures.loadWorms(ports_.ui, !left);
            nAnimation = left ? ANIM_WORMLEFT : ANIM_WORMRIGHT;
            nWormX = left ? 310 : -45;
            nWormY = rand() % 16 + 360;
            break;
        }
        case 4: nAnimation = ANIM_LEFTFOOT; break;
        case 5: nAnimation = ANIM_RIGHTFOOT; break;
        case 6: nAnimation = ANIM_BOTHFEET; break;
        case 7:
            nAnimation = ANIM_MAN;
            nManY = rand() % 20 + 350;
            nManX = -40;
            break;
        case 8:
            nAnimation = ANIM_BOUNCE;
            nBounceY = rand() % 75 + 260;
            nBounceX = rand() % 185;
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Actors

void Jukebox::BuildActorTable() {
    using A = ActorDesc;
    auto& p = pictures;
    auto& t = actors_;

    A spider{};
    spider.pics = &p.hbmpSpider;
    spider.count = 1;
    spider.x = &nSpiderX;
    spider.y = &nSpiderY;
    spider.moving = &nSpiderY;
    spider.speed = &nSpiderSpeed;
    spider.moves = A::Moves::AfterDrawUnlessEnded;
    spider.order = A::Order::Cycle;
    t[ANIM_SPIDERDOWN] = spider;
    t[ANIM_SPIDERDOWN].step = +1;
    t[ANIM_SPIDERDOWN].ended = [](const Jukebox& j) { return j.nSpiderY > j.nSpiderH; };
    t[ANIM_SPIDERDOWN].next = ANIM_SPIDERWAIT;
    t[ANIM_SPIDERUP] = spider;
    t[ANIM_SPIDERUP].step = -1;
    t[ANIM_SPIDERUP].ended = [](const Jukebox& j) { return j.nSpiderY < -40; };
    // ANIM_SPIDERWAIT keeps its empty row: the spider hangs, not redrawn.

    A& speaker = t[ANIM_SPEAKER];
    speaker.pics = p.hbmpSpeaker.data();
    speaker.count = 4;
    speaker.transparent = false;
    speaker.fixedX = 112;
    speaker.fixedY = 267;
    speaker.order = A::Order::Random;
    speaker.withoutMusic = A::WithoutMusic::Wait;

    A& noteActor = t[ANIM_NOTE];
    noteActor.pics = p.hbmpNotes.data();
    noteActor.count = 4;
    noteActor.x = &nNoteX;
    noteActor.y = &nNoteY;
    noteActor.moving = &nNoteX;
    noteActor.step = -4;
    noteActor.frames = &note;
    noteActor.withoutMusic = A::WithoutMusic::Wait;
    noteActor.ended = [](const Jukebox& j) { return j.nNoteX < -75; };

    A& whale = t[ANIM_WHALE];
    whale.pics = p.hbmpWhale.data();
    whale.count = 12;
    whale.x = &nWhaleX;
    whale.y = &nWhaleY;
    whale.moving = &nWhaleX;
    whale.step = -2;
    whale.frames = &whaleFrames;
    whale.ended = [](const Jukebox& j) { return j.nWhaleX < -100; };

    A worm{};
    worm.pics = p.hbmpWorm.data();
    worm.count = 5;
    worm.x = &nWormX;
    worm.y = &nWormY;
    worm.moving = &nWormX;
    worm.frames = &wormFrames;
    worm.ended = [](const Jukebox& j) { return j.nWormX > 340 || j.nWormX < -70; };
    t[ANIM_WORMLEFT] = worm;
    t[ANIM_WORMLEFT].step = -2;
    t[ANIM_WORMRIGHT] = worm;
    t[ANIM_WORMRIGHT].step = +2;

    A foot{};
    foot.count = 4;
    foot.transparent = false;
    foot.fixedY = 376;
    foot.withoutMusic = A::WithoutMusic::EndAndRepaint;
    foot.repaint = [](const Jukebox&) { return kResetFeet; };
    t[ANIM_LEFTFOOT] = foot;
    t[ANIM_LEFTFOOT].pics = p.hbmpLeftFoot.data();
    t[ANIM_LEFTFOOT].fixedX = 60;
    t[ANIM_LEFTFOOT].frames = &leftFootFrames;
    t[ANIM_RIGHTFOOT] = foot;
    t[ANIM_RIGHTFOOT].pics = p.hbmpRightFoot.data();
    t[ANIM_RIGHTFOOT].fixedX = 210;
    t[ANIM_RIGHTFOOT].frames = &rightFootFrames;
    t[ANIM_BOTHFEET] = t[ANIM_LEFTFOOT];
    t[ANIM_BOTHFEET].firstPics = p.hbmpRightFoot.data();
    t[ANIM_BOTHFEET].firstX = 210;
    t[ANIM_BOTHFEET].firstY = 376;
    t[ANIM_BOTHFEET].frames = &bothFeetFrames;

    A& man = t[ANIM_MAN];
    man.pics = p.hbmpMan.data();
    man.count = 16;
    man.x = &nManX;
    man.y = &nManY;
    man.moving = &nManX;
    man.step = +2;
    man.moves = A::Moves::AfterDraw;
    man.order = A::Order::Cycle;
    man.frames = &manFrames;
    man.ended = [](const Jukebox& j) { return j.nManX > 370; };

    A& bounce = t[ANIM_BOUNCE];
    bounce.pics = p.hbmpBounce.data();
    bounce.count = 5;
    bounce.x = &nBounceX;
    bounce.y = &nBounceY;
    bounce.frames = &bounceFrames;
    bounce.withoutMusic = A::WithoutMusic::EndAndRepaint;
    bounce.repaint = BounceRect;
}

void Jukebox::StepActor() {
    switch (nAnimation) {
        case ANIM_SPIDERDOWN: NextSpiderDown(); break;
        case ANIM_SPIDERUP: NextSpiderUp(); break;
        case ANIM_SPIDERWAIT: NextSpiderWait(); break;
        case ANIM_SPEAKER: NextSpeaker(); break;
        case ANIM_NOTE: NextNote(); break;
        case ANIM_WHALE: NextWhale(); break;
        case ANIM_WORMLEFT: NextWorm(-2); break;
        case ANIM_WORMRIGHT: NextWorm(+2); break;
        case ANIM_LEFTFOOT: NextLeftFoot(); break;
        case ANIM_RIGHTFOOT: NextRightFoot(); break;
        case ANIM_BOTHFEET: NextBothFeet(); break;
        case ANIM_MAN: NextMan(); break;
        case ANIM_BOUNCE: NextBounce(); break;
        default: break;  // values outside 1..13 run nothing
    }
}

void Jukebox::Step(int anim) {
    const ActorDesc& a = actors_[static_cast<std::size_t>(anim)];
    if (!a.pics) return;
    if (!bMCIFlag) {
        if (a.withoutMusic == ActorDesc::WithoutMusic::Wait) return;
        if (a.withoutMusic == ActorDesc::WithoutMusic::EndAndRepaint) {
            // The frame below is still drawn once; the repaint after the tick wipes it.
            nAnimation = ANIM_NONE;
            Invalidate(a.repaint(*this));
        }
    }
    const int delta = a.step * (a.speed ? *a.speed : 1);
    if (a.moves == ActorDesc::Moves::BeforeDraw && a.moving) *a.moving += delta;

    int frame = 0;
    if (a.order == ActorDesc::Order::Random)
        frame = rand() % a.count;
    else if (a.frames)
        frame = a.frames->frame;
    const Dc dc = mainDc();
    const int x = a.x ? *a.x : a.fixedX;
    const int y = a.y ? *a.y : a.fixedY;
    const auto pick = static_cast<std::size_t>(frame);
    if (a.firstPics) DrawBitmap(dc, a.firstPics[pick], a.firstX, a.firstY);
    if (a.transparent)
        DrawTransparentBitmap(dc, a.pics[pick], x, y);
    else
        DrawBitmap(dc, a.pics[pick], x, y);

    if (a.frames) {
        if (a.order == ActorDesc::Order::PingPong) {
            StepPingPong(*a.frames, a.count);
        } else if (a.order == ActorDesc::Order::Cycle) {
            if (++a.frames->frame == a.count) a.frames->frame = 0;
        }
    }
    if (a.moves == ActorDesc::Moves::AfterDraw && a.moving) *a.moving += delta;
    if (a.ended && a.ended(*this))
        nAnimation = a.next;
    else if (a.moves == ActorDesc::Moves::AfterDrawUnlessEnded && a.moving)
        *a.moving += delta;
}

}  // namespace tumbly
