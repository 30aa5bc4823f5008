/*
 * Gives the tests a board to run: a LORD installation with the module on a directory that DOSBox
 * mounts as C:, the emulator process, and socket ends for its serial lines. The drive must be
 * complete before the emulator starts, since its batch runs at boot and then ends DOSBox. The
 * caller's end keeps raw bytes, while the host's end splits its stream into data and frames. Both
 * add to buffers that their waits search without consuming, so a wait is also met by what came
 * earlier, and a test clears the buffer before awaiting the same thing again.
 */
#include "tests/dos/dos_board.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "lord/third_party_dat.h"
#include "lordsim/door_command.h"
#include "tests/lordsim/lord_test_support.h"
#include "tests/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// Marks a frame on the host's line: the next byte is the frame's code, or this value again for one
// data byte of 0x10.
constexpr unsigned char kDle = 0x10;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `from` must not be empty, or the search would never run out. Stepping over the replacement keeps
// a `to` that contains `from` from being replaced again.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) {
    text->replace(at, from.size(), to);
  }
}

// Reads what is there within `milliseconds` into *into; false when the peer closed.
bool ReadInto(int fd, int milliseconds, std::string* into) {
  pollfd wait{fd, POLLIN, 0};
  // A timeout is not a close: it returns true with nothing added, and the caller's loop checks its
  // own deadline.
  if (poll(&wait, 1, milliseconds) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return got < 0 && errno == EINTR;
  into->append(buffer, static_cast<size_t>(got));
  return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
// the test program. The error only stops the sending; the caller is not told.
void WriteAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    sent += static_cast<size_t>(put);
  }
}

}  // namespace

// ---------------------------------------------------------------- BoardDrive

BoardDrive::BoardDrive() {
  lord = MakeSampleLord(root());
  InfoFile info;
  // The record's name is padded with spaces, which INFO.1 must not carry.
  info.name = lord.players[0].playerName;
  while (!info.name.empty() && info.name.back() == ' ') info.name.pop_back();
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "DIRECT";
  WriteInfoFile(lord.lordDir, 1, info);
  ProgramRun install = InstallWithGorsinst(lord);
  if (install.status != 0) throw std::runtime_error("gorsinst failed: " + install.output);
  // GORSINST answered with this machine's paths; in the emulator the drive's root is C:.
  const std::string linuxForm = DosPath(root());
  // This comes before the module's command is looked up below, so that any path in the command is
  // already in its C: form.
  for (const std::string& file : {lord.igmDir + "/VORNIK.DAT", lord.lordDir + "/3RDPARTY.DAT"}) {
    std::string text = ReadTextFile(file);
    ReplaceAll(&text, linuxForm, "C:");
    WriteTextFile(file, text);
  }
  // copy_file throws when the target exists or cannot be written, so a drive that is only partly
  // set up never reaches a test.
  std::filesystem::copy_file(GORSWALD_EXE, lord.igmDir + "/GORSWALD.EXE");
  std::filesystem::copy_file(SETCOM_COM, root() + "/SETCOM.COM");
  std::filesystem::copy_file(WAITCALL_COM, root() + "/WAITCALL.COM");
  std::optional<std::string> command =
      FindModuleCommand(ReadLines(lord.lordDir + "/3RDPARTY.DAT"), "Gorsewald");
  if (!command) throw std::runtime_error("no Gorsewald entry in 3RDPARTY.DAT");
  moduleCommand = ReplaceNodeMarks(*command, 1);
}

// ---------------------------------------------------------------- DosBox

