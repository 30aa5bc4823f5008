#include "tests/support/door_over_socket.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kit/session/door_session.h"

namespace {
const std::string kEsc = "\x1b";
}

void DoorOverSocket::SetUp() {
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
  caller = std::make_unique<SocketCaller>(
      GORSWALD_BINARY, std::vector<std::string>{"/CP" + lord.igmDir, "/N1"}, lord.lordDir);
}

void DoorOverSocket::TearDown() {
  caller.reset();
  std::filesystem::remove_all(root);
}

void DoorOverSocket::ReachMainMenu() {
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[6n")) << caller->received;
  caller->Send(kEsc + "[24;1R");
  ASSERT_TRUE(caller->ReadUntil("Choice")) << caller->received;
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[21;29H")) << caller->received;
}

void DoorOverSocket::Press(const std::string& key, const std::string& awaited) {
  usleep(150000);
  caller->received.clear();
  caller->Send(key);
  ASSERT_TRUE(caller->ReadUntil(awaited)) << "after " << key << ": " << caller->received;
}

std::string DoorOverSocket::ErrorLog() const { return ReadTextFile(lord.igmDir + "/VORNIK.ERR"); }

PlayerRecord DoorOverSocket::Saved() const {
  return ReadPlayers(lord.lordDir + "/PLAYER.DAT").at(0);
}
