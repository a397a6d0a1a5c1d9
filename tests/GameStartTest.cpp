/*
 * Checks that a key tapped after the title starts a game, leaving the main window open in mode 1
 * with its timer running, playing the tune and ticking several frames.
 */
#include <gtest/gtest.h>

#include "HeadlessProgram.h"

namespace {

TEST(GameStart, TitleThenAKeyStartsAGameWithTheTune) {
  HeadlessProgram game;
  game.backend.ScriptKeyTap(2000, 32);
  game.Start();
  ASSERT_TRUE(game.RunFor(1500));
  const auto* window = game.backend.FindWindow("Kestrova Version 2.1");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->open);
  EXPECT_EQ(game.Main().GameMode, 1);
  EXPECT_TRUE(game.Main().Timer1.Enabled());
  // The tune's setup calls in order: the tune is opened, found stopped, played from its start,
  // then found playing.
  const std::vector<std::string> expected = {
      "mciSendStringA close midifile -> 263",
      "mciSendStringA open Music.mid type sequencer alias midifile -> 0",
      "mciSendStringA status midifile mode -> 0 stopped",
      "mciSendStringA play midifile from 0 -> 0",
      "mciSendStringA status midifile mode -> 0 playing",
  };
  // The trace can hold more than these, so only its first five entries are compared, in order.
  ASSERT_GE(game.Traces().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game.Traces()[i], expected[i]);
  EXPECT_GT(game.Main().FrameCount, 5);
}

}  // namespace
