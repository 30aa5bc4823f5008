#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/files/player_record.h"
#include "lordsim/sample_lord.h"
#include "tests/support/socket_caller.h"

// The steps of a visit over a socket, for one caller or many at once: false, with what
// arrived, when the awaited text does not come within `seconds`.
// ANSI detection answered, then the whole main menu.
bool ReachMainMenu(SocketCaller& caller, std::string* why, double seconds = 10);
// A key once the screen before it is complete (the door drops keys typed ahead of its
// prompt), then the text that key must bring.
bool PressKey(SocketCaller& caller, const std::string& key, const std::string& awaited,
              std::string* why, double seconds = 10);

// The real program in a FOSSIL session on a socket, the way a Linux BBS hands a caller
// down, on a sample LORD set-up of its own.
class DoorOverSocket : public ::testing::Test {
 protected:
  void SetUp() override;  // MakeSample, then StartDoor
  void TearDown() override;

  // The sample LORD set-up with a FOSSIL drop file for node 1.
  void MakeSample();
  void StartDoor(SocketCaller::Line line = SocketCaller::Line::kSocket);

  // ANSI detection answered, then the whole main menu.
  void ReachMainMenu();
  // A key once the screen before it is complete (the door drops keys typed ahead of its
  // prompt), then the text that key must bring.
  void Press(const std::string& key, const std::string& awaited);

  // After start-up the module's directory is current, so the log lands there.
  std::string ErrorLog() const;
  PlayerRecord Saved() const;  // the caller's record in PLAYER.DAT now

  std::string root;
  SampleLord lord;
  std::unique_ptr<SocketCaller> caller;
};
