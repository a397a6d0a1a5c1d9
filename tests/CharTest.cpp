/*
 * Checks the entity list: a head Char whose Pointer chain holds the entities, newest first. Make
 * puts a new entity at the front, with a Size and HP chosen by its Kind. MakeShot puts a shot at
 * the front of another list, placed from the shooter's position and Size. DamageNext counts down
 * the HP of the entity after the one it is called on, and unlinks that entity once its HP is
 * already 0. The last tests check that dropping a link frees what only the list held, even a
 * million entities long.
 */
#include "entities/Char.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lists the kinds after head, leaving out head itself, so a list with no entities gives an empty
// vector.
std::vector<Integer> Kinds(const CharRef& head) {
  std::vector<Integer> kinds;
  for (Char* c = head->Pointer.get(); c != nullptr; c = c->Pointer.get()) kinds.push_back(c->Kind);
  return kinds;
}

TEST(CharMake, SizeAndHpFollowTheKind) {
  struct Case { Integer kind; Byte size; Byte hp; };
  // Sizes fall in three bands of Kind: below 96 (negatives included) gives 32, 96 to 127 gives 16,
  // and 128 and up gives 96. HP is 20 only for 64, 30 from 113 up, and 0 elsewhere, so 65 and 112
  // get none.
  const Case cases[] = {{-1, 32, 0},  {0, 32, 0},    {32, 32, 0},   {63, 32, 0},  {64, 32, 20},
                        {65, 32, 0},  {95, 32, 0},   {96, 16, 0},   {112, 16, 0}, {113, 16, 30},
                        {127, 16, 30}, {128, 96, 30}, {512, 96, 30}, {32767, 96, 30},
                        {-32768, 32, 0}};
  for (const Case& c : cases) {
    auto head = std::make_shared<Char>();
    head->Make(c.kind, 404, -3);
    const Char& e = *head->Pointer;
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_EQ(e.x, 404);
    EXPECT_EQ(e.y, -3);
    EXPECT_EQ(e.Size, c.size) << c.kind;
    EXPECT_EQ(e.HP, c.hp) << c.kind;
    EXPECT_EQ(e.Pointer, nullptr);
  }
}

TEST(CharMake, NewestEntityComesFirst) {
  auto head = std::make_shared<Char>();
  head->Make(0, 1, 1);
  head->Make(32, 2, 2);
  head->Make(128, 3, 3);
  EXPECT_EQ(Kinds(head), (std::vector<Integer>{128, 32, 0}));
  EXPECT_EQ(head->Pointer.use_count(), 1);  // the list is its only holder
}

TEST(CharMakeShot, ShotStartsBelowTheShootersTopAtTheFrontOfItsList) {
  struct Case { Integer x, y, kind; Integer shotY; };
  // The shot's y is the shooter's y plus half its Size plus one: 50 + 32/2 + 1 = 67 for a size-32
  // shooter, and 0 + 96/2 + 1 = 49 for kind 128.
  const Case cases[] = {{100, 50, 64, 67}, {0, -10, 0, 7}, {404, 0, 128, 49}, {-20, 305, 32, 322}};
  for (const Case& c : cases) {
    auto shooters = std::make_shared<Char>();
    shooters->Make(c.kind, c.x, c.y);
    auto shots = std::make_shared<Char>();
    // A kind-112 entity is already in the shots list, so the expected order shows that the shot
    // goes in front of it rather than after it.
    shots->Make(112, 1, 1);
    shooters->Pointer->MakeShot(shots, 96);
    const Char& shot = *shots->Pointer;
    EXPECT_EQ(shot.Kind, 96);
    EXPECT_EQ(shot.x, c.x);
    EXPECT_EQ(shot.y, c.shotY);
    EXPECT_EQ(shot.Size, 16);
    EXPECT_EQ(shot.HP, 0);
    EXPECT_EQ(Kinds(shots), (std::vector<Integer>{96, 112}));
  }
}

TEST(CharMakeShot, OverflowingYRaises) {
  auto shooters = std::make_shared<Char>();
  // 32720 + 96/2 + 1 = 32769, which is past the 16-bit top of 32767.
  shooters->Make(128, 0, 32720);
  auto shots = std::make_shared<Char>();
  EXPECT_THROW(shooters->Pointer->MakeShot(shots, 112), RuntimeError);
}

TEST(CharDamageNext, CountsDownThenUnlinksKeepingTheRest) {
  auto head = std::make_shared<Char>();
  head->Make(0, 0, 0);    // last
  head->Make(113, 0, 0);  // middle, HP 30
  head->Make(32, 0, 0);   // first
  Char& first = *head->Pointer;
  // DamageNext only decrements while HP is above 0; an entity at 0 stays listed until the
  // following call removes it.
  first.Pointer->HP = 2;
  first.DamageNext();
  EXPECT_EQ(first.Pointer->HP, 1);
  first.DamageNext();
  EXPECT_EQ(first.Pointer->HP, 0);
  EXPECT_EQ(Kinds(head), (std::vector<Integer>{32, 113, 0}));

  CharRef held = first.Pointer;  // someone else still holds the middle entity
  first.DamageNext();
  EXPECT_EQ(Kinds(head), (std::vector<Integer>{32, 0}));
  EXPECT_EQ(held->HP, 0);
  EXPECT_EQ(held->Pointer, first.Pointer);  // keeps its old successor

  first.DamageNext();  // the last entity, HP 0
  EXPECT_EQ(first.Pointer, nullptr);
  head->DamageNext();
  EXPECT_EQ(head->Pointer, nullptr);
}

TEST(CharDamageNext, PlayerLeavesOnItsTwentyFirstHit) {
  auto head = std::make_shared<Char>();
  head->Make(64, 0, 200);
  CharRef player = head->Pointer;
  // HP 20 takes 20 hits to reach 0, and only the 21st hit unlinks the player.
  for (int i = 0; i < 20; ++i) head->DamageNext();
  EXPECT_EQ(head->Pointer, player);
  EXPECT_EQ(player->HP, 0);
  head->DamageNext();
  EXPECT_EQ(head->Pointer, nullptr);
}

TEST(CharRelease, EmptyingAListReleasesWhatNothingElseHolds) {
  auto head = std::make_shared<Char>();
  head->Make(0, 0, 0);
  head->Make(64, 0, 0);
  head->Make(32, 0, 0);
  std::weak_ptr<Char> last = head->Pointer->Pointer->Pointer;
  std::weak_ptr<Char> first = head->Pointer;
  CharRef player = head->Pointer->Pointer;
  head->Pointer = nullptr;
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(player->Kind, 64);
  EXPECT_FALSE(last.expired());  // the held player still refers to its old successor
  player.reset();
  EXPECT_TRUE(last.expired());
}

TEST(CharRelease, AMillionEntitiesGoWithoutDeepRecursion) {
  auto head = std::make_shared<Char>();
  // Freeing a chain this long one destructor inside another could use up the stack; the test
  // passes only if both releases below finish.
  for (int i = 0; i < 1000000; ++i) head->Make(0, 0, 0);
  std::weak_ptr<Char> first = head->Pointer;
  head->Pointer = nullptr;
  EXPECT_TRUE(first.expired());
  for (int i = 0; i < 1000000; ++i) head->Make(0, 0, 0);
  head.reset();  // releasing the head itself releases the chain the same way
}

}  // namespace
