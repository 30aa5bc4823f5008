// ctest label: processes

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge_options.h"
#include "lordsim/sample_lord.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One run of the real program that must end by itself, as the test compares its exit status;
// arguments that let it start serving do not belong here.
struct CliCase {
  // Becomes the end of the test's name unaltered, so it must be unique and hold only letters,
  // digits and underscores, or GoogleTest rejects it.
  const char* name;
  std::vector<std::string> args;  // "{dir}" is a directory that exists
  // 0 for --help and --version; 2 for arguments that cannot be used as written; 1 for well-formed
  // ones that fail against the machine: a missing directory, a door that is no program, a host
  // that does not resolve, an address that cannot be bound.
  int status;
  std::string output;  // a part of what it prints
};

class GorsbridgeCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(GorsbridgeCliTest, AnswersAsDocumented) {
  TempDir dir;
  std::vector<std::string> argv = {GORSBRIDGE_BINARY};
  // Taken by value, so the replacement leaves the shared parameter as it was. Only the first {dir}
  // of an argument is replaced: "C={dir}/none" becomes a path inside the new, empty directory,
  // which therefore does not exist.
  for (std::string arg : GetParam().args) {
    if (size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir.path());
    argv.push_back(arg);
  }
  ProgramRun run = RunProgram(argv, "");
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().output), std::string::npos) << run.output;
}

// Only the start of the usage text. A case that appends it to a message also requires the usage to
// follow that message directly, on the next line.
const std::string kUsage = "usage: gorsbridge --port N [--bind ADDR] --drive C=/srv/bbs";

