#include "game/shop.h"

#include <cctype>
#include <string>
#include <string_view>

#include "game/keys.h"
#include "game/purchases.h"
#include "game/stats_bank.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lord/number_text.h"

namespace {

// The menu, one row per choice in its order: the text with its key in parentheses, and what
// the key runs (nothing: back to the hunting menu).
struct ShopChoice {
  const char* text;
  void (*flow)();
};

constexpr ShopChoice kChoices[] = {
    {"(C)onservation Sticker", Buy<kSticker>},
    {"(L)icense", Buy<kLicense>},
    {"(R)ifle", BuyRifle},
    {"(S)hotgun", BuyShotgun},
    {"(A)mmunition purchase", BuyAmmunition},
    {"(K)nife", Buy<kKnife>},
    {"(M)ap", Buy<kMap>},
    {"(B)inoculars", Buy<kBinoculars>},
    {"S(u)rvival kit", Buy<kSurvivalKit>},
    {"(G)et money (Bank)", BankMenu},
    {"(Q)uit", nullptr},
};

// Where a choice's key stands in its text: the letter after the first "(".
size_t KeyAt(std::string_view text) { return text.find('(') + 1; }

std::string KeyOf(std::string_view text) {
  return std::string(
      1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[KeyAt(text)]))));
}

// The text in the menu's colours: the key magenta in light green parentheses, the rest green.
std::string MenuLine(std::string_view text) {
  const size_t key = KeyAt(text);
  const std::string before(text.substr(0, key - 1));
  return (before.empty() ? "" : "|2|" + before) + "|10|(|5|" + std::string(1, text[key]) +
         "|10|)|2|" + std::string(text.substr(key + 2));
}

void DrawSuppliesMenu() {
  ClearScreen();
  MoveCursor(3, 1);
  const std::string name = TrimRight(run().player.playerName);
  // A name in LORD's colours is followed by the line's own colour again.
  const std::string after = name.find('`') != std::string::npos ? "|2|..." : "...";
  WritePiped(
      "|2|You have |10|" + BareNumber(run().player.gold) + " |2|gold on hand, " + name + after, 1);
  MoveCursor(6, 25);
  WriteColored(10, 0, 0, "Supplies/Aides Menu", 1);
  int16_t row = 8;
  for (const ShopChoice& choice : kChoices) {
    MoveCursor(row++, 25);
    WritePiped(MenuLine(choice.text), 0);
  }
  MoveCursor(20, 25);
  WritePiped("|2|Choice|10|:  ", 0);
}

const ShopChoice* ChoiceFor(const std::string& key) {
  for (const ShopChoice& choice : kChoices) {
    if (key == KeyOf(choice.text)) return &choice;
  }
  return nullptr;
}

}  // namespace

void SuppliesMenu() {
  for (;;) {
    DrawSuppliesMenu();
    const ShopChoice* choice = ChoiceFor(ReadUpperKey());
    if (choice == nullptr) continue;
    if (choice->flow == nullptr) return;
    choice->flow();
  }
}
