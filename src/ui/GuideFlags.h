#pragma once

#include <QString>
#include <QUrl>

class Defaults;

// First-run guide flags and the user's consent, read and written straight from
// the settings on every call. Main thread.
namespace guide {

extern const char* const kCurrentTermsVersion; // "2026-07-16"

// The newest build whose release notes bring the guides back; at least 1.
qint64 orientationResetBuild();
bool needsRecordingOrientation(const Defaults& defaults);
bool needsEditOrientation(const Defaults& defaults);
void suppressOrientation(Defaults& defaults);
void resetOrientation(Defaults& defaults);
// A finished (not switched-off) guide of the recording screen or the editor.
void completeRecordingOrientation(Defaults& defaults);
void completeEditOrientation(Defaults& defaults);

bool hasAgreedToCurrentTerms(const Defaults& defaults);
bool hasRSSListingConsent(const Defaults& defaults);
void recordConsent(Defaults& defaults, bool rssListing);

// The maker's site (setting "websiteBaseURL", https; loopback may use http) with
// "/terms" and "/privacy".
QUrl termsPageURL(const Defaults& defaults);
QUrl privacyPolicyURL(const Defaults& defaults);

} // namespace guide
