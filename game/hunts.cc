/*
 * Runs the deer, bear and grouse hunts. Each one loops: with licence, sticker and gun in hand it
 * shows a sighting, lets the player shoot or leave, and ends. Otherwise it runs the checks, which
 * offer what is missing, and then tests the gear again. Quitting an offer ends the hunt, while
 * refusing one moves on to the next check, so refused items are offered again on the next round
 * until the player buys or quits.
 */
#include "game/hunts.h"

#include "game/game_state.h"
#include "game/keys.h"
#include "game/purchases.h"
#include "game/random.h"
#include "game/shot.h"
#include "kit/screen/screen_output.h"

namespace {

// The purchase reports nothing back; whether it went through shows only when the gear is next
// tested.
struct Offer {
  const char* statement;
  const char* question;
  const char* reply;
  void (*purchase)();
};

const Offer kLicenseOffer{"You don't have a license!  Can't hunt!",
                          "|2|Would you like to get one?|10|  Y/N|2| (q to quit)",
                          "Fine, suit yourself, just can't hunt, that's all.", Buy<kLicense>};
const Offer kStickerOffer{"You don't have a conservation sticker!  Can't hunt!",
                          "|2|Would you like to get one?|10|  Y/N", "Fine, just can't hunt!",
                          Buy<kSticker>};
const Offer kRifleOffer{"You don't have a rifle yet to hunt with!", "|2|Wanna get one?|10|  Y/N",
                        "Just don't cry when you can't shoot!", BuyRifle};
// Shared by the rifle and shotgun checks; BuyAmmunition is not told which gun the offer was for.
const Offer kRoundsOffer{"Might want some ammo, can't shoot nuthin' without it!",
                         "|2|Want some?|10|  Y/N", "Don't cry when ya can't shoot!", BuyAmmunition};
const Offer kShotgunOffer{
    "You don't have a shotgun hunt partridge with!", "|2|Wanna get one?|10|  Y/N",
    "Just don't cry when you see a big ol' cuvvy a birds and can't shoot!", BuyShotgun};

constexpr const char* kShootQuestion = "|2|Do you want to attempt to shoot it?|10|  Y/N";

// Y and N both give kGoOn, so the result tells only whether the player quit, not whether anything
// was bought.
CheckResult MakeOffer(const Offer& offer) {
  MoveCursor(5, 1);
  WriteColored(12, 0, 0, offer.statement, 1);
  MoveCursor(7, 1);
  WritePiped(offer.question, 0);
  switch (ReadAnswer("YNQ")) {
    case 'N':
      MoveCursor(9, 1);
      WriteColored(10, 0, 0, offer.reply, 1);
      PauseForKey();
      ClearScreen();
      return CheckResult::kGoOn;
    case 'Y':
      ClearScreen();
      offer.purchase();
      ClearScreen();
      return CheckResult::kGoOn;
    // Only Q arrives here, because ReadAnswer returns nothing but the letters it was given.
    default:
      return CheckResult::kQuit;
  }
}

// The question after the sighting; Y takes the shot, then the pause.
void ShootOrLeave(int16_t row, Animal animal) {
  MoveCursor(row, 1);
  WritePiped(kShootQuestion, 0);
  // N ends the hunt with no shot and no pause; the caller returns straight to its menu.
  if (ReadAnswer("YN") == 'N') return;
  ResolveShot(animal);
  PauseForKey();
}

void DeerScene() {
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "As you are meandering through the woods, you spot a deer.", 1);
  // The draw changes only the wording: doe and buck both reach ResolveShot as kDeer.
  const int deerKind = RandomInt(1, 2);  // 1 a doe, 2 a buck
  MoveCursor(7, 1);
  WriteColored(2, 0, 0,
               deerKind == 1
                   ? "You notice it's only a doe, but you can shoot a doe according to the license."
                   : "You notice it's a big buck!",
               1);
  ShootOrLeave(9, Animal::kDeer);
}

void SightingScene(const char* sighting, Animal animal) {
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, sighting, 1);
  ShootOrLeave(7, animal);
}

// Rounds are not part of this test. A hunter with both permits and the gun goes on to the sighting
// even with none; ammunition is offered only in a round where something tested here is missing.
bool Ready(int16_t gun) {
  return hunt().gear.hasLicense == 1 && hunt().gear.hasSticker == 1 && gun == 1;
}

// The deer and bear hunts, told apart by kind: 1 deer, 2 bear.
void RifleHunt(int16_t kind) {
  for (;;) {
    ClearScreen();
    if (Ready(hunt().gear.hasRifle)) {
      if (kind == 1) {
        DeerScene();
      } else {
        SightingScene("As you are trudging through the woods, you spot a bear.", Animal::kBear);
      }
      return;
    }
    // With only the rifle in hand, one round offers the licence, then the sticker, then rounds if
    // the chosen calibre has none. The || stops at the first quit, so no later offer appears.
    if (PermitChecks() == CheckResult::kQuit || RifleChecks() == CheckResult::kQuit) return;
  }
}

}  // namespace

void DeerHunt() { RifleHunt(1); }
void BearHunt() { RifleHunt(2); }

void GrouseHunt() {
  for (;;) {
    ClearScreen();
    if (Ready(hunt().gear.hasShotgun)) {
      SightingScene("As you are trudging through the woods, you spot a bird.", Animal::kGrouse);
      return;
    }
    if (PermitChecks() == CheckResult::kQuit || ShotgunChecks() == CheckResult::kQuit) return;
  }
}

CheckResult PermitChecks() {
  if (hunt().gear.hasLicense == 0 && MakeOffer(kLicenseOffer) == CheckResult::kQuit) {
    return CheckResult::kQuit;
  }
  if (hunt().gear.hasSticker == 0) return MakeOffer(kStickerOffer);
  return CheckResult::kGoOn;
}

CheckResult RifleChecks() {
  if (hunt().gear.hasRifle == 0 && MakeOffer(kRifleOffer) == CheckResult::kQuit) {
    return CheckResult::kQuit;
  }
  // The choice is read after the rifle offer, so one made during that purchase counts at once.
  // While rifleChoice is 0 neither test for rounds holds and no ammunition is offered.
  if (hunt().rifleChoice == 1 && hunt().gear.rounds25Odd6 == 0 &&
      MakeOffer(kRoundsOffer) == CheckResult::kQuit) {
    return CheckResult::kQuit;
  }
  if (hunt().rifleChoice == 2 && hunt().gear.rounds44Magnum == 0) return MakeOffer(kRoundsOffer);
  return CheckResult::kGoOn;
}

CheckResult ShotgunChecks() {
  if (hunt().gear.hasShotgun == 0 && MakeOffer(kShotgunOffer) == CheckResult::kQuit) {
    return CheckResult::kQuit;
  }
  // Reached even when the shotgun was refused, so shells can be offered to a player without one.
  if (hunt().gear.shells16Gauge == 0) return MakeOffer(kRoundsOffer);
  return CheckResult::kGoOn;
}
