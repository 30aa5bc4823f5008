/*
 * Turns the bridge's environment values into a DoorEnvironment, stopping at the first malformed
 * one, and polls the hand-back pipe. The result is reset first, so an unset variable keeps its
 * default.
 */
#include "platform/door_environment.h"

#include <poll.h>

#include <string>

bool ReadDoorEnvironment(const char* drives, const char* link, const char* handBack,
                         DoorEnvironment* environment, std::string* error) {
  *environment = {};
  if (drives != nullptr && *drives != '\0') {
    std::string why;
    environment->drives = DriveMap::Parse(drives, &why);
    if (!environment->drives) {
      *error = std::string(kDriveMapVariable) + ": " + why;
      return false;
    }
  }
  if (link != nullptr && *link != '\0') {
    if (std::string(link) != kRelayLink) {
      *error = std::string(kLinkVariable) + ": \"" + link + "\" is not a link this program knows";
      return false;
    }
    environment->relayLink = true;
  }
  if (handBack != nullptr && *handBack != '\0') {
    const std::string text = handBack;
    // Digits only, so "-1" is refused, and at most four of them, so std::stoi cannot overflow.
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
      *error = std::string(kHandBackVariable) + ": \"" + text + "\" is not a descriptor";
      return false;
    }
    environment->handBackFd = std::stoi(text);
  }
  return true;
}

bool HandedBack(int fd) {
  // poll ignores a negative descriptor, so the default of -1 reads as not handed back.
  pollfd end = {fd, POLLIN, 0};
  // The pipe carries nothing: readable, or hung up, is its end.
  return poll(&end, 1, 0) == 1 && (end.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
