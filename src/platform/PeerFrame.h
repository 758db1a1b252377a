#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The framing of peer sessions: a 4-byte big-endian length, then a type byte and the
// payload. Shared by both ends of a session; plain functions, any thread.
namespace PeerFrame
{

enum class Type : std::uint8_t {
    Invite = 0x01, // computer → camera, after the user confirmed the pairing code
    Accept = 0x02,
    Decline = 0x03,
    Commit = 0x04, // computer → camera first: the commitment to the computer's nonce
    Nonce = 0x05, // camera → computer: the camera's nonce
    Reveal = 0x06, // computer → camera: the nonce committed to
    Data = 0x10, // one data message, unchanged
    ResourceBegin = 0x20, // 8-byte big-endian size, then the UTF-8 name
    ResourceChunk = 0x21,
    ResourceEnd = 0x22,
    ResourceAbort = 0x23,
};

// A frame longer than this (type byte included) ends the session.
constexpr qint64 kMaxFrameBytes = 8 * 1024 * 1024;

QByteArray encode(Type type, const QByteArray& payload = {});
QByteArray resourceBeginPayload(quint64 size, const QByteArray& name);

struct Frame {
    Type type = Type::Data;
    QByteArray payload;
};

// Collects bytes as they arrive and hands out whole frames.
class Reader final
{
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole frame, or nothing while it is incomplete. After a frame of zero
    // or more than kMaxFrameBytes bytes, failed() is true and nothing more is read.
    std::optional<Frame> next();
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_failed = false;
};

} // namespace PeerFrame
