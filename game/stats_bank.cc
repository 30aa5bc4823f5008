#include "game/stats_bank.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "game/keys.h"
#include "game/player_math.h"
#include "kit/files/player_record.h"
#include "kit/screen/input.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lord/number_text.h"

namespace {

void StatLine(const std::string& label, const std::string& value) {
  WriteColored(2, 0, 0, label + value, 1);
}

std::string Trimmed(const std::string& text) { return TrimLeft(TrimRight(text)); }

// A line in one colour that shows a text of LORD's (a name, an armour), whose backtick codes
// show as their colours; the line then goes on in its own.
void FieldLine(int16_t fore, const std::string& before, std::string field,
               const std::string& after) {
  if (field.find('`') != std::string::npos) {
    // The codes give back the colour in force when they were converted: the line's own.
    if (run().session.curFore != fore || run().session.curBack != 0 || run().session.curBlink != 0)
      SetColor(fore, 0, 0);
    ConvertBacktickCodes(field);
  }
  WriteColored(fore, 0, 0, before + field + after, 1);
}

// Row 5 as the menu draws it, and as a deposit rewrites it.
std::string GoldLine(int32_t gold) {
  return "|2|You have|10| " + BareNumber(gold) + "|2| gold on hand...";
}
std::string RewrittenGoldLine(int32_t gold) {
  return "|2|You have|10|" + SignedNumber(gold) + "|2| on hand...";
}

// What a piped text shows, its codes left out.
size_t ShownLength(const std::string& piped) {
  size_t length = 0;
  for (size_t i = 0; i < piped.size(); ++i) {
    if (piped[i] != '|') {
      ++length;
      continue;
    }
    // Jumps to the bar that closes the code, and the loop's own step moves past it: |2|Gold|10| 5
    // counts the four letters, the blank and the digit, 6 in all. A code that is never closed ends
    // the count.
    i = piped.find('|', i + 1);
    if (i == std::string::npos) break;
  }
  return length;
}

void DrawBankMenu() {
  ClearScreen();
  MoveCursor(5, 1);
  WritePiped(GoldLine(run().player.gold), 1);
  MoveCursor(10, 25);
  WriteColored(10, 0, 0, "Bank Menu", 0);
  MoveCursor(13, 25);
  WritePiped("|10|(|5|W|10|)|2|ithdraw", 1);
  MoveCursor(14, 25);
  WritePiped("|10|(|5|D|10|)|2|eposit", 1);
  MoveCursor(15, 25);
  WritePiped("|10|(|5|B|10|)|2|alance", 1);
  MoveCursor(16, 25);
  WritePiped("|10|(|5|Q|10|)|2|uit", 1);
  MoveCursor(18, 25);
  WritePiped("|2|Choice|10|:  ", 0);
}

// A refusal at row 22 in light red; nothing changes.
void Refuse(const char* text) {
  MoveCursor(22, 25);
  WriteColored(12, 0, 0, text, 0);
  PauseForKey();
}

// The question at row 20, then the amount typed at row 21.
int64_t AskAmount(const char* question) {
  MoveCursor(20, 25);
  WriteColored(2, 0, 0, question, 0);
  MoveCursor(21, 25);
  SetColor(10, 0, 0);
  std::string line;
  ReadLine(":  ", line);
  // The number stays 64 bits wide so that one too large for a balance can still be seen and
  // refused by Usable.
  return ReadNumber(line);
}

// Amounts below zero would move gold the other way; beyond 32 bits they fit no balance.
bool Usable(int64_t amount) { return amount >= 0 && amount <= std::numeric_limits<int32_t>::max(); }

constexpr const char* kNotAnAmount = "That's not an amount you can use!";

void ShowBalance() {
  MoveCursor(20, 25);
  WritePiped("|2|You have|10|" + SignedNumber(run().player.bank) + "|2| gold in the bank...", 0);
  PauseForKey();
}

// Each refusal returns before either field changes. With 2,147,483,600 on hand, withdrawing 100
// would pass 2,147,483,647, so it is refused; clamping instead would lose 53 gold.
void Withdraw() {
  int64_t amount = AskAmount("How much do you wish to withdraw? (#'s only, no $ sign)");
  if (!Usable(amount)) return Refuse(kNotAnAmount);
  if (amount > run().player.bank) return Refuse("You don't have that much gold in the bank!");
  if (WouldOverflow(run().player.gold, amount)) return Refuse("You can't carry that much gold!");
  AddClamped(run().player.bank, -amount);
  AddClamped(run().player.gold, amount);
  MoveCursor(22, 25);
  WriteColored(2, 0, 0,
               "You withdrew" + SignedNumber(amount) + ", leaving" +
                   SignedNumber(run().player.bank) + " in the bank",
               0);
  PauseForKey();
}

// Works as Withdraw does with the two sides exchanged. It also rewrites row 5, because the menu's
// old gold figure stays on the screen until the key is pressed and the menu is drawn again.
void Deposit() {
  int64_t amount = AskAmount("How much do you wish to deposit? (#'s only, no $ sign)");
  if (!Usable(amount)) return Refuse(kNotAnAmount);
  if (amount > run().player.gold) return Refuse("You don't have that much gold on hand!");
  if (WouldOverflow(run().player.bank, amount))
    return Refuse("The bank can't hold that much gold!");
  // Measured while gold still has its old value, because that is the line now on the screen.
  const size_t shown = ShownLength(GoldLine(run().player.gold));
  AddClamped(run().player.gold, -amount);
  AddClamped(run().player.bank, amount);
  MoveCursor(5, 1);
  // The shorter line is padded so that none of the longer one is left behind it.
  std::string line = RewrittenGoldLine(run().player.gold);
  // The min keeps the unsigned subtraction from wrapping round: 29 old characters against 23 new
  // ones need 6 blanks, against 30 none.
  line.append(shown - std::min(shown, ShownLength(line)), ' ');
  WritePiped(line, 1);
  MoveCursor(22, 25);
  WriteColored(2, 0, 0,
               "You deposited" + SignedNumber(amount) + ", leaving" +
                   SignedNumber(run().player.gold) + " on hand",
               0);
  PauseForKey();
}

}  // namespace

