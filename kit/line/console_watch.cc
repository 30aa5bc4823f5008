/*
 * Publishes the local screen, the session's status and the sysop's idle time through the
 * platform's WatchServer, and takes watchers' keys back from it. StartWatching comes first: while
 * the server is absent or not listening, Server() answers null and the publishing, servicing and
 * key calls do nothing or answer -1 or empty. The idle start travels through run().lastInput into
 * each published status.
 */
#include "kit/line/console_watch.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/clock.h"
#include "platform/door_environment.h"
#include "platform/node_sockets.h"
#include "platform/platform.h"
#include "platform/watch_server.h"

namespace {

WatchServer* Server() {
  WatchServer* server = platform().watch;
  return server != nullptr && server->Listening() ? server : nullptr;
}

// mktime takes years from 1900 and months from 0, so March 2024 goes in as 124 and 2; tm_isdst -1
// lets the library decide on daylight saving.
int64_t Seconds(const LocalTime& now) {
  tm local{};
  local.tm_year = now.year - 1900;
  local.tm_mon = now.month - 1;
  local.tm_mday = now.day;
  local.tm_hour = now.hour;
  local.tm_min = now.minute;
  local.tm_sec = now.second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

// Under gorsbridge the caller's line is the DOS relay's, whatever port the drop file names.
const char* SessionKind() {
  const char* link = std::getenv(kLinkVariable);
  if (link != nullptr && std::strcmp(link, kRelayLink) == 0) return "relay";
  if (run().session.comPort == 0) return "local";
  return run().session.useFossil == 1 ? "FOSSIL" : "serial";
}

WatchStatus CurrentStatus() {
  WatchStatus status;
  status.node = run().session.nodeNumber;
  status.timeLeft = run().session.timeLeft;
  status.kind = SessionKind();
  status.idleSince = Seconds(run().lastInput);
  status.name = TrimRight(run().session.dropName);
  return status;
}

}  // namespace

void StartWatching(const std::string& moduleDir, int16_t node) {
  if (platform().watch == nullptr) return;
  // Idle time needs a start before the first key, and NoteInput moves it only once the server
  // listens.
  run().lastInput = platform().clock->Now();
  platform().watch->Open(NodesDirPath(moduleDir), node);
}

void StopWatching() {
  if (platform().watch != nullptr) platform().watch->Close();
}

void PublishLocalScreen() {
  WatchServer* server = Server();
  if (server == nullptr || !server->Watched()) return;
  server->Publish(platform().video, CurrentStatus());
}

void ServiceWatchers() {
  WatchServer* server = Server();
  if (server != nullptr && server->Service()) PublishLocalScreen();
}

int WatchFd() {
  WatchServer* server = Server();
  return server != nullptr ? server->WaitFd() : -1;
}

std::string WatcherKey() {
  WatchServer* server = Server();
  return server != nullptr ? server->TakeKey() : std::string();
}

void NoteInput() {
  if (Server() != nullptr) run().lastInput = platform().clock->Now();
}
