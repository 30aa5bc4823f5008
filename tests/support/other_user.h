#pragma once

#include <sys/types.h>

// Another user of the host for tests run as root (a system user with no home and no login,
// made when missing), so that the kernel's own checks between users are tested: its id, or
// -1 when the tests do not run as root or the user cannot be made.
constexpr const char* kOtherUserName = "gorswald-test";
int OtherUserId();

// In a child process of a test run as root: becomes that user, its own group and no other.
// False when the kernel refuses.
bool BecomeUser(uid_t uid);
