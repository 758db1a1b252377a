#include "platform/PeerResourceReceiver.h"

#include "platform/QuiltraError.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace
{

QString diskFullText()
{
    return QStringLiteral("ディスクの空き容量が足りません");
}

} // namespace

PeerResourceReceiver::PeerResourceReceiver(PathMaker path, FreeBytes freeBytes, Events events)
    : m_path(std::move(path))
    , m_freeBytes(std::move(freeBytes))
    , m_events(std::move(events))
{
}

PeerResourceReceiver::~PeerResourceReceiver()
{
    if (m_resource && m_resource->file) {
        m_resource->file.reset();
        QFile::remove(m_resource->path);
    }
}

bool PeerResourceReceiver::isResourceFrame(PeerFrame::Type type)
{
    using Type = PeerFrame::Type;
    return type == Type::ResourceBegin || type == Type::ResourceChunk || type == Type::ResourceEnd
        || type == Type::ResourceAbort;
}

bool PeerResourceReceiver::begin(const QByteArray& payload)
{
    if (m_resource || payload.size() < 8)
        return false;
    Resource r;
    r.size = qFromBigEndian<quint64>(payload.constData());
    r.name = QString::fromUtf8(payload.mid(8));
    m_resource = std::move(r);
    if (m_events.started)
        m_events.started(m_resource->name);
    try {
        m_resource->path = m_path();
    } catch (const QuiltraError& e) {
        fail(e.message());
        return true;
    }
    const qint64 free = m_freeBytes(QFileInfo(m_resource->path).absolutePath());
    if (m_resource->size > quint64(std::max<qint64>(0, free))) {
        fail(diskFullText());
        return true;
    }
    auto file = std::make_unique<QFile>(m_resource->path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(file->errorString());
        return true;
    }
    m_resource->file = std::move(file);
    return true;
}

bool PeerResourceReceiver::handle(PeerFrame::Type type, const QByteArray& payload)
{
    using Type = PeerFrame::Type;
    if (type == Type::ResourceBegin)
        return begin(payload);
    if (!m_resource)
        return false;
    Resource& r = *m_resource;
    if (type == Type::ResourceAbort || type == Type::ResourceEnd) {
        const bool skipped = !r.file;
        if (type == Type::ResourceAbort && !skipped)
            fail(QStringLiteral("カメラ側で送信が中止されました"));
        else if (!skipped && r.received != r.size)
            fail(QStringLiteral("ファイルが途中で途切れました"));
        else if (!skipped) {
            const QString name = r.name;
            const QString path = r.path;
            const bool flushed = r.file->flush();
            r.file.reset();
            m_resource.reset();
            if (!flushed) {
                QFile::remove(path);
                if (m_events.finished)
                    m_events.finished(name, {}, diskFullText());
            } else if (m_events.finished) {
                m_events.finished(name, path, {});
            }
        }
        m_resource.reset();
        return true;
    }
    if (type != Type::ResourceChunk)
        return false;
    if (!r.file)
        return true; // the rest of a refused file
    if (r.received + quint64(payload.size()) > r.size) {
        fail(QStringLiteral("ファイルの大きさが合いません"));
        return true;
    }
    if (r.file->write(payload) != payload.size()) {
        fail(r.file->errorString());
        return true;
    }
    r.received += quint64(payload.size());
    if (r.size > 0 && m_events.progress)
        m_events.progress(r.name, double(r.received) / double(r.size));
    return true;
}

void PeerResourceReceiver::abandon(const QString& error)
{
    if (m_resource && m_resource->file)
        fail(error);
    m_resource.reset();
}

// Ends the file in progress with an error; its remaining chunks are skipped.
void PeerResourceReceiver::fail(const QString& error)
{
    if (!m_resource)
        return;
    if (m_resource->file) {
        m_resource->file.reset();
        QFile::remove(m_resource->path);
    }
    if (m_events.finished)
        m_events.finished(m_resource->name, {}, error);
}
