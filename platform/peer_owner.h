#pragma once

#include <sys/types.h>

#include <optional>

// The user owning the other end of a TCP connection when that end is a socket of this host
// (the kernel's socket table says, as `ss -e` reads it); nothing when the other end is on
// another host or the kernel does not say.
std::optional<uid_t> LocalPeerOwner(int fd);
