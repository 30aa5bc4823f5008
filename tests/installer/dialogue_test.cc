// ctest label: quick

#include "installer/dialogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <sstream>

#include "installer/console.h"
#include "installer/screen.h"
#include "tests/installer/install_dirs.h"
#include "tests/installer/text_forms.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Clears the screen and then moves the cursor to the top left corner, since the clearing code
// alone does not move it by the ANSI standard.
const std::string kClear = "\x1b[2J\x1b[1;1H";
// Each colour starts with 0, which drops the attributes before it, so a piece of text looks the
// same whatever was drawn earlier.
const std::string kGrey = "\x1b[0;37;40m";
const std::string kBlue = "\x1b[0;94;40m";
const std::string kRed = "\x1b[0;91;40m";
const std::string kWhite = "\x1b[0;97;40m";
const std::string kReset = "\x1b[0m";
const std::string kLordPrompt = "Enter LORD's main directory (C:\\LORD\\)  --  \\ not needed";
const std::string kIgmPrompt = "IGM's main directory (C:\\GORSWALD\\) -- \\ not needed";
const std::string kIntroduction = "This is an install program for";

// Rows and columns count from 1, as the terminal's cursor code has them.
std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The last line gets its line end too, and an empty string becomes a bare line end. VORNIK.DAT has
// this form.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class InstallerTest : public ::testing::Test, public InstallDirs {
 protected:
  // The LORD directory as a sysop would type it on DOS, and the path made of it.
  std::string lord_answer() const { return DosForm(root()) + "\\lord"; }
  // What the installer makes of the typed answer: upper case, with a closing backslash.
  std::string lord_path() const { return Upper(DosForm(root())) + "\\LORD\\"; }

  std::string vornik() const { return ReadFileBytes(work() + "/VORNIK.DAT"); }
  std::string third_party() const { return ReadFileBytes(lord() + "/3RDPARTY.DAT"); }
  std::string lognow() const { return ReadFileBytes(lord() + "/LOGNOW.TXT"); }

  // Runs the installer with these input lines; gives what it drew.
  std::string Run(const std::vector<std::string>& input) {
    // Each input is ended like a typed line. When the list runs out the console meets the end of
    // its input, which the tests of ended input rely on.
    std::string text;
    for (const std::string& line : input) text += line + "\n";
    std::istringstream in(text);
    std::ostringstream out;
    StreamConsole console(in, out);
    Screen screen(out);
    // No drives are passed here, unlike in the board's tests, so the answers are not checked
    // against a map. The result is kept in a field because the return value is the screen.
    result_ = RunInstaller(console, screen, work());
    return out.str();
  }

  InstallResult result_ = kInputEnded;
};

const std::string kLognowLines =
    "`5  From the forest, you can hear the deer calling your name...\r\n"
    "`5  Are you good enough?  `7Try `9Gorsewald v1.01!!!\r\n";
const std::string kMenuLine = "`9G`7orsewald `1v`91`1.1`901\r\n";

// A question takes two rows: the prompt, then ":  " with the answer drawn from column 3, over its
// last blank. The question at row 6 thus fills rows 6 and 7.
std::string Question(int row, const std::string& prompt, const std::string& answer) {
  return At(row, 1) + kGrey + prompt + At(row + 1, 1) + ":  " + At(row + 1, 3) + kBlue + answer +
         "\r\n";
}

std::string HitAKey() { return At(23, 30) + kBlue + "hit a key...\r\n"; }

