#pragma once

#include "hosting/HostingRecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The texts and rules of the show dashboard, apart from its widgets.
namespace showdashboard
{

struct Option {
    QString value;
    QString label;
};
// The 19 top-level podcast categories and the 4 languages, in menu order.
const QList<Option>& categoryOptions();
const QList<Option>& languageOptions();
inline const QString kDefaultCategory = QStringLiteral("Society & Culture");
// A category the menu has, else the default.
QString knownCategory(const QString& category);

// "0" below a second; seconds alone below a minute; else hours and minutes, zero
// units left out, the last unit rounded half to even ("1時間30分", "45秒").
QString totalDurationText(double seconds);
// At least a minute, in hours and minutes.
QString episodeDurationText(double seconds);

// Newest first by pubDate as text; equal dates keep their order.
QList<RemoteEpisode> sortedEpisodes(const QList<RemoteEpisode>& episodes);

// The number typed for the partner outlet: optional sign and digits within 64 bits,
// spaces and tabs around it ignored.
std::optional<qint64> parsePodcastId(const QString& text);

// What the show-information form holds.
struct ShowInfo {
    QString title;
    QString description;
    QString author;
    QString ownerEmail;
    QString category = kDefaultCategory;
    QString language = QStringLiteral("ja");
    bool explicitContent = false;
    QString podcastId;
};
// The fields a save sends: empty description and unparsable numbers are left out.
QJsonObject showInfoFields(const ShowInfo& info, const std::optional<QString>& artworkURL);
// "image/png" for a .png file (any case), else "image/jpeg".
QString artworkContentType(const QString& filePath);
// What a save did not do, in full; empty when everything asked for was saved.
QString saveOutcomeText(bool showSaved, bool artworkPicked, bool artworkUploaded);

// The feed address shown in the header: the hosting site's host + "/feed/<slug>.xml".
QString feedAddressText(const QString& slug);
// The partner outlet's podcast site (setting "lumvikSiteHost").
QString partnerSiteHost();

bool isMember(const RemoteShowSummary& show);

} // namespace showdashboard
