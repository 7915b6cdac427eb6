// SPDX-License-Identifier: MIT
#include "platform/sockets.h"

#include <cerrno>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace kt {

bool Socket_Peer_Connected(int socket)
{
    sockaddr_storage peer{};
    int length = sizeof peer;
    // The int is cast back to the SOCKET the library handed out. Success of getpeername means the
    // socket has a peer.
    return getpeername(SOCKET(socket), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int Socket_Connect_Error(int socket)
{
    int error = 0;
    int length = sizeof error;
    // If getsockopt itself fails, the Winsock error of that call takes the place of the socket's
    // own error and is then mapped like it.
    if (getsockopt(SOCKET(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = WSAGetLastError();
    // Windows sockets report their own codes.
    switch (error) {
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAENOTSOCK:
        return EBADF;
    default:
        // Any code not listed, and 0, passes through as it is, so it stays a Winsock value rather
        // than an errno one.
        return error;
    }
}

} // namespace kt
