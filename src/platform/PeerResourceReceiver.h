#pragma once

#include "platform/PeerFrame.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;

// The pushed-file half of a peer session: ResourceBegin, ResourceChunk, ResourceEnd and
// ResourceAbort frames become one file at a time, written where the owner says, never
// longer than announced, and removed on every failure. Lives on its session's thread.
class PeerResourceReceiver final
{
public:
    struct Events {
        std::function<void(const QString& name)> started;
        std::function<void(const QString& name, double fraction)> progress;
        // path is empty when error is set; the receiver of the event owns a delivered file.
        std::function<void(const QString& name, const QString& path, const QString& error)>
            finished;
    };
    // Where the next file goes (may throw QuiltraError), and the free space of a folder.
    using PathMaker = std::function<QString()>;
    using FreeBytes = std::function<qint64(const QString& folder)>;

    PeerResourceReceiver(PathMaker path, FreeBytes freeBytes, Events events);
    ~PeerResourceReceiver();
    PeerResourceReceiver(const PeerResourceReceiver&) = delete;
    PeerResourceReceiver& operator=(const PeerResourceReceiver&) = delete;

    static bool isResourceFrame(PeerFrame::Type type);
    // False for a frame out of place (the session then ends); a refused or failed file
    // is reported through `finished` and its remaining chunks are skipped.
    bool handle(PeerFrame::Type type, const QByteArray& payload);
    // The connection ended: a file in progress fails with error and is removed.
    void abandon(const QString& error);
    bool isReceiving() const { return m_resource.has_value(); }

private:
    struct Resource {
        QString name;
        quint64 size = 0;
        quint64 received = 0;
        QString path;
        std::unique_ptr<QFile> file; // none while the rest of a refused file is skipped
    };
    bool begin(const QByteArray& payload);
    void fail(const QString& error);

    PathMaker m_path;
    FreeBytes m_freeBytes;
    Events m_events;
    std::optional<Resource> m_resource;
};
