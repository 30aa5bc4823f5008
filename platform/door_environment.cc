/*
 * Checks the drive map first and then the link, stopping at the first bad value with its
 * variable's name in the reason. After a bad link, drives may already be filled in.
 */
#include "platform/door_environment.h"

bool ReadDoorEnvironment(const char* drives, const char* link, DoorEnvironment* environment,
                         std::string* error) {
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
    // The std::string makes this compare characters rather than pointers; the match is exact,
    // letter case included.
    if (std::string(link) != kRelayLink) {
      *error = std::string(kLinkVariable) + ": \"" + link + "\" is not a link this program knows";
      return false;
    }
    environment->relayLink = true;
  }
  return true;
}
