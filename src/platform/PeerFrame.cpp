#include "platform/PeerFrame.h"

#include <QtEndian>

namespace PeerFrame
{

QByteArray encode(Type type, const QByteArray& payload)
{
    QByteArray out;
    out.resize(5);
    qToBigEndian<quint32>(quint32(payload.size() + 1), out.data());
    out[4] = char(type);
    out.append(payload);
    return out;
}

QByteArray resourceBeginPayload(quint64 size, const QByteArray& name)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint64>(size, out.data());
    return out + name;
}

std::optional<Frame> Reader::next()
{
    if (m_failed || m_buffer.size() - m_offset < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length == 0 || length > kMaxFrameBytes) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - 4 < qsizetype(length))
        return std::nullopt;
    Frame frame;
    frame.type = Type(std::uint8_t(m_buffer.at(m_offset + 4)));
    frame.payload = m_buffer.mid(m_offset + 5, length - 1);
    m_offset += 4 + length;
    // Drop consumed bytes now and then rather than on every frame.
    if (m_offset > 1024 * 1024 || m_offset == m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return frame;
}

} // namespace PeerFrame
