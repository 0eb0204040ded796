// The jukebox itself: record changer, music control, coin slot, face, actors and
// scheduler over a handful of ports. One object per running window; tests make a
// fresh one per case and drive it tick by tick.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "image.h"
#include "playlist.h"
#include "ports.h"

namespace tumbly {

enum Anim : int {
    ANIM_NONE = 0,
    ANIM_SPIDERDOWN = 1,
    ANIM_SPIDERUP = 2,
    ANIM_SPIDERWAIT = 3,
    ANIM_SPEAKER = 4,
    ANIM_NOTE = 5,
    ANIM_WHALE = 6,
    ANIM_WORMLEFT = 7,
    ANIM_WORMRIGHT = 8,
    ANIM_LEFTFOOT = 9,
    ANIM_RIGHTFOOT = 10,
    ANIM_BOTHFEET = 11,
    ANIM_MAN = 12,
    ANIM_BOUNCE = 13,
};

inline constexpr int kFaceWidth = 318;
inline constexpr int kFaceHeight = 437;
inline constexpr Rect kTitleRect{70, 170, 185, 189};
inline constexpr Rect kStopRect{62, 198, 92, 226};
inline constexpr Rect kSkipRect{92, 198, 120, 226};
inline constexpr Rect kExitRect{231, 152, 266, 182};
inline constexpr Rect kCoinSlotRect{203, 152, 232, 211};
inline constexpr Rect kResetSpeaker{112, 267, 205, 365};
inline constexpr Rect kResetFeet{60, 376, 270, 416};
inline constexpr int kBufferWidth = 225;
inline constexpr int kBufferHeight = 150;
inline constexpr const char* kCaption = "Tumbly the Jukebox";

// The picture set, loaded once when the window is created.
struct Pictures {
    Image hbmpJukebox;
    std::array<Image, 5> hbmpDisk;
    Image hbmpStop, hbmpExit, hbmpSkip;
    std::array<Image, 6> hbmpCoin;
    std::array<Image, 8> hbmpArm;
    std::array<Image, 8> hbmpDskDwn;
    std::array<Image, 5> hbmpBounce;
    std::array<Image, 4> hbmpSpeaker;
    std::array<Image, 4> hbmpLeftFoot;
    std::array<Image, 4> hbmpRightFoot;
    Image hbmpSpider;
    std::array<Image, 16> hbmpMan;
    std::array<Image, 4> hbmpNotes;
    std::array<Image, 12> hbmpWhale;
    std::array<Image, 5> hbmpWorm;

    void load(Ui& ui);
    void loadWorms(Ui& ui, bool facingRight);
};

// Where a window's client area lies in the framebuffer, and what a drawing may touch.
struct Dc {
    int ox = 0, oy = 0;
    Rect clip;
};

// A back-and-forth or cycling frame counter that survives from one run to the next.
struct FrameCounter {
    int frame = 0;
    int dir = 1;
};

class Jukebox;

// One row per actor: what it draws, how it moves, in which frame order, and when it ends.
struct ActorDesc {
    enum class Order { PingPong, Cycle, Random };
    enum class Moves { BeforeDraw, AfterDraw, AfterDrawUnlessEnded };
    enum class WithoutMusic { Carry, Wait, EndAndRepaint };

    const Image* pics = nullptr;  // null: the step does nothing (the hanging spider)
    int count = 0;
    bool transparent = true;
    int* x = nullptr;  // position; null for a fixed place
    int* y = nullptr;
    int fixedX = 0, fixedY = 0;
    const Image* firstPics = nullptr;  // drawn first with the same frame (both feet)
    int firstX = 0, firstY = 0;
    int* moving = nullptr;  // the coordinate that moves
    int step = 0;
    const int* speed = nullptr;  // step is multiplied by *speed when set
    Moves moves = Moves::BeforeDraw;
    Order order = Order::PingPong;
    FrameCounter* frames = nullptr;
    WithoutMusic withoutMusic = WithoutMusic::Carry;
    Rect (*repaint)(const Jukebox&) = nullptr;
    bool (*ended)(const Jukebox&) = nullptr;
    int next = ANIM_NONE;
};

class Jukebox {
public:
    struct Ports {
        Screen& screen;
        MediaDevice& device;
        SoundPlayer& sound;
        Ui& ui;
        Random& random;
    };

    Jukebox(Ports ports, std::string appPath, std::string currentPlaylistPath);
    Jukebox(const Jukebox&) = delete;
    Jukebox& operator=(const Jukebox&) = delete;

    // Window life cycle.
    void Create();
    void Destroy();

    // Face and buttons.
    void Paint();
    void LButtonDown(int mx, int my);
    void LButtonUp(int mx, int my);
    static std::string TitleText(const std::string& entry);
    std::string CurrentTitle() const;

