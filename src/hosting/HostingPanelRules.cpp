#include "hosting/HostingPanelRules.h"

#include "platform/Defaults.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace hostingpanel
{

namespace
{

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedFormText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text.at(start)))
        ++start;
    while (end > start && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString feedSlug(const QString& typed)
{
    return trimmedFormText(typed).toLower();
}

QString authorOrTitle(const QString& author, const QString& title)
{
    return author.isEmpty() ? title : author;
}

bool canJoin(const QString& code, bool busy)
{
    return !busy && graphemeCount(trimmedFormText(code)) == 8;
}

bool canImport(const QString& rssURL, const QString& slug, bool busy)
{
    return !busy && rssURL.startsWith(QStringLiteral("http")) && graphemeCount(slug) >= 3;
}

bool canCreate(const QString& title, const QString& slug, bool busy)
{
    return !busy && !title.isEmpty() && graphemeCount(slug) >= 3;
}

bool canPublish(bool hasShow, const QString& title, bool busy)
{
    return hasShow && !title.isEmpty() && !busy;
}

QString durationText(double seconds)
{
    // A length summed from broken blocks can be NaN or endless: no clock for that.
    if (!std::isfinite(seconds) || std::abs(seconds) >= 9.2e18)
        return QStringLiteral("--:--:--");
    const qint64 whole = qint64(std::trunc(seconds));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
        static_cast<long long>((whole % 3600) / 60), static_cast<long long>(whole % 60));
}

QUrl spotifyRegistrationURL()
{
    return QUrl(Defaults().stringValue(QStringLiteral("spotifyRegistrationURL"),
        QStringLiteral("https://podcasters.spotify.com/")));
}

QUrl applePodcastsRegistrationURL()
{
    return QUrl(Defaults().stringValue(QStringLiteral("applePodcastsRegistrationURL"),
        QStringLiteral("https://podcastsconnect.apple.com/")));
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

} // namespace hostingpanel
