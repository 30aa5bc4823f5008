/*
 * Runs each sale in the shop, from the question on the screen to the change in gear, gold and
 * experience. The one-time items share BuyOneOff and differ only in a constant OneOffItem, while
 * rifle, shotgun and ammunition have loops of their own because they ask for a number. Gear is
 * kept in hunt(); gold, experience and strength are kept in the run() player. PaymentStep has to
 * come before these changes, because the code after it subtracts the price without testing the
 * purse again.
 */
#include "game/purchases.h"

#include <array>
#include <cstdint>
#include <string>

#include "game/game_state.h"
#include "game/keys.h"
#include "game/payment.h"
#include "game/player_math.h"
#include "kit/files/player_record.h"
#include "kit/run/door_run.h"
#include "kit/terminal/screen_output.h"

namespace {

// A screen's lines of text, at most three; those not used are null.
using Lines = std::array<const char*, 3>;

// What BuyOneOff needs to know of one item. The flag is a pointer to a member of GearFlags, so one
// routine can test and set whichever gear field the item stands for. The offer spells out the
// price as text, so price and offer have to be changed together.
struct OneOffItem {
  int16_t GearFlags::*flag;
  int32_t price;
  int32_t experience;
  bool raisesChance;
  const char* alreadyHave;
  const char* offer;
  Lines confirmation;
};

constexpr OneOffItem kLicense{
    &GearFlags::hasLicense,
    25,
    250,
    false,
    "You already have a license!",
    "|2|Do you want to purchase a license?|10|  Y/N  |2|(|15|25|2| gold)",
    {"You've purchased an all around license (good for everything)",
     "You are now able to hunt what you please, and your", "Experience has raised."}};

constexpr OneOffItem kSticker{
    &GearFlags::hasSticker,
    25,
    250,
    false,
    "You already have a conservation sticker!",
    "|2|Do you want to purchase a conservation sticker?|10|  Y/N|2| (|15|25 |2|gold)",
    {"Now that you have your conservation sticker, you",
     "will be able to hunt (if you have a license).", "Your Experience has raised."}};

// Only two confirmation lines are given here, so the third element of Lines becomes null and
// WriteLines passes over it.
constexpr OneOffItem kMap{&GearFlags::hasMap,
                          10,
                          50,
                          true,
                          "You already have a map!",
                          "|2|Do you want to purchase a map?|10|  Y/N|2| (|15|10|2| gold)",
                          {"You're Experience has risen since the purchase of your map.",
                           "You're also more likely to be successful on the hunt."}};

constexpr OneOffItem kSurvivalKit{
    &GearFlags::hasSurvivalKit,
    100,
    100,
    false,
    "You already have a survival kit!",
    "|2|Do you want to purchase a survival kit?|10|  Y/N  |2|(|15|100 |2|gold)",
    {"Your chances of survival in case of bad weather have increased.",
     "Your Experience has also risen."}};

constexpr OneOffItem kKnife{
    &GearFlags::hasKnife,
    50,
    75,
    false,
    "You already have a knife!",
    "|2|Do you want to purchase a knife?|10|  Y/N |2|(|15|50|2| gold)",
    {"With the purchase of the knife, you will be able to cut your game faster.",
     "Your Experience has also increased."}};

constexpr OneOffItem kBinoculars{
    &GearFlags::hasBinoculars,
    100,
    100,
    true,
    "You already have binoculars!",
    "|2|Do you want to purchase a pair of binoculars?|10|  Y/N  |2|(|15|100|2| gold)",
    {"With the purchase of the binoculars, your chances of success are",
     "greater.  Plus your Experience has increased."}};

// An item already owned: its text in light red and a pause.
void ShowAlreadyHave(const char* text) {
  MoveCursor(5, 1);
  WriteColored(12, 0, 0, text, 1);
  PauseForKey();
}

void WriteLines(int16_t row, const Lines& lines) {
  MoveCursor(row, 1);
  for (const char* line : lines) {
    if (line != nullptr) WriteColored(2, 0, 0, line, 1);
  }
}

// Owned means that the flag is exactly 1, tested on each pass before the offer is drawn. N or a
// declined payment leaves before the item's changes, and a key other than Y or N draws the offer
// again. Buying the map, for example, sets hasMap to 1, calls RaiseHuntChance, adds 50 experience
// and takes 10 gold.
void BuyOneOff(const OneOffItem& item) {
  for (;;) {
    ClearScreen();
    if (hunt().gear.*item.flag == 1) {
      ShowAlreadyHave(item.alreadyHave);
      return;
    }
    MoveCursor(5, 1);
    WritePiped(item.offer, 0);
    std::string key = ReadUpperKey();
    if (key == "N") return;
    if (key != "Y") continue;
    if (PaymentStep(item.price) == Payment::kDeclined) return;
    WriteLines(12, item.confirmation);
    hunt().gear.*item.flag = 1;
    if (item.raisesChance) RaiseHuntChance();
    AddClamped(run().player.experience, item.experience);
    AddClamped(run().player.gold, -item.price);
    PauseForKey();
    return;
  }
}

// A gun bought: the screen's two lines at `row`, then the gun's gains and price.
void SellGun(int16_t row, const Lines& lines, int32_t price) {
  WriteLines(row, lines);
  // Each gain stops at its field's own limit: a strength of 32,760 becomes 32,767, not 32,785.
  AddClamped(run().player.strength, 25);
  AddClamped(run().player.experience, 100);
  AddClamped(run().player.gold, -price);
  PauseForKey();
}

void DrawRifleScreen() {
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "You consult the shop owner on what gun to buy...", 1);
  WriteColored(2, 0, 0, "'So ya wanna go a huntin' 'eh?  Well then, here are", 1);
  WriteColored(2, 0, 0, "some of the best rifles currently available:'", 1);
  MoveCursor(9, 1);
  WritePiped("|10|1.|2|  25-odd-6 equipped with scope - |15|500 |2|gold", 1);
  WritePiped("|10|2.|2|  .44 magnum rifle - |15|400 |2|gold", 0);
  MoveCursor(12, 1);
  WritePiped("|2|Choice|10|:  |2|(0 to exit)  ", 0);
}

