#pragma once

#include <QByteArray>

// Reading one HTTP/1.1 answer off a connection of the file uploads, with bounds on
// everything a server controls: the head's lines and bytes, chunk sizes and the body.
// A server that breaks one gets a protocol failure, never our memory. Part of the
// transport; any thread.
namespace HostingAPI::transport
{

inline constexpr int kMaxHeaderLines = 100;
inline constexpr qsizetype kMaxHeadBytes = 64 * 1024;
inline constexpr qsizetype kMaxAnswerBodyBytes = 1024 * 1024;
inline constexpr int kMaxInterimAnswers = 8;

// Where the bytes come from: appends what arrives to `into`; false once the other
// side has closed and everything was read. Throws on failures of its own.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual bool read(QByteArray& into) = 0;
};

struct HttpAnswer {
    int status = 0;
    QByteArray location;
    QByteArray body;
};

// The final answer (interim 1xx answers are skipped). Throws TransportError for a
// malformed answer, one past a bound, or one cut off by the close.
HttpAnswer readHttpAnswer(ByteSource& source, const QByteArray& method);

} // namespace HostingAPI::transport
