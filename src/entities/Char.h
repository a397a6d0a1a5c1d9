#pragma once
// The game's one entity class, and the node of its singly linked lists.
#include <memory>

#include "platform/runtime/Runtime.h"

class Char;
using CharRef = std::shared_ptr<Char>;

class Char {
 public:
  Char() = default;
  // Releasing a long chain would otherwise recurse once per entity.
  ~Char();
  Char(const Char&) = delete;
  Char& operator=(const Char&) = delete;

  Integer x = 0;
  Integer y = 0;
  CharRef Pointer;
  Byte Size = 0;
  Integer Kind = 0;
  Byte HP = 0;

  // The node before the hit entity takes the hit for it: one HP less, or the entity
  // leaves the list when its HP was already 0.
  void DamageNext();
  // A new entity of Kind at (x, y) right after this node; its Size and HP follow from Kind.
  void Make(Integer Kind, Integer x, Integer y);
  // This entity fires: a new entity of Kind at the front of the list behind Shot.
  void MakeShot(const CharRef& Shot, Byte Kind);
};
