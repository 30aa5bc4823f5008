// ctest label: quick

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dospath/drive_map.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory with a small tree of names in several cases.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gsXXXXXX";
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable array,
    // and root can be copied from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root + "/lord");
    fs::create_directories(root + "/dup");
    fs::create_directories(root + "/srv/bbs/lord");
    WriteFileBytes(root + "/lord/player.dat", "P");
    // Each file's content is its own name, so its bytes tell which of the three was opened. A file
    // system that ignores case would keep just one.
    for (const char* name : {"name", "Name", "NAME"}) WriteFileBytes(root + "/dup/" + name, name);
    startDir_ = fs::current_path();
  }
  void TearDown() override {
    files.CloseAll();
    // Leaving the tree comes before removing it: a test may have moved into it, and a process
    // whose current directory is gone can no longer ask for its path.
    fs::current_path(startDir_);
    fs::remove_all(root);
  }

  // The DOS form of a Linux path: a drive, backslashes.
  std::string Dos(const std::string& linuxPath) const {
    // "/tmp/gs1/lord" becomes "C:\tmp\gs1\lord". The letters keep their case, so tests that want a
    // mismatch add upper-case parts themselves.
    std::string dos = "C:" + linuxPath;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
  }

  std::string root;
  PosixFileSystem files;

 private:
  fs::path startDir_;
};

// The files take every path by the one DOS path rule, from the current directory
// (tests/dospath holds its cases).
TEST_F(DosFilesTest, PathsFollowTheDosRuleFromTheCurrentDirectory) {
  // From here "..\DUP\nAmE" climbs to root and meets three names that differ only in case, none
  // spelled like the one asked for.
  fs::current_path(root + "/lord");
  for (const std::string& path : {std::string("PLAYER.DAT"), std::string("..\\DUP\\nAmE"),
                                  std::string(""), Dos(root) + "\\LORD\\PLAYER.DAT"}) {
    // This demands that the two functions agree, whatever the answer is, for the empty path as
    // well.
    EXPECT_EQ(TranslatePath(path), LinuxPath(path, "")) << path;
  }
  FileHandle file = -1;
  ASSERT_EQ(files.Open("PLAYER.DAT", OpenMode::kTextRead, &file), 0);
  std::string line;
  // The file is the single byte "P", so a last line without a line end must still count as a line
  // and not as the end of the file.
  EXPECT_EQ(files.ReadLine(file, &line), 0);
  EXPECT_EQ(line, "P");
}

TEST_F(DosFilesTest, IsRegularFileTakesOrdinaryVisibleFilesOnly) {
  WriteFileBytes(root + "/lord/.hidden", "h");
  EXPECT_TRUE(files.IsRegularFile(Dos(root) + "\\LORD\\PLAYER.DAT"));
  // A name with a leading dot is refused although the file exists and is spelled exactly.
  EXPECT_FALSE(files.IsRegularFile(root + "/lord/.hidden"));
  EXPECT_FALSE(files.IsRegularFile(Dos(root) + "\\LORD"));
  EXPECT_FALSE(files.IsRegularFile(root + "/lord/none.dat"));
  // The read-only attribute does not hide a file.
  fs::permissions(root + "/lord/player.dat", fs::perms::owner_read);
  EXPECT_TRUE(files.IsRegularFile(root + "/lord/player.dat"));
}

struct ErrnoCase {
  int err;
  int code;
};

// GoogleTest finds PrintTo by the argument's type, so it has to stand in the same namespace as
// ErrnoCase. strerrorname_np is a glibc call that gives the symbol, such as "ENOENT".
void PrintTo(const ErrnoCase& c, std::ostream* os) {
  PrintFields(os, "err", strerrorname_np(c.err), "code", c.code);
}

class DosErrorTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(DosErrorTest, MapsToTheDosNumber) {
  EXPECT_EQ(DosErrorFromErrno(GetParam().err), GetParam().code) << "errno " << GetParam().err;
}