void DrawShotgunScreen() {
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "So you want a shotgun, eh?", 1);
  WriteColored(2, 0, 0, "Well, here's the only shotgun available:", 1);
  MoveCursor(8, 1);
  WritePiped("|10|1.|2|  16 guage shotgun  |15|300|2| gold", 0);
  MoveCursor(10, 1);
  WriteColored(2, 0, 0, "Enter choice (0 to exit):  ", 0);
}

void DrawAmmunitionScreen() {
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "Here is the ammunition available:", 1);
  MoveCursor(7, 1);
  WritePiped("|15|1.|10|  16 guage    |15|25 |2|gold for |15|25|2| rounds", 1);
  WritePiped("|15|2.|10|  25-odd-6    |15|25 |2|gold for |15|50|2| rounds", 1);
  WritePiped("|15|3.|10|  .44 magnum  |15|25 |2|gold for |15|50|2| rounds", 1);
  MoveCursor(12, 1);
  WriteColored(2, 0, 0, "Choice (0 to exit):  ", 0);
}

struct AmmunitionChoice {
  int16_t GearFlags::*count;
  int16_t rounds;
  Lines lines;
};

// The entries stand in the order of the digits in DrawAmmunitionScreen, which also spells out the
// rounds, so a change here needs the same change in that menu.
constexpr AmmunitionChoice kAmmunition[] = {
    {&GearFlags::shells16Gauge,
     25,
     {"You've purchased shells for your 16 guage shotgun.",
      "You can now blast those birds outta the sky!"}},
    {&GearFlags::rounds25Odd6,
     50,
     {"You've purchased ammo for your 25-odd-6 rifle.", "Now you can enjoy the deer/bear hunt!"}},
    {&GearFlags::rounds44Magnum,
     50,
     {"You've purchased ammo for your .44 magnum rifle.", "Now enjoy the deer or bear hunt!"}},
};

constexpr int32_t kAmmunitionPrice = 25;

}  // namespace

void BuyLicense() { BuyOneOff(kLicense); }
void BuySticker() { BuyOneOff(kSticker); }
void BuyMap() { BuyOneOff(kMap); }
void BuySurvivalKit() { BuyOneOff(kSurvivalKit); }
void BuyKnife() { BuyOneOff(kKnife); }
void BuyBinoculars() { BuyOneOff(kBinoculars); }

// One rifle is the most a player can own, since hasRifle covers both models. What tells them apart
// later is rifleChoice, which UseRound reads after a shot to pick the ammunition to count down.
void BuyRifle() {
  for (;;) {
    ClearScreen();
    if (hunt().gear.hasRifle == 1) {
      ShowAlreadyHave("You already have a rifle!");
      return;
    }
    DrawRifleScreen();
    hunt().rifleChoice = ReadDigitKey();
    if (hunt().rifleChoice == 0) return;
    // Digits above 2 ask again, which lets the next line treat whatever is not 1 as the 400-gold
    // rifle.
    if (hunt().rifleChoice > 2) continue;
    int32_t price = hunt().rifleChoice == 1 ? 500 : 400;
    if (PaymentStep(price) == Payment::kDeclined) return;
    const char* first = hunt().rifleChoice == 1
                            ? "You've purchased an excellent weapon for long-range shooting!"
                            : "You've purchased an excellent short-range weapon!";
    hunt().gear.hasRifle = 1;
    SellGun(14,
            {first, "Your experience and strength have increased! (besides being able to hunt)"},
            price);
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
    // With a single model there is nothing to remember but the flag, so the digit stays local,
    // unlike the rifle's.
    int16_t choice = ReadDigitKey();
    if (choice == 0) return;
    if (choice > 1) continue;
    if (PaymentStep(300) == Payment::kDeclined) return;
    hunt().gear.hasShotgun = 1;
    SellGun(13,
            {"You've purchased an excellent shotgun for bird hunting.",
             "Besides being able to grouse and waterfowl hunt, your",
             "Experience and Strength have raised."},
            300);
    return;
  }
}

// Ammunition has no owned test and can be bought again and again, whether or not the player has
// the gun for it. The rounds are added to the count, not set: 10 shells left and one purchase make
// 35, and the count stops at 32,767.
void BuyAmmunition() {
  for (;;) {
    DrawAmmunitionScreen();
    int16_t choice = ReadDigitKey();
    if (choice == 0) return;
    if (choice > 3) continue;
    // A refusal goes back to the ammunition list here, while the other purchases end their flow on
    // it.
    if (PaymentStep(kAmmunitionPrice, PaymentForm::kAmmunition) == Payment::kDeclined) continue;
    // The digit counts from 1 and the table from 0: key 2 takes entry 1, which adds 50 to
    // rounds25Odd6.
    const AmmunitionChoice& bought = kAmmunition[choice - 1];
    ClearScreen();
    WriteLines(10, bought.lines);
    AddClamped(run().player.gold, -kAmmunitionPrice);
    AddClamped(hunt().gear.*bought.count, bought.rounds);
    PauseForKey();
    return;
  }
}
