#pragma once

#include <cstdint>
#include <string>

// The local console published on the node's socket, for the sysop's monitor (gorsmon):
// the screen with its status row and cursor, who is on the node, and the sysop keys the
// monitor sends back. Unwatched, none of it costs more than a test of the watcher list.

// Starts listening, once the module's directory and the node are known. A node that cannot
// be published (an unsafe folder, another door on the node) is simply not watched.
void StartWatching(const std::string& moduleDir, int16_t node);
// The end of the run: the watchers are hung up on and the socket removed.
void StopWatching();

// What changed since the last time goes out to the watchers; at every point where the door
// is about to wait.
void PublishLocalScreen();
// New watchers, and what the watchers sent; after a wait.
void ServiceWatchers();
// The descriptor the key wait watches, or -1.
int WatchFd();
// A sysop key sent by a watcher, as the keyboard gives it, or empty.
std::string WatcherKey();
// A key came: the node's idle time starts again.
void NoteInput();
