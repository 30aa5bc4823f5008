/*
 * Decides which connections the bridge keeps, by user when the other end's owner is known and by
 * address when it is not. Admit counts an accepted connection under a key, and the caller hands
 * that key to Release when the connection ends, or the slot stays taken. Refusals pass through
 * Refuse, which limits their log lines.
 */
#include "bridge/peer_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>

#include <utility>

namespace {

// The log line in Refuse says "once a minute" in words, so the two change together.
constexpr auto kTellAgainAfter = std::chrono::minutes(1);

// The text doubles as the key for counts and refusals; its "user " prefix keeps it apart from
// numeric addresses.
std::string UserText(uid_t uid) {
  if (const passwd* entry = getpwuid(uid)) return "user " + std::string(entry->pw_name);
  return "user " + std::to_string(uid);
}

}  // namespace

PeerGuard::PeerGuard(std::set<uid_t> users, std::set<std::string> remotes)
    : users_(std::move(users)), remotes_(std::move(remotes)) {}

PeerGuard::Verdict PeerGuard::Admit(std::optional<uid_t> owner, const std::string& peer,
                                    BridgeClock::time_point now) {
  if (!owner) {
    if (remotes_.count(peer) == 0) return Refuse(peer, "another host, not let in", now);
    const std::string key = peer;
    // With 127 held the next is admitted as the 128th; with 128 held it is refused. The lookup
    // creates a zero entry, which the increment below fills at once.
    if (held_[key] >= kShare) return Refuse(peer, "another host, at its share", now);
    ++held_[key];
    return {true, key, ""};
  }
  const std::string who = UserText(*owner);
  if (users_.count(*owner) == 0) return Refuse(who, "not one of the board's users", now);
  if (held_[who] >= kShare) return Refuse(who, "at its share of connections", now);
  ++held_[who];
  return {true, who, ""};
}

std::string PeerGuard::Reached(std::optional<uid_t> owner, const std::string& peer) const {
  if (!owner) return remotes_.count(peer) ? "" : "it is on another host, not let in";
  return users_.count(*owner)
             ? ""
             : "it listens for " + UserText(*owner) + ", not one of the board's users";
}

void PeerGuard::Release(const std::string& key) {
  auto held = held_.find(key);
  // The last release drops the entry, so held_ lists only peers with connections. The test for
  // more than zero comes first because the unsigned count would wrap. An unknown key changes
  // nothing.
  if (held != held_.end() && held->second > 0 && --held->second == 0) held_.erase(held);
}

PeerGuard::Verdict PeerGuard::Refuse(const std::string& who, const std::string& why,
                                     BridgeClock::time_point now) {
  Verdict verdict;
  auto told = lastTold_.find(who);
  if (told == lastTold_.end() || now - told->second >= kTellAgainAfter) {
    // The time moves only when a line is given: refusals at 0, 30 and 60 seconds log at 0 and 60.
    // A repeat within the minute is silent even if its reason differs.
    lastTold_[who] = now;
    verdict.log = "refused a connection of " + who + ": " + why + " (told at most once a minute)";
  }
  return verdict;
}

bool PeerGuard::UsersByName(const std::set<std::string>& names, std::set<uid_t>* users,
                            std::string* error) {
  for (const std::string& name : names) {
    const passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) {
      *error = "--allow-user " + name + ": no such user";
      // Users found before the unknown name are already in *users.
      return false;
    }
    users->insert(entry->pw_uid);
  }
  return true;
}

std::string PeerAddress(const sockaddr_storage& address) {
  // Stays "?" for any other address family.
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const in6_addr& in6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&in6))
      inet_ntop(AF_INET, in6.s6_addr + 12, text, sizeof text);
    else
      inet_ntop(AF_INET6, &in6, text, sizeof text);
  }
  return text;
}
