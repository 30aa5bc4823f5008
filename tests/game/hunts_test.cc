// ctest label: quick

#include <functional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"
#include "tests/support/scripted_random.h"

namespace {

// Plays the deer, bear and bird hunts, chosen with D, B and G in the Hunting Menu, up to the
// question whether to shoot. A hunter who lacks something is first offered a license, a sticker, a
// gun and rounds, in that order, and what he has in hunt().gear decides which offers he sees. The
// tests set up that gear in Start, then refuse, quit or accept the offers and check the screen,
// the gold and the gear. The texts below are shared by several tests, so a changed wording is
// mended in one place.
const char kLicenseStatement[] = "You don't have a license!  Can't hunt!";
// This question alone mentions q, but q is taken at the other offers as well, as QuitAtOfferTest
// shows.
const char kLicenseQuestion[] = "|2|Would you like to get one?|10|  Y/N|2| (q to quit)";
const char kStickerStatement[] = "You don't have a conservation sticker!  Can't hunt!";
const char kRifleStatement[] = "You don't have a rifle yet to hunt with!";
// Used for rifle rounds and shotgun shells alike.
const char kRoundsStatement[] = "Might want some ammo, can't shoot nuthin' without it!";
const char kShotgunStatement[] = "You don't have a shotgun hunt partridge with!";
const char kShootQuestion[] = "|2|Do you want to attempt to shoot it?|10|  Y/N";

// Gives what a deer or bear hunt asks for before it starts. Neither rounds nor rifleChoice are
// set: with these three in hand the hunt begins without an offer of ammunition.
void ReadyForRifle() {
  hunt().gear.hasLicense = 1;
  hunt().gear.hasSticker = 1;
  hunt().gear.hasRifle = 1;
}

using HuntSceneTest = GameSession;

// Owning no rounds does not hold up a hunter who has license, sticker and rifle, even with a rifle
// chosen. The rounds offer turns up in the tests where one of the three was missing at the start.
TEST_F(HuntSceneTest, AHunterWithoutRoundsGoesStraightToTheDeer) {
  // The single draw decides the animal: 1 is the doe, 2 the buck of the next test.
  ScriptRandom({1});
  Start([] {
    ReadyForRifle();
    hunt().rifleChoice = 1;
  });
  Keys("GD");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "As you are meandering through the woods, you spot a deer.", 2));
    EXPECT_TRUE(TextAt(
        7, 1, "You notice it's only a doe, but you can shoot a doe according to the license.", 2));
    EXPECT_TRUE(PipedAt(9, 1, kShootQuestion));
  });
  Key("n");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    // Declining the shot changes neither the rounds nor the experience the player came with.
    EXPECT_EQ(hunt().gear.rounds25Odd6, 0);
    EXPECT_EQ(run().player.experience, 1234);
  });
  Play();
}

TEST_F(HuntSceneTest, ABuckIsNamedAsSuch) {
  ScriptRandom({2});
  Start(ReadyForRifle);
  Keys("GD");
  Check([this] {
    EXPECT_TRUE(TextAt(7, 1, "You notice it's a big buck!", 2));
    EXPECT_TRUE(RowBlank(8));
  });
  Key("N");
  Play();
}

struct SceneCase {
  std::string key;
  std::function<void()> setup;
  std::string sighting;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside SceneCase. The setup is
// left out because a function has no readable form.
void PrintTo(const SceneCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "sighting", c.sighting);
}

class SightingSceneTest : public GameSession, public ::testing::WithParamInterface<SceneCase> {};

