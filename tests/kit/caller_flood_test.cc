// ctest label: processes
// The real door on a socket under floods from the caller: every byte, random bytes, telnet
// commands whole and cut in two, terminal sequences, line ends and one very large write.
// Afterwards the door must still answer, end cleanly and leave PLAYER.DAT sound.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_over_socket.h"
#include "tests/support/programs.h"

namespace {

using namespace std::string_literals;

constexpr char kIac = '\xff';
const std::string kPause = "nAiL a KeY to cOnTiNuE";
const std::string kFarewell = "Have Fun!";

// Bytes every menu drops without a redraw: controls other than Backspace (8, or DEL as
// most telnet clients send it) and Enter, and everything above 'z' but DEL; a 255 goes
// doubled, as telnet wants a data byte of 255.
std::string Ignored(int byte) {
  if (byte == 255) return "\xff\xff"s;
  return std::string(1, static_cast<char>(byte));
}

bool IgnoredByte(int byte) {
  return byte != 8 && byte != 13 && byte != 127 && (byte < 32 || byte > 122);
}

std::string EveryIgnoredByte(int times) {
  std::string flood;
  for (int i = 0; i < times; ++i) {
    for (int byte = 0; byte <= 255; ++byte) {
      if (IgnoredByte(byte)) flood += Ignored(byte);
    }
  }
  return flood;
}

std::string RandomIgnoredBytes(size_t size, uint32_t seed) {
  std::mt19937 draw(seed);
  std::uniform_int_distribution<int> any(0, 255);
  std::string flood;
  while (flood.size() < size) {
    int byte = any(draw);
    if (IgnoredByte(byte)) flood += Ignored(byte);
  }
  return flood;
}

// WILL, WONT, DO and DONT for every option, then every two-byte command.
std::string Negotiations() {
  std::string flood;
  for (int verb = 251; verb <= 254; ++verb) {
    for (int option = 0; option <= 255; ++option) {
      flood += {kIac, static_cast<char>(verb), static_cast<char>(option)};
    }
  }
  for (int command = 241; command <= 249; ++command) flood += {kIac, static_cast<char>(command)};
  return flood + "\xff\xff";
}

std::string Subnegotiation(int option, const std::string& payload) {
  return "\xff\xfa"s + static_cast<char>(option) + payload + "\xff\xf0"s;
}

// Terminal type, window size, environment, MSSP, ZMP and others, with payloads that hold
// an escaped IAC; one far beyond any subnegotiation buffer.
std::string Subnegotiations() {
  std::string flood;
  for (int option : {0, 1, 3, 24, 31, 32, 33, 36, 39, 69, 70, 86, 93, 201, 255}) {
    flood += Subnegotiation(option, "\x00\x01\xff\xff\x02\x7f\x80"s);
    flood += Subnegotiation(option, "");
  }
  flood += Subnegotiation(24, RandomIgnoredBytes(40000, 7));
  return flood;
}

// Replies to the door's cursor question, cursor keys and colour changes: none holds a
// letter a menu takes.
std::string TerminalSequences() {
  std::string flood;
  for (int i = 0; i < 200; ++i) {
    flood += "\x1b[24;1R\x1b[1;1R\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[5~\x1b[0;1;33m\x1b[2J\x1b[K";
  }
  return flood;
}

std::string LineEnds() {
  std::string flood;
  for (int i = 0; i < 500; ++i) flood += "\r\n\r"s + '\0' + "\n" + '\0';
  return flood;
}

// What a terminal would show of the door's output: its escape sequences taken out.
std::string VisibleText(const std::string& output) {
  std::string shown;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] != '\x1b') {
      shown += output[i];
      continue;
    }
    if (i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !std::isalpha(static_cast<unsigned char>(output[i]))) ++i;
    }
  }
  return shown;
}

struct Flood {
  const char* name;
  std::vector<std::string> writes;  // each in one write, in order
  bool keyless = true;              // no key at all: the menu is not even redrawn
  bool paced = false;               // each write once the door is quiet: one read each
};

