#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

// A listener of an Icecast mount over plain HTTP that keeps what it receives. The
// server starts a listener wherever its own buffers are, so the stream is read from the
// first whole ADTS frame on.
class IcecastListener final
{
public:
    IcecastListener(quint16 port, const QString& mount);

    QByteArray status() const { return m_status; } // "HTTP/1.0 200 OK"
    QByteArray body() const { return m_status.isEmpty() ? QByteArray() : m_raw; }

    // Where the first whole frame starts: a sync word whose length leads to the next one.
    qsizetype firstFrame() const;
    // The whole frames received so far, from the first one on, and how many.
    QByteArray frames(int* count = nullptr) const;
    // Seconds of audio in those frames (1024 samples each).
    double seconds(double sampleRate) const;

private:
    QTcpSocket m_socket;
    QByteArray m_raw;
    QByteArray m_status;
};