// The output is compared as one stream of bytes, so a repeated colour code or clearing counts as
// much as the text. A change to any screen of the installer has to be made here as well.
TEST_F(InstallerTest, WholeRunByteForByte) {
  const std::string screen =
      Run({lord_answer(), "c:\\lord\\gorswald\\", "The Den, Inc.", "Bob", "Smith", "", "y", ""});
  const std::string path = lord_path();
  const std::string expected =
      kGrey + kClear + kClear + At(2, 1) + kGrey + "This is an install program for" + kBlue +
      " Gorsewald v1.01" + kGrey + ", designed to make installation\r\n" +
      "easy!  You will be asked a few simple questions, and bam, the IGM is installed!\r\n" +
      Question(6, kLordPrompt, lord_answer()) + Question(9, kIgmPrompt, "c:\\lord\\gorswald\\") +
      Question(12, "BBS Name (Timberline BBS)", "The Den, Inc.") +
      Question(15, "Sysop's first name", "Bob") + Question(18, "Sysop's last name", "Smith") +
      HitAKey() +
      // The confirmation.
      kClear + At(5, 1) + kGrey + "LORD's directory:    " + kBlue + path + "\r\n" + kGrey +
      "IGM's directory:     " + kBlue + "C:\\LORD\\GORSWALD\\\r\n" + kGrey +
      "BBS Name:            " + kBlue + "The Den, Inc.\r\n" + kGrey +
      "Sysop's first name:  " + kBlue + "Bob\r\n" + kGrey + "Sysop's last name:   " + kBlue +
      "Smith\r\n" + At(11, 1) + kGrey + "Are these OK?" + kBlue + "  Y/N\r\n" +
      // The preview.
      kClear + At(2, 1) + kGrey + "Here is what your " + kRed + "VORNIK.DAT" + kGrey +
      " file will look like:\r\n" + At(4, 1) + kBlue + path + At(4, 40) + kRed +
      "(LORD's directory)" + At(5, 1) + kBlue + "C:\\LORD\\GORSWALD\\" + At(5, 40) + kRed +
      "(IGM's directory)" + At(6, 1) + kBlue + "The Den, Inc." + At(6, 40) + kRed + "(BBS Name)" +
      At(7, 1) + kBlue + "Bob" + At(7, 40) + kRed + "(Sysop's first name)" + At(8, 1) + kBlue +
      "Smith" + At(8, 40) + kRed + "(Sysop's last name)" + At(11, 1) + kGrey +
      "Make sure that all of your IGM files are IN the directory you specified\r\n"
      "and make sure your LORD directory is right for sure.  You can edit this\r\n"
      "file later, either by text editor, or run this program again.\r\n" +
      At(15, 1) + kRed + "MAKE SURE THIS FILE IS IN THE " + kWhite + "IGM's" + kRed +
      " MAIN DIRECTORY!!!\r\n" + At(17, 1) +
      "This file is read by the IGM to see where the paths are.  It's NECESSARY.\r\n" + HitAKey() +
      // The files.
      kGrey + kClear + At(5, 1) + "Now updating LORD's 3RDPARTY.DAT file...\r\n" + "\r\n" +
      "Adding lines to the LOGNOW.TXT file announcing Gorsewald.\r\n" + kReset;
  EXPECT_EQ(screen, expected);
  EXPECT_EQ(result_, kInstalled);
  EXPECT_EQ(vornik(), Lines({path, "C:\\LORD\\GORSWALD\\", "The Den, Inc.", "Bob", "Smith"}));
  // VORNIK.DAT keeps the closing backslash of the module's directory, but after /CP it is left
  // off. The path to the program is the directory followed directly by the file name.
  EXPECT_EQ(third_party(),
            "C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N*\r\n" + kMenuLine);
  EXPECT_EQ(lognow(), kLognowLines);
}

// The answers and what they become; {T} is the temporary directory as typed (DOS form in
// DOS answers), {U} the same upper-cased.
struct AnswerCase {
  std::string name;
  std::vector<std::string> answers;
  std::vector<std::string> vornik;
  // The first of the two lines added to 3RDPARTY.DAT, without its line end; the second line is the
  // same in every case.
  std::string command_line;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "answers", c.answers, "vornik", c.vornik, "command_line",
              c.command_line);
}

class AnswerTest : public InstallerTest, public ::testing::WithParamInterface<AnswerCase> {
 protected:
  std::string Fill(const std::string& text, const std::string& typed) const {
    return ReplaceAll(ReplaceAll(text, "{T}", typed), "{U}", Upper(typed));
  }
  // Cutting five characters takes the slash and the four letters of LORD's directory off its path.
  // A first answer that goes on with a backslash after {T} gets the rest in DOS form, the others
  // get it as a Linux path.
  std::string typed() const {
    const std::string linux_form = lord().substr(0, lord().size() - 5);
    return GetParam().answers[0].starts_with("{T}\\") ? DosForm(linux_form) : linux_form;
  }
};

TEST_P(AnswerTest, FilesHoldTheAnswers) {
  std::vector<std::string> input;
  for (const std::string& answer : GetParam().answers) input.push_back(Fill(answer, typed()));
  // The five answers of the case are followed by a key, the confirmation and the last key. The
  // capital Y shows that it confirms as well as the small one.
  input.insert(input.end(), {"", "Y", ""});
  Run(input);
  ASSERT_EQ(result_, kInstalled);
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().vornik) expected.push_back(Fill(line, typed()));
  EXPECT_EQ(vornik(), Lines(expected));
  EXPECT_EQ(third_party(), GetParam().command_line + "\r\n" + kMenuLine);
  EXPECT_EQ(lognow(), kLognowLines);
}

