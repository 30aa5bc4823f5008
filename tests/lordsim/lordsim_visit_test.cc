// ctest label: processes
// The real lordsim against a sample set-up installed by the real GORSINST, with a stand-in
// door script where the module's program would be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "platform/node_lock.h"
#include "tests/lordsim/lord_test_support.h"
#include "tests/support/loopback.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// What the door saw, left in LORD's directory (its working directory); then it gives the
// caller 100 gold and 30 minutes, as a door writes PLAYER.DAT and INFO.<node> back.
const char kRecordingDoor[] =
    "node=$(echo \"$2\" | sed 's/^\\/N//')\n"
    "printf '%s\\n' \"$0\" \"$@\" > seen-args\n"
    "pwd > seen-dir\n"
    "cp INFO.$node seen-info\n"
    "record=$(( $(head -n 1 INFO.$node | tr -d '\\r') ))\n"
    "printf '\\144\\000\\000\\000' | dd of=PLAYER.DAT bs=1 seek=$((236 * record + 109)) "
    "conv=notrunc 2>/dev/null\n"
    "sed -i '5s/.*/30\\r/' INFO.$node\n";

// Each test gets its own directory with a fresh sample LORD and the real installer's work on top,
// so it may replace or delete any of those files without touching another test.
class LordsimVisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lord = MakeSampleLord(dir.path());
    ProgramRun install = InstallWithGorsinst(lord);
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on against
    // a half-installed module.
    ASSERT_EQ(install.status, 0) << install.output;
  }

  std::string Lord(const std::string& name) const { return lord.lordDir + "/" + name; }

  TempDir dir;
  SampleLord lord;
};

struct RunCase {
  std::vector<std::string> options;
  std::string terminalLine;
  std::string minutesLine;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  PrintFields(os, "options", c.options, "terminalLine", c.terminalLine, "minutesLine",
              c.minutesLine);
}

class LordsimRunTest : public LordsimVisitTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(LordsimRunTest, RunsTheInstalledEntryAndReportsTheChanges) {
  // The script takes node 2 from its second argument, /N2, and record index 1 from the first line
  // of INFO.2. It then writes the four bytes 100 0 0 0 at 236 * 1 + 109 = 345, the gold of the
  // second record.
  WriteScript(lord.igmDir + "/gorswald", kRecordingDoor);
  // The first 2 is the node and the second the player. Players count from 1 here but from 0 in the
  // drop file, so player 2 is record index 1.
  std::vector<std::string> argv = {LORDSIM_BINARY, "run", lord.lordDir, "2", "2"};
  argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
  ProgramRun run = RunProgram(argv, "");
  ASSERT_EQ(run.status, 0) << run.output;

