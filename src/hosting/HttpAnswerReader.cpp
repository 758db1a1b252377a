#include "hosting/HttpAnswerReader.h"

#include "platform/ServiceErrors.h"

#include <QList>
#include <QNetworkReply>

#include <utility>

namespace HostingAPI::transport
{

namespace
{

[[noreturn]] void protocolFailure()
{
    throw TransportError(
        QNetworkReply::ProtocolFailure, QStringLiteral("サーバーの応答を読み取れませんでした。"));
}

[[noreturn]] void tooLarge()
{
    throw TransportError(QNetworkReply::ProtocolFailure,
        QStringLiteral("サーバーの応答が大きすぎるため、読み取りを中止しました。"));
}

[[noreturn]] void closedFailure()
{
    throw TransportError(QNetworkReply::RemoteHostClosedError,
        QStringLiteral("応答の途中でサーバーが接続を閉じました。"));
}

// Reads from the source into a buffer whose growth is bounded by the caller.
class Reader
{
public:
    explicit Reader(ByteSource& source)
        : m_source(source)
    {
    }

    // One CRLF-ended line of at most `limit` bytes.
    QByteArray takeLine(qsizetype limit)
    {
        qsizetype end = -1;
        qsizetype searched = 0;
        while ((end = m_buffer.indexOf("\r\n", qMax<qsizetype>(0, searched - 1))) < 0) {
            if (m_buffer.size() > limit)
                tooLarge();
            searched = m_buffer.size();
            more();
        }
        if (end > limit)
            tooLarge();
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        return line;
    }

    // Exactly `size` bytes (the caller has bounded size).
    QByteArray take(qsizetype size)
    {
        while (m_buffer.size() < size)
            more();
        const QByteArray out = m_buffer.left(size);
        m_buffer.remove(0, size);
        return out;
    }

    // Everything until the close, at most `limit` bytes.
    QByteArray rest(qsizetype limit)
    {
        while (m_buffer.size() <= limit) {
            if (!m_source.read(m_buffer))
                return std::exchange(m_buffer, QByteArray());
        }
        tooLarge();
    }

private:
    void more()
    {
        if (!m_source.read(m_buffer))
            closedFailure();
    }

    ByteSource& m_source;
    QByteArray m_buffer;
};

QByteArray readChunked(Reader& reader)
{
    QByteArray body;
    for (;;) {
        QByteArray sizeLine = reader.takeLine(1024);
        const qsizetype extension = sizeLine.indexOf(';');
        if (extension >= 0)
            sizeLine.truncate(extension);
        sizeLine = sizeLine.trimmed();
        // At most 8 hex digits before the bound is checked: no size can overflow.
        if (sizeLine.isEmpty() || sizeLine.size() > 8)
            sizeLine.size() > 8 ? tooLarge() : protocolFailure();
        bool ok = false;
        const qint64 size = sizeLine.toLongLong(&ok, 16);
        if (!ok || size < 0)
            protocolFailure();
        if (body.size() + size > kMaxAnswerBodyBytes)
            tooLarge();
        if (size == 0) {
            qsizetype trailerBytes = 0;
            for (int lines = 0;; ++lines) {
                const QByteArray trailer = reader.takeLine(kMaxHeadBytes);
                if (trailer.isEmpty())
                    return body;
                trailerBytes += trailer.size() + 2;
                if (lines >= kMaxHeaderLines || trailerBytes > kMaxHeadBytes)
                    tooLarge();
            }
        }
        body += reader.take(size);
        if (reader.take(2) != "\r\n")
            protocolFailure();
    }
}

} // namespace

HttpAnswer readHttpAnswer(ByteSource& source, const QByteArray& method)
{
    Reader reader(source);
    for (int interim = 0;; ++interim) {
        if (interim > kMaxInterimAnswers)
            protocolFailure();
        qsizetype headBytes = 0;
        const QByteArray statusLine = reader.takeLine(kMaxHeadBytes);
        headBytes += statusLine.size() + 2;
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
            protocolFailure();

        HttpAnswer answer;
        answer.status = status;
        bool chunked = false;
        qint64 length = -1;
        for (int lines = 0;; ++lines) {
            const QByteArray line = reader.takeLine(kMaxHeadBytes - headBytes);
            headBytes += line.size() + 2;
            if (line.isEmpty())
                break;
            if (lines >= kMaxHeaderLines || headBytes > kMaxHeadBytes)
                tooLarge();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                protocolFailure();
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "location") {
                answer.location = value;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            } else if (name == "content-length") {
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    protocolFailure();
            }
        }
        if (status < 200)
            continue; // an interim answer such as 100 Continue
        if (method == "HEAD" || status == 204 || status == 304)
            return answer;
        if (chunked) {
            answer.body = readChunked(reader);
        } else if (length >= 0) {
            if (length > kMaxAnswerBodyBytes)
                tooLarge();
            answer.body = reader.take(length);
        } else {
            answer.body = reader.rest(kMaxAnswerBodyBytes);
        }
        return answer;
    }
}

} // namespace HostingAPI::transport
