/*
 * Keeps the first-run guide flags and the consent in the settings, and builds the links to the
 * legal pages. A guide is due while its stored build is below the newest build that resets the
 * guides, unless guides are suppressed. Finishing or suppressing a guide stores a build at or
 * above that threshold, and a later resetting release raises it again.
 */
#include "ui/GuideFlags.h"

#include "platform/Defaults.h"
#include "ui/WhatsNew.h"


#include <algorithm>

namespace guide {

// Compared as a whole string, not by order: any change to it makes earlier agreements count as
// missing.
const char* const kCurrentTermsVersion = "2026-07-16";

namespace {

const QString kSuppressed = QStringLiteral("orientationSuppressed");
const QString kRecCompleted = QStringLiteral("orientationRecCompletedBuild");
const QString kEditCompleted = QStringLiteral("orientationEditCompletedBuild");
const QString kAgreedTerms = QStringLiteral("agreedTermsVersion");
const QString kRSSConsent = QStringLiteral("rssListingConsent");
const QString kSiteKey = QStringLiteral("websiteBaseURL");
const QString kDefaultSite = QStringLiteral("https://velkmoor.com");

// The larger of the two, so that a finished guide stays finished even if the running build is
// older than the threshold: build 5 with threshold 9 stores 9, and 9 < 9 is false.
qint64 completedBuild() { return std::max(currentBuildNumber(), orientationResetBuild()); }

QUrl site(const Defaults& defaults)
{
    QUrl url(defaults.stringValue(kSiteKey, kDefaultSite), QUrl::StrictMode);
    const QString host = url.host();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("localhost");
    const bool allowed = url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && loopback);
    // An unusable setting falls back to the default site instead of giving an empty link.
    if (!url.isValid() || url.host().isEmpty() || !allowed)
        url = QUrl(kDefaultSite);
    return url;
}

QUrl page(const Defaults& defaults, const QString& path)
{
    QUrl url = site(defaults);
    QString base = url.path();
    // Trailing slashes go first, so a base path "/app/" gives "/app/terms" and not "/app//terms".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

qint64 orientationResetBuild()
{
    qint64 newest = 0;
    for (const WhatsNewEntry& e : WhatsNewEntry::all()) {
        if (e.resetsOrientation)
            newest = std::max<qint64>(newest, e.build);
    }
    // The floor of 1 makes guides due on a fresh install, where the stored build reads as 0, even
    // if no release resets them.
    return newest < 2 ? 1 : newest;
}

bool needsRecordingOrientation(const Defaults& defaults)
{
    // Suppression wins over the builds, so a later resetting release does not bring the guide
    // back.
    if (defaults.boolValue(kSuppressed, false))
        return false;
    return defaults.intValue(kRecCompleted, 0) < orientationResetBuild();
}

bool needsEditOrientation(const Defaults& defaults)
{
    if (defaults.boolValue(kSuppressed, false))
        return false;
    return defaults.intValue(kEditCompleted, 0) < orientationResetBuild();
}

void suppressOrientation(Defaults& defaults)
{
    defaults.setBool(kSuppressed, true);
    defaults.setInt(kRecCompleted, completedBuild());
    defaults.setInt(kEditCompleted, completedBuild());
}

void resetOrientation(Defaults& defaults)
{
    defaults.setBool(kSuppressed, false);
    defaults.setInt(kRecCompleted, 0);
    defaults.setInt(kEditCompleted, 0);
}

void completeRecordingOrientation(Defaults& defaults) { defaults.setInt(kRecCompleted, completedBuild()); }
void completeEditOrientation(Defaults& defaults) { defaults.setInt(kEditCompleted, completedBuild()); }

bool hasAgreedToCurrentTerms(const Defaults& defaults)
{
    // A missing value counts as not agreed.
    const auto agreed = defaults.stringValue(kAgreedTerms);
    return agreed && *agreed == QLatin1String(kCurrentTermsVersion);
}

bool hasRSSListingConsent(const Defaults& defaults) { return defaults.boolValue(kRSSConsent, false); }

void recordConsent(Defaults& defaults, bool rssListing)
{
    defaults.setString(kAgreedTerms, QString::fromLatin1(kCurrentTermsVersion));
    defaults.setBool(kRSSConsent, rssListing);
}

QUrl termsPageURL(const Defaults& defaults) { return page(defaults, QStringLiteral("/terms")); }
QUrl privacyPolicyURL(const Defaults& defaults) { return page(defaults, QStringLiteral("/privacy")); }

} // namespace guide