// The bear and the bird have no line on doe or buck, so the question stands on row 7 instead of
// the deer's row 9.
TEST_P(SightingSceneTest, ShowsTheAnimalAndAsksOnRow7) {
  const SceneCase& c = GetParam();
  Start(c.setup);
  Keys("G" + c.key);
  Check([this, &c] {
    EXPECT_TRUE(TextAt(5, 1, c.sighting, 2));
    EXPECT_TRUE(PipedAt(7, 1, kShootQuestion));
  });
  // Here q is no way out, unlike at the offers: the question takes only Y or N. The mark is set
  // anew before each key, so a redraw is pinned to the key that caused it.
  for (const char* key : {"x", "q", "\r"}) {
    Mark();
    Key(key);
    Check([this] { EXPECT_TRUE(Marked()); });  // ignored, nothing shown
  }
  Key("N");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

INSTANTIATE_TEST_SUITE_P(
    Hunts, SightingSceneTest,
    ::testing::Values(SceneCase{"B", ReadyForRifle,
                                "As you are trudging through the woods, you spot a bear."},
                      SceneCase{"G",
                                [] {
                                  hunt().gear.hasLicense = 1;
                                  hunt().gear.hasSticker = 1;
                                  hunt().gear.hasShotgun = 1;
                                },
                                "As you are trudging through the woods, you spot a bird."}),
    NamedBy([](const SceneCase& c) { return BytesName(c.key); }));

// One hunt and the texts of its gun offer, the part that differs between rifle and shotgun.
struct DeclineAllCase {
  std::string key;
  std::string gunStatement;
  std::string gunQuestion;
  std::string gunReply;
};

void PrintTo(const DeclineAllCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "gunStatement", c.gunStatement, "gunQuestion", c.gunQuestion,
              "gunReply", c.gunReply);
}

class DeclineEveryOfferTest : public GameSession,
                              public ::testing::WithParamInterface<DeclineAllCase> {};

// The player starts with no gear at all, so the whole chain of offers is seen. Each refusal shows
// a reply and waits for a key before the next offer.
TEST_P(DeclineEveryOfferTest, MakesEachOfferWithItsReplyThenStartsOver) {
  const DeclineAllCase& c = GetParam();
  Keys("G" + c.key);
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kLicenseStatement, 12));
    EXPECT_TRUE(PipedAt(7, 1, kLicenseQuestion));
  });
  Key("n");
  Check([this] {
    EXPECT_TRUE(TextAt(9, 1, "Fine, suit yourself, just can't hunt, that's all.", 10));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
  });
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kStickerStatement, 12));
    EXPECT_TRUE(PipedAt(7, 1, "|2|Would you like to get one?|10|  Y/N"));
    // The reply to the license offer stood on this row, so an empty row shows that the screen was
    // cleared in between.
    EXPECT_TRUE(RowBlank(9));
  });
  Key("N");
  Check([this] { EXPECT_TRUE(TextAt(9, 1, "Fine, just can't hunt!", 10)); });
  Key(" ");
  Check([this, &c] {
    EXPECT_TRUE(TextAt(5, 1, c.gunStatement, 12));
    EXPECT_TRUE(PipedAt(7, 1, c.gunQuestion));
  });
  Key("N");
  Check([this, &c] { EXPECT_TRUE(TextAt(9, 1, c.gunReply, 10)); });
  Key(" ");
  // The rifle hunts skip this offer because no rifle was ever chosen, so there is no kind of round
  // to sell; WithNoRifleChosenNoRoundsAreOffered checks that by itself.
  if (c.key == "G") {  // no shells either
    Check([this] {
      EXPECT_TRUE(TextAt(5, 1, kRoundsStatement, 12));
      EXPECT_TRUE(PipedAt(7, 1, "|2|Want some?|10|  Y/N"));
    });
    Key("N");
    Check([this] { EXPECT_TRUE(TextAt(9, 1, "Don't cry when ya can't shoot!", 10)); });
    Key(" ");
  }
  // Refusing everything does not lead back to the menu. The checks begin again at the license, and
  // Q is what ends them.
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kLicenseStatement, 12));  // the hunt starts over
    EXPECT_TRUE(RowBlank(9));
  });
  Key("Q");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    // The player came with 1500, so a round of refusals costs nothing.
    EXPECT_EQ(run().player.gold, 1500);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(
    Hunts, DeclineEveryOfferTest,
    ::testing::Values(DeclineAllCase{"D", kRifleStatement, "|2|Wanna get one?|10|  Y/N",
                                     "Just don't cry when you can't shoot!"},
                      DeclineAllCase{"B", kRifleStatement, "|2|Wanna get one?|10|  Y/N",
                                     "Just don't cry when you can't shoot!"},
                      DeclineAllCase{"G", kShotgunStatement, "|2|Wanna get one?|10|  Y/N",
                                     "Just don't cry when you see a big ol' cuvvy a birds and "
                                     "can't shoot!"}),
    NamedBy([](const DeclineAllCase& c) { return BytesName(c.key); }));

