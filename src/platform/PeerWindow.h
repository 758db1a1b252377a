#pragma once

#include <QtGlobal>

#include <optional>

// What the other end of a connected TCP socket last told us: the receive window it
// advertised, in bytes (it shrinks by what we send while the other program does not
// read, long before our own buffers fill), and how many of our bytes it has
// acknowledged so far.
struct PeerFlow {
    quint32 window = 0;
    quint64 bytesAcked = 0;
};

// Nothing when the system does not tell. Any thread.
std::optional<PeerFlow> peerFlow(qintptr socketDescriptor);
