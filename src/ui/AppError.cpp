#include "ui/AppError.h"

#include "platform/ServiceErrors.h"

namespace {

struct Texts {
    AppError::Category category;
    QString cause;
    QString nextStep;
};

const QString kTryAgain = QStringLiteral("もう一度お試しください。");
const QString kBetterSignal = QStringLiteral("電波の良い場所で、もう一度お試しください。");

Texts cloudTexts(const CloudTranscriberError& e)
{
    if (e.kind() == CloudTranscriberError::Kind::ExportFailed)
        return {AppError::Category::Validation, QStringLiteral("音声の書き出しに失敗しました。"),
                QStringLiteral("録音ファイルが壊れていないか確認し、もう一度お試しください。")};
    // On-device transcription is always available here, so the second sentence
    // is always offered.
    return {AppError::Category::Auth,
            QStringLiteral("クラウド文字起こしにはサインインが必要です。"),
            QStringLiteral("番組タブからサインインすると使えます。")
                + QStringLiteral("今すぐ使うなら、この端末での文字起こし(外部送信なし)を選べます。")};
}

Texts hostingTexts(const HostingAPIError& e)
{
    if (e.kind() == HostingAPIError::Kind::InvalidResponse)
        return {AppError::Category::Network, QStringLiteral("サーバーの応答を受け取れませんでした。"),
                QStringLiteral("通信状態を確認して再試行してください。")};
    const int status = e.status();
    const QString code = QString::number(status);
    if (status == 401 || status == 403)
        return {AppError::Category::Auth, QStringLiteral("サインインの有効期限が切れているようです。"),
                QStringLiteral("サインインし直すと続けられます。")};
    if (status == 402 || status == 429)
        return {AppError::Category::Quota,
                QStringLiteral("今月の利用上限に達したか、混み合っています。"),
                QStringLiteral("しばらく待つか、プランをご確認ください。オンデバイス文字起こしはいつでも使えます。")};
    if (status >= 500 && status <= 599)
        return {AppError::Category::Network,
                QStringLiteral("サーバー側で一時的な問題が発生しました(") + code + QStringLiteral(")。"),
                QStringLiteral("少し時間をおいて再試行してください。")};
    const QString cause = e.serverMessage().isEmpty()
                              ? QStringLiteral("サーバーエラー(") + code + QStringLiteral(")")
                              : e.serverMessage();
    return {AppError::Category::Generic, cause, kTryAgain};
}

Texts transportTexts(const TransportError& e)
{
    if (e.isConnectivityLoss())
        return {AppError::Category::Network, QStringLiteral("インターネットに接続できませんでした。"),
                kBetterSignal};
    return {AppError::Category::Network, QStringLiteral("通信中に問題が発生しました。"), kBetterSignal};
}

Texts textsFor(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const CloudTranscriberError*>(&error))
        return cloudTexts(*e);
    if (const auto* e = dynamic_cast<const HostingAPIError*>(&error))
        return hostingTexts(*e);
    if (const auto* e = dynamic_cast<const TransportError*>(&error))
        return transportTexts(*e);
    if (const auto* e = dynamic_cast<const QuiltraError*>(&error))
        return {AppError::Category::Generic, e->message(), kTryAgain};
    return {AppError::Category::Generic, QString::fromUtf8(error.what()), kTryAgain};
}

} // namespace

QString AppError::message() const
{
    if (nextStep && !nextStep->isEmpty())
        return cause + QStringLiteral("\n\n") + *nextStep;
    return cause;
}

QString AppError::symbolName(Category category)
{
    switch (category) {
    case Category::Network: return QStringLiteral("wifi.exclamationmark");
    case Category::Auth: return QStringLiteral("person.crop.circle.badge.exclamationmark");
    case Category::Quota: return QStringLiteral("hourglass");
    case Category::Validation: return QStringLiteral("exclamationmark.triangle.fill");
    case Category::Generic: break;
    }
    return QStringLiteral("exclamationmark.circle.fill");
}

AppError makeAppError(const std::exception& error, const QString& title,
                      std::function<void()> retry)
{
    const Texts texts = textsFor(error);
    AppError out;
    out.category = texts.category;
    out.title = title;
    out.cause = texts.cause;
    out.nextStep = texts.nextStep;
    out.retry = std::move(retry);
    return out;
}
