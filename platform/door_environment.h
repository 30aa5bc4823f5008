#pragma once

#include <optional>
#include <string>

#include "dospath/drive_map.h"

// What gorsbridge tells the door it starts, through its environment.
// GORSWALD_DRIVES="C=/srv/bbs;D=/srv/d": the emulator's drive letters (see DriveMap).
constexpr const char* kDriveMapVariable = "GORSWALD_DRIVES";
// GORSWALD_LINK=relay: the standard streams are the DOS relay's 8-bit link to the caller,
// whatever port and driver INFO.<node> names.
constexpr const char* kLinkVariable = "GORSWALD_LINK";
constexpr const char* kRelayLink = "relay";
// GORSWALD_HANDBACK_FD=3: a descriptor the bridge closes once the relay's run has gone back
// to LORD before the door ended (the host was held up, or the caller hung up and the door
// saved longer than the relay waits): INFO.<node> is LORD's again, and the door leaves it.
constexpr const char* kHandBackVariable = "GORSWALD_HANDBACK_FD";

struct DoorEnvironment {
  std::optional<DriveMap> drives;
  bool relayLink = false;
  int handBackFd = -1;
};

// From the variables' values (nullptr: not set). False, with the reason in *error, when a
// value is malformed; an empty value counts as not set.
bool ReadDoorEnvironment(const char* drives, const char* link, const char* handBack,
                         DoorEnvironment* environment, std::string* error);

// Whether the bridge has closed its end of the hand-back pipe `fd` (or gone itself): the
// relay's run is back at LORD, and INFO.<node> is LORD's again. Looks without waiting.
bool HandedBack(int fd);
