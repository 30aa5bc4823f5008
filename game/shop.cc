/*
 * Shows the supplies menu and hands each key to the purchase or bank flow behind it. SuppliesMenu
 * draws the screen, reads an upper-case key and looks it up in kChoices through FlowFor. When a
 * flow returns, the loop draws everything again, so the gold line shows what the purchase left.
 */
#include "game/shop.h"

#include "game/keys.h"
#include "game/purchases.h"
#include "game/stats_bank.h"
#include "kit/files/player_record.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/terminal/screen_output.h"
#include "lord/number_text.h"

namespace {

// One line to a row from row 8: the eleven lines end at row 18, just above the prompt at row 20.
// The keys shown here have to agree with kChoices.
constexpr const char* kMenuLines[] = {
    "|10|(|5|C|10|)|2|onservation Sticker",
    "|10|(|5|L|10|)|2|icense",
    "|10|(|5|R|10|)|2|ifle",
    "|10|(|5|S|10|)|2|hotgun",
    "|10|(|5|A|10|)|2|mmunition purchase",
    "|10|(|5|K|10|)|2|nife",
    "|10|(|5|M|10|)|2|ap",
    "|10|(|5|B|10|)|2|inoculars",
    "|2|S|10|(|5|u|10|)|2|rvival kit",
    "|10|(|5|G|10|)|2|et money (Bank)",
    "|10|(|5|Q|10|)|2|uit",
};

struct ShopChoice {
  const char* key;
  void (*flow)();
};

// In the order the keys are compared.
constexpr ShopChoice kChoices[] = {
    {"R", BuyRifle},      {"S", BuyShotgun},     {"L", BuyLicense}, {"C", BuySticker},
    {"M", BuyMap},        {"U", BuySurvivalKit}, {"K", BuyKnife},   {"A", BuyAmmunition},
    {"B", BuyBinoculars}, {"G", BankMenu},
};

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
  for (const char* line : kMenuLines) {
    MoveCursor(row++, 25);
    WritePiped(line, 0);
  }
  MoveCursor(20, 25);
  WritePiped("|2|Choice|10|:  ", 0);
}

// Returns the function to call, or null for a key without one. Q has no entry because leaving is
// the work of SuppliesMenu itself.
void (*FlowFor(const std::string& key))() {
  for (const ShopChoice& choice : kChoices) {
    if (key == choice.key) return choice.flow;
  }
  return nullptr;
}

}  // namespace

void SuppliesMenu() {
  for (;;) {
    DrawSuppliesMenu();
    std::string key = ReadUpperKey();
    if (auto flow = FlowFor(key)) {
      flow();
    } else if (key == "Q") {
      return;
    }
  }
}
