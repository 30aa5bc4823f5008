// ctest label: quick

#include "bridge/relay_outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "tests/bridge/relay_side.h"

namespace {

using relay::Code;

// One unit of what the host queues: a frame as it is, or data bytes to encode.
struct Unit {
  std::string bytes;
  bool data;
};

const std::vector<Unit> kUnits = {{relay::Port(true, 0x310, 0x10), false},
                                  {relay::Control(Code::kKeepAlive), false},
                                  {"a", true},
                                  {"\x10", true},
                                  {relay::Refusal("x\x10y"), false},
                                  {"b\x10\x10", true},
                                  {relay::Hello("\x10 /N1"), false},
                                  {relay::Control(Code::kEnded), false}};

relay::Outbox Queued() {
  relay::Outbox box;
  for (const Unit& unit : kUnits) unit.data ? box.Data(unit.bytes) : box.Frame(unit.bytes);
  return box;
}

// The stream on the wire, and after each of its bytes whether a unit ends there.
std::string Stream(std::vector<bool>* boundaries) {
  std::string stream;
  for (const Unit& unit : kUnits) {
    // Data is one unit a byte, a doubled DLE one of two.
    std::vector<std::string> parts;
    if (unit.data) {
      for (char c : unit.bytes) parts.push_back(relay::EncodeData(std::string(1, c)));
    } else {
      parts.push_back(unit.bytes);
    }
    for (const std::string& part : parts) {
      stream += part;
      for (size_t i = 1; i <= part.size(); ++i) boundaries->push_back(i == part.size());
    }
  }
  return stream;
}

TEST(RelayOutboxTest, HoldsTheStreamEncoded) {
  std::vector<bool> boundaries;
  EXPECT_EQ(std::string(Queued().Pending()), Stream(&boundaries));
}

// The bridge cuts what it had queued for a relay that went away between frames, so that
// what it sends next is read afresh.
TEST(RelayOutboxTest, CutsOnlyBetweenFramesAndDataBytes) {
  std::vector<bool> expected;
  const std::string stream = Stream(&expected);
  std::vector<bool> boundaries;
  for (size_t sent = 1; sent <= stream.size(); ++sent) {
    relay::Outbox box = Queued();
    box.Sent(sent);
    box.KeepUnitBegun();
    boundaries.push_back(box.empty());
    // What stays is the rest of the unit begun, to its end.
    size_t end = sent;
    while (!expected[end - 1]) ++end;
    EXPECT_EQ(std::string(box.Pending()), stream.substr(sent, end - sent)) << "sent " << sent;
  }
  EXPECT_EQ(boundaries, expected);
  relay::Outbox untouched = Queued();
  untouched.KeepUnitBegun();
  EXPECT_TRUE(untouched.empty());
}

// Sent in pieces of any size (the queue moves down as it goes), and queued again after a
// cut, it still cuts at the end of the unit begun.
TEST(RelayOutboxTest, CutsTheSameWhateverThePiecesSent) {
  std::vector<bool> boundaries;
  const std::string stream = Stream(&boundaries);
  const std::string port = relay::Port(false, 2, 3);
  for (size_t piece = 1; piece <= 9; ++piece) {
    for (size_t sent = 1; sent <= stream.size(); ++sent) {
      relay::Outbox box = Queued();
      for (size_t done = 0; done < sent; done += piece) box.Sent(std::min(piece, sent - done));
      box.KeepUnitBegun();
      size_t end = sent;
      while (!boundaries[end - 1]) ++end;
      ASSERT_EQ(std::string(box.Pending()), stream.substr(sent, end - sent))
          << "sent " << sent << " in pieces of " << piece;
      box.Sent(box.size());
      box.Frame(port);
      box.Sent(1);
      box.KeepUnitBegun();
      EXPECT_EQ(std::string(box.Pending()), port.substr(1));
    }
  }
}

// A buffer that a paused relay made large gives its room back once emptied; one of a
// screen's size keeps it, so that every key does not allocate anew.
TEST(RelayBufferTest, EmptiedGivesBackOnlyTheRoomOfALargeOne) {
  std::string large(80 * 1024, 'x');
  relay::Empty(&large);
  EXPECT_TRUE(large.empty());
  EXPECT_LT(large.capacity(), 1024u);
  std::string screen(2000, 'x');
  const size_t room = screen.capacity();
  relay::Empty(&screen);
  EXPECT_TRUE(screen.empty());
  EXPECT_EQ(screen.capacity(), room);
}

}  // namespace
