#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lordsim/sample_lord.h"
#include "tests/bridge/fake_relay.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

// A sample LORD set-up made as ./play makes one (lordsim setup, then the real GORSINST) on
// an emulator's drive C:, and the real gorsbridge serving it with that drive mapped.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts gorsbridge with this door (the real gorswald by default).
  void StartBridge(const std::string& door = GORSWALD_BINARY);
  // Starts gorsbridge dialling emulators that listen on these ports, and not listening.
  void StartDialling(const std::vector<int>& ports, const std::string& door = GORSWALD_BINARY);
  // LORD's drop file for a caller on `node` as player `playerIndex` (from 0).
  void WriteCallerInfo(int node, int playerIndex, int port = 1,
                       const std::string& driver = "FOSSIL");
  // The tail GORSINST's 3RDPARTY.DAT line gives DOS for `node`: what follows the program.
  std::string InstalledTail(int node) const;
  std::unique_ptr<FakeRelay> Connect() const;
  // Waits for a log line holding `text` on gorsbridge's standard error.
  bool LogHas(const std::string& text, int seconds = 10);
  // Every file under drive C: with its bytes.
  std::map<std::string, std::string> DriveContents() const;
  PlayerRecord Saved(int index) const;

  TempDir dir;
  std::string drive;  // what drive C: stands for
  SampleLord lord;
  std::unique_ptr<SpawnedProgram> bridge;
  int port = -1;
};

// The door's ANSI question answered, then the main menu; the data from `from` on.
void ReachMainMenu(FakeRelay& relay, size_t from = 0);
// A key once the door waits for it (it drops keys typed ahead), then the text it brings.
void Press(FakeRelay& relay, const std::string& key, const std::string& awaited);
// From the main menu: a hunting licence bought (25 gold, 250 experience), back at the menu
// of supplies.
void BuyLicence(FakeRelay& relay);