// Linux answers keep their slashes inside the path, yet end in a backslash: "/srv/doors/gorswald/"
// becomes "/SRV/DOORS/GORSWALD\". Only directories change, so the names keep their commas, their
// case and the blanks around them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(
        AnswerCase{"DosWithoutBackslash",
                   {"{T}\\lord", "c:\\doors\\gorswald", "B", "F", "L"},
                   {"{U}\\LORD\\", "C:\\DOORS\\GORSWALD\\", "B", "F", "L"},
                   "C:\\DOORS\\GORSWALD\\GORSWALD.EXE /CPC:\\DOORS\\GORSWALD /N*"},
        AnswerCase{"DosWithBackslash",
                   {"{T}\\lord\\", "c:\\doors\\gorswald\\", "B", "F", "L"},
                   {"{U}\\LORD\\", "C:\\DOORS\\GORSWALD\\", "B", "F", "L"},
                   "C:\\DOORS\\GORSWALD\\GORSWALD.EXE /CPC:\\DOORS\\GORSWALD /N*"},
        AnswerCase{"LinuxWithoutSlash",
                   {"{T}/lord", "/srv/doors/gorswald", "B", "F", "L"},
                   {"{U}/LORD\\", "/SRV/DOORS/GORSWALD\\", "B", "F", "L"},
                   "/SRV/DOORS/GORSWALD\\GORSWALD.EXE /CP/SRV/DOORS/GORSWALD /N*"},
        AnswerCase{"LinuxWithSlash",
                   {"{T}/lord/", "/srv/doors/gorswald/", "B", "F", "L"},
                   {"{U}/LORD\\", "/SRV/DOORS/GORSWALD\\", "B", "F", "L"},
                   "/SRV/DOORS/GORSWALD\\GORSWALD.EXE /CP/SRV/DOORS/GORSWALD /N*"},
        AnswerCase{"NamesKeepBlanksCommasAndCase",
                   {"{T}\\Lord", "c:\\gw", "  The Woods, Ltd.  ", "mary ann,", " O'Hara, jr "},
                   {"{U}\\LORD\\", "C:\\GW\\", "  The Woods, Ltd.  ", "mary ann,", " O'Hara, jr "},
                   "C:\\GW\\GORSWALD.EXE /CPC:\\GW /N*"},
        AnswerCase{"EmptyNames",
                   {"{T}\\lord", "c:\\gw", "", "", ""},
                   {"{U}\\LORD\\", "C:\\GW\\", "", "", ""},
                   "C:\\GW\\GORSWALD.EXE /CPC:\\GW /N*"}),
    ByName());

// Every answer of the first pass has "old" in it, so one search through the second pass is enough
// to find a leftover of them.
TEST_F(InstallerTest, NoAsksEverythingAgainAndKeepsOnlyTheNewAnswers) {
  const std::string screen =
      Run({lord_answer() + "\\old", "c:\\old", "Old BBS", "Olda", "Oldy", "", "n", lord_answer(),
           "c:\\new", "New BBS", "Newt", "Newman", "", "y", ""});
  ASSERT_EQ(result_, kInstalled);
  EXPECT_EQ(Count(screen, kIntroduction), 2u);
  EXPECT_EQ(Count(screen, "Are these OK?"), 2u);
  // The introduction opens each pass, so its last place in the output is where the second pass
  // begins.
  const std::string second_pass = screen.substr(screen.rfind(kIntroduction));
  EXPECT_EQ(second_pass.find("Old"), std::string::npos);
  // Only the preview puts the cursor at column 40 straight after the name; the confirmation ends
  // the line there. This therefore finds the new name in the preview.
  EXPECT_NE(second_pass.find(kBlue + "New BBS" + At(6, 40)), std::string::npos);
  EXPECT_EQ(vornik(), Lines({lord_path(), "C:\\NEW\\", "New BBS", "Newt", "Newman"}));
  EXPECT_EQ(third_party(), "C:\\NEW\\GORSWALD.EXE /CPC:\\NEW /N*\r\n" + kMenuLine);
}

