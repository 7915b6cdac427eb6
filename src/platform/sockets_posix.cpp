// SPDX-License-Identifier: MIT
#include "platform/sockets.h"

#include <cerrno>
#include <sys/socket.h>

namespace kt {

bool Socket_Peer_Connected(int socket)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // getpeername succeeds only once the socket has a peer. The address it fills in is thrown
    // away; only success counts.
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int Socket_Connect_Error(int socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR gives the pending error of the connect. If getsockopt itself fails, errno from that
    // call is returned instead.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error;
}

} // namespace kt