void ShowStats() {
  ClearScreen();
  MoveCursor(3, 25);
  FieldLine(10, "", Trimmed(run().player.playerName), "'s stats:");
  MoveCursor(5, 1);
  StatLine("Hit points:  ", BareNumber(run().player.hitPoints));
  StatLine("Experience:  ", BareNumber(run().player.experience));
  StatLine("Gold on hand:  ", BareNumber(run().player.gold));
  StatLine("Gold in bank:  ", BareNumber(run().player.bank));
  StatLine("Defense:  ", BareNumber(run().player.defense));
  StatLine("Strength:  ", BareNumber(run().player.strength));
  StatLine("Charm:  ", BareNumber(run().player.charm));
  StatLine("Level:  ", BareNumber(run().player.level));
  FieldLine(2, "Armour:  ", Trimmed(run().player.armourName), "");
  StatLine("Gems:  ", BareNumber(run().player.gems));
  StatLine("Lays:  ", BareNumber(run().player.lays));
  StatLine("# of times player won game:  ", BareNumber(run().player.timesWon));
  StatLine("# of kids:  ", BareNumber(run().player.kids));
  PauseForKey();
}

// A key without a meaning just draws the menu again. Each of the three actions waits for a key
// itself, so its message can be read before the loop clears the screen.
void BankMenu() {
  for (;;) {
    DrawBankMenu();
    std::string key = ReadUpperKey();
    if (key == "Q") return;
    if (key == "B") {
      ShowBalance();
    } else if (key == "W") {
      Withdraw();
    } else if (key == "D") {
      Deposit();
    }
  }
}
