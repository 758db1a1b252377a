#include "platform/ServiceErrors.h"

#include <QNetworkReply>

HostingAPIError::HostingAPIError(Kind kind, int status, const QString& serverMessage,
                                 const QString& text)
    : QuiltraError(QStringLiteral("HostingAPIError"), status, text), m_kind(kind), m_status(status),
      m_serverMessage(serverMessage)
{
}

HostingAPIError HostingAPIError::http(int status, const QString& serverMessage)
{
    return HostingAPIError(Kind::Http, status, serverMessage,
                           QStringLiteral("サーバーエラー(") + QString::number(status)
                               + QStringLiteral("): ") + serverMessage);
}

HostingAPIError HostingAPIError::invalidResponse()
{
    return HostingAPIError(Kind::InvalidResponse, 0, QString(),
                           QStringLiteral("サーバーの応答を解釈できませんでした"));
}

bool isExpiredSession(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostingAPIError& e) {
        return e.kind() == HostingAPIError::Kind::Http && e.status() == 401;
    } catch (...) {
    }
    return false;
}

TransportError::TransportError(int networkError, const QString& description)
    : QuiltraError(QStringLiteral("Network"), networkError, description)
{
}

bool TransportError::isConnectivityLoss() const
{
    // Not connected, connection lost, timed out; a host that cannot be found or a
    // refused connection are other transport failures.
    switch (networkError()) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        return false;
    }
}

CloudTranscriberError::CloudTranscriberError(Kind kind)
    : QuiltraError(QStringLiteral("CloudTranscriber"), kind == Kind::NotSignedIn ? 1 : 2,
                   kind == Kind::NotSignedIn
                       ? QStringLiteral("クラウド文字起こしには番組タブでのサインインが必要です")
                       : QStringLiteral("音声チャンクの書き出しに失敗しました")),
      m_kind(kind)
{
}
