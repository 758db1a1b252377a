#include "support/IcecastListener.h"

#include <QHostAddress>

namespace
{

int frameLength(const QByteArray& b, qsizetype at)
{
    return ((quint8(b[at + 3]) & 3) << 11) | (quint8(b[at + 4]) << 3) | (quint8(b[at + 5]) >> 5);
}

} // namespace

IcecastListener::IcecastListener(quint16 port, const QString& mount)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
        [this, mount] { m_socket.write("GET " + mount.toUtf8() + " HTTP/1.0\r\n\r\n"); });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        m_raw += m_socket.readAll();
        const qsizetype end = m_raw.indexOf("\r\n\r\n");
        if (m_status.isEmpty() && end >= 0) {
            m_status = m_raw.left(m_raw.indexOf("\r\n"));
            m_raw.remove(0, end + 4);
        }
    });
}

qsizetype IcecastListener::firstFrame() const
{
    const QByteArray b = body();
    for (qsizetype at = b.indexOf("\xFF\xF1"); at >= 0 && at + 7 <= b.size();
         at = b.indexOf("\xFF\xF1", at + 1)) {
        if (b.mid(at + frameLength(b, at), 2) == "\xFF\xF1")
            return at;
    }
    return -1;
}

QByteArray IcecastListener::frames(int* count) const
{
    const QByteArray b = body();
    const qsizetype first = firstFrame();
    qsizetype at = first;
    int n = 0;
    while (at >= 0 && at + 7 <= b.size()) {
        const int length = frameLength(b, at);
        if (quint8(b[at]) != 0xFF || length <= 7 || at + length > b.size())
            break;
        at += length;
        ++n;
    }
    if (count)
        *count = n;
    return first < 0 ? QByteArray() : b.mid(first, at - first);
}

double IcecastListener::seconds(double sampleRate) const
{
    int count = 0;
    frames(&count);
    return count * 1024.0 / sampleRate;
}