DosBox::DosBox(const DosBoxSetup& setup) {
  std::string batch;
  for (const std::string& line : setup.batch) batch += line + "\r\n";
  WriteTextFile(setup.drive + "/RUN.BAT", batch);
  const std::string conf = confDir_.path() + "/dosbox.conf";
  WriteTextFile(conf,
                "[sdl]\nfullscreen=false\n"
                "[dosbox]\nmemsize=4\n"
                "[cpu]\ncore=normal\ncycles=max\n"
                "[mixer]\nnosound=true\n"
                "[speaker]\npcspeaker=false\n"
                "[serial]\n"
                "serial1=nullmodem port:" +
                    std::to_string(callerPort_.port()) +
                    " transparent:1 txdelay:1\n"
                    "serial2=nullmodem " +
                    (setup.link == HostLink::kHostDials ? "" : "server:127.0.0.1 ") +
                    "port:" + std::to_string(setup.hostPort) + " transparent:1" +
                    (setup.link == HostLink::kDialsHost ? " usedtr:1" : "") +
                    " txdelay:1 rxdelay:1000\n"
                    "[autoexec]\nmount c \"" +
                    setup.drive + "\"\nc:\ncall C:\\RUN.BAT\nexit\n");
  const std::string log = confDir_.path() + "/dosbox.log";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // DOSBox keeps its own settings under $HOME; those of the user stay untouched.
    setenv("HOME", confDir_.path().c_str(), 1);
    execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-noconsole", static_cast<char*>(nullptr));
    // Reached only when dosbox could not be started; WaitExit then gives 127. _exit skips the exit
    // handlers and buffers copied from the test program.
    _exit(127);
  }
}

