#include "app/UpdateChecker.h"

#include "platform/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {

constexpr qint64 kMaxFeedBytes = 64 * 1024;

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("localhost");
}

UpdateChecker::Result failure()
{
    UpdateChecker::Result r;
    r.kind = UpdateChecker::Result::Kind::failed;
    r.message = QStringLiteral("アップデートを確認できませんでした。ネットワーク接続を確認して、もう一度お試しください。");
    return r;
}

} // namespace

UpdateChecker::UpdateChecker(Defaults& defaults, qint64 currentBuild, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_currentBuild(currentBuild)
{
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

std::optional<QUrl> UpdateChecker::feedURL(const Defaults& defaults)
{
    const auto text = defaults.stringValue(kFeedKey);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && isLoopback(url)))
        return url;
    return std::nullopt;
}

UpdateChecker::Result UpdateChecker::interpret(const QByteArray& body, qint64 currentBuild)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return failure();
    const QJsonObject feed = doc.object();
    const QJsonValue build = feed.value(QStringLiteral("build"));
    // Range first: converting a double beyond qint64 is undefined.
    const double whole = build.toDouble();
    if (build.type() != QJsonValue::Double || !(std::fabs(whole) <= 9007199254740992.0)
        || whole != std::trunc(whole))
        return failure();
    Result r;
    r.build = qint64(build.toDouble());
    r.version = feed.value(QStringLiteral("version")).toString();
    const QUrl page(feed.value(QStringLiteral("pageURL")).toString(), QUrl::StrictMode);
    if (page.isValid() && page.scheme() == QLatin1String("https"))
        r.pageURL = page;
    if (r.build > currentBuild) {
        r.kind = Result::Kind::available;
        r.message = QStringLiteral("新しいバージョン ") + r.version + QStringLiteral(" (")
            + QString::number(r.build) + QStringLiteral(") が公開されています。");
    } else {
        r.kind = Result::Kind::upToDate;
        r.message = QStringLiteral("お使いのバージョンは最新です。");
    }
    return r;
}

void UpdateChecker::checkForUpdates()
{
    if (m_checking)
        return;
    const auto url = feedURL(m_defaults);
    if (!url) {
        Result r = failure();
        r.message = QStringLiteral("アップデートの確認先が設定されていません。");
        Q_EMIT finished(r);
        return;
    }
    m_checking = true;
    QNetworkRequest request(*url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_checking = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            Q_EMIT finished(failure());
            return;
        }
        Q_EMIT finished(interpret(reply->read(kMaxFeedBytes), m_currentBuild));
    });
}
