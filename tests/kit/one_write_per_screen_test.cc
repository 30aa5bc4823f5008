// ctest label: quick
// The door's output leaves in one write per screen: the real FOSSIL driver on a socket
// that keeps each write as one record, so the caller's side counts the writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "platform/stdio_fossil.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string kMenuEnd = "Sysop: Warden Hollis";

class OneWritePerScreenTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0);
    driver_ = std::make_unique<StdioFossil>(ends_[0], ends_[0]);
    platform().fossil = driver_.get();
    UseFossilCaller(false);
    wait.onCallerBytes = [this](const std::string& bytes) { Send(bytes); };
  }
  void TearDown() override {
    platform().fossil = nullptr;
    driver_.reset();
    for (int fd : ends_) close(fd);
    SessionTest::TearDown();
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(send(ends_[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Every write the door has made so far, one record each.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    pollfd ready = {ends_[1], POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      std::string record(1 << 16, '\0');
      ssize_t size = recv(ends_[1], record.data(), record.size(), 0);
      if (size <= 0) break;
      record.resize(static_cast<size_t>(size));
      writes.push_back(record);
    }
    return writes;
  }

 private:
  int ends_[2] = {-1, -1};
  std::unique_ptr<StdioFossil> driver_;
};

TEST_F(OneWritePerScreenTest, TheMainMenuAndEachRedrawIsOneWrite) {
  Send("\x1b[24;1R");  // the terminal's answer, already in when the door asks
  std::vector<std::string> first, redraw, typed;
  Check([&] { first = Writes(); });
  Caller("\r");
  Check([&] { redraw = Writes(); });
  Caller("Q");
  Check([&] { typed = Writes(); });
  Caller("Y");
  EXPECT_TRUE(RunDoor());

  // The telnet greeting goes out on its own; then start-up and the whole menu in one.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].rfind("\x1b[6n", 0), 0u);
  EXPECT_NE(first[1].find(kMenuEnd), std::string::npos);
  ASSERT_EQ(redraw.size(), 1u);
  EXPECT_EQ(redraw[0].rfind("\x1b[2J\x1b[H", 0), 0u);
  EXPECT_NE(redraw[0].find(kMenuEnd), std::string::npos);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_NE(typed[0].find("Really quit!?"), std::string::npos);
  EXPECT_EQ(run().session.ansiMode, 1);
}

}  // namespace