DosBox::~DosBox() {
  if (pid_ > 0 && WaitExit(0) < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Polls every 20 ms, and once even for 0 seconds. The exit status can be had only once: after it
// is collected, later calls return -1 at once.
int DosBox::WaitExit(double seconds) {
  if (pid_ <= 0) return -1;
  const Clock::time_point start = Clock::now();
  do {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (SecondsSince(start) >= seconds) break;
    usleep(20000);
  } while (true);
  return -1;
}

// ---------------------------------------------------------------- LineCaller

LineCaller::~LineCaller() { HangUp(); }

// `received` keeps the text of the line before.
bool LineCaller::Connect(int port, double seconds) {
  HangUp();
  fd_ = ConnectToLoopback(port, seconds);
  return fd_ >= 0;
}

void LineCaller::Send(const std::string& bytes) { WriteAll(fd_, bytes); }

bool LineCaller::ReadSome(int milliseconds) {
  return fd_ >= 0 && ReadInto(fd_, milliseconds, &received);
}

// With 0 seconds it only searches what has already been received.
bool LineCaller::ReadUntil(const std::string& text, double seconds) {
  const Clock::time_point start = Clock::now();
  while (received.find(text) == std::string::npos) {
    if (SecondsSince(start) >= seconds || !ReadSome(50)) {
      return received.find(text) != std::string::npos;
    }
  }
  return true;
}

// Counts everything in `received`, not just what arrives during the call.
bool LineCaller::ReadCount(size_t count, double seconds) {
  const Clock::time_point start = Clock::now();
  while (received.size() < count) {
    if (SecondsSince(start) >= seconds || !ReadSome(50)) return received.size() >= count;
  }
  return true;
}

void LineCaller::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------- FakeHost

FakeHost::FakeHost() {
  listen_ = ListenOnLoopback(0, 4, &port_);
  if (listen_ < 0) throw std::runtime_error("the fake host cannot listen");
}

FakeHost::~FakeHost() {
  Close();
  StopListening();
}

void FakeHost::StopListening() {
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
}

// Drops the connection before it. After StopListening the descriptor is -1, which poll ignores, so
// the call waits out its time and returns false.
bool FakeHost::Accept(double seconds) {
  Close();
  pollfd wait{listen_, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  // Close-on-exec keeps a program started later from holding the connection open after Close.
  fd_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd_ < 0) return false;
  const int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  StartConnection();
  return true;
}

// Resetting `state_` matters when the last connection broke off inside a frame: the first bytes of
// the new one would otherwise be taken as the rest of it.
void FakeHost::StartConnection() {
  data.clear();
  frames.clear();
  noCarrier.clear();
  state_ = 0;
  stopped = false;
}

bool FakeHost::Connect(int port, double seconds) {
  Close();
  fd_ = ConnectToLoopback(port, seconds);
  if (fd_ < 0) return false;
  StartConnection();
  return true;
}

void FakeHost::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void FakeHost::SendRaw(const std::string& bytes) { WriteAll(fd_, bytes); }

// The port goes low byte first: 0x3F8 is sent as F8 03. Bytes of 0x10 in a frame's body are not
// doubled, unlike those in SendData.
void FakeHost::SendPort(int flags, int port, int irq) {
  SendRaw(std::string{static_cast<char>(kDle), 'P', static_cast<char>(flags),
                      static_cast<char>(port & 0xFF), static_cast<char>(port >> 8),
                      static_cast<char>(irq)});
}

// The length travels in one byte, so the text can have at most 255 bytes.
void FakeHost::SendRefusal(const std::string& text) {
  SendRaw(std::string{static_cast<char>(kDle), 'R', static_cast<char>(text.size())} + text);
}

void FakeHost::SendControl(char code) { SendRaw(std::string{static_cast<char>(kDle), code}); }

void FakeHost::SendData(const std::string& bytes) {
  std::string escaped;
  for (char byte : bytes) {
    escaped += byte;
    if (static_cast<unsigned char>(byte) == kDle) escaped += byte;
  }
  SendRaw(escaped);
}

// The bodies of H and N are kept until the next of the same; S and G set `stopped`.
void FakeHost::Decode(unsigned char byte) {
  switch (state_) {
    case 0:
      if (byte == kDle) {
        state_ = 1;
      } else {
        data += static_cast<char>(byte);
      }
      return;
    case 1:
      state_ = 0;
      if (byte == kDle) {
        data += static_cast<char>(byte);
        return;
      }
      frames += static_cast<char>(byte);
      if (byte == 'S') stopped = true;
      if (byte == 'G') stopped = false;
      if (byte == 'H' || byte == 'N') {
        body_.clear();
        bodyOf_ = static_cast<char>(byte);
        need_ = byte == 'H' ? 2 : 5;
        state_ = 2;
      }
      return;
    default: {  // H: version, length; N: driver, port, modem status, length; then the tail
      body_ += static_cast<char>(byte);
      const size_t lengthAt = bodyOf_ == 'H' ? 1 : 4;
      // The length byte has just come, so the full size is known: an H body with length 3 grows
      // from 2 to 5 bytes, an N body from 5 to 8. With length 0 the body is complete here.
      if (body_.size() == lengthAt + 1)
        need_ = lengthAt + 1 + static_cast<unsigned char>(body_[lengthAt]);
      if (body_.size() < need_) return;
      state_ = 0;
      (bodyOf_ == 'H' ? hello_ : noCarrier) = body_;
      return;
    }
  }
}

bool FakeHost::ReadSome(int milliseconds) {
  std::string raw;
  const bool open = fd_ >= 0 && ReadInto(fd_, milliseconds, &raw);
  for (char byte : raw) Decode(static_cast<unsigned char>(byte));
  return open;
}

bool FakeHost::ReadHello(int* version, std::string* tail, double seconds) {
  const Clock::time_point start = Clock::now();
  // The code enters `frames` before its body has arrived, so state 2 means that a body is still
  // incomplete and `hello_` may not be filled yet.
  while (frames.find('H') == std::string::npos || state_ == 2) {
    if (SecondsSince(start) >= seconds || !ReadSome(50)) return false;
  }
  *version = static_cast<unsigned char>(hello_[0]);
  *tail = hello_.substr(2);
  return true;
}

bool FakeHost::SendFlowControlled(const std::string& bytes, double seconds) {
  const Clock::time_point start = Clock::now();
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Reads before every chunk, without waiting unless stopped, so that an S or G takes effect
    // before more is sent. 150 bytes go as 64, 64 and 22. On false, part of the bytes may already
    // have gone.
    if (SecondsSince(start) >= seconds || !ReadSome(stopped ? 20 : 0)) return false;
    if (stopped) continue;
    const size_t chunk = std::min<size_t>(64, bytes.size() - sent);
    SendData(bytes.substr(sent, chunk));
    sent += chunk;
  }
  return true;
}

bool FakeHost::ReadData(size_t count, double seconds) {
  const Clock::time_point start = Clock::now();
  while (data.size() < count) {
    if (SecondsSince(start) >= seconds || !ReadSome(50)) return data.size() >= count;
  }
  return true;
}

bool FakeHost::WaitFrame(char code, double seconds) {
  const Clock::time_point start = Clock::now();
  while (frames.find(code) == std::string::npos) {
    if (SecondsSince(start) >= seconds || !ReadSome(50)) {
      return frames.find(code) != std::string::npos;
    }
  }
  return true;
}
