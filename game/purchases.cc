/*
 * Runs the shop's purchases: one flow shared by the yes-or-no items, and one each for the rifles,
 * the shotgun and ammunition. A flow loops on its screen until a key settles it, turns away a
 * player who already owns the item or gun, and calls PaymentStep before it changes any gear. If
 * the payment is not declined, the gear is recorded in hunt(), and the price and any gains are
 * applied to run().player. The digits on the screens are table indexes plus one.
 */
#include "game/purchases.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "game/game_state.h"
#include "game/keys.h"
#include "game/payment.h"
#include "game/player_math.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"

namespace {

// A text with its marks filled in: "{price}" the price, "{rounds}" the rounds.
std::string Filled(std::string text, int32_t price, int32_t rounds = 0) {
  // Replaces the first occurrence of each mark. A mark the text lacks is passed over, which lets
  // offers without rounds leave that argument at 0. With price 25 and rounds 50, "{price} |2|gold
  // for |15|{rounds}" becomes "25 |2|gold for |15|50".
  for (const auto& [mark, value] : {std::pair{"{price}", price}, std::pair{"{rounds}", rounds}}) {
    if (size_t at = text.find(mark); at != std::string::npos) {
      text.replace(at, std::string_view(mark).size(), std::to_string(value));
    }
  }
  return text;
}

// An item already owned: its text in light red and a pause.
void ShowAlreadyHave(const char* text) {
  MoveCursor(5, 1);
  WriteColored(12, 0, 0, text, 1);
  PauseForKey();
}

void WriteLines(int16_t row, const Lines& lines) {
  MoveCursor(row, 1);
  for (const char* line : lines) {
    // Unused entries of the array are null, so a two-line confirmation writes two lines.
    if (line != nullptr) WriteColored(2, 0, 0, line, 1);
  }
}

// A gun bought: the screen's two lines at `row`, then the gun's gains and price.
void SellGun(int16_t row, const Lines& lines, int32_t price) {
  WriteLines(row, lines);
  // The gains are the same for the rifles and the shotgun; only the lines and the price differ.
  AddClamped(run().player.strength, 25);
  AddClamped(run().player.experience, 100);
  AddClamped(run().player.gold, -price);
  PauseForKey();
}

// The rifles on offer, by the digit that chooses them.
struct RifleChoice {
  int32_t price;
  const char* line;  // after its digit
  const char* bought;
};

// The order matters beyond this screen: the digit is kept in hunt().rifleChoice, and a shot takes
// a 25-odd-6 round for 1 and a .44 magnum round for 2.
constexpr RifleChoice kRifles[] = {
    {500, "25-odd-6 equipped with scope - |15|{price} |2|gold",
     "You've purchased an excellent weapon for long-range shooting!"},
    {400, ".44 magnum rifle - |15|{price} |2|gold",
     "You've purchased an excellent short-range weapon!"},
};

constexpr int32_t kShotgunPrice = 300;

void DrawRifleScreen() {
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "You consult the shop owner on what gun to buy...", 1);
  WriteColored(2, 0, 0, "'So ya wanna go a huntin' 'eh?  Well then, here are", 1);
  WriteColored(2, 0, 0, "some of the best rifles currently available:'", 1);
  MoveCursor(9, 1);
  for (size_t i = 0; i < std::size(kRifles); ++i) {
    WritePiped(
        "|10|" + std::to_string(i + 1) + ".|2|  " + Filled(kRifles[i].line, kRifles[i].price),
        i + 1 < std::size(kRifles) ? 1 : 0);
  }
  MoveCursor(12, 1);
  WritePiped("|2|Choice|10|:  |2|(0 to exit)  ", 0);
}

void DrawShotgunScreen() {
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "So you want a shotgun, eh?", 1);
  WriteColored(2, 0, 0, "Well, here's the only shotgun available:", 1);
  MoveCursor(8, 1);
  WritePiped(Filled("|10|1.|2|  16 guage shotgun  |15|{price}|2| gold", kShotgunPrice), 0);
  MoveCursor(10, 1);
  WriteColored(2, 0, 0, "Enter choice (0 to exit):  ", 0);
}

// The rounds on offer, by the digit that chooses them, each at the one price.
struct AmmunitionChoice {
  // Points to the gear field that holds these rounds, so that BuyAmmunition can add to the right
  // count without a case for each gun.
  int16_t GearFlags::*count;
  int16_t rounds;
  const char* line;  // after its digit
  Lines bought;
};