// Only the first character counts. The empty line, "maybe" and " y" with its leading blank are
// passed over, "No thanks" is a no, and after the second set of answers "?" is skipped and "yes"
// confirms.
TEST_F(InstallerTest, ConfirmationTakesTheFirstYOrNAndSkipsOtherLines) {
  const std::string screen =
      Run({lord_answer(), "c:\\a", "A", "A", "A", "", "", "maybe", " y", "No thanks", lord_answer(),
           "c:\\b", "B", "B", "B", "", "?", "yes", ""});
  ASSERT_EQ(result_, kInstalled);
  EXPECT_EQ(Count(screen, "Are these OK?"), 2u);
  EXPECT_EQ(vornik(), Lines({lord_path(), "C:\\B\\", "B", "B", "B"}));
}

// Two empty lines make the first question appear three times and one makes the second appear
// twice. The names after them may be empty and are asked once.
TEST_F(InstallerTest, EmptyDirectoryAnswerIsAskedAgain) {
  const std::string screen = Run({"", "", lord_answer(), "", "c:\\gw", "", "", "", "", "y", ""});
  ASSERT_EQ(result_, kInstalled);
  EXPECT_EQ(Count(screen, At(6, 1) + kGrey + kLordPrompt), 3u);
  EXPECT_EQ(Count(screen, At(9, 1) + kGrey + kIgmPrompt), 2u);
  // The colour code right behind the words tells the question from the confirmation, where a colon
  // follows them, and from the preview, where a bracket does.
  EXPECT_EQ(Count(screen, "Sysop's last name\x1b"), 1u);
  EXPECT_EQ(vornik(), Lines({lord_path(), "C:\\GW\\", "", "", ""}));
}

// VORNIK.DAT is written before LORD's directory is looked for, so it stays behind with the wrong
// path in it. The directory is not created and neither of LORD's files appears.
TEST_F(InstallerTest, MissingLordDirectoryStopsAfterVornikDat) {
  const std::string answer = lord_answer() + "\\nothere";
  const std::string screen = Run({answer, "c:\\gw", "B", "F", "L", "", "y", ""});
  EXPECT_EQ(result_, kLordDirMissing);
  EXPECT_EQ(vornik(), Lines({lord_path() + "NOTHERE\\", "C:\\GW\\", "B", "F", "L"}));
  EXPECT_FALSE(PathExists(lord() + "/nothere"));
  EXPECT_FALSE(PathExists(lord() + "/3RDPARTY.DAT"));
  EXPECT_FALSE(PathExists(lord() + "/LOGNOW.TXT"));
  const std::string ending =
      "Now updating LORD's 3RDPARTY.DAT file...\r\n\r\n" + kRed + "LORD's directory " +
      lord_path() + "NOTHERE\\ was not found.  LORD's files were not changed.\r\n" + kReset;
  EXPECT_TRUE(screen.ends_with(ending)) << screen.substr(screen.size() - 200);
}

// Being there is not enough: the path has to be a directory. The plain file in its place stays
// empty.
TEST_F(InstallerTest, LordDirectoryThatIsAFileCountsAsMissing) {
  WriteFileBytes(lord() + "/FILE", "");
  Run({lord_answer() + "\\file", "c:\\gw", "B", "F", "L", "", "y", ""});
  EXPECT_EQ(result_, kLordDirMissing);
  EXPECT_EQ(ReadFileBytes(lord() + "/FILE"), "");
}

// A directory in the way of a LORD file: it cannot be opened for appending, even by root.
struct BlockedCase {
  std::string blocked;
  std::string other;
  std::optional<std::string> other_after;  // nothing: the other file was not created
  std::string step_text;
};

void PrintTo(const BlockedCase& c, std::ostream* os) {
  PrintFields(os, "blocked", c.blocked, "other", c.other, "other_after", c.other_after, "step_text",
              c.step_text);
}

