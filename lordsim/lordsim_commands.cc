/*
 * Carries out lordsim's commands and turns their outcome into exit codes: 0 for success, 1 for a
 * failure while working and 2 for arguments that were not understood. The arguments are parsed
 * first, then the request goes to the sample set-up, a single local visit or the listening loop.
 * Both kinds of visit run through VisitModule and differ in the descriptor they pass.
 */
#include "lordsim/lordsim_commands.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "lord/text.h"
#include "lordsim/loopback_listener.h"
#include "lordsim/sample_lord.h"

namespace {

// Trailing slashes are dropped but the root stays "/": "/tmp/x/../lord/" becomes "/tmp/lord".
std::string Absolute(const std::string& path) {
  std::error_code ignored;
  std::string full = std::filesystem::absolute(path, ignored).lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

int Setup(const std::string& root, std::ostream& out) {
  std::error_code failure;
  std::filesystem::create_directories(root, failure);
  if (failure) {
    out << "lordsim: cannot make " << root << ": " << failure.message() << "\n";
    return 1;
  }
  SampleLord lord = MakeSampleLord(Absolute(root));
  out << "LORD's directory:    " << lord.lordDir << "\n"
      << "Module's directory:  " << lord.igmDir << "\n"
      << "Players in PLAYER.DAT:\n";
  for (size_t i = 0; i < lord.players.size(); ++i) {
    const PlayerRecord& p = lord.players[i];
    // The number shown counts from 1, so it can be given to run as its player#.
    out << "  " << i + 1 << "  " << TrimRight(p.playerName) << "  (level " << p.level << ", gold "
        << p.gold << ", bank " << p.bank << ")\n";
  }
  out << "Install the module from its directory (cd " << lord.igmDir << " && gorsinst), then:\n"
      << "  lordsim run " << lord.lordDir << " " << lord.node << " 1\n";
  return 0;
}

int Listen(const LordsimRequest& request, const VisitOptions& visit, const std::string& programDir,
           std::ostream& out) {
  LoopbackListener listener;
  std::string error;
  if (!listener.Open(request.port, &error)) {
    out << "lordsim: " << error << "\n";
    return 1;
  }
  // The port is asked of the listener, not taken from the request, where it may be 0.
  out << "Listening on 127.0.0.1 port " << listener.Port() << "; play with:\n"
      << "  telnet 127.0.0.1 " << listener.Port() << std::endl;
  bool visited = true;
  do {
    // Callers are served one at a time: the next is accepted only after the visit before it has
    // ended.
    int caller = listener.Accept(&error);
    if (caller < 0) {
      out << "lordsim: " << error << "\n";
      return 1;
    }
    out << "A caller connected." << std::endl;
    visited = VisitModule(visit, caller, programDir, out);
    // The door had its own duplicates of this descriptor; ours must be closed too, or the
    // connection would stay open.
    close(caller);
    out << "The caller is gone." << std::endl;
  } while (!request.once);
  // This is reached only with --once, so the code tells how that one visit went. Without it, a
  // visit that returns false does not stop the loop.
  return visited ? 0 : 1;
}

}  // namespace

int RunLordsim(const LordsimRequest& request, const std::string& programDir, std::ostream& out) {
  // The sample's files are written by throwing helpers; a file that cannot be made is a
  // failure to report, not a crash.
  try {
    if (request.kind == LordsimRequest::Kind::kSetup) return Setup(request.root, out);
    VisitOptions visit = request.visit;
    // The door is started from within LORD's directory, where a relative path would point
    // somewhere else.
    visit.lordDir = Absolute(visit.lordDir);
    if (request.kind == LordsimRequest::Kind::kListen) {
      return Listen(request, visit, programDir, out);
    }
    return VisitModule(visit, -1, programDir, out) ? 0 : 1;
  } catch (const std::exception& failure) {
    out << "lordsim: " << failure.what() << "\n";
    return 1;
  }
}

int LordsimMain(const std::vector<std::string>& args, const std::string& programDir,
                std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << LordsimUsage();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    // GORS_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    out << "lordsim " GORS_VERSION "\n";
    return 0;
  }
  std::string error;
  std::optional<LordsimRequest> request = ParseLordsimArgs(args, &error);
  if (!request) {
    err << "lordsim: " << error << "\n" << LordsimUsage();
    return 2;
  }
  return RunLordsim(*request, programDir, out);
}
