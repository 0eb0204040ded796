// The ambient actors: one table of descriptions, one generic step, the scheduler.
#include "actors.h"

namespace tumbly {

namespace {

// Back and forth over 0..n-1, each end frame shown twice.
void StepPingPong(FrameCounter& c, int n) {
    // Stepping past either end is pulled back to the end frame with the direction turned, which is
    // what repeats it. With n = 4 the frames run 0 1 2 3 3 2 1 0 0 1.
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

}  // namespace

Actors::Actors(Blitter& blitter, Face& face, Pictures& pictures, Ui& ui, Random& random)
    : blitter_(blitter), face_(face), pictures_(pictures), ui_(ui), random_(random) {
    // The rows hold pointers to this object's own places, counters and spider speed, so a copied
    // Actors would drive the wrong object; the class forbids copying.
    buildTable();
}

Rect Actors::BounceRect(const Actors& a) {
    // Reaches 20 pixels left and above the place and 170 right and below it. At (100, 300) that is
    // {80, 280, 270, 470}, which Face::invalidate cuts to the face's height of 437.
    return {a.bounce_.x - 20, a.bounce_.y - 20, a.bounce_.x + 170, a.bounce_.y + 170};
}

void Actors::reset() {
    // Only the note goes back to its start. The other actors keep their places and counters, and
    // nothing is repainted from here.
    note_ = {-80, 20};
    current_ = Actor::None;
    noteFrames_ = {};
}

Place* Actors::placeFor(Actor actor) {
    // The three spider states share one place, so the climb begins where the drop ended. Actors
    // drawn at a fixed place, and None, give null.
    switch (actor) {
        case Actor::SpiderDown:
        case Actor::SpiderUp:
        case Actor::SpiderWait:
            return &spider_;
        case Actor::Note:
            return &note_;
        case Actor::Whale:
            return &whale_;
        case Actor::WormLeft:
        case Actor::WormRight:
            return &worm_;
        case Actor::Man:
            return &man_;
        case Actor::Bounce:
            return &bounce_;
        default:
            return nullptr;
    }
}

Place Actors::placeOf(Actor actor) const {
    // The cast only lets this const method reuse placeFor; the place is copied out and not
    // changed.
    const Place* p = const_cast<Actors*>(this)->placeFor(actor);
    return p ? *p : Place{};
}

FrameCounter Actors::framesOf(Actor actor) const {
    const auto i = static_cast<std::size_t>(actor);
    // A negative actor becomes a huge index in the cast, so one comparison rejects both ends. Rows
    // without a counter, such as the spider's and the speaker's, give a fresh one.
    if (i >= table_.size() || !table_[i].frames) return {};
    return *table_[i].frames;
}

void Actors::start(Actor actor) {
    // Both worm rows draw from the same wormFrames, so the pictures for the chosen direction are
    // loaded at each start, before the actor becomes current.
    if (actor == Actor::WormLeft || actor == Actor::WormRight) pictures_.loadWorms(ui_, actor == Actor::WormRight);
    current_ = actor;
}

void Actors::start(Actor actor, Place at) {
    // An actor without a place of its own ignores at and still starts.
    if (Place* p = placeFor(actor)) *p = at;
    start(actor);
}

void Actors::startSpider(Place at, int depth, int speed) {
    // The table reads both values through this object at every step: the depth ends the drop, and
    // the speed serves the climb as well.
    spiderDepth_ = depth;
    spiderSpeed_ = speed;
    start(Actor::SpiderDown, at);
}

// ---------------------------------------------------------------------------------------
// Scheduler

void Actors::schedulerTick(bool musicOpen) {
    // rand() stands left of && so that a number is drawn even while an actor runs. Swapping the
    // operands would shift every later draw for the same seed. The same holds for the feet below.
    if (rand() % 100 < 25 && current_ == Actor::None) {
        start(Actor::Speaker);
        return;
    }
    if (rand() % 100 < 15 && current_ == Actor::None) {
        // Relies on LeftFoot, RightFoot and BothFeet being consecutive: 9 plus 0, 1 or 2.
        start(static_cast<Actor>(static_cast<int>(Actor::LeftFoot) + rand() % 3));
        return;
    }
    // The spider hangs until the first scheduler tick after it lands, then climbs without a
    // further draw.
    if (current_ == Actor::SpiderWait) {
        start(Actor::SpiderUp);
        return;
    }
    if (IsFeet(current_)) {
        // The feet have no end condition in the table, so this 5 in 100 chance ends them, after 20
        // ticks on average. Their last frame stays on screen until the face is repainted.
        if (rand() % 100 < 5) {
            current_ = Actor::None;
            face_.invalidate(kResetFeet);
        }
        return;
    }
    if (current_ == Actor::Speaker) {
        if (rand() % 100 < 5) {
            face_.invalidate(kResetSpeaker);
            current_ = Actor::None;
        }
        return;
    }
    if (current_ == Actor::Bounce) {
        if (rand() % 100 < 8) {
            face_.invalidate(BounceRect(*this));
            current_ = Actor::None;
        }
        return;
    }
    // Drawn even when a moving actor is running, to keep the sequence steady. An idle tick with
    // music gets past the next line with a chance of 0.75 * 0.85 * 0.15, about 9.6 in 100.
    const int rare = rand() % 100;
    if (!(musicOpen && rare < 15 && current_ == Actor::None)) return;
    if (rand() % 1000 < 3) {
        // Starts beyond the face's right edge at 318 and moves 2 pixels a step, so it ends after
        // 216 steps, at x = -102.
        start(Actor::Whale, {330, 350});
        return;
    }
    // Each start draws its numbers in this order; the order is part of what a seed means.
    switch (rand() % 9) {
        case 0: {
            const int x = rand() % 100 <= 50 ? 250 : 10;
            // Gives a depth of 25 to 174.
            const int depth = rand() % 150 + 25;
            startSpider({x, -30}, depth, 5);
            break;
        }
        case 1: {
            const int x = rand() % 250;
            const int speed = rand() % 3 + 2;
            startSpider({x, -30}, 30, speed);
            break;
        }
        case 2:
            // Only x is set anew; the note keeps its height, which is 20 after reset().
            start(Actor::Note, {330, note_.y});
            break;
        case 3: {
            const bool left = rand() % 100 <= 50;
            const int y = rand() % 16 + 360;
            // Both starting points lie inside the worm's end limits of -70 and 340; a start
            // outside them would end the run on its first step.
            start(left ? Actor::WormLeft : Actor::WormRight, {left ? 310 : -45, y});
            break;
        }
        case 4:
            start(Actor::LeftFoot);
            break;
        case 5:
            start(Actor::RightFoot);
            break;
        case 6:
            start(Actor::BothFeet);
            break;
        case 7:
            start(Actor::Man, {-40, rand() % 20 + 350});
            break;
        case 8: {
            // y takes its number before x does. Drawn inside the braces, x would come first and a
            // seed would give another place.
            const int y = rand() % 75 + 260;
            start(Actor::Bounce, {rand() % 185, y});
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Actors

void Actors::buildTable() {
    using A = ActorDesc;
    auto& p = pictures_;
    auto& t = table_;
    // The actor's value is its index, so the table's 14 rows must match the values 0 to 13 of
    // Actor.
    auto row = [&t](Actor a) -> A& { return t[static_cast<std::size_t>(a)]; };

    A spider{};
    spider.pics = &p.spider;
    spider.count = 1;
    spider.place = &spider_;
    spider.moving = &Place::y;
    spider.speed = &spiderSpeed_;
    // The spider moves only if the step has not ended the run, so it hangs exactly where it was
    // last drawn. From y = -30 with depth 25 and speed 5 it is drawn at 25, then at 30, where 30 >
    // 25 ends the drop.
    spider.moves = A::Moves::AfterDrawUnlessEnded;
    spider.order = A::Order::Cycle;
    row(Actor::SpiderDown) = spider;
    row(Actor::SpiderDown).step = +1;
    row(Actor::SpiderDown).ended = [](const Actors& a) { return a.spider_.y > a.spiderDepth_; };
    row(Actor::SpiderDown).next = Actor::SpiderWait;
    row(Actor::SpiderUp) = spider;
    row(Actor::SpiderUp).step = -1;
    row(Actor::SpiderUp).ended = [](const Actors& a) { return a.spider_.y < -40; };
    // Actor::SpiderWait keeps its empty row: the spider hangs, not redrawn.

    A& speaker = row(Actor::Speaker);
    speaker.pics = p.speakerFrames.data();
    speaker.count = 4;
    speaker.transparent = false;
    speaker.fixed = {112, 267};
    speaker.order = A::Order::Random;
    // Without music the speaker stays current but is not drawn, and it goes on once the music
    // opens.
    speaker.withoutMusic = A::WithoutMusic::Wait;

    A& note = row(Actor::Note);
    note.pics = p.noteFrames.data();
    note.count = 4;
    note.place = &note_;
    note.moving = &Place::x;
    note.step = -4;
    note.frames = &noteFrames_;
    note.withoutMusic = A::WithoutMusic::Wait;
    note.ended = [](const Actors& a) { return a.note_.x < -75; };

    A& whale = row(Actor::Whale);
    whale.pics = p.whaleFrames.data();
    whale.count = 12;
    whale.place = &whale_;
    whale.moving = &Place::x;
    whale.step = -2;
    whale.frames = &whaleFrames_;
    whale.ended = [](const Actors& a) { return a.whale_.x < -100; };

    A worm{};
    worm.pics = p.wormFrames.data();
    worm.count = 5;
    worm.place = &worm_;
    worm.moving = &Place::x;
    worm.frames = &wormFrames_;
    worm.ended = [](const Actors& a) { return a.worm_.x > 340 || a.worm_.x < -70; };
    row(Actor::WormLeft) = worm;
    row(Actor::WormLeft).step = -2;
    row(Actor::WormRight) = worm;
    row(Actor::WormRight).step = +2;

    A foot{};
    foot.count = 4;
    foot.transparent = false;
    foot.fixed.y = 376;
    foot.withoutMusic = A::WithoutMusic::EndAndRepaint;
    // A row with EndAndRepaint must set repaint, because step() calls it without a null check.
    foot.repaint = [](const Actors&) { return kResetFeet; };
    row(Actor::LeftFoot) = foot;
    row(Actor::LeftFoot).pics = p.leftFootFrames.data();
    row(Actor::LeftFoot).fixed.x = 60;
    row(Actor::LeftFoot).frames = &leftFootFrames_;
    row(Actor::RightFoot) = foot;
    row(Actor::RightFoot).pics = p.rightFootFrames.data();
    row(Actor::RightFoot).fixed.x = 210;
    row(Actor::RightFoot).frames = &rightFootFrames_;
    // Copies the finished left foot row, so it has to come after it. The right foot is added as
    // the first picture, and a counter of its own keeps both feet on the same frame.
    row(Actor::BothFeet) = row(Actor::LeftFoot);
    row(Actor::BothFeet).firstPics = p.rightFootFrames.data();
    row(Actor::BothFeet).first = {210, 376};
    row(Actor::BothFeet).frames = &bothFeetFrames_;

    A& man = row(Actor::Man);
    man.pics = p.manFrames.data();
    man.count = 16;
    man.place = &man_;
    man.moving = &Place::x;
    man.step = +2;
    man.moves = A::Moves::AfterDraw;
    man.order = A::Order::Cycle;
    man.frames = &manFrames_;
    man.ended = [](const Actors& a) { return a.man_.x > 370; };

    A& bounce = row(Actor::Bounce);
    bounce.pics = p.bounceFrames.data();
    bounce.count = 5;
    bounce.place = &bounce_;
    bounce.frames = &bounceFrames_;
    bounce.withoutMusic = A::WithoutMusic::EndAndRepaint;
    bounce.repaint = BounceRect;
}

bool Actors::wouldDraw(bool musicOpen) const {
    const int index = static_cast<int>(current_);
    // These tests mirror the early returns in step() and must change with them. An actor that ends
    // without music still counts, because its last frame is drawn.
    if (index < 1 || index >= static_cast<int>(table_.size())) return false;
    const ActorDesc& a = table_[static_cast<std::size_t>(index)];
    if (!a.pics) return false;
    return musicOpen || a.withoutMusic != ActorDesc::WithoutMusic::Wait;
}

void Actors::step(bool musicOpen, bool deckAtRest) {
    const int index = static_cast<int>(current_);
    if (index < 1 || index >= static_cast<int>(table_.size())) return;  // nothing outside the table runs
    const ActorDesc& a = table_[static_cast<std::size_t>(index)];
    if (!a.pics) return;
    if (!musicOpen) {
        if (a.withoutMusic == ActorDesc::WithoutMusic::Wait) return;
        if (a.withoutMusic == ActorDesc::WithoutMusic::EndAndRepaint) {
            // The frame below is still drawn once; the repaint after the tick wipes it.
            current_ = Actor::None;
            face_.invalidate(a.repaint(*this));
        }
    }
    const int delta = a.step * (a.speed ? *a.speed : 1);
    // A row that sets moving must also set place, since place is followed here without a check.
    if (a.moves == ActorDesc::Moves::BeforeDraw && a.moving) a.place->*a.moving += delta;

    // Frame 0 serves rows with neither a counter nor random order, such as the one-picture spider.
    int frame = 0;
    if (a.order == ActorDesc::Order::Random)
        frame = rand() % a.count;
    else if (a.frames)
        frame = a.frames->frame;
    const Dc dc = MainDc();
    const Place at = a.place ? *a.place : a.fixed;
    const auto pick = static_cast<std::size_t>(frame);
    if (a.firstPics) blitter_.draw(dc, a.firstPics[pick], a.first.x, a.first.y);
    // Only the note has its background kept, because eraseNote() is what puts it back.
    if (a.transparent)
        blitter_.drawOverFace(dc, a.pics[pick], at.x, at.y, FaceAsPainted(pictures_, deckAtRest),
                              current_ == Actor::Note);
    else
        blitter_.draw(dc, a.pics[pick], at.x, at.y);

    if (a.frames) {
        if (a.order == ActorDesc::Order::PingPong) {
            StepPingPong(*a.frames, a.count);
        } else if (a.order == ActorDesc::Order::Cycle) {
            if (++a.frames->frame == a.count) a.frames->frame = 0;
        }
    }
    if (a.moves == ActorDesc::Moves::AfterDraw && a.moving) a.place->*a.moving += delta;
    // Tested after the moves before and right after drawing, so ended sees the new coordinate. An
    // actor that moves before drawing is thus drawn once past its limit.
    if (a.ended && a.ended(*this))
        current_ = a.next;
    else if (a.moves == ActorDesc::Moves::AfterDrawUnlessEnded && a.moving)
        a.place->*a.moving += delta;
}

void Actors::eraseNote() {
    // The note stays current, so it is drawn again when the music returns.
    if (current_ == Actor::Note) blitter_.restoreBackground(MainDc(), note_.x, note_.y);
}

void Actors::stopDancing() {
    // The bouncing actor is not ended here; step() ends it on its next frame without music.
    if (current_ == Actor::Speaker) {
        face_.invalidate(kResetSpeaker);
        current_ = Actor::None;
    }
    if (IsFeet(current_)) {
        face_.invalidate(kResetFeet);
        current_ = Actor::None;
    }
}

}  // namespace tumbly