// An offer to quit at: the gear that leads to it, the key of the hunt, the keys for offers that
// come earlier, and the text that proves the right offer is up.
struct QuitCase {
  std::string name;
  std::function<void()> setup;
  std::string hunt;
  std::string before;  // keys that reach the offer
  std::string statement;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "hunt", c.hunt, "before", c.before, "statement", c.statement);
}

class QuitAtOfferTest : public GameSession, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitAtOfferTest, QGoesBackToTheHuntingMenuAndLeavesNoTrace) {
  const QuitCase& c = GetParam();
  Start(c.setup);
  // Where before is "N ", the N refuses an earlier offer and the space ends the wait after its
  // reply.
  Keys("G" + c.hunt + c.before);
  Check([this, &c] { EXPECT_TRUE(TextAt(5, 1, c.statement, 12)); });
  Key("q");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    // The prompt to press a key would stand on this row, so quitting goes to the menu without
    // another wait.
    EXPECT_TRUE(RowBlank(24));
  });
  // A quit that was remembered would end this second hunt at once. The gear is unchanged, so the
  // same keys must reach the same offer.
  Key(c.hunt);  // the same hunt again starts normally
  Keys(c.before);
  Check([this, &c] { EXPECT_TRUE(TextAt(5, 1, c.statement, 12)); });
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

// Each setup grants just enough to make the wanted offer come up, with the hunts mixed so that D,
// B and G all have a turn.
INSTANTIATE_TEST_SUITE_P(Offers, QuitAtOfferTest,
                         ::testing::Values(QuitCase{"License", [] {}, "D", "", kLicenseStatement},
                                           QuitCase{"Sticker", [] { hunt().gear.hasLicense = 1; },
                                                    "B", "", kStickerStatement},
                                           QuitCase{"Rifle",
                                                    [] {
                                                      hunt().gear.hasLicense = 1;
                                                      hunt().gear.hasSticker = 1;
                                                    },
                                                    "D", "", kRifleStatement},
                                           QuitCase{"RifleRounds",
                                                    [] {
                                                      hunt().gear.hasLicense = 1;
                                                      hunt().gear.hasSticker = 1;
                                                      // hasRifle stays 0, so the rifle is offered first
                                                      // and refused by "N "; the choice made here is what
                                                      // then brings up the rounds.
                                                      hunt().rifleChoice =
                                                          2;  // chosen, but the bank was declined
                                                    },
                                                    "D", "N ", kRoundsStatement},
                                           QuitCase{"Shotgun",
                                                    [] {
                                                      hunt().gear.hasLicense = 1;
                                                      hunt().gear.hasSticker = 1;
                                                    },
                                                    "G", "", kShotgunStatement},
                                           QuitCase{"Shells",
                                                    [] {
                                                      // The license is left out on purpose. With all three
                                                      // in hand the bird would appear at once, but with a
                                                      // license refused the checks go on, find sticker and
                                                      // shotgun, and stop at the shells.
                                                      hunt().gear.hasSticker = 1;
                                                      hunt().gear.hasShotgun = 1;
                                                    },
                                                    "G", "N ", kRoundsStatement}),
                         ByName());

using PreHuntTest = GameSession;

