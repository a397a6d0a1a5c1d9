#include "platform/runtime/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, JapaneseTakesTwoBytesAChar) {
  EXPECT_EQ(ToAnsiCodePage("Level 3"), "Level 3");
  EXPECT_EQ(ToAnsiCodePage("得点"), "\x93\xBE\x93\x5F");
  EXPECT_EQ(ToAnsiCodePage(" 得点 0042  装甲 20").size(), 19u);
  // Half-width katakana are single bytes in this code page.
  EXPECT_EQ(ToAnsiCodePage("ﾌｧｲﾙ").size(), 4u);
  EXPECT_EQ(ToAnsiCodePage("a\xF0\x9F\x98\x80z"), "a?z");  // no such character there
}

TEST(CodePage, BackToUtf8MarksBytesThatStartNoCharacter) {
  EXPECT_EQ(FromAnsiCodePage("\x93\xBE\x93\x5F"), "得点");
  EXPECT_EQ(FromAnsiCodePage(ToAnsiCodePage("画像ﾌｧｲﾙが見つかりません")), "画像ﾌｧｲﾙが見つかりません");
  EXPECT_EQ(FromAnsiCodePage("a\x93"), "a?");  // cut off after a lead byte
}
