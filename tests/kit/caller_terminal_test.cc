// ctest label: quick
// The caller's terminal at start-up and at the end: ANSI detection, where each of three
// tries waits up to a second and the one that sees a whole reply ends it at once, and what the end
// undoes of what start-up set.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/line/serial_link.h"
#include "kit/session/startup.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/platform.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string kQuestion = "\x1b[6n";
const std::string kScrollRegion = "\x1b[1;24r\x1b[?6h";
const std::string kReply = "\x1b[24;1R";

// What the terminal does while the door waits for its answer.
struct Answer {
  enum class Kind { kWait, kSend } kind;
  int64_t milliseconds = 0;
  std::string bytes;
};

Answer After(int64_t milliseconds) { return {Answer::Kind::kWait, milliseconds, {}}; }
Answer Send(std::string bytes) { return {Answer::Kind::kSend, 0, std::move(bytes)}; }

struct DetectionCase {
  const char* name;
  std::string queued;  // already there when the door asks
  std::vector<Answer> answers;
  bool answered;
  int64_t waitedMs;  // from the question to the end of detection
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

const DetectionCase kCases[] = {
    {"ReplyAlreadyIn", kReply, {}, true, 0},
    {"ReplyAfter50Ms", "", {After(50), Send(kReply)}, true, 50},
    {"EscInALaterPiece", "", {After(20), Send("24;1R"), After(10), Send(kReply)}, true, 30},
    {"ReplySplitAfterItsEsc", "", {After(20), Send("\x1b"), After(15), Send("[24;1R")}, true, 35},
    {"EscWithoutAReportEndsWithTheTry", "", {After(20), Send("\x1b[2")}, true, 1000},
    {"ReplyInTheSecondTry", "", {After(1000), After(300), Send(kReply)}, true, 1300},
    {"ReplyInTheLastTry", "", {After(1000), After(1000), After(999), Send(kReply)}, true, 2999},
    {"NoReplyCostsThreeSeconds", "", {}, false, 3000},
    {"AReplyWithoutEscIsNoAnswer", "", {After(50), Send("[24;1R")}, false, 3000},
};

class AnsiDetectionTest : public SessionTest, public ::testing::WithParamInterface<DetectionCase> {
 protected:
  int64_t MillisecondOfDay() {
    const LocalTime now = clock.Now();
    return ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
  }
};

TEST_P(AnsiDetectionTest, EndsOnTheAnswerOrAfterThreeTries) {
  const DetectionCase& c = GetParam();
  UseFossilCaller(false);
  fossil.Receive(c.queued);
  for (const Answer& answer : c.answers) {
    answer.kind == Answer::Kind::kWait ? Advance(answer.milliseconds) : Caller(answer.bytes);
  }
  int64_t start = 0;
  int64_t sleptBefore = 0;
  EXPECT_FALSE(RunProgram([&] {
    run().session.doorName = FixedText("Gorsewald", 30);
    run().session.doorVersion = FixedText("v1.01", 10);
    run().session.commandTail = DefaultTail();
    // The banner's pause comes before the question.
    start = MillisecondOfDay() + 1000;
    sleptBefore = 1000;
    DoorStartup();
  }));
  EXPECT_EQ(clock.slept, sleptBefore) << "detection waits for the caller, it does not sleep";
  EXPECT_EQ(MillisecondOfDay() - start, c.waitedMs);
  EXPECT_TRUE(wait.steps.empty());
  EXPECT_EQ(fossil.Waiting(), 0u) << "the whole reply is read, none of it left for keys";
  EXPECT_EQ(fossil.sent.rfind(kQuestion, 0), 0u);
  EXPECT_EQ(fossil.sent.find(kScrollRegion) != std::string::npos, c.answered);
  EXPECT_EQ(run().session.ansiMode, c.answered ? 1 : 0);
  using Tones = std::vector<std::pair<int, double>>;
  const Tones tone = {{3000, 9}};
  EXPECT_EQ(speaker.tones, c.answered ? Tones() : tone);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnsiDetectionTest, ::testing::ValuesIn(kCases), ByName());

struct EndCase {
  const char* name;
  int terminal;  // the drop file's: above 2 is ANSI
  bool answers;
  std::string sentAtTheEnd;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase kEndCases[] = {
    {"AnsiUndoesRegionOriginAndColour", 3, true, TerminalReset(1)},
    {"PlainUndoesOnlyTheRegionAndOrigin", 0, true, "\x1b[r\x1b[?6l\x1b[1;1H"},
    {"SilentTerminalWasSetNothing", 3, false, ""},
};

class SessionEndTest : public SessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndTest, UndoesOnTheCallersTerminalOnlyWhatStartUpSet) {
  const EndCase& c = GetParam();
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  info.terminal = c.terminal;
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(lord.lordDir, lord.node, info);
  if (c.answers) fossil.Receive(kReply);
  EXPECT_TRUE(RunProgram([this] {
    StartKit();
    DoorShutdown(0);
  }));
  EXPECT_EQ(fossil.sent, c.sentAtTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionEndTest, ::testing::ValuesIn(kEndCases), ByName());

using HungUpEndTest = SessionTest;

// A hung-up caller is sent nothing more, and the end is not taken for a second loss.
TEST_F(HungUpEndTest, TheResetRaisesNoCarrierLoss) {
  UseFossilCaller();
  EXPECT_TRUE(RunProgram([this] {
    StartKit();
    CommSetDTR(0);
    fossil.carrier = false;
    DoorShutdown(1);
  }));
  EXPECT_EQ(fossil.sent, "");
  EXPECT_EQ(ErrorLog(), "");
}

using PlainDropFileTest = SessionTest;

// Detection only switches ANSI off: a drop file that says plain text stays plain.
TEST_F(PlainDropFileTest, StaysPlainWhenTheTerminalAnswers) {
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  info.terminal = 0;
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(lord.lordDir, lord.node, info);
  fossil.Receive(kReply);
  EXPECT_FALSE(RunProgram([this] { StartKit(); }));
  EXPECT_EQ(run().session.ansiMode, 0);
  EXPECT_TRUE(speaker.tones.empty());
}

}  // namespace
