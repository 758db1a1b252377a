#include "hosting/EditReminders.h"

#include "model/Json.h"
#include "model/JsonReader.h"
#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace
{

const QString kMaster = QStringLiteral("editReminder.master");
const QString kHour = QStringLiteral("editReminder.hour");
const QString kMinute = QStringLiteral("editReminder.minute");
const QString kCadenceEnabled = QStringLiteral("editReminder.cadenceEnabled");
const QString kNudgeEnabled = QStringLiteral("editReminder.nudgeEnabled");
const QString kNudgeInterval = QStringLiteral("editReminder.nudgeIntervalDays");
const QString kOffsetPreset = QStringLiteral("editReminder.offsetPreset");

const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
constexpr int kMaxMoves = 4000;

// Whether the project text has a non-empty "blocks" list at its top level; reads no
// further than that list's first element. Unsure answers (text the reader stops at)
// are false.
bool hasBlocks(const QByteArray& json)
{
    JsonReader reader(json);
    if (!reader.enterObject())
        return false;
    QByteArrayView key;
    while (reader.nextKey(key)) {
        if (key == "blocks")
            return reader.peek() == JsonReader::Kind::Array && reader.enterArray()
                && reader.nextElement();
        if (!reader.skipValue())
            return false;
    }
    return false;
}

int intOr(const Defaults& defaults, const QString& key, int fallback)
{
    const auto v = defaults.intValue(key);
    return v ? int(*v) : fallback;
}

} // namespace

QJsonObject ShowCadence::toJson() const
{
    return { { QStringLiteral("slug"), slug }, { QStringLiteral("title"), title },
        { QStringLiteral("intervalDays"), intervalDays },
        { QStringLiteral("nextDate"), double(kReferenceDate.msecsTo(nextDate)) / 1000.0 },
        { QStringLiteral("enabled"), enabled } };
}

ShowCadence ShowCadence::fromJson(const QJsonObject& obj)
{
    ShowCadence c;
    c.slug = json::requireString(obj, QStringLiteral("slug"));
    c.title = json::requireString(obj, QStringLiteral("title"));
    c.intervalDays = int(json::requireInt(obj, QStringLiteral("intervalDays")));
    const double seconds = json::requireDouble(obj, QStringLiteral("nextDate"));
    c.nextDate = kReferenceDate.addMSecs(qint64(std::llround(seconds * 1000.0)));
    c.enabled = json::requireBool(obj, QStringLiteral("enabled"));
    return c;
}

QList<QDateTime> ShowCadence::upcomingDates(
    const QDateTime& after, int count, const QTimeZone& zone) const
{
    if (intervalDays < 1)
        return nextDate > after ? QList<QDateTime> { nextDate } : QList<QDateTime> {};
    QDateTime d = nextDate.toTimeZone(zone);
    for (int moves = 0; d <= after && moves < kMaxMoves; ++moves) {
        const QDateTime next = d.addDays(intervalDays);
        if (!next.isValid())
            break;
        d = next;
    }
    QList<QDateTime> dates { d };
    for (int n = qMax(1, count); dates.size() < n;) {
        const QDateTime next = dates.last().addDays(intervalDays);
        if (!next.isValid())
            break;
        dates.append(next);
    }
    return dates;
}

namespace cadencepreset
{

QList<CadencePreset> all()
{
    return { CadencePreset::daily, CadencePreset::weekly, CadencePreset::biweekly,
        CadencePreset::monthly };
}

QString label(CadencePreset preset)
{
    switch (preset) {
    case CadencePreset::daily:
        return QStringLiteral("毎日");
    case CadencePreset::weekly:
        return QStringLiteral("毎週");
    case CadencePreset::biweekly:
        return QStringLiteral("隔週");
    case CadencePreset::monthly:
        return QStringLiteral("毎月");
    }
    return {};
}

std::optional<CadencePreset> fromDays(int days)
{
    for (CadencePreset p : all()) {
        if (int(p) == days)
            return p;
    }
    return std::nullopt;
}

CadencePreset nearest(int days)
{
    CadencePreset best = CadencePreset::daily;
    qint64 bestDistance = std::llabs(qint64(days) - 1);
    for (CadencePreset p : all()) {
        const qint64 distance = std::llabs(qint64(days) - int(p));
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace cadencepreset

EditReminderSettings::EditReminderSettings(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_masterEnabled = defaults.boolValue(kMaster, true);
    m_reminderHour = intOr(defaults, kHour, 9);
    m_reminderMinute = intOr(defaults, kMinute, 0);
    m_cadenceEnabled = defaults.boolValue(kCadenceEnabled, true);
    m_uneditedNudgeEnabled = defaults.boolValue(kNudgeEnabled, true);
    m_nudgeIntervalDays = intOr(defaults, kNudgeInterval, 2);
    m_offsetPreset = intOr(defaults, kOffsetPreset, 1);

    const auto data = defaults.dataValue(kCadencesKey);
    if (!data)
        return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        if (!doc.isArray())
            throw DecodingError(kCadencesKey);
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject())
                throw DecodingError(kCadencesKey);
            m_cadences.append(ShowCadence::fromJson(v.toObject()));
        }
    } catch (const DecodingError&) {
        m_cadences.clear();
        m_cadencesUnreadable = true;
    }
}