class BlockedFileTest : public InstallerTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedFileTest, StopsWithAMessageAndKeepsWhatWasWritten) {
  const BlockedCase& param = GetParam();
  // Takes the place of the file before the installer runs, so that opening it fails with the
  // system's "Is a directory".
  mkdir((lord() + "/" + param.blocked).c_str(), 0755);
  const std::string screen = Run({lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""});
  EXPECT_EQ(result_, kFileNotWritten);
  EXPECT_EQ(vornik(), Lines({lord_path(), "C:\\GW\\", "B", "F", "L"}));
  const std::string other = lord() + "/" + param.other;
  // The files are handled in a fixed order, 3RDPARTY.DAT first. If that one is blocked, LOGNOW.TXT
  // is never made; if LOGNOW.TXT is blocked, the entry already added stays, as earlier steps are
  // not undone.
  EXPECT_EQ(PathExists(other), param.other_after.has_value());
  if (param.other_after) {
    EXPECT_EQ(ReadFileBytes(other), *param.other_after);
  }
  const std::string ending = param.step_text + "\r\n\r\n" + kRed + "Lines could not be added to " +
                             lord_path() + param.blocked +
                             " (Is a directory).  Installation stopped.\r\n" + kReset;
  EXPECT_TRUE(screen.ends_with(ending)) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    LordFiles, BlockedFileTest,
    ::testing::Values(BlockedCase{"3RDPARTY.DAT", "LOGNOW.TXT", std::nullopt,
                                  "Now updating LORD's 3RDPARTY.DAT file..."},
                      BlockedCase{"LOGNOW.TXT", "3RDPARTY.DAT",
                                  "C:\\GW\\GORSWALD.EXE /CPC:\\GW /N*\r\n" + kMenuLine,
                                  "\r\nAdding lines to the LOGNOW.TXT file announcing Gorsewald."}),
    NamedBy([](const BlockedCase& c) { return BytesName(c.blocked); }));

// DOS ignores the case of names but Linux does not. The lines must go into the file that is there,
// under its own spelling, or LORD's directory would end up with two of them.
TEST_F(InstallerTest, AppendsToLordFilesInAnyCaseAndReplacesVornikDat) {
  WriteFileBytes(lord() + "/3rdparty.dat", "C:\\OTHER\\OTHER.EXE\r\nOther\r\n");
  WriteFileBytes(lord() + "/LogNow.Txt", "`2Old news\r\n");
  // Longer than the new content, so that bytes of the old file would show at the end if it were
  // written over without being cut short.
  WriteFileBytes(work() + "/VORNIK.DAT", std::string(500, 'x'));
  Run({lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""});
  ASSERT_EQ(result_, kInstalled);
  EXPECT_EQ(ReadFileBytes(lord() + "/3rdparty.dat"),
            "C:\\OTHER\\OTHER.EXE\r\nOther\r\nC:\\GW\\GORSWALD.EXE /CPC:\\GW /N*\r\n" + kMenuLine);
  EXPECT_EQ(ReadFileBytes(lord() + "/LogNow.Txt"), "`2Old news\r\n" + kLognowLines);
  EXPECT_FALSE(PathExists(lord() + "/3RDPARTY.DAT"));
  EXPECT_FALSE(PathExists(lord() + "/LOGNOW.TXT"));
  EXPECT_EQ(vornik(), Lines({lord_path(), "C:\\GW\\", "B", "F", "L"}));
}

// What LORD's files held before, and what of it stands before and after the added lines
// afterwards.
struct EarlierContentCase {
  std::string name;
  std::string before;
  std::string kept;
  // The closing ^Z and whatever follows it, which has to end up behind the added lines. Most
  // endings have none, hence the default.
  std::string after = "";
};

void PrintTo(const EarlierContentCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "before", c.before, "kept", c.kept, "after", c.after);
}

class EarlierContentTest : public InstallerTest,
                           public ::testing::WithParamInterface<EarlierContentCase> {};

// A last line without its line end must not run into the first added line, and a DOS
// program that stops reading at a final ^Z still reads the added lines.
TEST_P(EarlierContentTest, AddedLinesStartALineOfTheirOwnBeforeAFinalCtrlZ) {
  // This file has a full line before the tested ending while LOGNOW.TXT has the ending alone.
  // "CtrlZAlone" so covers both a file with text and one that holds only the ^Z.
  WriteFileBytes(lord() + "/3RDPARTY.DAT", "C:\\OTHER\\OTHER.EXE\r\n" + GetParam().before);
  WriteFileBytes(lord() + "/LOGNOW.TXT", GetParam().before);
  Run({lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""});
  ASSERT_EQ(result_, kInstalled);
  EXPECT_EQ(third_party(), "C:\\OTHER\\OTHER.EXE\r\n" + GetParam().kept +
                               "C:\\GW\\GORSWALD.EXE /CPC:\\GW /N*\r\n" + kMenuLine +
                               GetParam().after);
  EXPECT_EQ(lognow(), GetParam().kept + kLognowLines + GetParam().after);
}

