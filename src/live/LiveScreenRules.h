#pragma once

#include "hosting/LiveRecords.h"
#include "live/IcecastStreamer.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The clock and text rules of the live screens, as pure functions of the reservation,
// the present moment and the streamer's state, so the screens and the home window's
// banner agree and tests can set the time.
namespace livescreen
{

// The present moment as the screens read it; tests pass a clock of their own.
using Clock = std::function<QDateTime()>;
QDateTime systemNow();

// The studio of a booked slot is open from 300 s before its start through its end,
// both ends included; a start that cannot be read never opens.
bool isWithinStudioWindow(const LiveReservation& reservation, const QDateTime& now);
// Seconds until the slot ends (now stands in for an unreadable start).
double remainingSeconds(const LiveReservation& reservation, const QDateTime& now);
// "m:ss" of the remaining seconds, never below 0:00; minutes are not split into hours.
QString remainingText(const LiveReservation& reservation, const QDateTime& now);
// "開始まで m:ss" or "開始まで h時間m分" before the start, "放送できます" from it on,
// empty when the start cannot be read.
QString countdownText(const LiveReservation& reservation, const QDateTime& now);
// "m:ss" of seconds on air.
QString elapsedText(double elapsed);

// The dial of the go-live studio for a streamer state.
struct StudioLook {
    QColor dialColor;
    QString symbol; // a symbol name of ui/Symbols
    QString label;
};
StudioLook studioLook(IcecastStreamer::State::Kind state, bool studioOpen);
QColor liveRed();
QColor failureOrange();

QString startButtonTitle(bool endedBySlot, bool studioOpen, bool hasGoneLive);

// The studio's status line under the dial, when not on air.
enum class StatusLine { ended, studioOpen, countdown };
StatusLine statusLine(bool endedBySlot, bool studioOpen);

// White space at both ends removed: every Unicode space separator and tabs; line
// breaks stay.
QString trimmedSpaces(const QString& text);

// The first and the last part of a slot label split at U+0020 (runs count as one,
// spaces at the ends ignored); a label without a space is both.
QString dayLabel(const QString& labelJst);
QString timeLabel(const QString& labelJst);

// One day of open slots, in the order the days first occur.
struct DayGroup {
    QString day;
    QList<LiveSlot> slots;
};
QList<DayGroup> dayGroups(const QList<LiveSlot>& slots);

// The broadcaster application needs consent and a name that is not blank.
bool canSubmitOnboarding(bool agreed, const QString& displayName, bool busy);

} // namespace livescreen
