#pragma once

// Loopback ports for the tests that must never reach another machine: one that accepts a
// connection (the kernel completes it) and never answers, and one nobody listens on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace apoio {

namespace detalhe {
inline int socket_local(int& porta) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in e{};
  e.sin_family = AF_INET;
  e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t t = sizeof e;
  ::bind(s, reinterpret_cast<sockaddr*>(&e), sizeof e);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&e), &t);
  porta = ntohs(e.sin_port);
  return s;
}
}  // namespace detalhe

class PortaMuda {
 public:
  PortaMuda() : _socket(detalhe::socket_local(porta)) { ::listen(_socket, 4); }
  ~PortaMuda() { ::close(_socket); }
  PortaMuda(const PortaMuda&) = delete;
  PortaMuda& operator=(const PortaMuda&) = delete;
  int porta = 0;

 private:
  int _socket = -1;
};

inline int porta_fechada() {
  int porta = 0;
  ::close(detalhe::socket_local(porta));
  return porta;
}

}  // namespace apoio