    // Record changer.
    void DriveTick();
    // Whether the next DriveTick would move or draw anything. When it would not, the
    // app need not wake up for it: skipping such ticks changes no picture and no draw.
    bool needsTick() const;
    void PlayNext();
    void MciNotify();
    void NextDiskDown();
    void NextDiskUp();
    void NextArmDown();
    void NextArmUp();

    // Music device.
    void OpenMCI(const std::string& cFilename);
    void OpenMusicFile();
    void StartMusic();
    void CloseMCI();
    void PlayTune(const std::string& path);
    void StopTune();

    // Coin slot.
    void CoinClick();
    void DropCoin();

    // Scheduler and actors.
    void AnimationTick();
    void StepActor();
    void NextSpiderDown() { Step(ANIM_SPIDERDOWN); }
    void NextSpiderUp() { Step(ANIM_SPIDERUP); }
    void NextSpiderWait() {}
    void NextSpeaker() { Step(ANIM_SPEAKER); }
    void NextNote() { Step(ANIM_NOTE); }
    void NextWhale() { Step(ANIM_WHALE); }
    void NextWorm(int nMove) { Step(nMove < 0 ? ANIM_WORMLEFT : ANIM_WORMRIGHT); }
    void NextLeftFoot() { Step(ANIM_LEFTFOOT); }
    void NextRightFoot() { Step(ANIM_RIGHTFOOT); }
    void NextBothFeet() { Step(ANIM_BOTHFEET); }
    void NextMan() { Step(ANIM_MAN); }
    void NextBounce() { Step(ANIM_BOUNCE); }

    // Drawing.
    void DrawBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart);
    void DrawTrimBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart, int cx, int cy);
    void DrawTransparentBitmap(const Dc& dc, const Image& bmp, int xStart, int yStart);
    void Invalidate(const Rect& r);
    const std::vector<Rect>& invalidRects() const { return invalid_; }
    Dc mainDc() const { return {0, 0, {0, 0, kFaceWidth, kFaceHeight}}; }
    Dc coinDc() const { return {kCoinSlotRect.left, kCoinSlotRect.top, kCoinSlotRect}; }

    enum class State { Idle, Starting, Playing };
    State state() const;
    // True while the music device holds an open tune (playing or about to).
    bool deviceOpen() const { return openDevice_ != 0; }

    PlaylistStore playlist;
    Pictures pictures;
    bool bShuffle = false;

    // Record changer.
    int bMCIFlag = 0, bStartPlaying = 0, bSkipping = 0, bStop = 0;
    int bDiskDown = 0, bDiskUp = 0, bArmDown = 0, bArmUp = 0, bDriveOn = 0;
    int nDrivePos = 0, nDriveDir = 1;
    int nFrame1 = 0, nFrame2 = 7, nFrame3 = 0, nFrame4 = 7;

    // Music device parameter record, shared by the player and the preview.
    struct {
        bool notify = false;  // dwCallback: the main window, or nobody
        int wDeviceID = 0;
    } mci;
    std::string cCurrentTune;

    // Actors.
    int nAnimation = ANIM_NONE;
    int nSpiderX = 0, nSpiderY = 0, nSpiderH = 0, nSpiderSpeed = 0;
    int nNoteX = -80, nNoteY = 20;
    FrameCounter note;  // nNoteFrame, nNoteDirection
    int nWhaleX = 0, nWhaleY = 0;
    int nWormX = 0, nWormY = 0;
    int nManX = 0, nManY = 0;
    int nBounceX = 0, nBounceY = 0;
    FrameCounter whaleFrames, wormFrames, leftFootFrames, rightFootFrames, bothFeetFrames,
        bounceFrames, manFrames;

    // Drawing buffers, made once.
    Image hbmpStore{kBufferWidth, kBufferHeight};
    Image hbmpBuffer{kBufferWidth, kBufferHeight};
    int nTrimX = 0, nTrimY = 0;

    static constexpr std::array<const char*, 11> cCoinNames = {
        "SFX_COIN1", "SFX_COIN2", "SFX_COIN3", "SFX_COIN4",  "SFX_COIN5", "SFX_COIN6",
        "SFX_COIN7", "SFX_COIN8", "SFX_COIN9", "SFX_COIN10", "SFX_COIN11"};

private:
    void Step(int anim);
    bool DeckAtRest() const;
    void CopyFaceAsPainted(Image& dst, int sx, int sy, int w, int h) const;
    void BuildActorTable();
    int rand() { return ports_.random.next(); }

    Ports ports_;
    std::array<ActorDesc, 14> actors_{};
    std::vector<Rect> invalid_;
    int openDevice_ = 0;
};

}  // namespace tumbly
