// The list pass: one walk over a list that culls, moves, draws and collides.
#include <cmath>

#include "game/Form1.h"
#include "platform/sound/Sound.h"

namespace {

Integer AbsInteger(Integer v) { return Narrow<Integer>(v < 0 ? -static_cast<long long>(v) : v); }

Integer Sgn(Integer v) { return static_cast<Integer>((v > 0) - (v < 0)); }

// The square that starts further left (or higher) must reach more than 3 pixels past
// the other's start; the other's extent plays no part.
bool Overlaps(const Char& c, const Char& t) {
  const Integer w = c.x < t.x ? c.Size : t.Size;
  const Integer h = c.y < t.y ? c.Size : t.Size;
  const bool onX = AbsInteger(Sub<Integer>(c.x, t.x)) < Sub<Integer>(w, 3);
  const bool onY = AbsInteger(Sub<Integer>(c.y, t.y)) < Sub<Integer>(h, 3);
  return onX && onY;
}

}  // namespace

bool Form1::IsListEnd(const CharRef& node) { return node == nullptr || node->Pointer == nullptr; }

void Form1::UpdateChars(const CharRef& head, const CharRef& targets) {
  CharRef previous = head;
  while (!IsListEnd(previous)) {
    // Held until its step ends, even when the cull or a hit unlinks it.
    const CharRef current = previous->Pointer;
    // x is read before the move: an entity moved outside is culled only in the next pass.
    if (current->x >= 0 && current->x <= 500) {
      MoveByKind(*current);
      BitBlt(BackDC->DC, current->x, current->y, current->Size, current->Size, SpriteDC->DC,
             current->Kind, 96, SRCPAINT);
      BitBlt(BackDC->DC, current->x, current->y, current->Size, current->Size, SpriteDC->DC,
             current->Kind, 0, SRCAND);
      ScanTargets(previous, current, targets);
      // After a hit removed the current entity this is its former successor, which is
      // intentionally skipped until the next pass.
      previous = previous->Pointer;
    } else {
      previous->Pointer = current->Pointer;
    }
  }
}

void Form1::MoveByKind(Char& c) {
  if (c.Kind == 0 || c.Kind == 32) {
    c.x = Sub<Integer>(c.x, 7);
    if (Rnd() > 0.85f) c.MakeShot(EnemyShotList, 112);
    if (c.Kind == 32) {
      c.y = Round<Integer>(c.y + 7 * std::cos(static_cast<double>(Score)));
    } else {
      c.y = Add<Integer>(c.y, Mul<Integer>(7, Sgn(Sub<Integer>(c.x, c.y))));
    }
  } else if (c.Kind == 96) {
    c.x = Add<Integer>(c.x, 20);
  } else if (c.Kind == 112) {
    c.x = Sub<Integer>(c.x, 20);
  } else if (c.Kind > 112) {
    c.y = Round<Integer>(std::cos(FrameCount * 0.10471666666666667) * 165 + 117);
    if (static_cast<double>(Rnd()) + Level / 10.0 > 0.85) c.MakeShot(EnemyShotList, 112);
  }
}

void Form1::ScanTargets(const CharRef& previous, const CharRef& current, const CharRef& targets) {
  CharRef walker = targets;
  while (!IsListEnd(walker) && previous->Pointer == current) {
    if (Overlaps(*current, *walker->Pointer)) {
      walker->DamageNext();
      Score = Add<Integer>(Score, 1);
      previous->DamageNext();
      sndPlaySoundA("ite.wav", SND_ASYNC);
    }
    walker = walker->Pointer;
  }
}