// A line end is completed, not doubled: "`2Other" gets both bytes, "`2Other\r" only the missing
// one, and a lone Linux line end is left as it is. The tail starts at the first ^Z that has only
// ^Zs and line ends after it, so "\r\n\x1a\r\n\x1a" is split right after its first line end.
INSTANTIATE_TEST_SUITE_P(
    Endings, EarlierContentTest,
    ::testing::Values(
        EarlierContentCase{"CrLf", "`2Other\r\n", "`2Other\r\n"},
        EarlierContentCase{"LinuxLineEnd", "`2Other\n", "`2Other\n"},
        EarlierContentCase{"NoLineEnd", "`2Other", "`2Other\r\n"},
        EarlierContentCase{"CrAlone", "`2Other\r", "`2Other\r\n"},
        EarlierContentCase{"FinalCtrlZ", "`2Other\r\n\x1a", "`2Other\r\n", "\x1a"},
        EarlierContentCase{"CtrlZEndingALine", "`2Other\x1a", "`2Other\r\n", "\x1a"},
        EarlierContentCase{"CtrlZAfterACr", "`2Other\r\x1a", "`2Other\r\n", "\x1a"},
        EarlierContentCase{"CtrlZThenALineEnd", "`2Other\r\n\x1a\r\n", "`2Other\r\n", "\x1a\r\n"},
        EarlierContentCase{"TwoCtrlZ", "`2Other\r\n\x1a\x1a", "`2Other\r\n", "\x1a\x1a"},
        EarlierContentCase{"CtrlZsAndLineEnds", "`2Other\r\n\x1a\r\n\x1a", "`2Other\r\n",
                           "\x1a\r\n\x1a"},
        EarlierContentCase{"CtrlZAlone", "\x1a", "", "\x1a"},
        // Text after a ^Z is no final ^Z: the lines go at the end.
        EarlierContentCase{"CtrlZInsideTheText", "`2Old\x1a`2Other\r\n", "`2Old\x1a`2Other\r\n"}),
    ByName());

// The added lines are not compared with what the files hold, so each run leaves its own copy in
// both of them.
TEST_F(InstallerTest, RunningAgainAddsAnotherEntry) {
  for (int run = 0; run < 2; ++run) Run({lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""});
  const std::string entry = "C:\\GW\\GORSWALD.EXE /CPC:\\GW /N*\r\n" + kMenuLine;
  EXPECT_EQ(third_party(), entry + entry);
  EXPECT_EQ(lognow(), kLognowLines + kLognowLines);
}

class EndedInputTest : public InstallerTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(EndedInputTest, NothingIsWritten) {
  const std::vector<std::string> full = {lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""};
  // Passes only the first lines of a complete run, as many as the parameter says. With 6 the input
  // ends at the Y/N question, with 0 at the very first one.
  const std::string screen = Run({full.begin(), full.begin() + GetParam()});
  EXPECT_EQ(result_, kInputEnded);
  // This holds even with seven lines, where the answers are confirmed but the key after the
  // preview is missing: VORNIK.DAT is written only after that key.
  EXPECT_FALSE(PathExists(work() + "/VORNIK.DAT"));
  EXPECT_FALSE(PathExists(lord() + "/3RDPARTY.DAT"));
  EXPECT_FALSE(PathExists(lord() + "/LOGNOW.TXT"));
  // The screen is cleared before the message, so it does not land in the middle of a half-answered
  // question.
  EXPECT_TRUE(screen.ends_with(kClear + "\r\n" + kRed +
                               "The answers ended before they were confirmed; nothing was "
                               "written.\r\n" +
                               kReset));
}

// Every place the installer waits: the five answers, the two keys and the Y/N.
INSTANTIATE_TEST_SUITE_P(CutAfter, EndedInputTest, ::testing::Range<size_t>(0, 8),
                         NamedBy([](size_t answers) {
                           return "After" + std::to_string(answers) + "Answers";
                         }));

// VORNIK.DAT is the first file to be written, and a failure there ends the run before LORD's files
// are opened. The message follows directly on the cleared screen, without the line about updating
// 3RDPARTY.DAT.
TEST_F(InstallerTest, VornikDatThatCannotBeWrittenStopsBeforeLordsFiles) {
  mkdir((work() + "/VORNIK.DAT").c_str(), 0755);
  const std::string screen = Run({lord_answer(), "c:\\gw", "B", "F", "L", "", "y", ""});
  EXPECT_EQ(result_, kFileNotWritten);
  EXPECT_FALSE(PathExists(lord() + "/3RDPARTY.DAT"));
  EXPECT_FALSE(PathExists(lord() + "/LOGNOW.TXT"));
  EXPECT_TRUE(screen.ends_with(kGrey + kClear + "\r\n" + kRed +
                               "VORNIK.DAT could not be written in the current directory (Is a "
                               "directory).  Nothing was installed.\r\n" +
                               kReset));
}

}  // namespace
