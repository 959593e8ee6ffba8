/*
 * Turns packets into single socket messages and back, with an optional file descriptor as
 * ancillary data. Receive accepts a message only if it is complete and its length agrees with the
 * packet's PayloadSize.
 */
#include "filters/core/FilterChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace filters::channel {

bool Send(int socket, const TPacket& packet, const std::vector<std::uint8_t>& payload, int fd) {
  std::vector<std::uint8_t> bytes(sizeof(TPacket) + std::min(payload.size(), kMaxPayload));
  TPacket p = packet;
  // Set from the bytes really sent, whatever the caller put there, since Receive compares it with
  // the message length.
  p.PayloadSize = std::uint32_t(bytes.size() - sizeof(TPacket));
  std::memcpy(bytes.data(), &p, sizeof p);
  if (p.PayloadSize) std::memcpy(bytes.data() + sizeof p, payload.data(), p.PayloadSize);
  iovec io{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  for (;;) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n >= 0) return std::size_t(n) == bytes.size();
    if (errno != EINTR) return false;
  }
}

std::optional<TReceived> Receive(int socket) {
  std::vector<std::uint8_t> bytes(sizeof(TPacket) + kMaxPayload);
  iovec io{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  // Zeroed because the loop below reads it even after a failed recvmsg, and a zero header matches
  // no descriptor.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  TReceived r;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      if (r.Fd < 0)
        r.Fd = fd;
      else
        close(fd);
    }
  // A descriptor that came with a refused message is already open here, so it must be closed.
  auto refuse = [&]() -> std::optional<TReceived> {
    if (r.Fd >= 0) close(r.Fd);
    return std::nullopt;
  };
  // A closed peer gives 0 bytes and an error -1, so both are refused here along with truncated
  // messages.
  if (n < ssize_t(sizeof(TPacket)) || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return refuse();
  std::memcpy(&r.Packet, bytes.data(), sizeof(TPacket));
  if (r.Packet.PayloadSize != std::size_t(n) - sizeof(TPacket)) return refuse();
  r.Payload.assign(bytes.begin() + sizeof(TPacket), bytes.begin() + n);
  return r;
}

}  // namespace filters::channel
