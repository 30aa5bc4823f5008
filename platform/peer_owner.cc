#include "platform/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// One end of a connection, an IPv4-mapped IPv6 address taken as the IPv4 one it is.
struct End {
  int family = AF_UNSPEC;
  uint8_t address[16] = {};
  uint16_t port = 0;  // host order
};

std::optional<End> ReadEnd(const sockaddr_storage& raw) {
  End end;
  if (raw.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(raw);
    end.family = AF_INET;
    std::memcpy(end.address, &in.sin_addr, 4);
    end.port = ntohs(in.sin_port);
    return end;
  }
  if (raw.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(raw);
    end.port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      end.family = AF_INET;
      std::memcpy(end.address, in6.sin6_addr.s6_addr + 12, 4);
    } else {
      end.family = AF_INET6;
      std::memcpy(end.address, in6.sin6_addr.s6_addr, 16);
    }
    return end;
  }
  return std::nullopt;
}

int AddressBytes(int family) { return family == AF_INET ? 4 : 16; }

// The kernel's socket whose own end is `own` and whose other end is `other`, by netlink.
std::optional<uid_t> AskSockDiag(const End& own, const End& other) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  // The kernel answers at once; a second is plenty before the table is read instead.
  const timeval wait{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = static_cast<uint8_t>(own.family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0U;
  message.request.id.idiag_sport = htons(own.port);
  message.request.id.idiag_dport = htons(other.port);
  std::memcpy(message.request.id.idiag_src, own.address, AddressBytes(own.family));
  std::memcpy(message.request.id.idiag_dst, other.address, AddressBytes(own.family));
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char reply[8192];
    const ssize_t got = recv(fd, reply, sizeof reply, 0);
    auto* header = reinterpret_cast<nlmsghdr*>(reply);
    if (got > 0 && NLMSG_OK(header, static_cast<size_t>(got)) &&
        header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
    }
  }
  close(fd);
  return owner;
}

// An address and port as /proc/net/tcp writes them: the address's 32-bit words in hex as
// the machine holds them, then the port in hex.
std::string ProcText(const End& end) {
  std::ostringstream text;
  text << std::uppercase << std::hex;
  for (int word = 0; word < AddressBytes(end.family) / 4; ++word) {
    uint32_t value = 0;
    std::memcpy(&value, end.address + 4 * word, 4);
    text.width(8);
    text.fill('0');
    text << value;
  }
  text << ':';
  text.width(4);
  text.fill('0');
  text << end.port;
  return text.str();
}

// The same from /proc/net/tcp or tcp6, where netlink is not to be had.
std::optional<uid_t> ReadProcTable(const End& own, const End& other) {
  std::ifstream table(own.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  const std::string local = ProcText(own);
  const std::string remote = ProcText(other);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localField, remoteField, state, queues, timer, retransmits;
    uid_t uid = 0;
    if (fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >>
            uid &&
        localField == local && remoteField == remote)
      return uid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> LocalPeerOwner(int fd) {
  sockaddr_storage ours{};
  sockaddr_storage theirs{};
  socklen_t oursSize = sizeof ours;
  socklen_t theirsSize = sizeof theirs;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &oursSize) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirsSize) != 0)
    return std::nullopt;
  const std::optional<End> own = ReadEnd(ours);
  const std::optional<End> other = ReadEnd(theirs);
  if (!own || !other || own->family != other->family) return std::nullopt;
  // The socket at the other end is the one whose own end is theirs.
  if (std::optional<uid_t> owner = AskSockDiag(*other, *own)) return owner;
  return ReadProcTable(*other, *own);
}
