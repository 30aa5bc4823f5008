/*
 * Turns the command line into BridgeOptions in one pass over the arguments, then checks that what
 * was given makes a whole. Each value is parsed as it is met, and a --dosbox file is read on the
 * spot, so its drives and port are compared with what earlier arguments set. The first failure
 * ends the pass with its reason in *error and leaves the options half filled. ReadAddress and
 * Dial::Text keep addresses in one written form, for comparing and for messages.
 */
#include "bridge/bridge_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "bridge/dosbox_config.h"

namespace {

// Takes the whole text or nothing: "80x" stops before its end, an empty text fails to convert and
// 70000 is out of range, and each leaves *port as it was. 0 passes here; ReadDial refuses it
// itself.
bool ReadPort(const std::string& text, int* port) {
  int value = -1;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
    return false;
  *port = value;
  return true;
}

// HOST:PORT, the host a name or an address ([...] around an IPv6 one).
bool ReadDial(const std::string& text, BridgeOptions::Dial* dial) {
  // The last colon parts host from port, since an IPv6 host has colons of its own: "[::1]:5000"
  // splits into "[::1]" and "5000".
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    // Without brackets "::1:5000" could be an address with no port at all, so it is refused rather
    // than split by guess.
    return false;
  }
  if (!ReadPort(text.substr(colon + 1), &dial->port) || dial->port == 0) return false;
  dial->host = host;
  return true;
}

// One DOSBox configuration's drives and line for the bridge into the options.
bool AddDosBox(const std::string& file, BridgeOptions* options, bool* listenFromDosBox,
               std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "--dosbox " + file + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::optional<DosBoxBoard> board = ReadDosBoxConfig(file, text.str(), error);
  if (!board) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* root = board->drives.Root(letter);
    if (root == nullptr) continue;
    // A drive may come from several configurations or from --drive as long as the roots are the
    // same text: two nodes that both mount C: on /srv/bbs add it once.
    const std::string* known = options->drives.Root(letter);
    const std::string drive = std::string(1, letter) + ":";
    if (known != nullptr && *known != *root) {
      *error = file + ": drive " + drive + " is " + *root + ", but " + *known + " elsewhere";
      return false;
    }
    if (known == nullptr && !options->drives.Add(std::string(1, letter) + "=" + *root, error))
      return false;
  }
  const std::string com =
      "COM" + std::to_string(board->bridgeCom) + " (" + board->bridgeComFrom + ")";
  if (board->dosboxDials) {
    // The whole bridge has one listening port and address. The first configuration that dials sets
    // both, and a later one must match them; *listenFromDosBox carries that across calls.
    if (*listenFromDosBox && (options->port != board->port || options->bind != board->host)) {
      *error = file + ": DOSBox dials " + board->host + " port " + std::to_string(board->port) +
               ", but another configuration dials " + options->bind + " port " +
               std::to_string(options->port) + ": gorsbridge listens on one";
      return false;
    }
    options->port = board->port;
    options->bind = board->host;
    *listenFromDosBox = true;
    options->notices.push_back(file + ": the relay's line is " + com + ", which dials " +
                               board->host + " port " + std::to_string(board->port));
  } else {
    // Here DOSBox listens, so the bridge dials it on this host. Each such configuration adds a
    // dial of its own, unlike the single port above.
    options->connects.push_back({"127.0.0.1", board->port, "DOSBox"});
    options->notices.push_back(file + ": the relay's line is " + com + ", which listens on port " +
                               std::to_string(board->port));
  }
  options->notices.insert(options->notices.end(), board->warnings.begin(), board->warnings.end());
  return true;
}

}  // namespace

// A numeric address in the one form the guard compares.
bool ReadAddress(const std::string& text, std::string* address) {
  in6_addr six{};
  in_addr four{};
  char normal[INET6_ADDRSTRLEN];
  // IPv4 is tried first, then IPv6. Writing the parsed bytes back gives one spelling, so "0:0::1"
  // and "::1" both come out as "::1" and match as strings. A host name fits neither and fails.
  if (inet_pton(AF_INET, text.c_str(), &four) == 1) {
    *address = inet_ntop(AF_INET, &four, normal, sizeof normal);
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), &six) == 1) {
    *address = inet_ntop(AF_INET6, &six, normal, sizeof normal);
    return true;
  }
  return false;
}

// Puts back the brackets ReadDial took off, so that "::1" and 5000 read "[::1]:5000" again and not
// as one longer address.
std::string BridgeOptions::Dial::Text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

