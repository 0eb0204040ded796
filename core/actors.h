// The ambient actors that come and go over the face, and the scheduler that starts and
// ends them every four seconds.
#pragma once

#include <array>

#include "blit.h"
#include "face.h"
#include "pictures.h"
#include "ports.h"

namespace tumbly {

enum class Actor : int {
    None = 0,
    SpiderDown = 1,
    SpiderUp = 2,
    SpiderWait = 3,
    Speaker = 4,
    Note = 5,
    Whale = 6,
    WormLeft = 7,
    WormRight = 8,
    LeftFoot = 9,
    RightFoot = 10,
    BothFeet = 11,
    Man = 12,
    Bounce = 13,
};

// A back-and-forth or cycling frame counter that survives from one run to the next.
struct FrameCounter {
    int frame = 0;
    int dir = 1;
    friend bool operator==(const FrameCounter&, const FrameCounter&) = default;
};

// Where an actor is drawn.
struct Place {
    int x = 0, y = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

class Actors;

// One row per actor: what it draws, how it moves, in which frame order, and when it ends.
struct ActorDesc {
    enum class Order { PingPong, Cycle, Random };
    enum class Moves { BeforeDraw, AfterDraw, AfterDrawUnlessEnded };
    enum class WithoutMusic { Carry, Wait, EndAndRepaint };

    const Image* pics = nullptr;  // null: the step does nothing (the hanging spider)
    int count = 0;
    bool transparent = true;
    Place* place = nullptr;  // null for a fixed place
    Place fixed;
    const Image* firstPics = nullptr;  // drawn first with the same frame (both feet)
    Place first;
    int Place::*moving = nullptr;  // the coordinate that moves
    int step = 0;
    const int* speed = nullptr;  // step is multiplied by *speed when set
    Moves moves = Moves::BeforeDraw;
    Order order = Order::PingPong;
    FrameCounter* frames = nullptr;
    WithoutMusic withoutMusic = WithoutMusic::Carry;
    Rect (*repaint)(const Actors&) = nullptr;
    bool (*ended)(const Actors&) = nullptr;
    Actor next = Actor::None;
};

class Actors {
public:
    Actors(Blitter& blitter, Face& face, Pictures& pictures, Ui& ui, Random& random);
    Actors(const Actors&) = delete;
    Actors& operator=(const Actors&) = delete;

    // A fresh window: nothing runs, the note waits off the left edge at its first frame.
    void reset();

    // The scheduler's four-second tick: may start an actor or end the one running.
    void schedulerTick(bool musicOpen);
    // One frame of the running actor; deckAtRest says how the paint shows the deck,
    // which the actor is drawn over.
    void step(bool musicOpen, bool deckAtRest);

    // Starts an actor where it last was, or at a place; a worm brings its pictures for
    // the way it crawls. The scheduler starts every run through here.
    void start(Actor actor);
    void start(Actor actor, Place at);
    // The spider drops to depth at speed pixels a tick.
    void startSpider(Place at, int depth, int speed);

    // The music closes: the note disappears until it comes back, and the speaker and
    // feet, which move to the music, end.
    void eraseNote();
    void stopDancing();

    // Whether step() would draw anything: not with nothing running, not for the hanging
    // spider, not for an actor that waits for the music.
    bool wouldDraw(bool musicOpen) const;

    Actor current() const { return current_; }
    Place placeOf(Actor actor) const;
    FrameCounter framesOf(Actor actor) const;
    int spiderDepth() const { return spiderDepth_; }
    int spiderSpeed() const { return spiderSpeed_; }

private:
    void buildTable();
    int rand() { return random_.next(); }
    static bool IsFeet(Actor a) { return a == Actor::LeftFoot || a == Actor::RightFoot || a == Actor::BothFeet; }
    static Rect BounceRect(const Actors& a);
    Place* placeFor(Actor actor);

    Blitter& blitter_;
    Face& face_;
    Pictures& pictures_;
    Ui& ui_;
    Random& random_;
    std::array<ActorDesc, 14> table_{};

    Actor current_ = Actor::None;
    Place spider_, note_{-80, 20}, whale_, worm_, man_, bounce_;
    int spiderDepth_ = 0, spiderSpeed_ = 0;
    FrameCounter noteFrames_, whaleFrames_, wormFrames_, leftFootFrames_, rightFootFrames_, bothFeetFrames_,
        bounceFrames_, manFrames_;
};

}  // namespace tumbly
