/*
 * Asks five questions, shows the answers for approval and then writes the module's files. Run
 * repeats the questions until Confirm returns true, previews VORNIK.DAT and hands the answers to
 * Install, which writes that file, adds the module's entry to 3RDPARTY.DAT and announces it in
 * LOGNOW.TXT. A drive map, when one is given, decides which directory answers are accepted and how
 * they become Linux paths, and makes Install copy the DOS relay as well.
 */
#include "installer/dialogue.h"

#include <sys/stat.h>

#include <cstring>
#include <iterator>

#include "dospath/dos_path.h"
#include "installer/directory_answer.h"
#include "installer/relay_file.h"
#include "installer/text_files.h"
#include "lord/third_party_dat.h"
#include "lord/vornik_dat.h"

namespace {

constexpr int kGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kLightRed = 12;
constexpr int kWhite = 15;

// A question takes up to three rows: the prompt at `row`, the answer below it and, for a refused
// directory, the reason below that.
struct Question {
  int row;
  const char* prompt;
  // Such an answer may not be empty and is upper-cased; the others are taken as typed.
  bool directory;
};

// AskAll stores the answers by position, so the order here must match its list of fields. The
// labels and captions below must follow the order of VornikLines in the same way.
constexpr Question kQuestions[] = {
    {6, "Enter LORD's main directory (C:\\LORD\\)  --  \\ not needed", true},
    {9, "IGM's main directory (C:\\GORSWALD\\) -- \\ not needed", true},
    {12, "BBS Name (Timberline BBS)", false},
    {15, "Sysop's first name", false},
    {18, "Sysop's last name", false},
};

// Padded to 21 characters alike, so the values line up in column 22.
constexpr const char* kConfirmLabels[] = {
    "LORD's directory:    ", "IGM's directory:     ", "BBS Name:            ",
    "Sysop's first name:  ", "Sysop's last name:   ",
};

constexpr const char* kPreviewCaptions[] = {
    "(LORD's directory)",   "(IGM's directory)",   "(BBS Name)",
    "(Sysop's first name)", "(Sysop's last name)",
};

constexpr const char* kReminders[] = {
    "Make sure that all of your IGM files are IN the directory you specified",
    "and make sure your LORD directory is right for sure.  You can edit this",
    "file later, either by text editor, or run this program again.",
};

// Input ended before the files were written: in the questions, at a key or at the Y/N.
struct InputEnded {};

// False for a path that does not exist and also for one that stat cannot reach, so callers report
// both as not found.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why a directory answer cannot serve a DOS LORD on these drives; empty when it can.
std::string OffTheDrives(const std::string& answer, const DriveMap& map) {
  const std::string drives = " (" + map.Text() + ")";
  switch (PlaceOf(map, answer)) {
    case DrivePlace::kMapped:
      return "";
    case DrivePlace::kNoLetter:
      return answer + ": answer as DOS sees it, on a drive of the map" + drives;
    case DrivePlace::kNotMapped:
      return "Drive " + answer.substr(0, 2) + " is not in the map" + drives;
    case DrivePlace::kAboveRoot:
      return answer + " climbs out of drive " + answer.substr(0, 2) + drives;
  }
  return "";
}

// Holds what one run needs. The console, screen and drives belong to the caller and must outlive
// it; the base directory is copied. A null drives_ means that paths go through LinuxPath and no
// relay is placed.
class Installer {
 public:
  Installer(Console& console, Screen& screen, const std::string& base_dir,
            const BoardDrives* drives)
      : console_(console), screen_(screen), base_dir_(base_dir), drives_(drives) {}

  InstallResult Run();

 private:
  void ShowIntroduction();
  Answers AskAll();
  std::string Ask(const Question& question);
  std::string AskOnce(const Question& question);
  void WaitForKey();
  bool Confirm(const Answers& answers);
  void ShowPreview(const Answers& answers);
  InstallResult Install(const Answers& answers);
  InstallResult Append(const std::string& name, const std::string& lord_path,
                       const std::vector<std::string>& lines);
  InstallResult PutRelay(const Answers& answers);
  void ShowRelayPlaced(const Answers& answers);
  void ShowFailure(const std::string& message);
  void ShowAt(int row, int color, const std::string& text);
  // The Linux path of a path the answers give: through the drive map on a board.
  std::string OnLinux(const std::string& path) const;
  std::string RelayPath(const Answers& answers) const;

