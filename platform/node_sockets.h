#pragma once

#include <string>
#include <vector>

// Where running doors publish their local screens: one Unix socket per node,
// NODES/NODE<n>.SOCK in the module's directory. The folder is made mode 0700 and used only
// while it is a real directory of the door's user that nobody else can write to.

// The NODES folder of a module directory written the DOS or the Linux way.
std::string NodesDirPath(const std::string& moduleDir);
std::string NodeSocketName(int node);

// Opens the folder (made when missing and `create` holds) as a descriptor; -1 when it is
// missing, a link, not a directory, not the effective user's, or writable by others.
int OpenNodesDir(const std::string& path, bool create);

// The nodes that have a socket in the folder, lowest first.
std::vector<int> ListNodeSockets(const std::string& path);

// An address for `name` in the folder open as dirFd. The folder's own path is used when it
// fits a socket address; otherwise the descriptor's entry in /proc.
bool NodeSocketAddress(int dirFd, const std::string& dirPath, const std::string& name,
                       std::string* address);

// A connected stream socket to the address, or -1 with errno set.
int ConnectUnix(const std::string& address);