// Several errnos share one number: the five from EACCES to EAGAIN answer 70. Case names come from
// the errno's symbol, so two symbols of equal value, as EAGAIN and EWOULDBLOCK are on Linux, would
// clash as duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Errnos, DosErrorTest,
    ::testing::Values(ErrnoCase{ENOENT, 53}, ErrnoCase{ENOTDIR, 76}, ErrnoCase{EACCES, 70},
                      ErrnoCase{EPERM, 70}, ErrnoCase{EBUSY, 70}, ErrnoCase{ETXTBSY, 70},
                      ErrnoCase{EAGAIN, 70}, ErrnoCase{ENOSPC, 61}, ErrnoCase{EIO, 57},
                      ErrnoCase{EMFILE, 67}, ErrnoCase{ENFILE, 67}, ErrnoCase{ENAMETOOLONG, 64},
                      ErrnoCase{EISDIR, 75}, ErrnoCase{EINVAL, 57}, ErrnoCase{EROFS, 57}),
    NamedBy([](const ErrnoCase& c) { return std::string(strerrorname_np(c.err)); }));

TEST_F(DosFilesTest, FailedOpensAnswerTheirDosNumbers) {
  FileHandle file = -1;
  EXPECT_EQ(files.Open(root + "/lord/none.dat", OpenMode::kTextRead, &file), 53);
  // player.dat is a file, so a path through it fails with ENOTDIR, which maps to 76, and not with
  // ENOENT.
  EXPECT_EQ(files.Open(root + "/lord/player.dat/x", OpenMode::kTextRead, &file), 76);
  // Linux lets a directory be opened read-only and refuses it only for writing, yet both modes
  // must answer 75 at the open and not at the first read.
  EXPECT_EQ(files.Open(root + "/lord", OpenMode::kTextRead, &file), 75);
  EXPECT_EQ(files.Open(root + "/lord", OpenMode::kTextAppend, &file), 75);
  // kRecords creates a missing file, but not a missing directory above it.
  EXPECT_EQ(files.Open(root + "/none/x.dat", OpenMode::kRecords, &file), 53);
  // 300 characters exceed the 255 that common Linux file systems allow in one name.
  EXPECT_EQ(files.Open(root + "/" + std::string(300, 'n'), OpenMode::kTextRead, &file), 64);
  EXPECT_EQ(files.ChangeDir(root + "/none"), 53);
  EXPECT_EQ(files.Remove(root + "/lord/none.dat"), 53);
}

// A FIFO or a device where a file belongs is refused at once in every mode: an open that
// waited for a FIFO's other end would hold the program for good.
TEST_F(DosFilesTest, NoFileButARegularOneIsOpenedAndNoOpenWaits) {
  const std::string fifo = root + "/lord/INFO.1";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    for (OpenMode mode :
         {OpenMode::kRecords, OpenMode::kTextRead, OpenMode::kTextWrite, OpenMode::kTextAppend}) {
      FileHandle file = -1;
      EXPECT_NE(files.Open(path, mode, &file), 0) << path << " mode " << static_cast<int>(mode);
    }
  }
  FileHandle file = -1;
  EXPECT_EQ(files.Open(fifo, OpenMode::kTextRead, &file), 75);
}

// Something other than a file where one belongs: every mode refuses it at once with 75 (a
// FIFO nobody writes to or reads from would otherwise keep the open waiting), and changes
// nothing there.
struct NotAFileCase {
  const char* name;
  std::function<void(const std::string&)> make;
};

class NotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedByEveryModeWithoutWaiting) {
  TempDir dir;
  const std::string path = dir.path() + "/PLAYER.DAT";
  GetParam().make(path);
  if (IsSkipped()) return;
  for (OpenMode mode :
       {OpenMode::kRecords, OpenMode::kTextRead, OpenMode::kTextWrite, OpenMode::kTextAppend}) {
    PosixFileSystem files;
    FileHandle file = -1;
    EXPECT_EQ(files.Open(path, mode, &file), dos_error::kPathFileAccess)
        << "mode " << static_cast<int>(mode);
    EXPECT_NE(WhatStandsAt(path), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    ::testing::Values(
        NotAFileCase{"Fifo",
                     [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
        NotAFileCase{"Directory", [](const std::string& path) { fs::create_directory(path); }},
        // /dev/zero's own number; a user other than root may not make one.
        NotAFileCase{"Device",
                     [](const std::string& path) {
                       if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
                         GTEST_SKIP() << "mknod needs root";
                     }},
        NotAFileCase{"Socket",
                     [](const std::string& path) {
                       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
                       ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
                                 0);
                       close(fd);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosFilesTest, WhatStandsAtNamesTheKind) {
  ASSERT_EQ(mkfifo((root + "/lord/INFO.1").c_str(), 0666), 0);
  EXPECT_EQ(WhatStandsAt(root + "/lord/INFO.1"), root + "/lord/INFO.1 is a FIFO");
  EXPECT_EQ(WhatStandsAt(root + "/lord"), root + "/lord is a directory");
  EXPECT_EQ(WhatStandsAt(root + "/lord/player.dat"), "");
  EXPECT_EQ(WhatStandsAt(root + "/lord/none"), "");
}

// A record file that is missing is made where its name is; a link there, even one to
// nothing yet, never has its target made or written.
TEST_F(DosFilesTest, RecordsAreNeverMadeThroughALink) {
  const std::string target = root + "/dup/made.dat";
  fs::create_symlink(target, root + "/lord/NEW.DAT");
  FileHandle file = -1;
  EXPECT_NE(files.Open(root + "/lord/NEW.DAT", OpenMode::kRecords, &file), 0);
  EXPECT_FALSE(fs::exists(target));
  // A link to a file that is there is followed, as the directory links the guide advises.
  fs::create_symlink(root + "/lord/player.dat", root + "/lord/LINKED.DAT");
  ASSERT_EQ(files.Open(root + "/lord/LINKED.DAT", OpenMode::kRecords, &file), 0);
  FileIdentity linked;
  ASSERT_EQ(files.Identify(file, &linked), 0);
  ASSERT_EQ(files.Close(file), 0);
  ASSERT_EQ(files.Open(root + "/lord/player.dat", OpenMode::kTextRead, &file), 0);
  FileIdentity direct;
  ASSERT_EQ(files.Identify(file, &direct), 0);
  EXPECT_EQ(linked, direct);
  ASSERT_EQ(files.Open(root + "/dup/name", OpenMode::kTextRead, &file), 0);
  FileIdentity other;
  ASSERT_EQ(files.Identify(file, &other), 0);
  EXPECT_FALSE(other == direct);
}

// The drive map's check looks at the path before the open; a link exchanged in between
// (renameat2 RENAME_EXCHANGE in a loop, as a user who may write LORD's directory can) is
// caught by the check of what was opened: no open ever hands out the file outside.
TEST_F(DosFilesTest, ALinkExchangedInDuringTheOpenIsNeverOpenedOutsideTheDrives) {
  fs::create_directories(root + "/c/lord");
  fs::create_directories(root + "/other");
  WriteFileBytes(root + "/c/lord/PLAYER.DAT", "inside");
  WriteFileBytes(root + "/other/secret", "outside");
  fs::create_symlink(root + "/other/secret", root + "/c/lord/bait");
  std::string error;
  const std::optional<DriveMap> map = DriveMap::Parse("C=" + root + "/c", &error);
  ASSERT_TRUE(map) << error;
  platform().drives = &*map;
  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread exchanger([&] {
    const std::string a = root + "/c/lord/PLAYER.DAT";
    const std::string b = root + "/c/lord/bait";
    while (!stop) {
      if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int opened = 0;
  int outside = 0;
  int refused = 0;
  for (int i = 0; i < 20000; ++i) {
    for (OpenMode mode : {OpenMode::kRecords, OpenMode::kTextRead}) {
      FileHandle file = -1;
      if (files.Open("C:\\LORD\\PLAYER.DAT", mode, &file) != 0) {
        ++refused;
        continue;
      }
      ++opened;
      std::string bytes;
      files.ReadAt(file, 0, 16, &bytes);
      if (bytes != "inside") ++outside;
      files.Close(file);
    }
  }
  stop = true;
  exchanger.join();
  platform().drives = nullptr;
  EXPECT_EQ(outside, 0) << opened << " opened, " << refused << " refused, " << swaps << " swaps";
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(ReadFileBytes(root + "/other/secret"), "outside");
  std::cout << "exchange race: " << opened << " opened inside, " << refused << " refused, "
            << outside << " outside, " << swaps << " exchanges\n";
}

TEST_F(DosFilesTest, OpenModesCreateEmptyAndAppend) {
  const std::string dos = Dos(root) + "\\LORD\\";
  FileHandle file = -1;
  // The first append creates the file with the name spelled as given; the second must find it and
  // add to its end.
  ASSERT_EQ(files.Open(dos + "VORNIK.ERR", OpenMode::kTextAppend, &file), 0);
  ASSERT_EQ(files.Write(file, "one\r\n"), 0);
  ASSERT_EQ(files.Close(file), 0);
  ASSERT_EQ(files.Open(dos + "VORNIK.ERR", OpenMode::kTextAppend, &file), 0);
  ASSERT_EQ(files.Write(file, "two\r\n"), 0);
  ASSERT_EQ(files.Close(file), 0);
  EXPECT_EQ(ReadFileBytes(root + "/lord/VORNIK.ERR"), "one\r\ntwo\r\n");

  // The existing player.dat is found without regard to case and emptied. A second file named
  // PLAYER.DAT would mean the lookup had been skipped.
  ASSERT_EQ(files.Open(dos + "PLAYER.DAT", OpenMode::kTextWrite, &file), 0);
  ASSERT_EQ(files.Close(file), 0);
  EXPECT_EQ(ReadFileBytes(root + "/lord/player.dat"), "");
  EXPECT_FALSE(fs::exists(root + "/lord/PLAYER.DAT"));

  ASSERT_EQ(files.Open(dos + "NEW.DAT", OpenMode::kRecords, &file), 0);
  // Two bytes at offset 3 of an empty file make its size 5; the gap at offsets 0 to 2 reads as
  // zero bytes.
  ASSERT_EQ(files.WriteAt(file, 3, "ab"), 0);
  int64_t size = 0;
  ASSERT_EQ(files.Size(file, &size), 0);
  EXPECT_EQ(size, 5);
  std::string bytes;
  // Ten bytes are asked for at offset 2 but only three remain: a short read is a success. The
  // expected string needs its explicit length because it begins with a zero byte.
  ASSERT_EQ(files.ReadAt(file, 2, 10, &bytes), 0);
  EXPECT_EQ(bytes, std::string("\0ab", 3));
  ASSERT_EQ(files.Close(file), 0);
  // A closed handle is forgotten, so closing it again is an error and does not touch whatever
  // holds that descriptor number next.
  EXPECT_EQ(files.Close(file), 52);
}

// A descriptor closed by CloseAll and handed out again names its new file, not the old one.
TEST_F(DosFilesTest, FailingFilesKnowEachReopenedDescriptorByItsNewPath) {
  WriteFileBytes(root + "/lord/a.txt", "a\r\n");
  WriteFileBytes(root + "/lord/b.txt", "b\r\n");
  FailingFileSystem failing;
  failing.Fail(FailingFileSystem::Op::kReadLine, "b.txt", 70);
  FileHandle first = -1;
  ASSERT_EQ(failing.Open(root + "/lord/a.txt", OpenMode::kTextRead, &first), 0);
  failing.CloseAll();
  FileHandle second = -1;
  ASSERT_EQ(failing.Open(root + "/lord/b.txt", OpenMode::kTextRead, &second), 0);
  // POSIX hands out the lowest free descriptor, so the number comes back. Without that the next
  // check would prove nothing.
  ASSERT_EQ(second, first);
  std::string line;
  // If the number were still tied to a.txt, the planned failure for b.txt would not apply and this
  // would return 0.
  EXPECT_EQ(failing.ReadLine(second, &line), 70);
  failing.CloseAll();
}

// Each file system knows only the files it opened: another one's CloseAll, or its end,
// leaves them open and readable.
TEST_F(DosFilesTest, EachFileSystemClosesOnlyItsOwnFiles) {
  WriteFileBytes(root + "/lord/a.txt", "one\r\ntwo\r\n");
  FileHandle mine = -1;
  ASSERT_EQ(files.Open(root + "/lord/a.txt", OpenMode::kTextRead, &mine), 0);
  std::string line;
  ASSERT_EQ(files.ReadLine(mine, &line), 0);
  FileHandle theirs = -1;
  {
    PosixFileSystem other;
    ASSERT_EQ(other.Open(root + "/lord/a.txt", OpenMode::kTextRead, &theirs), 0);
    // The descriptor is open in this process, but `other` did not open it and so must refuse it.
    EXPECT_EQ(other.ReadLine(mine, &line), dos_error::kBadFileName);
    other.CloseAll();
    EXPECT_EQ(other.ReadLine(theirs, &line), dos_error::kBadFileName);
    // Opened once more and left open on purpose, so that the destructor has something to close.
    ASSERT_EQ(other.Open(root + "/lord/a.txt", OpenMode::kTextRead, &theirs), 0);
  }
  // The other one's end closed its descriptor, and only that one.
  EXPECT_EQ(fcntl(theirs, F_GETFD), -1);
  // The read position is kept too: "one" was read before the other file system came and went, so
  // "two" is next.
  ASSERT_EQ(files.ReadLine(mine, &line), 0);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(files.Close(mine), 0);
}

TEST_F(DosFilesTest, RenameReplacesTheTargetAndChangeDirTakesTheDosForm) {
  WriteFileBytes(root + "/lord/INFO$$$$.1", "new");
  WriteFileBytes(root + "/lord/info.1", "old");
  // INFO.1 resolves to the existing info.1, so the new content takes over that lower-case name and
  // no upper-case twin appears.
  ASSERT_EQ(files.Rename(Dos(root) + "\\LORD\\INFO$$$$.1", Dos(root) + "\\LORD\\INFO.1"), 0);
  EXPECT_EQ(ReadFileBytes(root + "/lord/info.1"), "new");
  EXPECT_FALSE(fs::exists(root + "/lord/INFO$$$$.1"));
  EXPECT_FALSE(fs::exists(root + "/lord/INFO.1"));

  ASSERT_EQ(files.ChangeDir(Dos(root) + "\\LORD"), 0);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root + "/lord"));
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "bytes", Abridged{c.bytes}, "lines", c.lines.size());
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class FileReadLineTest : public DosFilesTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(FileReadLineTest, SplitsAtEveryLineEnd) {
  WriteFileBytes(root + "/lines.txt", GetParam().bytes);
  FileHandle file = -1;
  ASSERT_EQ(files.Open(root + "/lines.txt", OpenMode::kTextRead, &file), 0);
  std::vector<std::string> lines;
  std::string line;
  int error = 0;
  while ((error = files.ReadLine(file, &line)) == 0) lines.push_back(line);
  // The loop stops at whatever error comes first, so this check is what tells the end of the file
  // from a failed read.
  EXPECT_EQ(error, 62);
  EXPECT_EQ(lines, GetParam().lines);
  // Past the end it stays at the end.
  EXPECT_EQ(files.ReadLine(file, &line), 62);
}

// Lines of 99 characters and then a shorter one, so that the next byte is the last of the
// first 4096-byte read.
const std::vector<std::string> kFill = [] {
  std::vector<std::string> lines(40, std::string(99, 'x'));
  // The 40 lines take 40 * 101 = 4040 bytes with their line ends, which leaves 55 for this one:
  // 4095 in all.
  lines.push_back(std::string(4095 - 40 * 101, 'w'));
  return lines;
}();
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}
// The first list is taken by value, so extending it leaves kFill unchanged.
std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}
// The fill without the last line's end.
const std::string kFillBytes = Joined(kFill).substr(0, Joined(kFill).size() - 2);

// In the edge cases the CR is byte 4096. An LF that opens the next read belongs to it and must not
// add an empty line, while any other byte there must be kept. In LongestLineOverTwoReads the 255
// y's start at offset 4000, so 96 of them come from the first read and 159 from the second.
INSTANTIATE_TEST_SUITE_P(
    Ends, FileReadLineTest,
    ::testing::Values(
        LinesCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        LinesCase{"Lf", "one\ntwo\n", {"one", "two"}},
        LinesCase{"Cr", "one\rtwo\r", {"one", "two"}},
        LinesCase{"NoFinalLineEnd", "one\r\ntwo", {"one", "two"}},
        LinesCase{"EmptyLinesKept", "\r\n\r\nthree\r\n", {"", "", "three"}},
        LinesCase{"BlanksKept", "  a  \r\n", {"  a  "}}, LinesCase{"Empty", "", {}},
        LinesCase{"CrLfAcrossTheBufferEdge", kFillBytes + "\r\nnext\r\n", With(kFill, {"next"})},
        LinesCase{"CrAloneAtTheBufferEdge", kFillBytes + "\rnext", With(kFill, {"next"})},
        LinesCase{"CrAtTheBufferEdgeEndsTheFile", kFillBytes + "\r", kFill},
        LinesCase{"LongestLineOverTwoReads",
                  std::string(4000, '\n') + std::string(255, 'y') + "\r\nz",
                  With(std::vector<std::string>(4000), {std::string(255, 'y'), "z"})},
        LinesCase{"ManyLinesOverManyReads", Joined(std::vector<std::string>(5000, "ab")),
                  std::vector<std::string>(5000, "ab")}),
    ByName());

// A line longer than any of LORD's is not read on: the file is damaged.
struct LongLineCase {
  const char* name;
  std::string bytes;
  // How many reads must succeed before the overlong line is reached.
  size_t linesBefore;
};

void PrintTo(const LongLineCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "bytes", Abridged{c.bytes}, "linesBefore", c.linesBefore);
}

class FileLongLineTest : public DosFilesTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(FileLongLineTest, IsALineBufferOverflow) {
  WriteFileBytes(root + "/lines.txt", GetParam().bytes);
  FileHandle file = -1;
  ASSERT_EQ(files.Open(root + "/lines.txt", OpenMode::kTextRead, &file), 0);
  std::string line;
  for (size_t i = 0; i < GetParam().linesBefore; ++i) ASSERT_EQ(files.ReadLine(file, &line), 0);
  EXPECT_EQ(files.ReadLine(file, &line), dos_error::kLineBufferOverflow);
}

// 255 characters are the longest line accepted, so 256 is one too many, whether or not a line end
// follows.
INSTANTIATE_TEST_SUITE_P(
    Lines, FileLongLineTest,
    ::testing::Values(LongLineCase{"OneOver", std::string(256, 'y') + "\r\n", 0},
                      LongLineCase{"OneOverWithoutLineEnd", std::string(256, 'y'), 0},
                      LongLineCase{"AfterShortLines", "a\r\nb\r\n" + std::string(300, 'y'), 2},
                      LongLineCase{"EightMegabytes", std::string(8 << 20, 'y') + "\r\n", 0}),
    ByName());

// The configuration check's view: nothing written, but a directory made current as the door
// would, and the system's own names for where it is.
TEST_F(DosFilesTest, ReadOnlyFilesEnterDirectoriesAndWriteNothing) {
  ReadOnlyFileSystem readOnly(files);
  EXPECT_EQ(readOnly.ChangeDir(Dos(root) + "\\LORD"), 0);
  EXPECT_TRUE(SameDirectory(CurrentDirectory(), root + "/lord"));
  EXPECT_NE(readOnly.ChangeDir(Dos(root) + "\\NONE"), 0);
  EXPECT_TRUE(SameDirectory(CurrentDirectory(), root + "/lord"));
  FileHandle file = -1;
  EXPECT_EQ(readOnly.Open("NEW.TXT", OpenMode::kTextWrite, &file), dos_error::kPermissionDenied);
  EXPECT_FALSE(fs::exists(root + "/lord/NEW.TXT"));
  fs::create_directory_symlink(root + "/lord", root + "/link");
  EXPECT_TRUE(SameDirectory(root + "/link", root + "/lord"));
  EXPECT_FALSE(SameDirectory(root + "/dup", root + "/lord"));
  EXPECT_FALSE(SameDirectory(root + "/none", root + "/none"));
}

}  // namespace
