#pragma once

#include "hosting/HostingTransport.h"

#include <exception>
#include <functional>
#include <memory>

class QFile;

// Requests whose body is a file, sent over a socket of their own on a worker thread that
// writes the file in large pieces. QNetworkAccessManager hands a device's upload to its
// HTTP thread 16 KiB at a time, each piece a round trip between two threads, which holds
// an upload to a fraction of what the connection carries. Part of the transport.
namespace HostingAPI::transport
{

// http(s), no download file and no per-hop redirect check: what sendFile handles.
bool canSendFile(const Outgoing& outgoing);

// Sends `outgoing` with the open `file` as its body. Progress and the outcome (an
// answer, or the exception it failed with) arrive on the main thread. Uploads still
// running when the application goes are stopped and their outcome dropped.
void sendFile(Outgoing outgoing, std::unique_ptr<QFile> file,
    std::function<void(const Incoming&, std::exception_ptr)> done);

} // namespace HostingAPI::transport
