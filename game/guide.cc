/*
 * Shows four hunting tips, one drawn from each group of three, and rewards the player for
 * listening. A flag in the visit's HuntState lets this happen once; later calls show a reminder
 * and return before any draw or reward.
 */
#include "game/guide.h"

#include "game/game_state.h"
#include "game/keys.h"
#include "game/player_math.h"
#include "game/random.h"
#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"

namespace {

// The number of tips has to match the range drawn in GuideHotSpots, 1 to 3.
struct TipGroup {
  int16_t row;
  int16_t colour;
  const char* tips[3];
};

// Drawn in this order: deer, bear, birds, ducks.
const TipGroup kGroups[] = {
    {9,
     10,
     {"The deer are roaming the valley.",
      "The deer hunting is good along the pine tree and hardwood transition.",
      "The mountains seem a good retreat for the deer right now."}},
    {11,
     2,
     {"The bears are hidin' in the swamp.", "The bears must be hungry, check the berries out.",
      "The bears are hangin' out in the hardwoods."}},
    {13,
     10,
     {"The popple whips seem to be producing good partridge and woodcock lately.",
      "Been seeing lotsa birds in the pines.",
      "The hardwood and pine transition zone seems to be good feed for the birds."}},
    {15,
     2,
     {"The ponds are producing a lotta ducks the last few days.",
      "The ducks are travelling the rivers for food.",
      "Must be good cover in the marsh for the ducks."}},
};

}  // namespace

void GuideHotSpots() {
  ClearScreen();
  if (hunt().heardHotSpots == 1) {
    MoveCursor(5, 1);
    WriteColored(12, 0, 0, "I've already said the good spots for today.", 1);
    PauseForKey();
    return;
  }
  int drawn[4];
  // Draws run from 1 and the tips from 0: a 3 for the second group picks index 2, the bears in the
  // hardwoods.
  for (int& tip : drawn) tip = RandomInt(1, 3);
  MoveCursor(5, 1);
  WriteColored(5, 0, 0, "Even before you can ask what's good, Orvald says:", 1);
  WriteColored(5, 0, 0, "'I know you'll need help, here's a list of hot spots.'", 1);
  for (int group = 0; group < 4; ++group) {
    MoveCursor(kGroups[group].row, 1);
    WriteColored(kGroups[group].colour, 0, 0, kGroups[group].tips[drawn[group] - 1], 1);
  }
  // Adds nothing once the chance is 90, but the flag is still set and the experience still paid.
  RaiseHuntChance();
  hunt().heardHotSpots = 1;
  AddClamped(run().player.experience, 100);
  PauseForKey();
}