std::vector<Flood> HarmlessFloods() {
  return {
      {"EveryIgnoredByte", {EveryIgnoredByte(64)}},
      {"RandomIgnoredBytes64KiBInOneWrite", {RandomIgnoredBytes(64 * 1024, 1)}},
      {"Negotiations", {Negotiations(), Negotiations()}},
      {"Subnegotiations", {Subnegotiations()}},
      // Each write ends inside a command that the next one finishes.
      {"CommandsCutBetweenReads",
       {"\x1b\xff"s, "\xff\x80\xff"s, "\xfd"s, "\x18\xff\xfa"s, "\x1f\x00\x50\xff"s,
        "\xf0\xff\xfb"s, "\x01"s + RandomIgnoredBytes(100, 2) + kIac, "\xf1"s},
       true,
       true},
      // Enter, brackets, digits and the other letters only redraw the main menu.
      {"TerminalSequences", {TerminalSequences()}, false},
      {"LineEnds", {LineEnds()}, false},
      // A NUL and a scan code make a sysop's key (F2, F1, F3, F4) only on the local
      // keyboard; from the caller they are a NUL and a character.
      {"NulAndScanCodes", {"\0<"s, "\0;"s, "\0="s, "\0>"s}, false, true},
      // A compression start the door never agreed to, last in its write, and cut in two.
      {"CompressionStart", {Subnegotiation(86, "")}},
      {"CompressionStartCut", {"\xff\xfa"s, "\x56"s, "\x01\xff"s, "\xf0"s}, true, true},
  };
}

class CallerFlood : public DoorOverSocket {
 protected:
  void SetUp() override {
    DoorOverSocket::SetUp();
    playersBefore_ = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  }

  // Reads until the door has sent nothing for a while (or has ended).
  void WaitForQuiet() {
    for (;;) {
      size_t before = caller->received.size();
      caller->ReadUntil("\x01 never sent", 0.3);
      if (caller->received.size() == before) return;
    }
  }

  void SendAll(const std::vector<std::string>& writes, bool paced = false) {
    caller->received.clear();
    for (const std::string& bytes : writes) {
      caller->Send(bytes);
      if (paced) WaitForQuiet();
    }
    WaitForQuiet();
  }

  // The main menu answers Q, then Y ends the visit with the farewell and exit code 0.
  void QuitFromMainMenu() {
    Press("q", "Really quit!?");
    Press("y", kFarewell);
    EXPECT_EQ(caller->WaitExit(10), 0);
  }

  void ExpectRecordsUntouched() const {
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), playersBefore_);
    std::vector<std::string> info = ReadLines(lord.lordDir + "/INFO.1");
    ASSERT_EQ(info.size(), 14u);
    EXPECT_TRUE(IsMinutesLeftAfterShortVisit(info[4], 45)) << info[4];
    EXPECT_EQ(ErrorLog(), "");
  }

  // From whatever screen the door shows, the key its prompt wants for the way out, each
  // sent once the screen is complete, until the farewell.
  void LeaveFromAnyScreen() {
    // The latest of these in what the door sent says where it waits.
    static const std::vector<std::pair<std::string, std::string>> kWayOut = {
        {kFarewell, ""},    {"Really quit!?", "y"}, {kPause, " "},   {"How much do you", "\r"},
        {"0 to exit", "0"}, {"Y/N", "n"},           {"Choice", "q"},
    };
    std::string key;
    for (int step = 0; step < 40; ++step) {
      const size_t from = caller->received.size();
      WaitForQuiet();
      // A key that came while the door was not yet waiting was dropped: it goes again.
      if (caller->received.size() == from && !key.empty()) {
        caller->Send(key);
        continue;
      }
      const std::string& shown = caller->received;
      size_t latest = 0;
      const std::string* answer = nullptr;
      for (const auto& [prompt, reply] : kWayOut) {
        size_t at = shown.rfind(prompt);
        if (at != std::string::npos && (answer == nullptr || at > latest)) {
          latest = at;
          answer = &reply;
        }
      }
      ASSERT_NE(answer, nullptr) << "no prompt known in: " << shown;
      if (answer->empty()) return;
      key = *answer;
      caller->Send(key);
    }
    FAIL() << "still no farewell";
  }

  // A flood that may hold any key: what it bought or moved is unknown, but nothing can
  // have created gold or lowered experience, and the other records are as they were.
  void ExpectRecordsSound() const {
    const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    ASSERT_EQ(players.size(), playersBefore_.size());
    EXPECT_EQ(players.substr(kRecordSize), playersBefore_.substr(kRecordSize));
    const PlayerRecord& before = lord.players[0];
    PlayerRecord saved = Saved();
    EXPECT_EQ(saved.playerName, before.playerName);
    EXPECT_GE(saved.gold, 0);
    EXPECT_GE(saved.bank, 0);
    EXPECT_LE(int64_t{saved.gold} + saved.bank, int64_t{before.gold} + before.bank);
    EXPECT_GE(saved.experience, before.experience);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
    EXPECT_EQ(ErrorLog(), "");
  }

  std::string playersBefore_;
};

