// ctest label: quick

#include "lordsim/lordsim_args.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lordsim/lordsim_commands.h"
#include "tests/support/param_names.h"

namespace {

using Kind = LordsimRequest::Kind;

// ASSERT_TRUE stops the test before the empty optional would be read, and prints the parser's
// message.
TEST(LordsimArgsTest, SetupTakesItsRoot) {
  std::string error;
  std::optional<LordsimRequest> request = ParseLordsimArgs({"setup", "sample"}, &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->kind, Kind::kSetup);
  EXPECT_EQ(request->root, "sample");
}

// One command line and the whole request it must give. Values the arguments do not mention are
// listed as well, so a row also checks the defaults: 45 minutes, ANSI on, port 0 and not once.
struct VisitCase {
  const char* name;
  std::vector<std::string> args;
  Kind kind;
  std::string lordDir;
  int node;
  int playerNumber;
  int minutes;
  bool ansi;
  int port;
  bool once;
};

// The kind is printed as its number, so a failure message shows the enum's value and not its name.
void PrintTo(const VisitCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "args", c.args, "kind", static_cast<int>(c.kind), "lordDir",
              c.lordDir, "node", c.node, "playerNumber", c.playerNumber, "minutes", c.minutes,
              "ansi", c.ansi, "port", c.port, "once", c.once);
}

// "--port" as "Port", other words as they are: "Run_Lord_1_1_Port_Minus_1".
std::string ArgsName(const std::vector<std::string>& args) {
  std::string name;
  for (const std::string& arg : args) {
    // The first word gets no underscore before it. Only words with two dashes count as options, so
    // the "-1" after --port goes through BytesName, which keeps its sign visible in the name.
    name += (name.empty() ? "" : "_") + (arg.starts_with("--") ? WordsName(arg) : BytesName(arg));
  }
  // googletest needs a name that is not empty, and the row without arguments would have none.
  return name.empty() ? "None" : name;
}

class LordsimVisitArgsTest : public ::testing::TestWithParam<VisitCase> {};

// Compares every field, not just those the row's arguments set, so an option that also changed
// another field would be caught.
TEST_P(LordsimVisitArgsTest, FillsTheVisit) {
  const VisitCase& c = GetParam();
  std::string error;
  std::optional<LordsimRequest> request = ParseLordsimArgs(c.args, &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->kind, c.kind);
  EXPECT_EQ(request->visit.lordDir, c.lordDir);
  EXPECT_EQ(request->visit.node, c.node);
  EXPECT_EQ(request->visit.playerNumber, c.playerNumber);
  EXPECT_EQ(request->visit.minutes, c.minutes);
  EXPECT_EQ(request->visit.ansi, c.ansi);
  EXPECT_EQ(request->port, c.port);
  EXPECT_EQ(request->once, c.once);
}

// The words after the directory are the node and then the player. Most rows give them different
// numbers, such as 12 and 1, so that a swap would fail. Options may come in another order than the
// usual one, as --once before --port shows, and an option with a value takes the next word.
INSTANTIATE_TEST_SUITE_P(Args, LordsimVisitArgsTest,
                         ::testing::Values(VisitCase{"Run",
                                                     {"run", "/bbs/lord", "1", "2"},
                                                     Kind::kRun,
                                                     "/bbs/lord",
                                                     1,
                                                     2,
                                                     45,
                                                     true,
                                                     0,
                                                     false},
                                           VisitCase{
                                               "RunTimeAscii",
                                               {"run", "lord", "12", "1", "--time", "5", "--ascii"},
                                               Kind::kRun,
                                               "lord",
                                               12,
                                               1,
                                               5,
                                               false,
                                               0,
                                               false},
                                           VisitCase{"Listen",
                                                     {"listen", "lord", "3", "1"},
                                                     Kind::kListen,
                                                     "lord",
                                                     3,
                                                     1,
                                                     45,
                                                     true,
                                                     0,
                                                     false},
                                           VisitCase{"ListenOncePortTime",
                                                     {"listen", "lord", "1", "3", "--once",
                                                      "--port", "2323", "--time", "30"},
                                                     Kind::kListen,
                                                     "lord",
                                                     1,
                                                     3,
                                                     30,
                                                     true,
                                                     2323,
                                                     true}),
                         ByName());

// The parameter is the bare argument list, as the expected outcome is the same for each row.
class LordsimBadArgsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Goes through LordsimMain and not the parser alone, so it also checks what the caller gets: exit
// code 2, nothing on the normal output and the usage on the error output. The usage is searched
// for, which leaves room for a message about the particular mistake.
TEST_P(LordsimBadArgsTest, PrintsTheUsage) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(LordsimMain(GetParam(), "/nowhere", out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find(LordsimUsage()), std::string::npos) << err.str();
}

// Several rows stand just outside a range: node 0 and node 100, player 0, time 0, and port 65536,
// one past the highest TCP port. "1x" shows that a number must fill its whole word, and a final
// --time that an option may not lack its value. --port and --once are good options for listen but
// refused for run. ArgsName builds the test names from the arguments, so two rows must not be
// alike.
INSTANTIATE_TEST_SUITE_P(
    Args, LordsimBadArgsTest,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"play"},
                      std::vector<std::string>{"setup"},
                      std::vector<std::string>{"setup", "a", "b"},
                      std::vector<std::string>{"run", "lord", "1"},
                      std::vector<std::string>{"run", "lord", "0", "1"},
                      std::vector<std::string>{"run", "lord", "100", "1"},
                      std::vector<std::string>{"run", "lord", "1x", "1"},
                      std::vector<std::string>{"run", "lord", "1", "0"},
                      std::vector<std::string>{"run", "lord", "1", "1", "--port", "23"},
                      std::vector<std::string>{"run", "lord", "1", "1", "--once"},
                      std::vector<std::string>{"run", "lord", "1", "1", "--time"},
                      std::vector<std::string>{"run", "lord", "1", "1", "--time", "0"},
                      std::vector<std::string>{"listen", "lord", "1", "1", "--port", "65536"},
                      std::vector<std::string>{"listen", "lord", "1", "1", "--port", "-1"},
                      std::vector<std::string>{"listen", "lord", "1", "1", "--verbose"}),
    NamedBy(ArgsName));

}  // namespace
