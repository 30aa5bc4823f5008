#include "bridge/bridge_options.h"

#include <charconv>

namespace {

bool ReadPort(const std::string& text, int* port) {
  int value = -1;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
    return false;
  *port = value;
  return true;
}

}  // namespace

std::string BridgeUsage() {
  return "usage: gorsbridge --port N [--bind ADDR] --drive C=/srv/bbs [--drive D=DIR]... "
         "[--door PATH]\n"
         "  --port N       the TCP port the emulator's bridge serial port connects to "
         "(0: any free one)\n"
         "  --bind ADDR    the address to listen on (default 127.0.0.1)\n"
         "  --drive L=DIR  the emulator's drive L: is the Linux directory DIR\n"
         "  --door PATH    the module program (default: gorswald beside gorsbridge)\n"
         "  --help, --version\n";
}

BridgeCommand ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions* options,
                              std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--help") return BridgeCommand::kHelp;
    if (name == "--version") return BridgeCommand::kVersion;
    std::string value;
    bool inline_value = false;
    if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inline_value = true;
    }
    if (name != "--port" && name != "--bind" && name != "--drive" && name != "--door") {
      *error = "unknown option " + args[i];
      return BridgeCommand::kBadUsage;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return BridgeCommand::kBadUsage;
      }
      value = args[++i];
    }
    if (name == "--port" && !ReadPort(value, &options->port)) {
      *error = "--port " + value + " is not a port number (0-65535)";
      return BridgeCommand::kBadUsage;
    }
    if (name == "--bind") options->bind = value;
    if (name == "--door") options->door = value;
    if (name == "--drive" && !options->drives.Add(value, error)) {
      *error = "--drive: " + *error;
      return BridgeCommand::kBadUsage;
    }
  }
  if (options->port < 0) {
    *error = "--port is missing";
    return BridgeCommand::kBadUsage;
  }
  if (options->drives.Empty()) {
    *error = "no --drive given";
    return BridgeCommand::kBadUsage;
  }
  return BridgeCommand::kRun;
}
