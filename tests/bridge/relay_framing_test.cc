// ctest label: quick

#include "bridge/relay_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/relay_side.h"

namespace {

using relay::Code;
using relay::Event;

// Takes numbers rather than a literal because frames hold zero bytes, at which a string built from
// a plain char pointer would stop.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string AllByteValues() {
  std::string bytes;
  for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Decodes the stream cut into pieces of `piece` bytes and joins neighbouring data events,
// so a split never shows in the result: the relay's as the host reads it, or the host's as
// the relay does.
template <typename Reader = relay::Decoder>
std::vector<Event> Decode(const std::string& stream, size_t piece) {
  // One reader takes all the pieces, since it has to remember an escape or a half-read body from
  // one piece to the next.
  Reader decoder;
  std::vector<Event> events;
  for (size_t at = 0; at < stream.size(); at += piece)
    decoder.Feed(std::string_view(stream).substr(at, piece), &events);
  std::vector<Event> joined;
  for (Event& e : events) {
    // Only data next to data is joined; a frame or an error in between keeps two runs of data
    // apart, so the tests can count events exactly.
    if (!joined.empty() && e.kind == Event::Kind::kData && joined.back().kind == Event::Kind::kData)
      joined.back().bytes += e.bytes;
    else
      joined.push_back(e);
  }
  return joined;
}

TEST(RelayFramingTest, EveryByteValueIsItselfButDleWhichIsDoubled) {
  for (int value = 0; value < 256; ++value) {
    std::string byte(1, static_cast<char>(value));
    std::string expected = value == 0x10 ? std::string(2, '\x10') : byte;
    EXPECT_EQ(relay::EncodeData(byte), expected) << "byte " << value;
    // Pieces of one byte put the two halves of a doubled DLE in separate Feed calls, so each
    // reader must wait for the second before it gives any data.
    for (const std::vector<Event>& events :
         {Decode(expected, 1), Decode<relay::HostStreamReader>(expected, 1)}) {
      ASSERT_EQ(events.size(), 1u) << "byte " << value;
      EXPECT_EQ(events[0].kind, Event::Kind::kData);
      EXPECT_EQ(events[0].bytes, byte) << "byte " << value;
    }
  }
}

TEST(RelayFramingTest, FramesHaveTheirFixedForms) {
  // After DLE and the code come the version, 1, and the tail's length: 8 characters for the first
  // option with its space and 4 for the second make 12.
  EXPECT_EQ(relay::Hello(" /CPC:\\G /N1"), Bytes({0x10, 'H', 1, 12}) + " /CPC:\\G /N1");
  // The port goes low byte first, so 0x2F8 becomes F8 02; the interrupt line follows it.
  EXPECT_EQ(relay::Port(true, 0x2F8, 3), Bytes({0x10, 'P', 1, 0xF8, 0x02, 3}));
  EXPECT_EQ(relay::Port(false, 1, 0), Bytes({0x10, 'P', 0, 1, 0, 0}));
  EXPECT_EQ(relay::Refusal("no"), Bytes({0x10, 'R', 2, 'n', 'o'}));
  EXPECT_EQ(relay::Control(Code::kEnded), Bytes({0x10, 'E'}));
  EXPECT_EQ(relay::Control(Code::kKeepAlive), Bytes({0x10, 'K'}));
  EXPECT_EQ(relay::NoCarrier(false, 1, 0x30, " /N1"),
            Bytes({0x10, 'N', 0, 1, 0, 0x30, 4}) + " /N1");
  EXPECT_EQ(relay::NoCarrier(true, 0x3E8, 0x10, "").size(), 7u);
  // A tail is cut to 127 bytes behind the seven of the frame's head, and a refusal's text to 255,
  // the most its one length byte can tell.
  EXPECT_EQ(relay::NoCarrier(false, 1, 0, std::string(200, 'x')).size(), 7u + 127u);
  EXPECT_EQ(relay::Hello(std::string(200, 'x')).size(), 4u + 127u);
  EXPECT_EQ(relay::Refusal(std::string(300, 'x')).size(), 3u + 255u);
}

// One stream of each side holding every frame it sends, with bodies that hold DLE
// themselves, among data.
struct SplitCase {
  const char* name;
  size_t piece;
};

class RelayFramingSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RelayFramingSplitTest, TheRelaysFramesAndDataSurviveAnySplit) {
  // The DLE in the tail is not doubled: a body is measured by its length byte, so the decoder must
  // take it as it is and not as the start of a frame.
  const std::string tail = std::string("/CPC:\\G /N1 ") + '\x10' + "x";
  const std::string data = AllByteValues() + AllByteValues();
  const std::string stream = relay::Hello(tail) + relay::EncodeData(data) +
                             relay::Control(Code::kStop) + relay::EncodeData("\x10\x10") +
                             relay::Control(Code::kGo) + relay::Control(Code::kCarrierLost) +
                             relay::EncodeData("end") + relay::NoCarrier(false, 0x10, 0x10, tail);
  std::vector<Event> events = Decode(stream, GetParam().piece);
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0].code, Code::kHello);
  // The event's body begins with the version and the length byte, which are skipped here.
  EXPECT_EQ(events[0].bytes.substr(2), tail);
  EXPECT_EQ(events[1].bytes, data);
  EXPECT_EQ(events[2].code, Code::kStop);
  EXPECT_EQ(events[3].bytes, "\x10\x10");
  EXPECT_EQ(events[4].code, Code::kGo);
  EXPECT_EQ(events[5].code, Code::kCarrierLost);
  EXPECT_EQ(events[6].bytes, "end");
  EXPECT_EQ(events[7].code, Code::kNoCarrier);
  EXPECT_EQ(events[7].bytes, Bytes({0, 0x10, 0, 0x10, static_cast<int>(tail.size())}) + tail);
  // The checks above compare codes and bytes but not kinds, and an error event can carry a code
  // and bytes too.
  for (const Event& e : events) EXPECT_NE(e.kind, Event::Kind::kError);
}

