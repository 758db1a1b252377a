#pragma once

#include <QtGlobal>

#include <optional>

// The receive window the other end of a connected TCP socket last advertised, in
// bytes: it shrinks by what we send while the other program does not read, long
// before our own buffers fill. Nothing when the system does not tell. Any thread.
std::optional<quint32> peerReceiveWindow(qintptr socketDescriptor);
