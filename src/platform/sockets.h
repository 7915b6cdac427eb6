// SPDX-License-Identifier: MIT
#pragma once

namespace kt {

// Questions about a connected or connecting socket that a network library opened and owns (a file
// descriptor on Linux, a SOCKET on Windows, as the library hands it out).

// Whether the socket has a peer: its connect has completed.
bool Socket_Peer_Connected(int socket);

// The error of the socket's pending connect, as the errno value of the same meaning (Windows
// sockets report their own codes: a refused, timed out or unreachable connect reads as
// ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, EADDRNOTAVAIL, and a handle that is no
// socket as EBADF); 0 while the connect has not failed.
int Socket_Connect_Error(int socket);

} // namespace kt
