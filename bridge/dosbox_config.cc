/*
 * Turns the text of a DOSBox configuration into a DosBoxBoard, or into the list of its problems.
 * Reader::Read goes through the lines once: [autoexec] lines set the drives and the relay's COM
 * port at once, while [serial] lines are only stored, since a later GORSLINK may still change
 * which of them is the relay's. After the last line BridgeLine and CallerLine judge the stored
 * lines. One problem is enough to withhold the board; warnings travel inside it and withhold
 * nothing.
 */
#include "bridge/dosbox_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "dospath/dos_path.h"

namespace {

// A trimmed line with its number in the file, counted from 1. In serial_ the text is only what
// follows the '='.
struct Line {
  int number;
  std::string text;
};

// Strips '\r' too, so that a file with DOS line ends reads the same as one without.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The words of a DOS command line; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Tells an empty quoted word from no word: "" counts as one, a run of blanks as none.
  bool any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// True only when the whole text is a number: "5555" passes, "" and "5555x" do not. *value can
// change even on false, as "5555x" leaves 5555 there.
bool ReadNumber(const std::string& text, int* value) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return failure == std::errc() && end == text.data() + text.size();
}

class Reader {
 public:
  Reader(const std::string& file, DosBoxBoard* board) : file_(file), board_(board) {}

