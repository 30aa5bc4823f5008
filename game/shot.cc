/*
 * Decides one shot at an animal and applies the outcome to the player's record and the ammunition.
 * ResolveShot makes three random draws, lets the weather end the game first, then compares the hit
 * roll with a band from 1 to 4 derived from the hunt chance. A hit and a miss both go through
 * UseRound. A hit also adds experience, strength and defense, halved for a deer or bear when the
 * hunter has no knife.
 */
#include "game/shot.h"

#include <algorithm>

#include "game/farewell.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/player_math.h"
#include "game/random.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"

namespace {

struct AnimalTexts {
  const char* hit;
  const char* miss[4];  // by band
  // True when the kill is worth half without a knife.
  bool knifeRule;
};

const AnimalTexts& TextsOf(Animal animal) {
  // Static, so the reference returned stays valid after the call.
  static const AnimalTexts kDeer{"You got the deer!",
                                 {"You missed the deer.", "You missed the deer.",
                                  "You missed the deer.", "You missed the deer."},
                                 true};
  static const AnimalTexts kBear{"You got the bear!",
                                 {"You missed the bear.", "You missed the bear.",
                                  "You missed the bear.", "You missed the bear."},
                                 true};
  static const AnimalTexts kGrouse{"You got the partridge!",
                                   {"You missed the bird.", "You missed the partridge.",
                                    "You missed the bird.", "You missed the bird."},
                                   false};
  switch (animal) {
    case Animal::kDeer:
      return kDeer;
    case Animal::kBear:
      return kBear;
    case Animal::kGrouse:
      break;
  }
  return kGrouse;
}

[[noreturn]] void DieInBadWeather() {
  ClearScreen();
  MoveCursor(12, 20);
  WriteColored(12, 0, 0, "Bad weather has struck.", 1);
  MoveCursor(13, 20);
  WriteColored(12, 0, 0, "Because you have no survival kit, you're dead.", 1);
  MoveCursor(15, 20);
  WriteColored(15, 0, 0, "Thanks for playin'!", 1);
  // Stored before ReturnToLord, since nothing after that call runs.
  run().player.deathCode = 5;
  PauseForKey();
  ReturnToLord();
}

// One round of the gun the animal needs; the count may go below zero.
void UseRound(Animal animal) {
  if (animal == Animal::kGrouse) {
    AddClamped(hunt().gear.shells16Gauge, -1);
  } else if (hunt().rifleChoice == 1) {
    AddClamped(hunt().gear.rounds25Odd6, -1);
  } else if (hunt().rifleChoice == 2) {
    AddClamped(hunt().gear.rounds44Magnum, -1);
  }
}

// The fields a kill rewards, as they stood before the shot.
struct Standing {
  int32_t experience;
  int16_t strength;
  int16_t defense;
};

// The reward reckoned from `before`, so that a field stopped at its limit by the hit's
// reward still ends at the net gain once the knife penalty is taken.
void Reward(const Standing& before, int32_t experience, int16_t strengthAndDefense) {
  run().player.experience = before.experience;
  run().player.strength = before.strength;
  run().player.defense = before.defense;
  AddClamped(run().player.experience, experience);
  AddClamped(run().player.strength, strengthAndDefense);
  AddClamped(run().player.defense, strengthAndDefense);
}

}  // namespace

void ResolveShot(Animal animal) {
  // Needs a huntChance of at least 1, or the range would end below 0. The draws are made before
  // any outcome is looked at, so a shot takes three even when the weather ends it.
  int shotRoll = RandomInt(0, hunt().huntChance - 1);
  int hitRoll = RandomInt(1, 5);
  int weatherRoll = RandomInt(1, 5);
  if (weatherRoll == 1 && hunt().gear.hasSurvivalKit == 0) DieInBadWeather();

  const AnimalTexts& texts = TextsOf(animal);
  // A higher huntChance opens higher bands. At 25 the roll is 0-24 and the band 1, a hit in 1 of
  // 5; a roll of 60 gives 60 / 25 + 1 = 3, a hit in 3 of 5.
  int band = std::min(shotRoll / 25 + 1, 4);  // 0-24, 25-49, 50-74, 75 up
  MoveCursor(12, 1);
  if (hitRoll > band) {
    WriteColored(10, 0, 0, texts.miss[band - 1], 1);
    UseRound(animal);
    return;
  }
  WriteColored(10, 0, 0, texts.hit, 1);
  const Standing before{run().player.experience, run().player.strength, run().player.defense};
  Reward(before, 250, 100);
  UseRound(animal);
  if (texts.knifeRule && hunt().gear.hasKnife == 0) {
    MoveCursor(14, 1);
    WriteColored(2, 0, 0,
                 "Unfortunately, you don't have a knife, so that will take some points away.", 1);
    PauseForKey();
    // Starts again from `before` with half the reward: experience that went from 1000 to 1250 now
    // becomes 1125.
    Reward(before, 250 - 125, 100 - 50);
  }
}