TEST_P(RelayFramingSplitTest, TheHostsFramesAndDataSurviveAnySplit) {
  const std::string refusal = std::string("one ") + '\x10' + " line";
  const std::string data = AllByteValues() + AllByteValues();
  // The port's low byte and the interrupt line are both 0x10, so a reader that looked for DLE
  // inside a body would break the frame here.
  const std::string stream = relay::EncodeData(data) + relay::Port(true, 0x310, 0x10) +
                             relay::EncodeData("\x10\x10") + relay::Refusal(refusal) +
                             relay::Control(Code::kKeepAlive) + relay::Control(Code::kEnded) +
                             relay::EncodeData("end");
  std::vector<Event> events = Decode<relay::HostStreamReader>(stream, GetParam().piece);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].bytes, data);
  EXPECT_EQ(events[1].code, Code::kPort);
  EXPECT_EQ(events[1].bytes, Bytes({1, 0x10, 0x03, 0x10}));
  EXPECT_EQ(events[2].bytes, "\x10\x10");
  EXPECT_EQ(events[3].code, Code::kRefused);
  EXPECT_EQ(events[3].bytes.substr(1), refusal);
  EXPECT_EQ(events[4].code, Code::kKeepAlive);
  EXPECT_EQ(events[4].bytes, "");
  EXPECT_EQ(events[5].code, Code::kEnded);
  EXPECT_EQ(events[6].bytes, "end");
  for (const Event& e : events) EXPECT_NE(e.kind, Event::Kind::kError);
}

// The first size is longer than either stream and leaves it whole; size 1 cuts at every place, and
// the others let the cuts fall at varying places within frames and doubled DLEs.
INSTANTIATE_TEST_SUITE_P(Pieces, RelayFramingSplitTest,
                         ::testing::Values(SplitCase{"Whole", 100000}, SplitCase{"ByteByByte", 1},
                                           SplitCase{"Pairs", 2}, SplitCase{"Threes", 3},
                                           SplitCase{"Sevens", 7}, SplitCase{"Sixtyfour", 64}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string stream;
  std::string what;         // the error's text
  bool hostsFrame = false;  // a frame only the host sends, given as it is
};

class RelayFramingErrorTest : public ::testing::TestWithParam<BadCase> {};

// What follows a broken frame is dropped up to the next hello (a doubled DLE before an 'H'
// is data, not one), which is read as ever, and so is all after it.
TEST_P(RelayFramingErrorTest, IsOneErrorThenNothingUntilTheNextHello) {
  relay::Decoder decoder;
  std::vector<Event> events;
  decoder.Feed("ok" + GetParam().stream, &events);
  // None of this may give an event: not the valid stop frame, nor the second unknown code. The
  // last DLE is the first byte of the next hello, whose rest comes in the following call, so the
  // decoder must also keep an escape between calls while it skips.
  decoder.Feed(
      relay::Control(Code::kStop) + "more" + Bytes({0x10, 0x10}) + "H" + Bytes({0x10, 'Z', 0x10}),
      &events);
  EXPECT_TRUE(decoder.Skipping());
  decoder.Feed(relay::Hello(" /N1").substr(1) + relay::EncodeData("after"), &events);
  EXPECT_FALSE(decoder.Skipping());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].bytes, "ok");
  // A frame of the host's own is reported by its code with an empty body, and skipping starts
  // there as after an error: the four body bytes of the port frame are dropped with the rest.
  EXPECT_EQ(events[1].kind, GetParam().hostsFrame ? Event::Kind::kFrame : Event::Kind::kError);
  EXPECT_EQ(events[1].bytes, GetParam().what);
  EXPECT_EQ(events[2].kind, Event::Kind::kFrame);
  EXPECT_EQ(events[2].code, Code::kHello);
  EXPECT_EQ(events[2].bytes.substr(2), " /N1");
  EXPECT_EQ(events[3].bytes, "after");
}

// The broken hellos and no-carrier frame are written out byte by byte because the helpers cannot
// make them: Hello puts in its own version, and both cut a tail to 127 bytes, one less than the
// 128 given here.
INSTANTIATE_TEST_SUITE_P(
    Streams, RelayFramingErrorTest,
    ::testing::Values(
        BadCase{"UnknownCode", Bytes({0x10, 'Z'}), "unknown control code 90"},
        BadCase{"NulCode", Bytes({0x10, 0}), "unknown control code 0"},
        BadCase{"HelloOfAnotherVersion", Bytes({0x10, 'H', 2, 0}), "hello of version 2"},
        BadCase{"HelloTailTooLong", Bytes({0x10, 'H', 1, 128}) + std::string(128, 'x'),
                "hello with a tail of 128 bytes"},
        BadCase{"NoCarrierTailTooLong", Bytes({0x10, 'N', 0, 1, 0, 0, 128}) + std::string(128, 'x'),
                "no-carrier frame with a tail of 128 bytes"},
        BadCase{"HostsEnd", Bytes({0x10, 'E'}), "", true},
        BadCase{"HostsPort", Bytes({0x10, 'P', 1, 1, 0, 4}), "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