  char Key();

  Console& console_;
  Screen& screen_;
  std::string base_dir_;
  const BoardDrives* drives_;
};

InstallResult Installer::Run() {
  screen_.SetColor(kGrey);
  screen_.Clear();
  InstallResult result = kInstalled;
  try {
    Answers answers;
    do {
      // N starts over with fresh answers; nothing typed before is kept.
      answers = AskAll();
    } while (!Confirm(answers));
    ShowPreview(answers);
    WaitForKey();
    result = Install(answers);
  } catch (const InputEnded&) {
    // InputEnded comes from AskOnce and Key, and Install calls neither, so the message that
    // nothing was written holds.
    screen_.Clear();
    ShowFailure("The answers ended before they were confirmed; nothing was written.");
    result = kInputEnded;
  }
  screen_.ResetColor();
  return result;
}

void Installer::ShowIntroduction() {
  screen_.Clear();
  screen_.MoveTo(2, 1);
  screen_.SetColor(kGrey);
  screen_.Write("This is an install program for");
  screen_.SetColor(kLightBlue);
  screen_.Write(" Gorsewald v1.01");
  screen_.SetColor(kGrey);
  screen_.Write(", designed to make installation");
  screen_.NewLine();
  screen_.Write("easy!  You will be asked a few simple questions, and bam, the IGM is installed!");
  screen_.NewLine();
}

Answers Installer::AskAll() {
  ShowIntroduction();
  Answers answers;
  std::string* fields[] = {&answers.lord_dir, &answers.igm_dir, &answers.bbs_name,
                           &answers.first_name, &answers.last_name};
  for (size_t i = 0; i < std::size(kQuestions); ++i) *fields[i] = Ask(kQuestions[i]);
  // Keeps the answered questions on the screen until a key is pressed, as Confirm clears it.
  WaitForKey();
  return answers;
}

std::string Installer::Ask(const Question& question) {
  // A directory is needed to build the paths from, so an empty one is asked for again; on a
  // board, so is one that DOS LORD could not reach, with the reason below it.
  bool told = false;
  for (;;) {
    const std::string answer = AskOnce(question);
    if (!question.directory) return answer;
    if (answer.empty()) continue;
    const std::string why = drives_ != nullptr ? OffTheDrives(answer, drives_->map) : "";
    if (why.empty()) {
      // The reason for an earlier refusal is blanked once an answer is accepted; otherwise it
      // would stay on the screen under a good answer.
      if (told) ShowAt(question.row + 2, kGrey, "");
      return UpperCase(answer);
    }
    // The refused answer is blanked so that a shorter one typed next leaves none of it behind.
    ShowAt(question.row + 1, kGrey, "");
    ShowAt(question.row + 2, kLightRed, why);
    told = true;
  }
}

// A row written anew: the text, then blanks to the end of the screen's line.
void Installer::ShowAt(int row, int color, const std::string& text) {
  screen_.MoveTo(row, 1);
  screen_.SetColor(color);
  // Padding goes to column 79: a text of 30 characters gets 49 blanks, an empty one blanks the row
  // that far, and one of 79 or more is written as it is.
  screen_.Write(text + std::string(text.size() < 79 ? 79 - text.size() : 0, ' '));
}

std::string Installer::AskOnce(const Question& question) {
  screen_.MoveTo(question.row, 1);
  screen_.SetColor(kGrey);
  screen_.Write(question.prompt);
  screen_.MoveTo(question.row + 1, 1);
  screen_.Write(":  ");
  // The blanks after the colon reach column 3, and the answer starts on the last of them.
  screen_.MoveTo(question.row + 1, 3);
  screen_.SetColor(kLightBlue);
  const std::optional<std::string> answer = console_.ReadLine();
  if (!answer) throw InputEnded{};
  // A terminal has already shown the typed line; for a script or pipe the answer is written here,
  // so that the screen shows it too.
  if (!console_.EchoesLines()) {
    screen_.Write(*answer);
    screen_.NewLine();
  }
  return *answer;
}

char Installer::Key() {
  const std::optional<char> key = console_.ReadKey();
  if (!key) throw InputEnded{};
  return *key;
}

void Installer::WaitForKey() {
  screen_.MoveTo(23, 30);
  screen_.SetColor(kLightBlue);
  screen_.Write("hit a key...");
  screen_.NewLine();
  Key();
}

bool Installer::Confirm(const Answers& answers) {
  screen_.Clear();
  const std::vector<std::string> values = VornikLines(answers);
  screen_.MoveTo(5, 1);
  for (size_t i = 0; i < values.size(); ++i) {
    screen_.SetColor(kGrey);
    screen_.Write(kConfirmLabels[i]);
    screen_.SetColor(kLightBlue);
    screen_.Write(values[i]);
    screen_.NewLine();
  }
  screen_.MoveTo(11, 1);
  screen_.SetColor(kGrey);
  screen_.Write("Are these OK?");
  screen_.SetColor(kLightBlue);
  screen_.Write("  Y/N");
  screen_.NewLine();
  for (;;) {
    // UpperCase takes a string, so the key is wrapped in one. Lower-case y and n then count as
    // well, and other keys are ignored.
    const char key = UpperCase(std::string(1, Key()))[0];
    if (key == 'Y') return true;
    if (key == 'N') return false;
  }
}

void Installer::ShowPreview(const Answers& answers) {
  screen_.Clear();
  screen_.MoveTo(2, 1);
  screen_.SetColor(kGrey);
  screen_.Write("Here is what your ");
  screen_.SetColor(kLightRed);
  screen_.Write("VORNIK.DAT");
  screen_.SetColor(kGrey);
  screen_.Write(" file will look like:");
  screen_.NewLine();
  const std::vector<std::string> values = VornikLines(answers);
  for (size_t i = 0; i < values.size(); ++i) {
    const int row = 4 + static_cast<int>(i);
    screen_.MoveTo(row, 1);
    screen_.SetColor(kLightBlue);
    screen_.Write(values[i]);
    // The caption has a fixed column, so it covers whatever a value longer than 39 characters put
    // there.
    screen_.MoveTo(row, 40);
    screen_.SetColor(kLightRed);
    screen_.Write(kPreviewCaptions[i]);
  }
  screen_.MoveTo(11, 1);
  screen_.SetColor(kGrey);
  for (const char* line : kReminders) {
    screen_.Write(line);
    screen_.NewLine();
  }
  screen_.MoveTo(15, 1);
  screen_.SetColor(kLightRed);
  screen_.Write("MAKE SURE THIS FILE IS IN THE ");
  screen_.SetColor(kWhite);
  screen_.Write("IGM's");
  screen_.SetColor(kLightRed);
  screen_.Write(" MAIN DIRECTORY!!!");
  screen_.NewLine();
  screen_.MoveTo(17, 1);
  screen_.Write("This file is read by the IGM to see where the paths are.  It's NECESSARY.");
  screen_.NewLine();
}

// A failure stops the later steps but undoes nothing. The order is VORNIK.DAT, the relay,
// 3RDPARTY.DAT, LOGNOW.TXT, so if the last one fails the module's entry is already in
// 3RDPARTY.DAT.
InstallResult Installer::Install(const Answers& answers) {
  screen_.SetColor(kGrey);
  if (const int error = WriteTextFile(LinuxPath(kVornikDatName, base_dir_), VornikLines(answers))) {
    screen_.Clear();
    ShowFailure("VORNIK.DAT could not be written in the current directory (" +
                std::string(strerror(error)) + ").  Nothing was installed.");
    return kFileNotWritten;
  }
  // LORD is given no entry for a module whose relay is not there.
  if (drives_ != nullptr) {
    // Testing the result as a condition relies on kInstalled being zero; another result ends the
    // installation here.
    if (const InstallResult result = PutRelay(answers)) return result;
  }
  screen_.Clear();
  screen_.MoveTo(5, 1);
  screen_.Write("Now updating LORD's 3RDPARTY.DAT file...");
  screen_.NewLine();
  const std::string lord_path = DirectoryPath(answers.lord_dir);
  if (!IsDirectory(OnLinux(lord_path))) {
    ShowFailure("LORD's directory " + lord_path +
                " was not found.  LORD's files were not changed.");
    return kLordDirMissing;
  }
  if (const InstallResult result =
          Append(kThirdPartyDatName, lord_path, ThirdPartyLines(answers))) {
    return result;
  }
  screen_.NewLine();
  screen_.Write("Adding lines to the LOGNOW.TXT file announcing Gorsewald.");
  screen_.NewLine();
  if (const InstallResult result = Append("LOGNOW.TXT", lord_path, LognowLines())) return result;
  if (drives_ != nullptr) ShowRelayPlaced(answers);
  return kInstalled;
}

std::string Installer::OnLinux(const std::string& path) const {
  return drives_ != nullptr ? LinuxPathOnDrives(path, drives_->map, base_dir_)
                            : LinuxPath(path, base_dir_);
}

// The file name is joined on directly, so DirectoryPath has to end in a separator. The result is
// in the form of the answers, and file operations must pass it through OnLinux.
std::string Installer::RelayPath(const Answers& answers) const {
  return DirectoryPath(answers.igm_dir) + "GORSWALD.EXE";
}

// The program LORD's entry names, in the module's directory: the DOS relay to the host.
InstallResult Installer::PutRelay(const Answers& answers) {
  // Needs drives_, which Install checks before the call. The tests below stop at the first
  // problem, and an empty `problem` after them means the copy was made.
  const std::string source = FirstExistingFile(drives_->relaySources);
  std::string problem;
  if (source.empty()) {
    problem = "the DOS relay was not found (looked for";
    for (const std::string& place : drives_->relaySources) problem += " " + place;
    problem += ")";
  } else if (!IsDirectory(OnLinux(DirectoryPath(answers.igm_dir)))) {
    problem =
        "the module's directory " + OnLinux(DirectoryPath(answers.igm_dir)) + " was not found";
  } else if (const int error = PutFileCopy(source, OnLinux(RelayPath(answers)))) {
    problem = OnLinux(RelayPath(answers)) + ": " + strerror(error);
  }
  if (problem.empty()) return kInstalled;
  screen_.Clear();
  ShowFailure(RelayPath(answers) + " could not be put in place: " + problem +
              ".  LORD's files were not changed.");
  return kFileNotWritten;
}

void Installer::ShowRelayPlaced(const Answers& answers) {
  screen_.NewLine();
  screen_.Write("The DOS relay is in place as " + RelayPath(answers) + " (" +
                OnLinux(RelayPath(answers)) + ").");
  screen_.NewLine();
}

InstallResult Installer::Append(const std::string& name, const std::string& lord_path,
                                const std::vector<std::string>& lines) {
  // Zero means success; another value is an error number that strerror turns into the reason. The
  // name is joined straight onto lord_path, which must therefore end in a separator.
  const int error = AppendTextLines(OnLinux(lord_path + name), lines);
  if (error == 0) return kInstalled;
  ShowFailure("Lines could not be added to " + lord_path + name + " (" + strerror(error) +
              ").  Installation stopped.");
  return kFileNotWritten;
}

void Installer::ShowFailure(const std::string& message) {
  screen_.NewLine();
  screen_.SetColor(kLightRed);
  screen_.Write(message);
  screen_.NewLine();
}

}  // namespace

// Confirm, ShowPreview and Install share this, so what the user approves is what goes into the
// file.
std::vector<std::string> VornikLines(const Answers& answers) {
  return VornikDat{DirectoryPath(answers.lord_dir), DirectoryPath(answers.igm_dir),
                   answers.bbs_name, answers.first_name, answers.last_name}
      .Lines();
}

// Gives two lines, the command and then the menu name. The directory is passed on without its
// final separator.
std::vector<std::string> ThirdPartyLines(const Answers& answers) {
  const ModuleEntry entry = GorsewaldEntry(WithoutFinalSeparator(answers.igm_dir));
  return {entry.commandLine, entry.menuName};
}

std::vector<std::string> LognowLines() {
  // The backtick codes are LORD's colour codes and belong in the text as written.
  return {"`5  From the forest, you can hear the deer calling your name...",
          "`5  Are you good enough?  `7Try `9Gorsewald v1.01!!!"};
}

InstallResult RunInstaller(Console& console, Screen& screen, const std::string& base_dir,
                           const BoardDrives* drives) {
  return Installer(console, screen, base_dir, drives).Run();
}
