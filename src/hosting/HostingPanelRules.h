#pragma once

#include <QString>
#include <QUrl>

// The texts and rules of the publishing panel's forms, apart from its widgets.
namespace hostingpanel
{

// Removes space separators (the full-width space too) and tabs from both ends;
// line breaks stay.
QString trimmedFormText(const QString& text);
// User-perceived characters.
int graphemeCount(const QString& text);
// A feed ID as sent: trimmed, lower-cased.
QString feedSlug(const QString& typed);
QString authorOrTitle(const QString& author, const QString& title);

// Enabling rules; texts are tested as typed.
bool canJoin(const QString& code, bool busy);
bool canImport(const QString& rssURL, const QString& slug, bool busy);
bool canCreate(const QString& title, const QString& slug, bool busy);
bool canPublish(bool hasShow, const QString& title, bool busy);

// "hh:mm:ss", hours not wrapped; "--:--:--" for a length no clock can show.
QString durationText(double seconds);

// The directories' registration sites (settings).
QUrl spotifyRegistrationURL();
QUrl applePodcastsRegistrationURL();
// Only web addresses are handed to the browser.
bool isWebAddress(const QUrl& url);

} // namespace hostingpanel
