/*
 * Looks up or creates the second account for tests run as root, and switches a child process to
 * it.
 */
#include "tests/support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/programs.h"

int OtherUserId() {
  if (getuid() != 0) return -1;
  if (getpwnam(kOtherUserName) == nullptr) {
    RunProgram(
        {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kOtherUserName},
        "");
  }
  const passwd* user = getpwnam(kOtherUserName);
  return user != nullptr ? static_cast<int>(user->pw_uid) : -1;
}

bool BecomeUser(uid_t uid) {
  const passwd* user = getpwuid(uid);
  const gid_t group = user != nullptr ? user->pw_gid : uid;
  // The user id changes last: once root is given up, the kernel would refuse the two group calls.
  return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(uid) == 0;
}