  const std::string program = lord.igmDir + "/gorswald";
  const std::string cp = "/CP" + DosPath(lord.igmDir);
  EXPECT_NE(run.output.find("Running " + program + " " + cp + " /N2\n"), std::string::npos)
      << run.output;
  // The text is matched in one piece, so a second changed field between the heading and the time
  // would fail the test. The 30 minutes are the script's, which shows that INFO.2 is read again
  // after the door has ended.
  EXPECT_NE(run.output.find("Lady Grey is back from Gorsewald (exit code 0). Changes to the "
                            "record:\n  gold: 60 -> 100\nTime left (INFO.2): 30 minutes\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadLines(Lord("seen-args")), (std::vector<std::string>{program, cp, "/N2"}));
  EXPECT_EQ(ReadLines(Lord("seen-dir")), std::vector<std::string>{lord.lordDir});
  // The script copies INFO.2 before it edits the fifth line, so the minutes here are those lordsim
  // wrote: 45 by default, 9 with --time 9.
  EXPECT_EQ(ReadLines(Lord("seen-info")),
            (std::vector<std::string>{"1", GetParam().terminalLine, "SYSOP", "FAIRY NO",
                                      GetParam().minutesLine, "Lady Grey", "Sysop", "0", "0", "0",
                                      "0", "FOSSIL", "0", "1"}));
  EXPECT_TRUE(std::filesystem::exists(Lord("NODE2.DAT")));
  // Three records must still be there: the script's dd runs with conv=notrunc, without which
  // PLAYER.DAT would end right after the four bytes written.
  std::vector<PlayerRecord> players = ReadPlayers(Lord("PLAYER.DAT"));
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[1].gold, 100);
}

INSTANTIATE_TEST_SUITE_P(Options, LordsimRunTest,
                         ::testing::Values(RunCase{{}, "3", "45"},
                                           RunCase{{"--ascii", "--time", "9"}, "0", "9"}),
                         NamedBy([](const RunCase& c) {
                           std::string name;
                           // The values after an option become part of the name too. No options
                           // would give an empty name, which gtest does not accept, hence
                           // "Defaults".
                           for (const std::string& option : c.options) name += WordsName(option);
                           return name.empty() ? std::string("Defaults") : name;
                         }));

// One way for a visit to fail before it starts. An empty thirdParty leaves the installer's file as
// it is, so that only the player number is wrong.
struct FailureCase {
  std::string what;
  std::string thirdParty;  // written over the installer's 3RDPARTY.DAT; "-" removes it
  std::string player;
  // Only a part of the output, so a message can stop short of the directory, which differs from
  // run to run.
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  PrintFields(os, "what", c.what, "thirdParty", c.thirdParty, "player", c.player, "message",
              c.message);
}

class LordsimFailureTest : public LordsimVisitTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LordsimFailureTest, SaysWhyAndWritesNoDropFile) {
  const FailureCase& c = GetParam();
  if (c.thirdParty == "-")
    std::filesystem::remove(Lord("3RDPARTY.DAT"));
  else if (!c.thirdParty.empty())
    WriteTextFile(Lord("3RDPARTY.DAT"), c.thirdParty);
  ProgramRun run = RunProgram({LORDSIM_BINARY, "run", lord.lordDir, "2", c.player}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  // The reason must be found before anything is written for the node. This check counts only as
  // long as the sample set-up itself makes no INFO.2.
  EXPECT_FALSE(std::filesystem::exists(Lord("INFO.2")));
}

// The cases fail one step after another: no list at all, a list without Gorsewald, an entry whose
// program path leads nowhere, and a good entry with player 4 of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LordsimFailureTest,
    ::testing::Values(FailureCase{"NoInstall", "-", "1", "no 3RDPARTY.DAT in "},
                      FailureCase{"NoEntry", "C:\\BAR\\BAR.EXE *\r\n`2The Bar\r\n", "1",
                                  "3RDPARTY.DAT has no entry for Gorsewald"},
                      FailureCase{"NoProgram", "C:\\NOWHERE\\NOPROG.EXE /N*\r\n`9Gorsewald\r\n",
                                  "1", "no program for C:\\NOWHERE\\NOPROG.EXE"},
                      FailureCase{"NoPlayer", "", "4", "PLAYER.DAT has no player 4 (it holds 3)"}),
    NamedBy([](const FailureCase& c) { return WordsName(c.what); }));

