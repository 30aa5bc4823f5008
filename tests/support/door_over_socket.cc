/*
 * Drives the door program as a caller on a socket: a sample set-up is made in a fresh temporary
 * directory, the program starts on it, then screens are awaited and keys sent. The free functions
 * hand failure back through `why`; the fixture's methods wrap them and make it a fatal assertion.
 * MakeSample must run before StartDoor, which takes its paths from `lord`.
 */
#include "tests/support/door_over_socket.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kit/state/door_session.h"

namespace {
const std::string kEsc = "\x1b";
}

void DoorOverSocket::SetUp() {
  MakeSample();
  StartDoor();
}

void DoorOverSocket::MakeSample() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/gsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root = pattern;
  lord = MakeSampleLord(root);
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(lord.lordDir, 1, info);
}

void DoorOverSocket::StartDoor(SocketCaller::Line line) {
  caller = std::make_unique<SocketCaller>(
      GORSWALD_BINARY, std::vector<std::string>{"/CP" + lord.igmDir, "/N1"}, lord.lordDir, line);
}

void DoorOverSocket::TearDown() {
  caller.reset();
  std::filesystem::remove_all(root);
}

bool ReachMainMenu(SocketCaller& caller, std::string* why, double seconds) {
  bool reached = caller.ReadUntil(kEsc + "[6n", seconds);
  // Answers the cursor position query just received: row 24, column 1.
  if (reached) caller.Send(kEsc + "[24;1R");
  reached =
      reached && caller.ReadUntil("Choice", seconds) && caller.ReadUntil(kEsc + "[21;29H", seconds);
  if (!reached) *why = "no main menu: " + caller.received;
  return reached;
}

bool PressKey(SocketCaller& caller, const std::string& key, const std::string& awaited,
              std::string* why, double seconds) {
  usleep(150000);
  // Dropped before the key goes out, so that `why` shows only what followed it.
  caller.received.clear();
  caller.Send(key);
  if (caller.ReadUntil(awaited, seconds)) return true;
  *why = "after " + key + ": " + caller.received;
  return false;
}

void DoorOverSocket::ReachMainMenu() {
  std::string why;
  // The leading :: picks the free function, which this member's name would otherwise hide.
  ASSERT_TRUE(::ReachMainMenu(*caller, &why)) << why;
}

void DoorOverSocket::Press(const std::string& key, const std::string& awaited) {
  std::string why;
  ASSERT_TRUE(PressKey(*caller, key, awaited, &why)) << why;
}

std::string DoorOverSocket::ErrorLog() const { return ReadTextFile(lord.igmDir + "/VORNIK.ERR"); }

PlayerRecord DoorOverSocket::Saved() const {
  return ReadPlayers(lord.lordDir + "/PLAYER.DAT").at(0);
}
