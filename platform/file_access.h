#pragma once

#include <string>

// What this program's user may need to do with a file or a directory.
enum class Access {
  kRead,         // read a file
  kReadWrite,    // read and write a file in place
  kWrite,        // add to a file
  kEnter,        // make a directory current, open files in it
  kCreateFiles,  // create, rename and remove files in a directory
};

// What stands between this user and `linuxPath` for `want`, in plain words: the path that
// stops it (the file, or a directory on the way), the system's error, and for a refusal the
// user, the owner and the mode: "/lord/PLAYER.DAT: Permission denied for user bbs (owner
// root, mode 0600)". Empty when nothing does.
std::string AccessProblem(const std::string& linuxPath, Access want);

// The user this program runs as, by name (the number when it has none).
std::string UserName();

// Whether two Linux paths name the same directory (through links too); false when either
// cannot be looked at.
bool SameDirectory(const std::string& a, const std::string& b);

// The directory this program runs in, as the system names it; "." when it cannot tell.
std::string CurrentDirectory();