TEST_F(CallerFlood, OfBytesTheMenusDropChangesNothingAndTheDoorStillAnswers) {
  ReachMainMenu();
  WaitForQuiet();
  for (const Flood& flood : HarmlessFloods()) {
    SCOPED_TRACE(flood.name);
    SendAll(flood.writes, flood.paced);
    if (flood.keyless) {
      EXPECT_EQ(VisibleText(caller->received), "") << "the main menu took a key";
    }
    // Still at the main menu, and answering.
    Press("v", "Bob's stats:");
    Press(" ", "Choice");
    WaitForQuiet();
  }
  QuitFromMainMenu();
  ExpectRecordsUntouched();
}

// Every byte, in writes that each begin at another one, then random bytes: the door takes
// what keys it finds when it waits and drops the rest.
std::vector<std::string> AnyKeyWrites() {
  std::vector<std::string> writes;
  const int kFirsts[] = {0, 'g', 'h', 'y', 'l', 200, 'b', 'd', 'a', '1'};
  for (int first : kFirsts) {
    std::string write;
    for (int i = 0; i < 4 * 256; ++i) write += static_cast<char>((first + i) % 256);
    writes.push_back(write);
  }
  // Random bytes without Q, so that the walk goes on until the way out is taken: large
  // writes and a few bytes at a time.
  std::mt19937 draw(11);
  std::uniform_int_distribution<int> any(0, 255);
  for (size_t size : {3000, 5, 3000, 2, 1, 3000, 8, 1, 3000, 3, 1, 2}) {
    std::string write;
    while (write.size() < size) {
      char byte = static_cast<char>(any(draw));
      if (byte != 'q' && byte != 'Q') write += byte;
    }
    writes.push_back(write);
  }
  return writes;
}

TEST_F(CallerFlood, OfEveryByteLeavesTheDoorAnsweringAndThePlayerSound) {
  ReachMainMenu();
  WaitForQuiet();
  for (const std::string& write : AnyKeyWrites()) {
    caller->Send(write);
    WaitForQuiet();
    if (caller->received.find(kFarewell) != std::string::npos) break;
  }
  LeaveFromAnyScreen();
  EXPECT_EQ(caller->WaitExit(10), 0);
  ExpectRecordsSound();
}

TEST_F(CallerFlood, WhileTheBankReadsAnAmountNothingReachesTheLine) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  Press("h", "Supplies/Aides Menu");
  Press("g", "Bank Menu");
  Press("d", ":  ");
  WaitForQuiet();
  // Backspaces on the empty line are dropped too.
  SendAll({EveryIgnoredByte(8) + "\b\b\b" + Negotiations() + Subnegotiations() + "\b\xff"s,
           "\xfe\x01"s + RandomIgnoredBytes(4096, 3)});
  EXPECT_EQ(VisibleText(caller->received), "") << "the line echoed something";
  Press("1", "1");
  Press("0", "0");
  Press("\r", kPause);
  EXPECT_NE(caller->received.find("You deposited 10, leaving 1490 on hand"), std::string::npos)
      << caller->received;
  Press(" ", "Bank Menu");
  Press("q", "Supplies/Aides Menu");
  Press("q", "Hunting Menu");
  Press("q", "uit (bum!)");
  QuitFromMainMenu();
  PlayerRecord expected = lord.players[0];
  expected.gold -= 10;
  expected.bank += 10;
  std::string key, data;
  ASSERT_EQ(EncodePlayer(expected, &key, &data), 0);
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT").substr(0, kRecordSize), key + data);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