constexpr AmmunitionChoice kAmmunition[] = {
    {&GearFlags::shells16Gauge,
     25,
     "16 guage    |15|{price} |2|gold for |15|{rounds}|2| rounds",
     {"You've purchased shells for your 16 guage shotgun.",
      "You can now blast those birds outta the sky!"}},
    {&GearFlags::rounds25Odd6,
     50,
     "25-odd-6    |15|{price} |2|gold for |15|{rounds}|2| rounds",
     {"You've purchased ammo for your 25-odd-6 rifle.", "Now you can enjoy the deer/bear hunt!"}},
    {&GearFlags::rounds44Magnum,
     50,
     ".44 magnum  |15|{price} |2|gold for |15|{rounds}|2| rounds",
     {"You've purchased ammo for your .44 magnum rifle.", "Now enjoy the deer or bear hunt!"}},
};

constexpr int32_t kAmmunitionPrice = 25;

void DrawAmmunitionScreen() {
  // Cleared here because BuyAmmunition does not do it; the rifle and shotgun flows clear the
  // screen before they draw.
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "Here is the ammunition available:", 1);
  MoveCursor(7, 1);
  for (size_t i = 0; i < std::size(kAmmunition); ++i) {
    const AmmunitionChoice& choice = kAmmunition[i];
    WritePiped("|15|" + std::to_string(i + 1) + ".|10|  " +
                   Filled(choice.line, kAmmunitionPrice, choice.rounds),
               1);
  }
  MoveCursor(12, 1);
  WriteColored(2, 0, 0, "Choice (0 to exit):  ", 0);
}

}  // namespace

void BuyOneOff(const OneOffItem& item) {
  for (;;) {
    ClearScreen();
    if (hunt().gear.*item.flag == 1) {
      ShowAlreadyHave(item.alreadyHave);
      return;
    }
    MoveCursor(5, 1);
    WritePiped(Filled(item.offer, item.price), 0);
    std::string key = ReadUpperKey();
    if (key == "N") return;
    // A key other than Y or N clears the screen and asks again.
    if (key != "Y") continue;
    // Nothing has been recorded yet, so a declined payment leaves the flag and the experience as
    // they were.
    if (PaymentStep(item.price) == Payment::kDeclined) return;
    WriteLines(12, item.confirmation);
    hunt().gear.*item.flag = 1;
    if (item.raisesChance) RaiseHuntChance();
    AddClamped(run().player.experience, item.experience);
    // The price comes off the gold on hand here, after the gains. A map, for example, adds 50
    // experience, raises the hunt chance and costs 10 gold.
    AddClamped(run().player.gold, -item.price);
    PauseForKey();
    return;
  }
}

void BuyRifle() {
  for (;;) {
    ClearScreen();
    // Tested before a digit is read, so a rifle's owner cannot overwrite the rifleChoice that says
    // which rounds the gun uses.
    if (hunt().gear.hasRifle == 1) {
      ShowAlreadyHave("You already have a rifle!");
      return;
    }
    DrawRifleScreen();
    hunt().rifleChoice = ReadDigitKey();
    if (hunt().rifleChoice == 0) return;
    // The cast keeps the comparison signed. With two rifles, a 3 or higher redraws the screen.
    if (hunt().rifleChoice > static_cast<int16_t>(std::size(kRifles))) continue;
    const RifleChoice& rifle = kRifles[hunt().rifleChoice - 1];
    if (PaymentStep(rifle.price) == Payment::kDeclined) return;
    hunt().gear.hasRifle = 1;
    SellGun(
        14,
        {rifle.bought, "Your experience and strength have increased! (besides being able to hunt)"},
        rifle.price);
    return;
  }
}

void BuyShotgun() {
  for (;;) {
    ClearScreen();
    if (hunt().gear.hasShotgun == 1) {
      ShowAlreadyHave("You already have a shotgun!");
      return;
    }
    DrawShotgunScreen();
    int16_t choice = ReadDigitKey();
    if (choice == 0) return;
    if (choice > 1) continue;
    if (PaymentStep(kShotgunPrice) == Payment::kDeclined) return;
    hunt().gear.hasShotgun = 1;
    SellGun(13,
            {"You've purchased an excellent shotgun for bird hunting.",
             "Besides being able to grouse and waterfowl hunt, your",
             "Experience and Strength have raised."},
            kShotgunPrice);
    return;
  }
}

void BuyAmmunition() {
  for (;;) {
    DrawAmmunitionScreen();
    int16_t choice = ReadDigitKey();
    if (choice == 0) return;
    if (choice > static_cast<int16_t>(std::size(kAmmunition))) continue;
    // Declining here goes back to the ammunition list, where the other flows return to their
    // caller.
    if (PaymentStep(kAmmunitionPrice, PaymentForm::kAmmunition) == Payment::kDeclined) continue;
    const AmmunitionChoice& bought = kAmmunition[choice - 1];
    ClearScreen();
    WriteLines(10, bought.bought);
    AddClamped(run().player.gold, -kAmmunitionPrice);
    // There is no ownership test, so the same kind can be bought again, and the new rounds add to
    // those already held.
    AddClamped(hunt().gear.*bought.count, bought.rounds);
    PauseForKey();
    return;
  }
}