INSTANTIATE_TEST_SUITE_P(
    Arguments, GorsbridgeCliTest,
    ::testing::Values(
        CliCase{"Help", {"--help"}, 0, kUsage},
        CliCase{"Version", {"--version"}, 0, "gorsbridge " GORS_VERSION "\n"},
        CliCase{"UnknownOption",
                {"--port", "0", "--drive", "C={dir}", "--fast"},
                2,
                "gorsbridge: unknown option --fast\n" + kUsage},
        CliCase{"NoPort",
                {"--drive", "C={dir}"},
                2,
                "gorsbridge: --port, --connect or --dosbox is missing\n" + kUsage},
        CliCase{"NoDrive", {"--port", "0"}, 2, "gorsbridge: no --drive given\n" + kUsage},
        CliCase{"PortOutOfRange",
                {"--port", "70000", "--drive", "C={dir}"},
                2,
                "--port 70000 is not a port number"},
        CliCase{"PortMissingItsValue", {"--drive", "C={dir}", "--port"}, 2, "--port needs a value"},
        CliCase{"DriveWithoutLetter",
                {"--port", "0", "--drive", "{dir}"},
                2,
                "is not a drive letter, '=' and an absolute directory"},
        CliCase{"RelativeDrive",
                {"--port", "0", "--drive", "C=srv"},
                2,
                "is not a drive letter, '=' and an absolute directory"},
        CliCase{"DriveTwice",
                {"--port", "0", "--drive", "C={dir}", "--drive=c=/"},
                2,
                "drive C: is given twice"},
        CliCase{"DriveNotADirectory",
                {"--port", "0", "--drive", "C={dir}/none"},
                1,
                "/none is not a directory"},
        CliCase{"DoorNotAProgram",
                {"--port", "0", "--drive", "C={dir}", "--door", "{dir}"},
                1,
                "is not a program this user can run"},
        CliCase{"ConnectWithoutHost",
                {"--connect", "5000", "--drive", "C={dir}"},
                2,
                "gorsbridge: --connect 5000 is not HOST:PORT (port 1-65535)\n" + kUsage},
        CliCase{"ConnectWithEmptyHost",
                {"--connect", ":5000", "--drive", "C={dir}"},
                2,
                "--connect :5000 is not HOST:PORT"},
        CliCase{"ConnectToPortZero",
                {"--connect", "127.0.0.1:0", "--drive", "C={dir}"},
                2,
                "--connect 127.0.0.1:0 is not HOST:PORT"},
        CliCase{"ConnectPortOutOfRange",
                {"--drive", "C={dir}", "--connect=127.0.0.1:65536"},
                2,
                "--connect 127.0.0.1:65536 is not HOST:PORT"},
        CliCase{"ConnectPortNotANumber",
                {"--drive", "C={dir}", "--connect", "127.0.0.1:5x"},
                2,
                "--connect 127.0.0.1:5x is not HOST:PORT"},
        CliCase{"ConnectIpv6WithoutBrackets",
                {"--connect", "::1:5000", "--drive", "C={dir}"},
                2,
                "--connect ::1:5000 is not HOST:PORT"},
        CliCase{"ConnectMissingItsValue",
                {"--drive", "C={dir}", "--connect"},
                2,
                "--connect needs a value"},
        CliCase{"ConnectTwice",
                {"--connect", "127.0.0.1:5000", "--drive", "C={dir}", "--connect=127.0.0.1:5000"},
                2,
                "--connect 127.0.0.1:5000 is given twice"},
        CliCase{"BindWithoutPort",
                {"--connect", "127.0.0.1:5000", "--bind", "0.0.0.0", "--drive", "C={dir}"},
                2,
                "--bind needs --port"},
        CliCase{"ConnectToAnUnknownHost",
                {"--connect", "no-such-host.invalid:5000", "--drive", "C={dir}"},
                1,
                "gorsbridge: --connect no-such-host.invalid:5000: "},
        CliCase{"BadBindAddress",
                {"--port", "0", "--drive", "C={dir}", "--bind", "localhost"},
                1,
                "--bind localhost: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The forms --connect takes, read into the options as the server dials them.
struct DialCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> dialled;  // each as Text() gives it, in order
  std::vector<std::string> hosts;
  int port;  // --port, -1 when not listening
};

class BridgeDialOptionsTest : public ::testing::TestWithParam<DialCase> {};

TEST_P(BridgeDialOptionsTest, ReadsEveryTargetInOrder) {
  std::vector<std::string> args = GetParam().args;
  // Without a drive the arguments would be refused whatever their targets, so each case gets one
  // here and its own list holds only what it is about.
  args.insert(args.end(), {"--drive", "C=/"});
  BridgeOptions options;
  std::string error;
  ASSERT_EQ(ParseBridgeArgs(args, &options, &error), BridgeCommand::kRun) << error;
  std::vector<std::string> dialled;
  std::vector<std::string> hosts;
  for (const BridgeOptions::Dial& dial : options.connects) {
    // Text() puts back the brackets that the host has lost: [::1]:5001 is kept as host ::1, the
    // form address lookup takes, and written with brackets so that the port's colon stays distinct
    // from the address's own.
    dialled.push_back(dial.Text());
    hosts.push_back(dial.host);
  }
  EXPECT_EQ(dialled, GetParam().dialled);
  EXPECT_EQ(hosts, GetParam().hosts);
  EXPECT_EQ(options.port, GetParam().port);
}

// SeveralBesideListening has two targets that share a host and two that share a port, and all are
// kept in the order given: only the same host and port together count as a repeat. Its port of 0
// still means listening, which is why -1 stands for not listening.
INSTANTIATE_TEST_SUITE_P(
    Forms, BridgeDialOptionsTest,
    ::testing::Values(
        DialCase{"Address", {"--connect", "127.0.0.1:5001"}, {"127.0.0.1:5001"}, {"127.0.0.1"}, -1},
        DialCase{"Name", {"--connect=dosbox-2:65535"}, {"dosbox-2:65535"}, {"dosbox-2"}, -1},
        DialCase{"Ipv6InBrackets", {"--connect", "[::1]:5001"}, {"[::1]:5001"}, {"::1"}, -1},
        DialCase{"SeveralBesideListening",
                 {"--connect", "127.0.0.1:5002", "--port", "0", "--connect", "127.0.0.1:5001",
                  "--connect", "10.0.0.2:5001"},
                 {"127.0.0.1:5002", "127.0.0.1:5001", "10.0.0.2:5001"},
                 {"127.0.0.1", "127.0.0.1", "10.0.0.2"},
                 0},
        DialCase{"ListeningOnly", {"--port", "4000"}, {}, {}, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

// Each node's DOSBox configuration, written once: its mounts are the drives, its line for
// the relay the port gorsbridge dials or listens on.
class DosBoxOptionsTest : public ::testing::Test {
 protected:
  // The serial2= line is the third of the file, which the broken configuration's expected message
  // counts on. The mounts must end in a newline, because c: is appended straight after them.
  std::string Write(const std::string& name, const std::string& serial2,
                    const std::string& mounts = "mount c /srv/bbs\nmount d /srv/doors\n") {
    const std::string path = dir.path() + "/" + name;
    WriteFileBytes(path, "[serial]\nserial1=nullmodem port:2323 transparent:1 txdelay:1\n" +
                             serial2 + "\n[autoexec]\n" + mounts + "c:\n");
    return path;
  }
  // Fills the fixture's own options and error. A test that parses twice reuses both objects, so
  // after a second call look at the result and the error, not at options left from the first.
  BridgeCommand Parse(const std::vector<std::string>& args) {
    return ParseBridgeArgs(args, &options, &error);
  }

  TempDir dir;
  BridgeOptions options;
  std::string error;
};

// The drive maps are merged: the second file mounts only C:, to the same directory as the first,
// which is no conflict, and D: comes from the first alone. Both lines listen, so there are two
// targets in the order of the files and no port to listen on.
TEST_F(DosBoxOptionsTest, TwoNodesDialledTheirOwnWayOneMapOfDrives) {
  const std::string one =
      Write("node1.conf", "serial2=nullmodem port:5001 transparent:1 txdelay:1");
  const std::string two = Write("node2.conf", "serial2=nullmodem port:5002 transparent:1 txdelay:1",
                                "mount c /srv/bbs\n");
  ASSERT_EQ(Parse({"--dosbox", one, "--dosbox=" + two}), BridgeCommand::kRun) << error;
  EXPECT_EQ(options.drives.Text(), "C=/srv/bbs;D=/srv/doors");
  ASSERT_EQ(options.connects.size(), 2u);
  EXPECT_EQ(options.connects[0].Text(), "127.0.0.1:5001");
  EXPECT_EQ(options.connects[1].Text(), "127.0.0.1:5002");
  EXPECT_EQ(options.port, -1);
  // Neither file sets GORSLINK, hence "the default" in the notice.
  EXPECT_EQ(options.notices[0],
            one + ": the relay's line is COM2 (the default), which listens on port 5001");
}

// The roles turn round with server:. Its address and port become what gorsbridge binds and listens
// on, as if given by --bind and --port, and nothing is left to dial.
TEST_F(DosBoxOptionsTest, ADosBoxThatDialsIsListenedFor) {
  const std::string one =
      Write("node1.conf", "serial2=nullmodem server:127.0.0.1 port:5555 transparent:1 txdelay:1");
  ASSERT_EQ(Parse({"--dosbox", one}), BridgeCommand::kRun) << error;
  EXPECT_EQ(options.port, 5555);
  EXPECT_EQ(options.bind, "127.0.0.1");
  EXPECT_TRUE(options.connects.empty());
}

// Since one map of drives serves every node, C: cannot mean two directories. The message names the
// file that brought the second meaning, then the directory already known. Neither file has
// txdelay:1, but that only earns a warning and does not hide the conflict.
TEST_F(DosBoxOptionsTest, ConfigurationsThatDisagreeAreRefused) {
  const std::string one = Write("node1.conf", "serial2=nullmodem port:5001 transparent:1");
  const std::string other =
      Write("node2.conf", "serial2=nullmodem port:5002 transparent:1", "mount c /srv/other\n");
  EXPECT_EQ(Parse({"--dosbox", one, "--dosbox", other}), BridgeCommand::kBadUsage);
  EXPECT_EQ(error, other + ": drive C: is /srv/other, but /srv/bbs elsewhere");
  // A file that cannot be read has no line to blame, so the message names the option and path
  // instead.
  EXPECT_EQ(Parse({"--dosbox", dir.path() + "/none.conf"}), BridgeCommand::kBadUsage);
  EXPECT_EQ(error, "--dosbox " + dir.path() + "/none.conf: cannot be read");
}

// The real program names the file and line of what it cannot use, and does not start.
TEST_F(DosBoxOptionsTest, ABrokenConfigurationStopsTheProgramWithItsLine) {
  // Lacks only transparent:1, which would make DOSBox speak telnet on the relay's line. A fault in
  // the file ends the program with 2, the same status as a fault in the arguments.
  const std::string bad = Write("node1.conf", "serial2=nullmodem port:5001");
  ProgramRun run = RunProgram({GORSBRIDGE_BINARY, "--dosbox", bad}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("gorsbridge: " + bad + ":3: COM2 lacks transparent:1"),
            std::string::npos)
      << run.output;
}

// gorsbridge --check tries the very tail LORD would run: its own refusals, then the
// module's check as it would start the module.
TEST(BridgeCheckTest, TriesTheTailAsAVisitWould) {
  TempDir dir;
  SampleLord lord = MakeSampleLord(dir.path());
  // The configuration holds DOS paths; they lead into the sample installation because --drive maps
  // C: to the temporary directory that contains it.
  WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
  InfoFile info;
  info.name = "Bob";
  info.comPort = 1;
  WriteInfoFile(lord.lordDir, 1, info);
  // Here --drive comes after --check and must still be read as an option, not as part of the tail
  // that follows it.
  const std::vector<std::string> bridge = {GORSBRIDGE_BINARY, "--door",  GORSWALD_BINARY,
                                           "--check",         "--drive", "C=" + dir.path()};
  auto check = [&](const std::string& node) {
    // Each call starts from a copy, so one node's tail does not pile up on the next.
    std::vector<std::string> argv = bridge;
    argv.insert(argv.end(), {"/CPC:\\GORSWALD", node});
    return RunProgram(argv, "");
  };
  ProgramRun good = check("/N1");
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("Bridge: OK, node 1, player \"Bob\", the module starts in " +
                             lord.lordDir + "\n"),
            std::string::npos)
      << good.output;
  EXPECT_NE(good.output.find("All is well: the module can start on node 1."), std::string::npos);
  ProgramRun refused = check("/N100");
  EXPECT_EQ(refused.status, 1);
  // Compared whole, unlike the other two outputs: a tail the bridge itself refuses gives this one
  // line and nothing from the module's check. /N100 has three digits.
  EXPECT_EQ(refused.output,
            "Bridge: Gorsewald is not available: its /N<node> has more than two digits.\n");
  // Has to come after the good check of the same node: the missing file is then the only thing
  // that can have turned its status from 0 to 1. The output must name the file where it lies on
  // the host, not just its DOS name.
  fs::remove(lord.lordDir + "/PLAYER.DAT");
  ProgramRun broken = check("/N1");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.output.find("PLAYER.DAT: " + lord.lordDir + "/PLAYER.DAT"), std::string::npos)
      << broken.output;
}

}  // namespace

// gorsbridge --check --dosbox says first all that a run of the same file logs at start (its
// warnings among them), then its check.
TEST(BridgeCheckTest, SaysWhatARunOfTheSameDosBoxFileWarnsOfThenChecks) {
  TempDir dir;
  SampleLord lord = MakeSampleLord(dir.path());
  WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
  InfoFile info;
  info.name = "Bob";
  info.comPort = 1;
  WriteInfoFile(lord.lordDir, 1, info);
  const std::string config = dir.path() + "/node1.conf";
  // serial1= is the second line and serial2= the third. The first lacks both transparent:1 and
  // telnet:1 and the second lacks txdelay:1, so each draws a warning while the file stays usable.
  // The mount makes --drive unnecessary.
  WriteFileBytes(config,
                 "[serial]\nserial1=nullmodem port:2323\n"
                 "serial2=nullmodem port:5555 transparent:1\n[autoexec]\nmount c " +
                     dir.path() + "\nc:\n");
  SpawnedProgram run({GORSBRIDGE_BINARY, "--door", GORSWALD_BINARY, "--dosbox", config});
  // This text ends the line that says what is served, so once it has come all the lines before it
  // are in the output too.
  ASSERT_TRUE(run.ReadUntil(", door " GORSWALD_BINARY "\n", 10)) << run.output();
  // What the run said before its line of what it serves: where the relay's line is, and
  // a warning for each line, COM1's and COM2's txdelay.
  std::vector<std::string> told;
  std::istringstream lines(run.output());
  // Stops at the first line that says what is dialled and keeps only those before it. Without such
  // a line the later output would be gathered as well, and the count below would be likely to show
  // it.
  for (std::string line;
       std::getline(lines, line) && line.find(": dialling ") == std::string::npos;)
    told.push_back(line);
  // Checked before the comparison, since an empty list would let the loop over it pass without
  // comparing anything.
  ASSERT_EQ(told.size(), 3u) << run.output();

  ProgramRun check = RunProgram({GORSBRIDGE_BINARY, "--door", GORSWALD_BINARY, "--dosbox", config,
                                 "--check", "/CPC:\\GORSWALD", "/N1"},
                                "");
  EXPECT_EQ(check.status, 0) << check.output;
  size_t at = 0;
  for (const std::string& line : told) {
    // Cuts everything up to and including "gorsbridge: ", which is 12 characters long, and puts
    // the check's own "Bridge: " in its place; the rest must match to the letter.
    const std::string notice = "Bridge: " + line.substr(line.find("gorsbridge: ") + 12) + "\n";
    // The first place where the notice occurs must be exactly where the last one ended, so the
    // three stand at the very start, in the run's order, with nothing between them. With notices
    // of 80, 150 and 120 bytes they would be found at 0, 80 and 230, and the check's result at
    // 350.
    EXPECT_EQ(check.output.find(notice), at) << notice << "in:\n" << check.output;
    at += notice.size();
  }
  EXPECT_NE(check.output.find(config + ":2: COM1, the caller's line, has neither transparent:1 nor "
                                       "telnet:1"),
            std::string::npos)
      << check.output;
  // By now at is the length of all three notices together, so the result must follow the last of
  // them directly. The status of 0 above shows that warnings alone do not fail a check.
  EXPECT_EQ(check.output.find("Bridge: OK, node 1, player \"Bob\""), at) << check.output;
}
