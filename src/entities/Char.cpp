#include "entities/Char.h"

#include <utility>

Char::~Char() {
  // Unlink the rest of the chain iteratively: each successor that only we hold is
  // detached from its own successor before it goes, so no destructor nests.
  CharRef next = std::move(Pointer);
  while (next && next.use_count() == 1) {
    CharRef after = std::move(next->Pointer);
    next = std::move(after);
  }
}

void Char::DamageNext() {
  Char& target = *Pointer;
  if (target.HP != 0) {
    target.HP = Narrow<Byte>(Sub<Integer>(target.HP, 1));
    return;
  }
  // The new link is in place before the old one goes, so nothing behind is released.
  CharRef successor = target.Pointer;
  Pointer = std::move(successor);
}

void Char::Make(Integer Kind, Integer x, Integer y) {
  auto e = std::make_shared<Char>();
  e->x = x;
  e->y = y;
  e->Kind = Kind;
  // Size and HP test different things on purpose: two upper bounds, then 64 and 112.
  if (Kind < 96) {
    e->Size = 32;
  } else if (Kind < 128) {
    e->Size = 16;
  } else {
    e->Size = 96;
  }
  if (e->Kind == 64) {
    e->HP = 20;
  } else if (e->Kind > 112) {
    e->HP = 30;
  } else {
    e->HP = 0;
  }
  e->Pointer = Pointer;
  Pointer = std::move(e);
}

void Char::MakeShot(const CharRef& Shot, Byte Kind) {
  const Integer top = Add<Integer>(y, Add<Integer>(Size, 2) / 2);
  Shot->Make(Kind, x, top);
}
