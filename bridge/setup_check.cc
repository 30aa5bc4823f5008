#include "bridge/setup_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "bridge/visit_plan.h"
#include "platform/files.h"

namespace {

// The module's own check, its report on our standard output; its exit code.
int RunDoorCheck(const std::string& door, const BridgeOptions& options, const VisitPlan& plan) {
  std::vector<std::string> args = {door, "--check"};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (const std::string* root = options.drives.Root(letter))
      args.insert(args.end(), {"--drive", std::string(1, letter) + "=" + *root});
  }
  args.insert(args.end(), plan.args.begin(), plan.args.end());
  // These point into the strings of args, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(plan.lordDir.c_str()) == 0) execv(door.c_str(), argv.data());
    // Reached when chdir or execv failed; the parent returns this 127 as the result of the check.
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int CheckBoardTail(const BridgeOptions& options, const std::string& door, std::ostream& out) {
  // What a run of the same --dosbox files says first: what each told, and its warnings.
  for (const std::string& notice : options.notices) out << "Bridge: " << notice << "\n";
  std::string tail;
  for (const std::string& word : options.checkTail) tail += " " + word;  // as DOS hands it
  PosixFileSystem files;
  const PlanResult result = PlanVisit(tail, options.drives, files);
  if (result.refused) {
    out << "Bridge: " << result.refusal << "\n";
    return 1;
  }
  out << "Bridge: OK, node " << result.plan.node << ", player \"" << result.plan.player
      << "\", the module starts in " << result.plan.lordDir << "\n";
  out.flush();
  return RunDoorCheck(door, options, result.plan);
}
