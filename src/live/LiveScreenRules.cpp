#include "live/LiveScreenRules.h"

#include "live/ServerDate.h"
#include "ui/ThemeColors.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace livescreen
{

namespace
{

constexpr qint64 kOpensBeforeSeconds = 300;

QString minutesSeconds(qint64 seconds)
{
    return QString::asprintf(
        "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QStringList labelParts(const QString& labelJst)
{
    return labelJst.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QDateTime systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

bool isWithinStudioWindow(const LiveReservation& reservation, const QDateTime& now)
{
    const std::optional<QDateTime> start = parseServerDate(reservation.slotStart);
    if (!start)
        return false;
    return start->addSecs(-kOpensBeforeSeconds) <= now
        && now <= start->addSecs(reservation.durationMin * 60);
}

double remainingSeconds(const LiveReservation& reservation, const QDateTime& now)
{
    const QDateTime start = parseServerDate(reservation.slotStart).value_or(now);
    return now.msecsTo(start.addSecs(reservation.durationMin * 60)) / 1000.0;
}

QString remainingText(const LiveReservation& reservation, const QDateTime& now)
{
    const double whole = std::trunc(remainingSeconds(reservation, now));
    return minutesSeconds(whole < 0 ? 0 : qint64(whole));
}

QString countdownText(const LiveReservation& reservation, const QDateTime& now)
{
    const std::optional<QDateTime> start = parseServerDate(reservation.slotStart);
    if (!start)
        return {};
    const qint64 ms = now.msecsTo(*start);
    if (ms <= 0)
        return QStringLiteral("放送できます");
    const qint64 s = ms / 1000;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    if (s < 3600)
        return QStringLiteral("開始まで ") + QString::number(m) + QLatin1Char(':')
            + QString::asprintf("%02lld", static_cast<long long>(s % 60));
    return QStringLiteral("開始まで %1時間%2分").arg(h).arg(m);
}

QString elapsedText(double elapsed)
{
    const double whole = std::trunc(elapsed);
    return minutesSeconds(whole > 0 ? qint64(whole) : 0);
}

QColor liveRed()
{
    return QColor(255, 59, 48);
}

QColor failureOrange()
{
    return QColor(255, 149, 0);
}

StudioLook studioLook(IcecastStreamer::State::Kind state, bool studioOpen)
{
    using Kind = IcecastStreamer::State::Kind;
    const QString mic = QStringLiteral("mic.fill");
    switch (state) {
    case Kind::idle:
        return studioOpen ? StudioLook { colors::themeAccent(), mic, QStringLiteral("準備完了") }
                          : StudioLook { colors::themeAccentDeep(), mic, QStringLiteral("待機中") };
    case Kind::connecting:
        return { colors::themeAccent(), mic, QStringLiteral("接続中") };
    case Kind::live:
        return { liveRed(), QStringLiteral("dot.radiowaves.left.and.right"),
            QStringLiteral("ON AIR") };
    case Kind::stopping:
        return { colors::themeAccent(), mic, QStringLiteral("終了中") };
    case Kind::failed:
        return { failureOrange(), QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("エラー") };
    }
    return {};
}

QString startButtonTitle(bool endedBySlot, bool studioOpen, bool hasGoneLive)
{
    if (endedBySlot)
        return QStringLiteral("枠が終了しました");
    if (studioOpen)
        return hasGoneLive ? QStringLiteral("生放送を再開") : QStringLiteral("生放送を開始");
    return QStringLiteral("まだ開始できません");
}

StatusLine statusLine(bool endedBySlot, bool studioOpen)
{
    if (endedBySlot)
        return StatusLine::ended;
    return studioOpen ? StatusLine::studioOpen : StatusLine::countdown;
}

QString trimmedSpaces(const QString& text)
{
    const auto blank
        = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString dayLabel(const QString& labelJst)
{
    return labelParts(labelJst).value(0);
}

QString timeLabel(const QString& labelJst)
{
    const QStringList parts = labelParts(labelJst);
    return parts.isEmpty() ? QString() : parts.last();
}

QList<DayGroup> dayGroups(const QList<LiveSlot>& slots)
{
    QList<DayGroup> groups;
    QHash<QString, qsizetype> index;
    for (const LiveSlot& slot : slots) {
        const QString day = dayLabel(slot.labelJst);
        auto found = index.constFind(day);
        if (found == index.constEnd()) {
            found = index.insert(day, groups.size());
            groups.append({ day, {} });
        }
        groups[*found].slots.append(slot);
    }
    return groups;
}

bool canSubmitOnboarding(bool agreed, const QString& displayName, bool busy)
{
    return agreed && !trimmedSpaces(displayName).isEmpty() && !busy;
}

} // namespace livescreen