std::string BridgeUsage() {
  return "usage: gorsbridge --port N [--bind ADDR] --drive C=/srv/bbs [--drive D=DIR]... "
         "[--door PATH]\n"
         "       gorsbridge --dosbox FILE [--dosbox FILE]... [--door PATH]\n"
         "       gorsbridge --connect HOST:PORT [--connect HOST:PORT]... --drive C=/srv/bbs "
         "[--drive D=DIR]... [--door PATH]\n"
         "  --port N       listen on TCP port N for emulators whose bridge serial port "
         "connects to the host (0: any free one)\n"
         "  --bind ADDR    the address to listen on (default 127.0.0.1)\n"
         "  --connect HOST:PORT\n"
         "                 dial an emulator whose bridge serial port listens there, and "
         "dial again\n"
         "                 after every visit (one per emulator; may go with --port)\n"
         "  --drive L=DIR  the emulator's drive L: is the Linux directory DIR\n"
         "  --dosbox FILE  a node's DOSBox configuration: its mounts give the drives, its\n"
         "                 serial line for the relay the port (one per node's DOSBox)\n"
         "  --door PATH    the module program (default: gorswald beside gorsbridge)\n"
         "  --allow-user NAME\n"
         "                 let this user's emulators connect too (the bridge's own user may)\n"
         "  --allow-remote ADDR\n"
         "                 let connections from the host at ADDR in: trusts all its users\n"
         "  --check /CP<dir> /N<node>\n"
         "                 try that command tail as a visit would: the bridge's refusals, then\n"
         "                 the module's own check (gorswald --check), changing nothing\n"
         "  --help, --version\n";
}

// --help and --version win as soon as they are reached: a bad argument before them is still
// reported, one after them is not looked at.
BridgeCommand ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions* options,
                              std::string* error) {
  bool bindGiven = false;
  bool listenFromDosBox = false;
  bool check = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--help") return BridgeCommand::kHelp;
    if (name == "--version") return BridgeCommand::kVersion;
    if (name == "--check") {
      check = true;
      continue;
    }
    // The tail to check: its words are no options (a word that looks like one is refused as
    // part of the tail).
    if (check && name.rfind("--", 0) != 0) {
      options->checkTail.push_back(name);
      continue;
    }
    std::string value;
    bool inline_value = false;
    // Splits at the first equals sign, so "--drive=C=/srv/bbs" gives the value "C=/srv/bbs". Words
    // without leading dashes stay whole and fall to the unknown option below.
    if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inline_value = true;
    }
    if (name != "--port" && name != "--bind" && name != "--drive" && name != "--door" &&
        name != "--connect" && name != "--dosbox" && name != "--allow-user" &&
        name != "--allow-remote") {
      *error = "unknown option " + args[i];
      return BridgeCommand::kBadUsage;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return BridgeCommand::kBadUsage;
      }
      // Moves past the value, so that the loop does not take it for an option or, after --check,
      // for a word of the tail.
      value = args[++i];
    }
    if (name == "--port" && !ReadPort(value, &options->port)) {
      *error = "--port " + value + " is not a port number (0-65535)";
      return BridgeCommand::kBadUsage;
    }
    if (name == "--connect") {
      BridgeOptions::Dial dial;
      if (!ReadDial(value, &dial)) {
        *error = "--connect " + value + " is not HOST:PORT (port 1-65535)";
        return BridgeCommand::kBadUsage;
      }
      for (const BridgeOptions::Dial& earlier : options->connects) {
        if (earlier.host == dial.host && earlier.port == dial.port) {
          *error = "--connect " + dial.Text() + " is given twice";
          return BridgeCommand::kBadUsage;
        }
      }
      options->connects.push_back(dial);
    }
    if (name == "--bind") {
      options->bind = value;
      bindGiven = true;
    }
    if (name == "--door") options->door = value;
    if (name == "--allow-user") options->allowUsers.insert(value);
    if (name == "--allow-remote") {
      std::string address;
      if (!ReadAddress(value, &address)) {
        *error = "--allow-remote " + value + " is not a numeric address";
        return BridgeCommand::kBadUsage;
      }
      options->allowRemotes.insert(address);
    }
    if (name == "--dosbox" && !AddDosBox(value, options, &listenFromDosBox, error))
      return BridgeCommand::kBadUsage;
    if (name == "--drive" && !options->drives.Add(value, error)) {
      *error = "--drive: " + *error;
      return BridgeCommand::kBadUsage;
    }
  }
  // A check needs no port and no dial, so it is settled before those are asked for; it does need
  // the tail and the drives.
  if (check) {
    if (options->checkTail.empty()) {
      *error = "--check needs /CP<module directory> /N<node>";
      return BridgeCommand::kBadUsage;
    }
    if (options->drives.Empty()) {
      *error = "no --drive or --dosbox given";
      return BridgeCommand::kBadUsage;
    }
    return BridgeCommand::kCheck;
  }
  // The port is still -1 when neither --port nor a dialling DOSBox gave one. Listening and
  // dialling may go together, so either is enough.
  if (options->port < 0 && options->connects.empty()) {
    *error = "--port, --connect or --dosbox is missing";
    return BridgeCommand::kBadUsage;
  }
  if (bindGiven && options->port < 0) {
    *error = "--bind needs --port: it is the address to listen on";
    return BridgeCommand::kBadUsage;
  }
  if (options->drives.Empty()) {
    *error = "no --drive given";
    return BridgeCommand::kBadUsage;
  }
  return BridgeCommand::kRun;
}
