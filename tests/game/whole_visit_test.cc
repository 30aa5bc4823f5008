// ctest label: processes
// A whole visit in the real program, over a socket as a BBS hands a caller down, and the
// caller's record in PLAYER.DAT afterwards, field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_over_socket.h"

namespace {

// Awaited after an action so that the next key isn't sent before the program is ready for it.
const std::string kPause = "nAiL a KeY to cOnTiNuE";

class WholeVisit : public DoorOverSocket {
 protected:
  // Press sends a key and waits for the given text. Items answered with y ask a Y/N question,
  // while numbered ones show a choice; the last step waits until the shop's menu is back.
  void Buy(const std::string& key, const std::string& answer) {
    Press(key, answer == "y" ? "Y/N" : "Choice");
    Press(answer, kPause);
    Press(" ", "uit");
  }
};

TEST_F(WholeVisit, GearPracticeHuntAndBankEndUpInPlayerDat) {
  ReachMainMenu();

  Press("g", "Hunting Menu");
  Press("h", "Supplies/Aides Menu");
  Buy("l", "y");  // licence, 25
  Buy("c", "y");  // sticker, 25
  Buy("r", "1");  // 25-odd-6, 500
  Buy("a", "2");  // its rounds, 25
  Buy("u", "y");  // survival kit, 100: no death by bad weather
  Buy("k", "y");  // knife, 50: no penalty on a hit
  Press("q", "Hunting Menu");
  Press("p", "Do you want to practice?");
  Press("y", kPause);  // lesson, 25
  Press(" ", "Hunting Menu");
  Press("d", "Do you want to attempt to shoot it?");
  Press("y", kPause);
  // The real program rolls its own dice, so the outcome is read from the screen and the expected
  // record is worked out from it.
  const bool hit = caller->received.find("You got the deer!") != std::string::npos;
  ASSERT_TRUE(hit || caller->received.find("You missed the deer.") != std::string::npos);
  Press(" ", "Hunting Menu");
  Press("h", "Supplies/Aides Menu");
  Press("g", "Bank Menu");
  Press("d", ":  ");
  // Each digit waits for its echo before the next one is sent.
  for (char c : std::string("100")) Press(std::string(1, c), std::string(1, c));
  Press("\r", kPause);
  // The purchases and the lesson cost 750 of the 1500, and the deposit takes 100 more, leaving
  // 650.
  EXPECT_NE(caller->received.find("You deposited 100, leaving 650 on hand"), std::string::npos);
  Press(" ", "Bank Menu");
  Press("q", "Supplies/Aides Menu");
  Press("q", "Hunting Menu");
  Press("q", "uit (bum!)");
  Press("q", "Really quit!?");
  Press("y", "Have Fun!");
  EXPECT_EQ(caller->WaitExit(), 0);

  // Starting from the original record and changing five fields means that the byte comparison
  // below also catches a change to any other field.
  PlayerRecord expected = lord.players[0];
  expected.gold = 1500 - 25 - 25 - 500 - 25 - 100 - 50 - 25 - 100;
  expected.bank = 800 + 100;
  // Purchases and lesson add 875, giving 2109, or 2359 when the deer was hit.
  expected.experience = 1234 + 250 + 250 + 100 + 100 + 75 + 100 + (hit ? 250 : 0);
  expected.strength = static_cast<int16_t>(10 + 25 + (hit ? 100 : 0));
  expected.defense = static_cast<int16_t>(5 + (hit ? 100 : 0));
  std::string expectedKey, expectedData, savedKey, savedData;
  ASSERT_EQ(EncodePlayer(expected, &expectedKey, &expectedData), 0);
  std::string bytes = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  // Three records before and after: the caller's is rewritten in place, not appended.
  ASSERT_EQ(bytes.size(), 3u * kRecordSize);
  EXPECT_EQ(bytes.substr(0, kRecordSize), expectedKey + expectedData);
  std::vector<PlayerRecord> others = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  EXPECT_EQ(others[1].playerName, lord.players[1].playerName);
  EXPECT_EQ(others[2].gold, lord.players[2].gold);
}

}  // namespace
