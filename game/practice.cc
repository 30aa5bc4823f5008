/*
 * Sells a lesson that raises the player's hunt chance and experience. The offer is made only while
 * the chance is below 90. PaymentStep then settles whether the player can pay, by way of the bank
 * if need be, and GiveLesson takes the gold and adds the gains.
 */
#include "game/practice.h"

#include <string>

#include "game/game_state.h"
#include "game/keys.h"
#include "game/payment.h"
#include "game/player_math.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"

namespace {

// The offer's text spells out 25 in two places; change them together with this price.
constexpr int32_t kLessonPrice = 25;

void DrawOffer() {
  MoveCursor(5, 1);
  WriteColored(2, 0, 0, "Practicing is a good way to increase your chances of success.", 1);
  WriteColored(2, 0, 0, "It also increases other things, like your experience.", 1);
  MoveCursor(8, 1);
  WriteColored(2, 0, 0, "The Guide and Shop owner, Orvald, says:", 1);
  MoveCursor(10, 1);
  WritePiped("|2|'For|10| 25 |2|gold you can practice your huntin' skills.", 1);
  WriteColored(2, 0, 0,
               "It'll help ya in the long run, and during practice, everything is provided", 1);
  WriteColored(2, 0, 0, "for you.  You only have to pay 25 gold for a lesson!'", 1);
  MoveCursor(14, 1);
  WritePiped("|2|Do you want to practice?|10|  Y/N", 0);
}

void GiveLesson() {
  ClearScreen();
  MoveCursor(10, 1);
  WriteColored(2, 0, 0, "You go out practicing with the shop owner and become quite skilled.", 1);
  WriteColored(2, 0, 0, "You have greatly increased your chances of success.", 1);
  WriteColored(2, 0, 0, "You also raised your experience.", 1);
  AddClamped(run().player.experience, 100);
  // PaymentStep only makes sure the gold is there; the price is taken here. A player with exactly
  // 25 is left with 0.
  AddClamped(run().player.gold, -kLessonPrice);
  RaiseHuntChance();
  PauseForKey();
}

}  // namespace

void PracticeLesson() {
  for (;;) {
    ClearScreen();
    // Tested before the offer, so no gold goes on a lesson that could not raise the chance: a
    // lesson at 80 brings it to 90, and the next visit ends here.
    if (hunt().huntChance >= 90) {
      MoveCursor(5, 1);
      WriteColored(2, 0, 0, "Sorry bud, but you can't increase your chances anymore.", 1);
      PauseForKey();
      return;
    }
    DrawOffer();
    std::string key = ReadUpperKey();
    if (key == "N") {
      MoveCursor(16, 1);
      WriteColored(2, 0, 0,
                   "Fine, suit yourself, just don't cry to me when you can't kill nuthin'!", 1);
      PauseForKey();
      return;
    }
    // Any other key starts over with a clean screen and the offer.
    if (key != "Y") continue;
    // Refusing the bank gives kDeclined, and the visit ends without a lesson or its price.
    if (PaymentStep(kLessonPrice) == Payment::kPay) GiveLesson();
    return;
  }
}
