// ctest label: quick
// A seeded random walk through the whole game: hundreds of keys, mostly the menus' own, into
// one visit after another, with what must hold whatever the keys were checked all the way.
#include <cctype>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/random.h"
#include "kit/files/player_record.h"
#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/game/game_session.h"

namespace {

constexpr uint32_t kSessions = 200;
constexpr int kKeysPerSession = 400;

// A sample character as the visit finds it.
struct Visitor {
  const char* name;
  int index;  // in the sample's PLAYER.DAT
  void (*adjust)(PlayerRecord&);
};

const Visitor kVisitors[] = {
    {"Bob as he is", 0, [](PlayerRecord&) {}},
    {"Lady Grey as she is", 1, [](PlayerRecord&) {}},
    {"Ranger Tom as he is", 2, [](PlayerRecord&) {}},
    {"Lady Grey almost broke", 1,
     [](PlayerRecord& p) {
       p.gold = 7;
       p.bank = 12;
     }},
    {"Bob at the limits", 0,
     [](PlayerRecord& p) {
       p.gold = std::numeric_limits<int32_t>::max() - 40;
       p.bank = std::numeric_limits<int32_t>::max() - 40;
       p.experience = std::numeric_limits<int32_t>::max() - 90;
       p.strength = 32700;
       p.defense = 32700;
     }},
    {"Ranger Tom in debt", 2,
     [](PlayerRecord& p) {
       p.gold = -50;
       p.bank = -10;
     }},
};

// Y thrice: a yes leads deeper (purchases, shots), a no mostly back.
const std::string kMenuKeys = "ghvqyyyndbptsclrakmuw0123456789";
const std::string kOtherKeys = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x1b\t\x01\x7f";
// The sysop's extended keys that leave the caller in the game: F1, F2, F5-F10, then the
// arrows and the keys around them. F3 and F4 (back to LORD, hang up) come only as an end.
const std::vector<int> kScanCodes = {59, 60, 63, 64, 65, 66, 67, 68, 72,
                                     80, 75, 77, 71, 79, 73, 81, 82, 83};
constexpr int kF3 = 61;
constexpr int kF4 = 62;

class MonkeyTest : public GameSession, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    GameSession::SetUp();
    seed_ = GetParam();
    draw_.seed(seed_);
    visitor_ = &kVisitors[seed_ % std::size(kVisitors)];
    remote_ = seed_ / std::size(kVisitors) % 2 == 1;
  }

  // The visitor's record in PLAYER.DAT and the drop file naming it, local or remote.
  void PrepareVisit() {
    const size_t index = static_cast<size_t>(visitor_->index);
    visitor_->adjust(lord.players[index]);
    WritePlayers(lord.lordDir + "/PLAYER.DAT", lord.players);
    start_ = lord.players[index];
    InfoFile info;
    info.recordIndex = visitor_->index;
    info.name = TrimRight(start_.playerName);
    if (remote_) {
      info.comPort = 1;
      info.baudRate = 38400;
      info.driver = "FOSSIL";
      fossil.Receive("\x1b[24;1R");
    }
    WriteInfoFile(lord.lordDir, lord.node, info);
    players_ = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  }

  int Roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(draw_); }
  char Pick(const std::string& from) {
    return from[static_cast<size_t>(Roll(0, static_cast<int>(from.size()) - 1))];
  }

  // A plain key from the keyboard or, in a remote visit, as often from the caller.
  void Press(const std::string& key) {
    if (remote_ && Roll(0, 1) == 1) {
      Caller(key);
    } else {
      Key(key);
    }
  }

  void RandomKey() {
    const int kind = Roll(1, 100);
    if (kind <= 76) {
      char c = Pick(kMenuKeys);
      Press(std::string(1, Roll(0, 1) == 1 ? static_cast<char>(std::toupper(c)) : c));
    } else if (kind <= 86) {
      Press(std::string(1, Pick("\r\b ")));
    } else if (kind <= 93) {
      Press(std::string(1, Pick(kOtherKeys)));
    } else if (kind <= 97) {
      Press(std::string(1, static_cast<char>(Roll(123, 255))));
    } else if (kind <= 98 && remote_) {
      // Typed ahead in one burst: the door takes one and drops the rest at its next wait.
      std::string burst;
      for (int i = Roll(2, 6); i > 0; --i) burst += Pick(kMenuKeys);
      Caller(burst);
    } else {
      const int last = static_cast<int>(kScanCodes.size()) - 1;
      Key(ExtendedKey(kScanCodes[static_cast<size_t>(Roll(0, last))]));
    }
  }

  // Leaving: Enter ends a line being typed, each Q goes one menu up, Y confirms; or the
  // sysop's F3 or F4; or nothing, and the door times the keyboard out.
  void Leave() {
    switch (Roll(0, 3)) {
      case 0:
        Keys("\rnqqqqy");
        break;
      case 1:
        Key(ExtendedKey(Roll(0, 1) == 0 ? kF3 : kF4));
        break;
      default:
        break;
    }
  }

  // Mostly the walk says no to "Really quit!?" while it has keys left, so that it goes on.
  void MaybeStay() {
    if (Row(16).find("Really quit!?") != std::string::npos && Roll(1, 10) <= 8) {
      wait.steps.push_front({ScriptStep::Kind::kLocalKey, "n", 0, {}});
    }
  }

  // What must hold at every key wait.
  void CheckStanding() {
    Check([this] {
      EXPECT_GE(console().state().cursorRow, 1);
      EXPECT_LE(console().state().cursorRow, 25);
      EXPECT_GE(console().state().cursorCol, 1);
      EXPECT_LE(console().state().cursorCol, 80);
      ExpectSound(run().player);
      MaybeStay();
    });
  }

  void ExpectSound(const PlayerRecord& now) const {
    if (start_.gold >= 0) {
      EXPECT_GE(now.gold, 0);
    }
    if (start_.bank >= 0) {
      EXPECT_GE(now.bank, 0);
    }
    // Nothing in the woods pays: gold only moves between hand and bank, or is spent.
    EXPECT_LE(int64_t{now.gold} + now.bank, int64_t{start_.gold} + start_.bank);
    EXPECT_GE(now.experience, start_.experience);
  }

  void ExpectFilesSound() const {
    const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    ASSERT_EQ(players.size(), players_.size());
    const size_t at = static_cast<size_t>(visitor_->index) * kRecordSize;
    EXPECT_EQ(players.substr(0, at), players_.substr(0, at)) << "a record before the caller's";
    EXPECT_EQ(players.substr(at + kRecordSize), players_.substr(at + kRecordSize))
        << "a record after the caller's";
    PlayerRecord saved;
    const std::string key = players.substr(at, kKeyPartSize);
    const std::string data = players.substr(at + kKeyPartSize, kDataPartSize);
    ASSERT_EQ(DecodePlayer(key, data, &saved), 0);
    std::string keyAgain, dataAgain;
    ASSERT_EQ(EncodePlayer(saved, &keyAgain, &dataAgain), 0);
    EXPECT_EQ(keyAgain + dataAgain, key + data) << "the record does not decode to itself";
    EXPECT_EQ(saved.playerName, start_.playerName);
    ExpectSound(saved);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO." + std::to_string(lord.node)).size(), 14u);
  }

  uint32_t seed_ = 0;
  std::mt19937 draw_;
  const Visitor* visitor_ = nullptr;
  bool remote_ = false;
  PlayerRecord start_;
  std::string players_;  // PLAYER.DAT before the visit
};

TEST_P(MonkeyTest, RandomKeysEndTheVisitWithThePlayerSound) {
  SCOPED_TRACE("seed " + std::to_string(seed_) + ", " + visitor_->name +
               (remote_ ? ", remote" : ", local"));
  PrepareVisit();
  // The entry has seeded the generator from the clock by the main menu's first wait.
  bool reachedMenu = false;
  Start([this, &reachedMenu] {
    reachedMenu = ScreenHas("Choice");
    SeedRandom(seed_);
  });
  for (int i = 0; i < kKeysPerSession; ++i) {
    RandomKey();
    CheckStanding();
  }
  Leave();

  bool ended = false;
  try {
    ended = RunDoor();
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "the visit threw: " << failure.what();
  }
  EXPECT_TRUE(ended) << "the visit did not end through the program's end";
  EXPECT_TRUE(reachedMenu) << "the visit never reached the main menu";
  ExpectFilesSound();
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::Range(1u, kSessions + 1),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

}  // namespace
