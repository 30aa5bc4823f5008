// ctest label: quick

#include "bridge/dosbox_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/param_names.h"

namespace {

// Four fixed lines and the [serial] header come first, so the first serial line is the sixth of
// the text, and the expected messages below rest on that count. With one serial line, [autoexec]
// is the seventh and its first command the eighth, as in "node1.conf:8" for the relative mount. A
// line added here shifts them all.
std::string Config(const std::string& serial, const std::string& autoexec) {
  return "[sdl]\nfullscreen=false\n[cpu]\ncycles=max\n[serial]\n" + serial + "\n[autoexec]\n" +
         autoexec + "\n";
}

// Has transparent:1 and txdelay:1, so it draws no warning of its own, and ends in a newline so
// that a serial2= line can follow it as the seventh of the text.
const std::string kCaller = "serial1=nullmodem port:2323 transparent:1 txdelay:1\n";
// Mixes the forms a mount may take: either case, a quoted path with a space, a trailing option.
// The last line only changes the drive and mounts nothing.
const std::string kMounts = "mount c /srv/bbs\nMOUNT D \"/srv/dos games\" -t dir\nc:\n";

// What a line for the bridge makes of the board, both ways round.
struct LineCase {
  const char* name;
  std::string config;
  // True when the bridge's line has server:, which makes DOSBox the side that connects; false when
  // it has only port: and waits to be dialled.
  bool dosboxDials;
  std::string host;
  int port;
  bool usesDtr;
  // 2 unless [autoexec] sets GORSLINK, whose value picks the serialN= line that the host, port and
  // usesDtr come from.
  int com;
  size_t warnings;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LineCase; a failed case then shows its configuration instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "config", c.config);
}

class DosBoxLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DosBoxLineTest, GivesTheDrivesAndTheBridgesLine) {
  const LineCase& c = GetParam();
  std::string error;
  auto board = ReadDosBoxConfig("node1.conf", c.config, &error);
  ASSERT_TRUE(board) << error;
  // The same for each case, since each mounts kMounts: the quotes and "-t dir" are gone and the
  // letters are in upper case.
  EXPECT_EQ(board->drives.Text(), "C=/srv/bbs;D=/srv/dos games");
  EXPECT_EQ(board->dosboxDials, c.dosboxDials);
  EXPECT_EQ(board->host, c.host);
  EXPECT_EQ(board->port, c.port);
  EXPECT_EQ(board->usesDtr, c.usesDtr);
  EXPECT_EQ(board->bridgeCom, c.com);
  EXPECT_EQ(board->warnings.size(), c.warnings);
}

// ComThreeByGorslink puts a dummy on serial2, so a reader that ignored GORSLINK would find no
// nullmodem line there and fail the case instead of passing by chance.
INSTANTIATE_TEST_SUITE_P(
    Configs, DosBoxLineTest,
    ::testing::Values(
        LineCase{"DosBoxListens",
                 Config(kCaller + "serial2=nullmodem port:5555 transparent:1 txdelay:1", kMounts),
                 false, "127.0.0.1", 5555, false, 2, 0},
        LineCase{"DosBoxDialsWithDtr",
                 Config(kCaller + "serial2=nullmodem server:127.0.0.1 port:5001 transparent:1 "
                                  "usedtr:1 txdelay:1",
                        kMounts),
                 true, "127.0.0.1", 5001, true, 2, 1},
        LineCase{"DosBoxDialsAtBoot",
                 Config(kCaller + "serial2=nullmodem server:127.0.0.1 port:5001 transparent:1 "
                                  "txdelay:1",
                        kMounts),
                 true, "127.0.0.1", 5001, false, 2, 1},
        LineCase{"ComThreeByGorslink",
                 Config(kCaller + "serial2=dummy\nserial3=nullmodem port:6000 transparent:1 "
                                  "txdelay:1",
                        kMounts + "SET GORSLINK=3\n"),
                 false, "127.0.0.1", 6000, false, 3, 0},
        // DOSBox's own transmit delay, and a caller's line that speaks neither telnet nor
        // a transparent line, work but cost the board: a warning each.
        LineCase{"SlowLinesWarned",
                 Config("serial1=nullmodem port:2323\nserial2=nullmodem port:5555 "
                        "transparent:1",
                        kMounts),
                 false, "127.0.0.1", 5555, false, 2, 2}),
    ByName());

// A configuration gorsbridge cannot serve: each problem named with its file and line.
struct BrokenCase {
  const char* name;
  std::string config;
  // The whole error text, compared for equality: several problems are joined by a newline with
  // none at the end, and a problem with no line to point at names the file alone.
  std::string problem;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "config", c.config, "problem", c.problem);
}

class DosBoxBrokenTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DosBoxBrokenTest, IsRefusedWithTheFileAndLine) {
  std::string error;
  EXPECT_FALSE(ReadDosBoxConfig("node1.conf", GetParam().config, &error));
  EXPECT_EQ(error, GetParam().problem);
}

const std::string kBridge = "serial2=nullmodem port:5555 transparent:1 txdelay:1";

