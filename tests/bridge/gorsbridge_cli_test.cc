#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" is a directory that exists
  int status;
  std::string output;  // a part of what it prints
};

class GorsbridgeCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(GorsbridgeCliTest, AnswersAsDocumented) {
  TempDir dir;
  std::vector<std::string> argv = {GORSBRIDGE_BINARY};
  for (std::string arg : GetParam().args) {
    if (size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir.path());
    argv.push_back(arg);
  }
  ProgramRun run = RunProgram(argv, "");
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().output), std::string::npos) << run.output;
}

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
        CliCase{"NoPort", {"--drive", "C={dir}"}, 2, "gorsbridge: --port is missing\n" + kUsage},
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
        CliCase{"BadBindAddress",
                {"--port", "0", "--drive", "C={dir}", "--bind", "localhost"},
                1,
                "--bind localhost: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
