// A TCP socket of a test on 127.0.0.1, at a port that the system picks: for
// a peer that must listen on a free port (a CUPS scheduler, one that hangs).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/ground/descriptor.h"

namespace kartei::testing {

struct LoopbackSocket {
  FileDescriptor socket;
  int port = 0;
};

// A socket bound to 127.0.0.1 and a free port; the port is free again once
// the socket is closed.
inline LoopbackSocket bindLoopback() {
  LoopbackSocket bound{FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(bound.socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(bound.socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  bound.port = ntohs(address.sin_port);
  return bound;
}

}  // namespace kartei::testing
