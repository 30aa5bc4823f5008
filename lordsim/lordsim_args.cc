/*
 * Turns lordsim's argument words into a request. The first word picks the command: setup takes
 * just a directory, while run and listen share one parser for their three fixed arguments and the
 * options after them. Numbers are checked against their ranges here, so later code can rely on
 * them. The first problem found ends the parsing with its reason in the error text.
 */
#include "lordsim/lordsim_args.h"

#include <charconv>

namespace {

// The target is written only on success, so a rejected number leaves the default in place.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  int number = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: "12x" stops early at the x, and a value too large for an
  // int sets the failure code.
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// Returns false so that a caller can set the reason and give up in one statement.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// <lordDir> <node> <player#> and the options after them.
bool ParseVisit(const std::vector<std::string>& args, LordsimRequest* request, std::string* error) {
  // The command word itself is args[0], so three arguments after it make four.
  if (args.size() < 4) return Fail(error, "missing arguments");
  VisitOptions& visit = request->visit;
  visit.lordDir = args[1];
  if (!ParseNumber(args[2], 1, 99, &visit.node)) return Fail(error, "node must be 1 to 99");
  if (!ParseNumber(args[3], 1, 32767, &visit.playerNumber))
    return Fail(error, "player# must be 1 or more");
  const bool listen = request->kind == LordsimRequest::Kind::kListen;
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string& option = args[i];
    // An option that needs a value but stands last matches no branch with a value and is reported
    // as unknown.
    const bool hasValue = i + 1 < args.size();
    if (option == "--ascii") {
      visit.ansi = false;
    } else if (option == "--time" && hasValue) {
      // The increment consumes the value, so the loop does not take it for an option.
      if (!ParseNumber(args[++i], 1, 32767, &visit.minutes))
        return Fail(error, "--time takes 1 to 32767 minutes");
    } else if (listen && option == "--port" && hasValue) {
      if (!ParseNumber(args[++i], 0, 65535, &request->port))
        return Fail(error, "--port takes 0 to 65535");
    } else if (listen && option == "--once") {
      // Like --port, this is accepted only for listen; with run it falls through to the unknown
      // option error.
      request->once = true;
    } else {
      return Fail(error, "unknown option " + option);
    }
  }
  return true;
}

}  // namespace

std::optional<LordsimRequest> ParseLordsimArgs(const std::vector<std::string>& args,
                                               std::string* error) {
  if (args.empty()) {
    *error = "no command";
    return std::nullopt;
  }
  LordsimRequest request;
  // The command may be an empty string; its first character then reads as the null terminator, and
  // it is reported as an unknown command.
  const std::string& command = args[0];
  if (command == "setup") {
    if (args.size() != 2) {
      *error = "setup takes one directory";
      return std::nullopt;
    }
    request.root = args[1];
    return request;
  }
  if (command == "run")
    request.kind = LordsimRequest::Kind::kRun;
  else if (command == "listen")
    request.kind = LordsimRequest::Kind::kListen;
  else {
    *error = (command[0] == '-' ? "unknown option " : "unknown command ") + command;
    return std::nullopt;
  }
  if (!ParseVisit(args, &request, error)) return std::nullopt;
  return request;
}

std::string LordsimUsage() {
  return "usage: lordsim setup <root>\n"
         "         make a sample LORD set-up: <root>/LORD and <root>/GORSWALD\n"
         "       lordsim run <lordDir> <node> <player#> [--time MINUTES] [--ascii]\n"
         "         a local caller visits the module on this terminal\n"
         "       lordsim listen <lordDir> <node> <player#> [--port N] [--once]\n"
         "                      [--time MINUTES] [--ascii]\n"
         "         serve telnet callers on 127.0.0.1 port N (0: any free port)\n"
         "       lordsim --help | --version\n"
         "  player# counts PLAYER.DAT's records from 1; the caller has 45 minutes unless\n"
         "  --time says otherwise; --ascii: the caller's terminal is plain text\n";
}