  void Read(const std::string& text) {
    std::istringstream in(text);
    std::string section;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
      // Counted before blank lines and remarks are skipped, so that messages give the line an
      // editor shows.
      ++number;
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == '#') continue;
      if (line.front() == '[' && line.back() == ']') {
        section = Lower(line.substr(1, line.size() - 2));
        continue;
      }
      if (section == "autoexec") Autoexec({number, line});
      if (section == "serial") Serial({number, line});
    }
    if (!mountSeen_) Problem(0, "no [autoexec] line mounts a directory as a drive");
    const auto bridge = serial_.find(board_->bridgeCom);
    if (bridge == serial_.end()) {
      Problem(0, "no serial" + std::to_string(board_->bridgeCom) + "= line for COM" +
                     std::to_string(board_->bridgeCom) + ", the relay's line to the host (" +
                     board_->bridgeComFrom + ")");
    } else {
      BridgeLine(bridge->second);
    }
    // With the relay on COM1 that line has been judged already and is no caller's.
    if (board_->bridgeCom != 1) CallerLine();
  }

  // In the order of their lines; those of the whole file last.
  std::vector<std::string> problems() const {
    std::vector<std::pair<int, std::string>> sorted = problems_;
    // Stable, so that several problems of one line keep the order they were found in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return (a.first == 0 ? INT_MAX : a.first) < (b.first == 0 ? INT_MAX : b.first);
    });
    std::vector<std::string> lines;
    for (const auto& [line, text] : sorted) lines.push_back(text);
    return lines;
  }

 private:
  void Problem(int line, const std::string& what) {
    problems_.emplace_back(line,
                           file_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what);
  }
  void Warn(int line, const std::string& what) {
    board_->warnings.push_back(file_ + ":" + std::to_string(line) + ": " + what);
  }

  void Autoexec(const Line& line) {
    std::vector<std::string> words = Words(line.text);
    if (words.empty()) return;
    const std::string command = Lower(words[0]);
    // The name counts in either case, and "GORSLINK=" is nine characters: "set gorslink=2" leaves
    // "2" to read. Of several such lines the last good one holds.
    if (command == "set" && words.size() >= 2 && UpperCase(words[1]).rfind("GORSLINK=", 0) == 0) {
      int com = 0;
      if (!ReadNumber(words[1].substr(9), &com) || com < 1 || com > 4) {
        Problem(line.number, "GORSLINK must be 1 to 4: " + line.text);
        return;
      }
      board_->bridgeCom = com;
      board_->bridgeComFrom = "GORSLINK at line " + std::to_string(line.number);
      return;
    }
    if (command == "mount") {
      // Set before the line is judged, so that a refused mount is reported for itself and not also
      // as missing.
      mountSeen_ = true;
      Mount(line, words);
    }
  }

  // mount LETTER DIR [-t dir] [-label NAME] ...; a CD-ROM or floppy is not the board's.
  void Mount(const Line& line, const std::vector<std::string>& words) {
    std::vector<std::string> plain;
    std::string type = "dir";
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i].size() > 1 && words[i][0] == '-') {
        const std::string option = Lower(words[i]);
        if (option == "-u") return;  // unmounting
        // An option takes the next word as its value, except the two named here. "mount c /bbs
        // -label BOARD" thus leaves just c and /bbs in plain; without the skip BOARD would count
        // as a third word and the line be refused.
        if (i + 1 < words.size() && option != "-ioctl" && option != "-noioctl") {
          if (option == "-t") type = Lower(words[i + 1]);
          ++i;
        }
        continue;
      }
      plain.push_back(words[i]);
    }
    // Comes before the check of the form, so that a CD-ROM or floppy line is no problem however it
    // is written.
    if (type != "dir") return;
    // A directory with a blank in it must be quoted, or it splits into two words and is refused
    // here.
    if (plain.size() != 2 || plain[0].size() != 1 ||
        !std::isalpha(static_cast<unsigned char>(plain[0][0]))) {
      Problem(line.number, "a mount line that is not \"mount LETTER DIRECTORY\": " + line.text);
      return;
    }
    std::string dir = plain[1];
    // With HOME=/home/bbs, "~/c" becomes "/home/bbs/c". "~name/c" is left as it is and fails the
    // next check.
    if (dir.rfind("~/", 0) == 0 || dir == "~") {
      const char* home = std::getenv("HOME");
      dir = std::string(home != nullptr ? home : "") + dir.substr(1);
    }
    if (dir.empty() || dir[0] != '/') {
      Problem(line.number, "drive " + UpperCase(plain[0]) + ": is mounted from " + plain[1] +
                               ", not an absolute directory: gorsbridge cannot tell where "
                               "that is");
      return;
    }
    std::string error;
    if (!board_->drives.Add(plain[0] + "=" + dir, &error))
      Problem(line.number, error + ": " + line.text);
  }

  // "serial2=nullmodem port:5555" is stored under 2 as "nullmodem port:5555". Other keys are
  // passed over without a word, and a repeated one replaces the earlier line.
  void Serial(const Line& line) {
    const size_t equals = line.text.find('=');
    const std::string key = Lower(Trim(line.text.substr(0, equals)));
    int com = 0;
    if (equals == std::string::npos || key.rfind("serial", 0) != 0 ||
        !ReadNumber(key.substr(6), &com) || com < 1 || com > 4)
      return;
    serial_[com] = {line.number, Trim(line.text.substr(equals + 1))};
  }

  // key:value options after the line's type.
  static std::map<std::string, std::string> Options(const std::vector<std::string>& words) {
    std::map<std::string, std::string> options;
    for (size_t i = 1; i < words.size(); ++i) {
      const size_t colon = words[i].find(':');
      options[Lower(words[i].substr(0, colon))] =
          colon == std::string::npos ? "" : words[i].substr(colon + 1);
    }
    return options;
  }

  void BridgeLine(const Line& line) {
    const std::vector<std::string> words = Words(line.text);
    const std::string com = "COM" + std::to_string(board_->bridgeCom);
    if (words.empty() || Lower(words[0]) != "nullmodem") {
      Problem(line.number, com + ", the relay's line to the host, is \"" + line.text +
                               "\": it must be a nullmodem line (serial" +
                               std::to_string(board_->bridgeCom) +
                               "=nullmodem port:5555 transparent:1)");
      return;
    }
    // Reading with [] adds a missing option as empty. So count() is asked first wherever missing
    // and empty differ, while a missing transparent or usedtr simply reads as not "1".
    auto options = Options(words);
    // Without port: the board keeps the port it came with.
    if (options.count("port") != 0 &&
        (!ReadNumber(options["port"], &board_->port) || board_->port < 1 || board_->port > 65535))
      Problem(line.number, com + "'s port:" + options["port"] + " is not a port number");
    // A server: option, even an empty one, makes DOSBox the side that dials; otherwise the bridge
    // dials it on this machine.
    board_->dosboxDials = options.count("server") != 0;
    board_->host = board_->dosboxDials ? options["server"] : "127.0.0.1";
    if (board_->dosboxDials && board_->host.empty())
      Problem(line.number, com + "'s server: names no address");
    board_->usesDtr = options["usedtr"] == "1";
    if (options.count("txdelay") != 0 && !ReadNumber(options["txdelay"], &board_->txDelayMs))
      Problem(line.number, com + "'s txdelay:" + options["txdelay"] + " is not a number");
    if (options["transparent"] != "1")
      Problem(line.number, com +
                               " lacks transparent:1: DOSBox would speak telnet to the host "
                               "and hold the relay's line in its handshake");
    if (board_->dosboxDials) DialsOnce(line.number, com);
    if (board_->txDelayMs > 1)
      Warn(line.number, com + " gathers the relay's output for txdelay " +
                            std::to_string(board_->txDelayMs) +
                            " ms before sending it: txdelay:1 brings each screen sooner");
  }

  // DOSBox 0.74 dials once a session and never again after a refused attempt or a closed
  // connection: gorsbridge keeps the one it gets for every visit, but cannot get it back.
  void DialsOnce(int line, const std::string& com) {
    Warn(line, com + " dials the bridge once a session, at " +
                   (board_->usesDtr ? "the first visit (usedtr:1)"
                                    : "boot (with usedtr:1, at the first visit)") +
                   ": gorsbridge must be running by then, and after a restart of gorsbridge "
                   "DOSBox 0.74 reaches it only once DOSBox restarts; without server: "
                   "gorsbridge dials DOSBox, again whenever it must");
  }

  void CallerLine() {
    const auto caller = serial_.find(1);
    // Only a nullmodem COM1 is looked at: a missing line or one of another type gives no warning.
    if (caller == serial_.end()) return;
    const std::vector<std::string> words = Words(caller->second.text);
    if (words.empty() || Lower(words[0]) != "nullmodem") return;
    auto options = Options(words);
    if (options["transparent"] != "1" && options["telnet"] != "1")
      Warn(caller->second.number,
           "COM1, the caller's line, has neither transparent:1 nor telnet:1: a telnet "
           "caller stays in line mode with local echo and a hang-up goes unseen");
    // DOSBox 0.74 then keeps DCD up after a caller leaves, which the relay takes as carrier.
    if (options["usedtr"] == "1")
      Warn(caller->second.number,
           "COM1, the caller's line, has usedtr:1: DOSBox then shows carrier (DCD) after the "
           "caller has gone, so a hang-up goes unseen and the next caller of the boot is "
           "served a line the relay cannot watch; leave usedtr:1 off COM1");
  }

  std::string file_;
  DosBoxBoard* board_;
  // The [serial] lines by COM number, 1 to 4.
  std::map<int, Line> serial_;
  std::vector<std::pair<int, std::string>> problems_;
  bool mountSeen_ = false;
};

}  // namespace

std::optional<DosBoxBoard> ReadDosBoxConfig(const std::string& file, const std::string& text,
                                            std::string* error) {
  DosBoxBoard board;
  board.file = file;
  board.bridgeComFrom = "the default";
  Reader reader(file, &board);
  reader.Read(text);
  if (reader.problems().empty()) return board;
  // What the caller had in *error is replaced; the problems follow one to a line, with no line end
  // after the last.
  error->clear();
  for (const std::string& problem : reader.problems())
    *error += (error->empty() ? "" : "\n") + problem;
  return std::nullopt;
}
