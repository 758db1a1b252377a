#pragma once

#include "camera/CameraClip.h"
#include "model/EnumText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The messages between this computer and a remote camera: data messages (a JPEG
// preview or a JSON command), pushed clip names and the clip-download request.
// Pure functions, any thread.
namespace RemoteCameraProtocol
{

// 2001-01-01 00:00:00 UTC in Unix seconds: the epoch of a clip's createdAt.
constexpr double kReferenceDateUnix = 978307200.0;
// Service types: the camera's session and its clip downloads.
inline constexpr char kSessionServiceType[] = "_ov-camera._tcp";
inline constexpr char kTransferServiceType[] = "_ovcam-xfer._tcp";

struct Command {
    enum class Kind { Ping, Pong, Start, Stop, ListClips, ClipList, ClipTransferred };

    Kind kind = Kind::Ping;
    double hostTime = 0; // Unix seconds
    std::optional<double> peerTime;
    std::optional<QList<CameraClip>> clips;
    std::optional<QString> serviceName;
    std::optional<QString> clipID; // upper-case UUID

    // Throws DecodingError for a missing kind or hostTime, an unknown kind, a wrong
    // type or a clip lacking a key. Absent and null optionals are both absent.
    static Command fromJson(const QJsonObject& obj);
    // Absent optionals are left out; throws EncodingError for a non-finite time.
    QJsonObject toJson() const;

    // Compact JSON text; empty when a time is not finite.
    QByteArray encoded() const;
    // Nothing for anything that is not a valid command.
    static std::optional<Command> decode(const QByteArray& message);
};

// A data message is a preview frame when its first byte is 0xFF (a JPEG's own
// start-of-image marker); anything else, the empty message included, is a command.
bool isPreviewFrame(const QByteArray& message);

// The camera's clock minus ours, from a ping sent at sentAt and answered at now.
double clockOffset(double peerTime, double sentAt, double now);

// A pushed file's name: "ovcam|<start seconds since 1970>|<file name>".
struct ResourceName {
    double seconds = 0;
    QString fileName; // without a trailing ".mov"
};
// Nothing when the name does not match, or its seconds are not a finite number.
std::optional<ResourceName> parseResourceName(const QString& name);

// The clip-download request: the upper-case UUID and a line feed, 37 bytes.
QByteArray clipRequest(const QString& clipId);
// The clip service's answer opens with this many bytes: the body's length, big-endian.
constexpr qsizetype kClipHeaderBytes = 8;
// The body length a complete header announces; nothing for 0 or a length no file
// can have.
std::optional<qint64> clipBodyLength(const QByteArray& header);

} // namespace RemoteCameraProtocol

template <> struct EnumTexts<RemoteCameraProtocol::Command::Kind> {
    using K = RemoteCameraProtocol::Command::Kind;
    static constexpr EnumCase<K> cases[] = {
        { K::Ping, "ping" },
        { K::Pong, "pong" },
        { K::Start, "start" },
        { K::Stop, "stop" },
        { K::ListClips, "listClips" },
        { K::ClipList, "clipList" },
        { K::ClipTransferred, "clipTransferred" },
    };
};