// Follows a purchase made inside the checks: the rifle bought at one offer must count at the next,
// and the hunt then starts without going back to the menu.
TEST_F(PreHuntTest, ARifleBoughtInTheChecksIsFollowedByItsRoundsThenTheHunt) {
  // Used up only when the deer appears, after both purchases; 2 makes it a buck.
  ScriptRandom({2});
  Start([] {
    hunt().gear.hasLicense = 1;
    hunt().gear.hasSticker = 1;
  });
  Keys("GD");
  Check([this] { EXPECT_TRUE(TextAt(5, 1, kRifleStatement, 12)); });
  Key("Y");
  Check(
      [this] { EXPECT_TRUE(TextAt(5, 1, "You consult the shop owner on what gun to buy...", 2)); });
  // The 1 picks the rifle and the space leaves the shop's screen; the rounds below are bought the
  // same way.
  Key("1");
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kRoundsStatement, 12));
    EXPECT_TRUE(PipedAt(7, 1, "|2|Want some?|10|  Y/N"));
    EXPECT_TRUE(RowBlank(14));  // the rifle's screen was cleared
    EXPECT_EQ(hunt().rifleChoice, 1);
  });
  Key("Y");
  Check([this] { EXPECT_TRUE(TextAt(5, 1, "Here is the ammunition available:", 2)); });
  Key("2");
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "As you are meandering through the woods, you spot a deer.", 2));
    EXPECT_TRUE(TextAt(7, 1, "You notice it's a big buck!", 2));
    // The second choice of ammunition is 50 rounds, and they are counted under the rifle chosen
    // above.
    EXPECT_EQ(hunt().gear.rounds25Odd6, 50);
    // 500 for the rifle and 25 for the rounds leave 975.
    EXPECT_EQ(run().player.gold, 1500 - 500 - 25);
  });
  Key("N");
  QuitFromHuntingMenu();
  Play();
}

TEST_F(PreHuntTest, ALicenceBoughtInTheChecksIsFollowedByTheStickerOffer) {
  // This Y only takes up the offer. The purchase has a question of its own with the price, so a
  // second Y is needed before gold is spent.
  Keys("GDY");
  Check([this] {
    EXPECT_TRUE(
        PipedAt(5, 1, "|2|Do you want to purchase a license?|10|  Y/N  |2|(|15|25|2| gold)"));
  });
  Key("Y");
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kStickerStatement, 12));
    EXPECT_TRUE(RowBlank(12));
    EXPECT_EQ(hunt().gear.hasLicense, 1);
    // 1500 less the 25 of the price shown.
    EXPECT_EQ(run().player.gold, 1475);
  });
  Key("Q");
  Play();
}

// Accepting an offer is enough to move on, whether or not the purchase succeeds: the sticker comes
// next although hasLicense is still 0.
TEST_F(PreHuntTest, AnOfferTakenButNotPaidForGoesOnToTheNextOffer) {
  Start([] { run().player.gold = 0; });
  Keys("GDYY");  // the licence offer, then the purchase, which finds no gold
  Check([this] { EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12)); });
  // This key only ends the wait after the message. Were it also read as an answer, the sticker
  // offer checked next would already be refused.
  Key("N");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, kStickerStatement, 12));
    EXPECT_TRUE(RowBlank(16));
    EXPECT_EQ(hunt().gear.hasLicense, 0);
  });
  Key("Q");
  Play();
}

TEST_F(PreHuntTest, OtherKeysAtAnOfferAreIgnored) {
  Keys("GD");
  // The space and the return are here because they end a page's wait but must not answer an offer.
  for (const char* key : {"x", "\r", "1", " "}) {
    Mark();
    Key(key);
    Check([this] {
      EXPECT_TRUE(Marked());
      EXPECT_TRUE(TextAt(5, 1, kLicenseStatement, 12));
      EXPECT_TRUE(RowBlank(9));
    });
  }
  Key("Q");
  Play();
}

// The counterpart of the RifleRounds case above, with rifleChoice left alone. After the refusal
// the checks start over, pass license and sticker, and stop at the rifle again; a rounds offer
// would show its own text on row 5.
TEST_F(PreHuntTest, WithNoRifleChosenNoRoundsAreOffered) {
  Start([] {
    hunt().gear.hasLicense = 1;
    hunt().gear.hasSticker = 1;
  });
  Keys("GDN ");
  Check([this] { EXPECT_TRUE(TextAt(5, 1, kRifleStatement, 12)); });  // straight round again
  Key("Q");
  Play();
}

}  // namespace
