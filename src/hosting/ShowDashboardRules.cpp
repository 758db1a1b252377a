#include "hosting/ShowDashboardRules.h"

#include "hosting/HostingAPI.h"
#include "platform/Defaults.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace showdashboard
{

const QList<Option>& categoryOptions()
{
    static const QList<Option> options {
        { QStringLiteral("Arts"), QStringLiteral("アート") },
        { QStringLiteral("Business"), QStringLiteral("ビジネス") },
        { QStringLiteral("Comedy"), QStringLiteral("コメディ") },
        { QStringLiteral("Education"), QStringLiteral("教育") },
        { QStringLiteral("Fiction"), QStringLiteral("フィクション") },
        { QStringLiteral("Government"), QStringLiteral("政治・行政") },
        { QStringLiteral("Health & Fitness"), QStringLiteral("健康・フィットネス") },
        { QStringLiteral("History"), QStringLiteral("歴史") },
        { QStringLiteral("Kids & Family"), QStringLiteral("キッズ・ファミリー") },
        { QStringLiteral("Leisure"), QStringLiteral("レジャー") },
        { QStringLiteral("Music"), QStringLiteral("音楽") },
        { QStringLiteral("News"), QStringLiteral("ニュース") },
        { QStringLiteral("Religion & Spirituality"), QStringLiteral("宗教・スピリチュアル") },
        { QStringLiteral("Science"), QStringLiteral("科学") },
        { QStringLiteral("Society & Culture"), QStringLiteral("社会・文化") },
        { QStringLiteral("Sports"), QStringLiteral("スポーツ") },
        { QStringLiteral("Technology"), QStringLiteral("テクノロジー") },
        { QStringLiteral("True Crime"), QStringLiteral("トゥルークライム") },
        { QStringLiteral("TV & Film"), QStringLiteral("テレビ・映画") },
    };
    return options;
}

const QList<Option>& languageOptions()
{
    static const QList<Option> options {
        { QStringLiteral("ja"), QStringLiteral("日本語") },
        { QStringLiteral("en"), QStringLiteral("英語") },
        { QStringLiteral("zh"), QStringLiteral("中国語") },
        { QStringLiteral("ko"), QStringLiteral("韓国語") },
    };
    return options;
}

QString knownCategory(const QString& category)
{
    for (const Option& o : categoryOptions()) {
        if (o.value == category)
            return category;
    }
    return kDefaultCategory;
}

namespace
{

// Rounds to the nearest whole number, halves to the even neighbour.
qint64 roundHalfEven(double value)
{
    return qint64(std::nearbyint(value));
}

QString hoursAndMinutes(double seconds)
{
    const qint64 minutes = roundHalfEven(seconds / 60.0);
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    QString text;
    if (h > 0)
        text += QString::number(h) + QStringLiteral("時間");
    if (m > 0 || h == 0)
        text += QString::number(m) + QStringLiteral("分");
    return text;
}

} // namespace

QString totalDurationText(double seconds)
{
    if (!(seconds >= 1))
        return QStringLiteral("0");
    if (seconds < 60)
        return QString::number(roundHalfEven(seconds)) + QStringLiteral("秒");
    return hoursAndMinutes(seconds);
}

QString episodeDurationText(double seconds)
{
    return hoursAndMinutes(std::max(seconds, 60.0));
}

QList<RemoteEpisode> sortedEpisodes(const QList<RemoteEpisode>& episodes)
{
    QList<RemoteEpisode> sorted = episodes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const RemoteEpisode& a, const RemoteEpisode& b) { return a.pubDate > b.pubDate; });
    return sorted;
}

std::optional<qint64> parsePodcastId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*([+-]?[0-9]+)[ \\t]*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(1);
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QJsonObject showInfoFields(const ShowInfo& info, const std::optional<QString>& artworkURL)
{
    QJsonObject fields { { QStringLiteral("title"), info.title },
        { QStringLiteral("author"), info.author }, { QStringLiteral("category"), info.category },
        { QStringLiteral("language"), info.language },
        { QStringLiteral("explicit"), info.explicitContent },
        { QStringLiteral("ownerEmail"), info.ownerEmail } };
    if (!info.description.isEmpty())
        fields.insert(QStringLiteral("description"), info.description);
    if (const auto id = parsePodcastId(info.podcastId))
        fields.insert(QStringLiteral("lumvikPodcastId"), *id);
    if (artworkURL)
        fields.insert(QStringLiteral("artworkURL"), *artworkURL);
    return fields;
}

QString artworkContentType(const QString& filePath)
{
    return QFileInfo(filePath).suffix().toLower() == QLatin1String("png")
        ? QStringLiteral("image/png")
        : QStringLiteral("image/jpeg");
}

QString saveOutcomeText(bool showSaved, bool artworkPicked, bool artworkUploaded)
{
    if (!showSaved) {
        return artworkPicked
            ? QStringLiteral("保存できませんでした。番組情報もアートワークも変更されていません"
                             "(選んだ画像はそのまま残っています)。")
            : QStringLiteral("保存できませんでした。番組情報は変更されていません。");
    }
    if (artworkPicked && !artworkUploaded)
        return QStringLiteral(
            "番組情報は保存しましたが、アートワークは保存できませんでした"
            "(選んだ画像はそのまま残っています。もう一度「保存」を押してください)。");
    return QString();
}

QString feedAddressText(const QString& slug)
{
    QString host;
    try {
        host = HostingAPI::baseURL().host();
    } catch (const std::exception&) {
    }
    return host + QStringLiteral("/feed/") + slug + QStringLiteral(".xml");
}

QString partnerSiteHost()
{
    return Defaults().stringValue(QStringLiteral("lumvikSiteHost"), QStringLiteral("lumvik.fm"));
}

bool isMember(const RemoteShowSummary& show)
{
    return show.role == QStringLiteral("member");
}

} // namespace showdashboard