// A file lordsim must write that cannot be written (a directory stands in its way) is
// reported, and lordsim ends with 1 rather than aborting.
TEST_F(LordsimVisitTest, AnUnwritableDropFileIsReported) {
  // A directory cannot be opened for writing even by root, whom a read-only file would not stop.
  std::filesystem::create_directory(Lord("INFO.2"));
  ProgramRun run = RunProgram({LORDSIM_BINARY, "run", lord.lordDir, "2", "1"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("lordsim: cannot write " + Lord("INFO.2") + "\n"), std::string::npos)
      << run.output;
}

TEST(LordsimSetupFailureTest, ALordDirectoryThatCannotBeMadeIsReported) {
  TempDir dir;
  // An empty file takes the name LORD, so the directory of that name cannot be created.
  WriteTextFile(dir.path() + "/LORD", "");
  ProgramRun run = RunProgram({LORDSIM_BINARY, "setup", dir.path()}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("lordsim: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(dir.path() + "/LORD"), std::string::npos) << run.output;
}

// The port lordsim listen announces.
int AnnouncedPort(const std::string& output) {
  const std::string marker = "127.0.0.1 port ";
  size_t at = output.find(marker);
  // std::stoi stops at the first character that is no digit, so the text after the port need not
  // be cut off. Without the marker the result is -1.
  return at == std::string::npos ? -1 : std::stoi(output.substr(at + marker.size()));
}

TEST_F(LordsimVisitTest, ListenHandsTheConnectionToTheDoorAsAFossilSession) {
  // The script uses only its standard input and output, so an answer on the socket shows that
  // lordsim has joined both to the caller's connection.
  WriteScript(lord.igmDir + "/gorswald",
              "IFS= read -r line\n"
              "cp INFO.1 seen-info\n"
              "echo \"door got $line\"\n");
  SpawnedProgram lordsim({LORDSIM_BINARY, "listen", lord.lordDir, "1", "3", "--once"});
  // Output can arrive in pieces, so the port is looked for only once the announcement has come as
  // far as these words.
  ASSERT_TRUE(lordsim.ReadUntil("; play with:", 30)) << lordsim.output();
  int caller = ConnectToLoopback(AnnouncedPort(lordsim.output()));
  ASSERT_GE(caller, 0);
  const std::string hello = "hello\n";
  ASSERT_EQ(write(caller, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  std::string answer;
  char buffer[256];
  // One read may return just part of the answer. The loop goes on until read gives 0 or an error,
  // so it also waits for the connection to be closed at the other end.
  for (ssize_t got; (got = read(caller, buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<size_t>(got));
  close(caller);
  // An exact comparison: nothing of lordsim's own messages may reach the caller.
  EXPECT_EQ(answer, "door got hello\n");

  // With --once lordsim ends by itself after this caller, so there is a status to check.
  ProgramRun run = lordsim.Finish(30);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("A caller connected.\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Ranger Tom is back from Gorsewald (exit code 0). Changes to the "
                            "record:\n  (no field changed)\nTime left (INFO.1): 45 minutes\n"
                            "The caller is gone.\n"),
            std::string::npos)
      << run.output;
  // Player 3 is record index 2. The ninth and tenth lines are 1 and 38400 for a caller on a
  // connection, where the run command writes 0 and 0.
  EXPECT_EQ(ReadLines(Lord("seen-info")),
            (std::vector<std::string>{"2", "3", "SYSOP", "FAIRY NO", "45", "Ranger Tom", "Sysop",
                                      "0", "1", "38400", "0", "FOSSIL", "0", "1"}));
}

TEST(LordsimSetupTest, MakesTheSampleAndListsItsPlayers) {
  TempDir dir;
  const std::string root = dir.path() + "/sample";
  ProgramRun run = RunProgram({LORDSIM_BINARY, "setup", root}, "");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("LORD's directory:    " + root + "/LORD\n"), std::string::npos)
      << run.output;
  std::vector<PlayerRecord> players = ReadPlayers(root + "/LORD/PLAYER.DAT");
  // Fatal on a mismatch, because the loop below takes its player numbers and names from this list.
  ASSERT_EQ(players.size(), SamplePlayers().size());
  for (size_t i = 0; i < players.size(); ++i) {
    // The spaces on both sides pin the whole number and the whole name, so player 1 cannot be
    // matched inside a longer number.
    EXPECT_NE(run.output.find("  " + std::to_string(i + 1) + "  " +
                              TrimRight(players[i].playerName) + "  "),
              std::string::npos)
        << run.output;
  }
  EXPECT_TRUE(std::filesystem::exists(root + "/GORSWALD/VORNIK.DAT"));
}

// One door per node: while a door of node 1 runs (its lock held), neither a second
// lordsim visit nor a door started by hand touches the node's files.
TEST_F(LordsimVisitTest, ANodeInAVisitIsLeftAlone) {
  // The lock stays with this process until the test ends, so both programs started below meet a
  // node that is taken.
  NodeLock running;
  ASSERT_EQ(running.Take(lord.igmDir + "/NODES", 1), NodeLock::Outcome::kTaken);
  // Both files are kept whole and compared after the two attempts, so a write by either program
  // would show.
  const std::string info = ReadTextFile(Lord("INFO.1"));
  const std::string players = ReadTextFile(Lord("PLAYER.DAT"));
  ProgramRun visit = RunProgram({LORDSIM_BINARY, "run", lord.lordDir, "1", "1"}, "");
  EXPECT_NE(visit.status, 0);
  EXPECT_NE(visit.output.find("lordsim: node 1 is already in a visit"), std::string::npos)
      << visit.output;
  // The door ends with 0 even when it is turned away, so the status alone proves nothing; the line
  // in VORNIK.ERR, in its working directory, shows the refusal.
  ProgramRun door = RunProgram({GORSWALD_BINARY, "/CP" + lord.igmDir, "/N1"}, "", lord.lordDir);
  EXPECT_EQ(door.status, 0);
  EXPECT_NE(
      ReadTextFile(Lord("VORNIK.ERR")).find("Node 1 is already in a visit!!!, Terminating..."),
      std::string::npos);
  EXPECT_EQ(ReadTextFile(Lord("INFO.1")), info);
  EXPECT_EQ(ReadTextFile(Lord("PLAYER.DAT")), players);
}

}  // namespace