void EditReminderSettings::afterChange()
{
    Q_EMIT changed();
    if (!suspendSync && m_replan)
        m_replan();
}

void EditReminderSettings::storeBool(const QString& key, bool& field, bool value)
{
    field = value;
    m_defaults.setBool(key, value);
    afterChange();
}

void EditReminderSettings::storeInt(const QString& key, int& field, int value)
{
    field = value;
    m_defaults.setInt(key, value);
    afterChange();
}

void EditReminderSettings::setMasterEnabled(bool value)
{
    storeBool(kMaster, m_masterEnabled, value);
}
void EditReminderSettings::setReminderHour(int value)
{
    storeInt(kHour, m_reminderHour, value);
}
void EditReminderSettings::setReminderMinute(int value)
{
    storeInt(kMinute, m_reminderMinute, value);
}
void EditReminderSettings::setCadenceEnabled(bool value)
{
    storeBool(kCadenceEnabled, m_cadenceEnabled, value);
}
void EditReminderSettings::setUneditedNudgeEnabled(bool value)
{
    storeBool(kNudgeEnabled, m_uneditedNudgeEnabled, value);
}
void EditReminderSettings::setNudgeIntervalDays(int value)
{
    storeInt(kNudgeInterval, m_nudgeIntervalDays, value);
}
void EditReminderSettings::setOffsetPreset(int value)
{
    storeInt(kOffsetPreset, m_offsetPreset, value);
}

void EditReminderSettings::setCadences(const QList<ShowCadence>& value)
{
    m_cadences = value;
    saveCadences();
    afterChange();
}

std::optional<ShowCadence> EditReminderSettings::cadence(const QString& slug) const
{
    for (const ShowCadence& c : m_cadences) {
        if (c.slug == slug)
            return c;
    }
    return std::nullopt;
}

void EditReminderSettings::upsertCadence(const ShowCadence& cadence)
{
    auto it = std::find_if(m_cadences.begin(), m_cadences.end(),
        [&](const ShowCadence& c) { return c.slug == cadence.slug; });
    if (it != m_cadences.end())
        *it = cadence;
    else
        m_cadences.append(cadence);
    saveCadences();
    afterChange();
}

void EditReminderSettings::saveCadences()
{
    QJsonArray array;
    for (const ShowCadence& c : m_cadences) {
        const QJsonObject obj = c.toJson();
        if (!std::isfinite(obj.value(QStringLiteral("nextDate")).toDouble()))
            return; // not encodable: the stored list stays
        array.append(obj);
    }
    if (m_cadencesUnreadable) {
        // The list that could not be read is kept aside, never overwritten silently.
        if (const auto raw = m_defaults.dataValue(kCadencesKey))
            m_defaults.setData(kUnreadableCadencesKey, *raw);
        m_cadencesUnreadable = false;
    }
    m_defaults.setData(kCadencesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<int> EditReminderSettings::dayOffsets() const
{
    switch (m_offsetPreset) {
    case 0:
        return { 1, 0 };
    case 2:
        return { 7, 3, 1, 0 };
    default:
        return { 3, 1, 0 };
    }
}

int countUneditedProjects(const QString& libraryFolder)
{
    int count = 0;
    const QDir dir(libraryFolder);
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        if (QFileInfo(name).suffix() != QLatin1String("quiltra"))
            continue;
        // Only a regular file of bounded size: a FIFO would hold the worker for ever.
        const std::optional<QByteArray> read
            = safefile::readAll(dir.filePath(name) + QStringLiteral("/project.json"),
                safefile::kMaxJsonBytes, safefile::Links::refuse);
        if (!read)
            continue;
        const QByteArray& bytes = *read;
        // A project with blocks is not counted whether or not it decodes: only the
        // few without blocks need parsing and decoding.
        if (hasBlocks(bytes))
            continue;
        try {
            const PodProject project = projectjson::decode(bytes);
            if ((!project.tracks.isEmpty() || !project.videoTracks.isEmpty())
                && project.blocks.isEmpty())
                ++count;
        } catch (const DecodingError&) {
        }
    }
    return count;
}

void rescheduleEditReminders(EditReminderSettings& settings, NotificationCenter& center,
    std::optional<int> uneditedCount, const QString& libraryFolder, const ReminderClock& clock)
{
    QPointer<EditReminderSettings> s(&settings);
    QPointer<NotificationCenter> c(&center);
    auto plan = [s, c, clock](int count) {
        if (!s || !c)
            return;
        const QDateTime now = clock.now();
        QList<EditReminderShowEntry> shows;
        for (const ShowCadence& cadence : s->cadences()) {
            if (cadence.enabled)
                shows.append(
                    { cadence.slug, cadence.title, cadence.upcomingDates(now, 2, clock.zone) });
        }
        scheduleEditReminders(c->pendingRequests(), *c, s->masterEnabled(), s->cadenceEnabled(),
            shows, s->dayOffsets(), s->reminderHour(), s->reminderMinute(), count,
            s->uneditedNudgeEnabled(), s->nudgeIntervalDays(), clock);
    };
    if (uneditedCount) {
        plan(*uneditedCount);
        return;
    }
    const QString folder = libraryFolder.isEmpty() ? AppPaths::libraryFolder() : libraryFolder;
    QtConcurrent::run([folder] { return countUneditedProjects(folder); }).then(&settings, plan);
}
