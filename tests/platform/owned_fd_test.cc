// ctest label: quick
#include "platform/owned_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

// Checks that an owner closes its descriptor when it is destroyed, closed or assigned over, and
// leaves it open after a move or release. `fcntl` fails on a closed number, which is how the tests
// tell.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

int NewDescriptor() {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  close(ends[1]);
  return ends[0];
}

// Each way an owner lets go: the descriptor is closed.
struct Ending {
  const char* name;
  void (*end)(OwnedFd& owner);
};

// In the last entry the new descriptor is made while the old one is still open, so it cannot get
// the same number and make a closed one look open.
const Ending kEndings[] = {
    {"destroyed", [](OwnedFd& owner) { OwnedFd last = std::move(owner); }},
    {"closed", [](OwnedFd& owner) { owner.Close(); }},
    {"assigned over", [](OwnedFd& owner) { owner = OwnedFd(NewDescriptor()); }},
};

TEST(OwnedFd, ClosesWhatItOwnsWhenItLetsGo) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    const int fd = NewDescriptor();
    OwnedFd owner(fd);
    ending.end(owner);
    EXPECT_FALSE(IsOpen(fd));
  }
}

TEST(OwnedFd, AMoveHandsTheDutyOnAndAReleaseEndsIt) {
  const int fd = NewDescriptor();
  OwnedFd first(fd);
  {
    OwnedFd second = std::move(first);
    EXPECT_FALSE(first.open());
    EXPECT_EQ(second.get(), fd);
    first = std::move(second);
  }
  EXPECT_TRUE(IsOpen(fd));  // the moved-from owner's end closed nothing
  EXPECT_EQ(first.Release(), fd);
  EXPECT_FALSE(first.open());
  { OwnedFd empty = std::move(first); }
  EXPECT_TRUE(IsOpen(fd));
  // After `Release` no owner is left, so the test closes it.
  close(fd);
}

}  // namespace