// GorslinkOutOfRange shows the count: the serial line is sixth, [autoexec] seventh, the two mounts
// eighth and ninth, c: tenth, so the bad setting is reported at 11. TwoProblemsAtOnce needs a
// reader that goes on to [autoexec] after a fault in [serial].
INSTANTIATE_TEST_SUITE_P(
    Configs, DosBoxBrokenTest,
    ::testing::Values(
        BrokenCase{"NoMount", Config(kBridge, "c:\n"),
                   "node1.conf: no [autoexec] line mounts a directory as a drive"},
        BrokenCase{"RelativeMount", Config(kBridge, "mount c bbs\n"),
                   "node1.conf:8: drive C: is mounted from bbs, not an absolute directory: "
                   "gorsbridge cannot tell where that is"},
        BrokenCase{"NoBridgeLine", Config("serial1=nullmodem port:23 transparent:1", kMounts),
                   "node1.conf: no serial2= line for COM2, the relay's line to the host (the "
                   "default)"},
        BrokenCase{"BridgeLineNotNullModem", Config("serial2=modem listenport:23", kMounts),
                   "node1.conf:6: COM2, the relay's line to the host, is \"modem "
                   "listenport:23\": it must be a nullmodem line (serial2=nullmodem port:5555 "
                   "transparent:1)"},
        BrokenCase{"BridgeLineNotTransparent", Config("serial2=nullmodem port:5555", kMounts),
                   "node1.conf:6: COM2 lacks transparent:1: DOSBox would speak telnet to the "
                   "host and hold the relay's line in its handshake"},
        BrokenCase{"GorslinkOutOfRange", Config(kBridge, kMounts + "set gorslink=9\n"),
                   "node1.conf:11: GORSLINK must be 1 to 4: set gorslink=9"},
        BrokenCase{"TwoProblemsAtOnce", Config("serial2=nullmodem port:x transparent:1", "c:"),
                   "node1.conf:6: COM2's port:x is not a port number\n"
                   "node1.conf: no [autoexec] line mounts a directory as a drive"}),
    ByName());

// Every visit of a boot is served either way, but a DOSBox that dials the bridge does so
// once a session: the sysop is told when, and what a restart of the bridge costs.
TEST(DosBoxConfigTest, ADosBoxThatDialsIsToldWhenAndWhatARestartCosts) {
  std::string error;
  // The first of each pair is appended to the serial2= line, so it begins with its own space; the
  // empty one leaves usedtr: out.
  for (const auto& [options, when] :
       {std::pair{" usedtr:1", "at the first visit (usedtr:1)"},
        std::pair{"", "at boot (with usedtr:1, at the first visit)"}}) {
    auto board = ReadDosBoxConfig(
        "n.conf",
        Config(kCaller + "serial2=nullmodem server:127.0.0.1 port:5001 transparent:1 txdelay:1" +
                   options,
               kMounts),
        &error);
    ASSERT_TRUE(board) << error;
    ASSERT_EQ(board->warnings.size(), 1u);
    EXPECT_EQ(board->warnings[0],
              std::string("n.conf:7: COM2 dials the bridge once a session, ") + when +
                  ": gorsbridge must be running by then, and after a restart of gorsbridge "
                  "DOSBox 0.74 reaches it only once DOSBox restarts; without server: "
                  "gorsbridge dials DOSBox, again whenever it must");
  }
}

// A caller's line on which a hang-up would go unseen is warned of, one warning each way.
TEST(DosBoxConfigTest, ACallersLineThatHidesAHangUpIsWarned) {
  for (const auto& [line, warning] :
       {std::pair{"serial1=nullmodem port:2323 txdelay:1\n",
                  "n.conf:6: COM1, the caller's line, has neither transparent:1 nor telnet:1: a "
                  "telnet caller stays in line mode with local echo and a hang-up goes unseen"},
        std::pair{"serial1=nullmodem port:2323 transparent:1 usedtr:1 txdelay:1\n",
                  "n.conf:6: COM1, the caller's line, has usedtr:1: DOSBox then shows carrier "
                  "(DCD) after the caller has gone, so a hang-up goes unseen and the next caller "
                  "of the boot is served a line the relay cannot watch; leave usedtr:1 off "
                  "COM1"}}) {
    std::string error;
    // The bridge's line listens and has txdelay:1, so it adds no warning, and the single one
    // counted below must be about COM1.
    auto board = ReadDosBoxConfig("n.conf", Config(line + kBridge, kMounts), &error);
    ASSERT_TRUE(board) << error;
    ASSERT_EQ(board->warnings.size(), 1u) << line;
    EXPECT_EQ(board->warnings[0], warning);
  }
}

// Only a plain directory counts as a drive of the board: the -t cdrom mount and the imgmount are
// passed over without an error, and C: alone is left.
TEST(DosBoxConfigTest, CdRomsAndImagesAreNotTheBoardsDrives) {
  std::string error;
  auto board = ReadDosBoxConfig(
      "n.conf",
      Config(kBridge, "mount c /srv/bbs\nmount e /media/cdrom -t cdrom\nimgmount f x.img\n"),
      &error);
  ASSERT_TRUE(board) << error;
  EXPECT_EQ(board->drives.Text(), "C=/srv/bbs");
}

}  // namespace
