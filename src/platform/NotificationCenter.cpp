#include "platform/NotificationCenter.h"

#include "platform/AppPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QTimer>

#include <stdexcept>
#include <tuple>

namespace
{

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

auto key(const NotificationTrigger& t)
{
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute);
}

NotificationTrigger minuteOf(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return { d.year(), d.month(), d.day(), t.hour(), t.minute() };
}

NotificationTrigger triggerFromJson(const QJsonObject& t);

QJsonObject triggerToJson(const NotificationTrigger& t)
{
    return QJsonObject { { QStringLiteral("year"), t.year }, { QStringLiteral("month"), t.month },
        { QStringLiteral("day"), t.day }, { QStringLiteral("hour"), t.hour },
        { QStringLiteral("minute"), t.minute } };
}

// The local moment a trigger names; invalid when the calendar has none.
QDateTime momentOf(const NotificationTrigger& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute));
}

int intOf(const QJsonObject& obj, const char* name)
{
    const QJsonValue v = obj.value(QLatin1String(name));
    if (!v.isDouble())
        throw std::runtime_error(name);
    return v.toInt();
}

NotificationTrigger triggerFromJson(const QJsonObject& t)
{
    return NotificationTrigger { intOf(t, "year"), intOf(t, "month"), intOf(t, "day"),
        intOf(t, "hour"), intOf(t, "minute") };
}

} // namespace

NotificationRequest NotificationRequest::fromJson(const QJsonObject& obj)
{
    NotificationRequest r;
    const QJsonValue id = obj.value(QLatin1String("identifier"));
    if (!id.isString())
        throw std::runtime_error("identifier");
    r.identifier = id.toString();
    r.title = obj.value(QLatin1String("title")).toString();
    r.body = obj.value(QLatin1String("body")).toString();
    r.categoryIdentifier = obj.value(QLatin1String("category")).toString();
    const QJsonObject info = obj.value(QLatin1String("userInfo")).toObject();
    for (auto it = info.begin(); it != info.end(); ++it)
        r.userInfo.insert(it.key(), it.value().toString());
    const QJsonValue trigger = obj.value(QLatin1String("trigger"));
    if (trigger.isObject())
        r.trigger = triggerFromJson(trigger.toObject());
    const QJsonValue expiry = obj.value(QLatin1String("expiry"));
    if (expiry.isObject())
        r.expiry = triggerFromJson(expiry.toObject());
    return r;
}

QJsonObject NotificationRequest::toJson() const
{
    QJsonObject obj { { QStringLiteral("identifier"), identifier },
        { QStringLiteral("title"), title }, { QStringLiteral("body"), body } };
    if (!categoryIdentifier.isEmpty())
        obj.insert(QStringLiteral("category"), categoryIdentifier);
    if (!userInfo.isEmpty()) {
        QJsonObject info;
        for (auto it = userInfo.begin(); it != userInfo.end(); ++it)
            info.insert(it.key(), it.value());
        obj.insert(QStringLiteral("userInfo"), info);
    }
    if (trigger)
        obj.insert(QStringLiteral("trigger"), triggerToJson(*trigger));
    if (expiry)
        obj.insert(QStringLiteral("expiry"), triggerToJson(*expiry));
    return obj;
}

NotificationCenter::NotificationCenter(QObject* parent)
    : NotificationCenter(
        AppPaths::applicationDataFolder() + QStringLiteral("/notifications.json"),
        [] { return QDateTime::currentDateTime(); }, parent)
{
}

NotificationCenter::NotificationCenter(QString storePath, Clock clock, QObject* parent)
    : QObject(parent)
    , m_storePath(std::move(storePath))
    , m_clock(std::move(clock))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        deliverDueRequests();
        arm();
    });
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface,
        QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    load();
    // Requests missed while the program was closed go out now, once.
    deliverDueRequests();
    arm();
}

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::add(const NotificationRequest& request)
{
    removePendingRequests({ request.identifier });
    m_pending.append(request);
    save();
    if (!request.trigger)
        deliverDueRequests();
}

void NotificationCenter::removePendingRequests(const QStringList& identifiers)
{
    const qsizetype removed = m_pending.removeIf(
        [&](const NotificationRequest& r) { return identifiers.contains(r.identifier); });
    if (removed > 0)
        save();
}

bool NotificationCenter::isStale(const NotificationRequest& request, const QDateTime& now)
{
    if (request.expiry && key(*request.expiry) <= key(minuteOf(now)))
        return true;
    if (!request.trigger)
        return false;
    const QDateTime moment = momentOf(*request.trigger);
    return moment.isValid() && moment.secsTo(now) > kStaleSeconds;
}

void NotificationCenter::deliverDueRequests()
{
    const QDateTime nowMoment = m_clock().toLocalTime();
    const NotificationTrigger now = minuteOf(nowMoment);
    QList<NotificationRequest> due;
    QList<NotificationRequest> stale;
    m_pending.removeIf([&](const NotificationRequest& r) {
        if (r.trigger && key(*r.trigger) > key(now) && !isStale(r, nowMoment))
            return false;
        (isStale(r, nowMoment) ? stale : due).append(r);
        return true;
    });
    if (due.isEmpty() && stale.isEmpty())
        return;
    // Saved before sending: a crash sends nothing twice.
    save();
    for (const NotificationRequest& r : due)
        send(r);
    // Reminders whose moment is long gone are not sent one by one; one notice says so.
    if (!stale.isEmpty()) {
        NotificationRequest summary;
        summary.identifier = AppPaths::newUuidString();
        summary.title = QStringLiteral("時刻を過ぎたお知らせが %1 件あります").arg(stale.size());
        summary.body
            = QStringLiteral("アプリを閉じている間に、「%1」などのお知らせの時刻が過ぎました。")
                  .arg(stale.first().title);
        send(summary);
    }
}

void NotificationCenter::arm()
{
    // Every minute at least, so time-zone changes and resume are noticed.
    const QDateTime now = m_clock();
    const int msIntoMinute = now.time().second() * 1000 + now.time().msec();
    m_timer->start(qBound(1000, 60000 - msIntoMinute, 60000));
}

void NotificationCenter::send(const NotificationRequest& request)
{
    QStringList actions { QStringLiteral("default"), QString() };
    if (request.categoryIdentifier == QLatin1String(kEditReminderCategory))
        actions << QString::fromLatin1(kEditOpenAction) << QStringLiteral("編集する");
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The body is plain text; servers that read markup must not see any.
    call << QStringLiteral("orvanta-studio") << uint(0) << QStringLiteral("orvanta-studio")
         << request.title << request.body.toHtmlEscaped() << actions
         << QVariantMap { { QStringLiteral("desktop-entry"), QStringLiteral("orvanta-studio") } }
         << int(-1);
    auto* watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    const QString identifier = request.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid())
            m_sent.insert(reply.value(), identifier);
        watcher->deleteLater();
        Q_EMIT delivered(identifier);
    });
}

void NotificationCenter::onActionInvoked(uint id, const QString& action)
{
    if (!m_sent.contains(id))
        return;
    if ((action == QLatin1String("default") || action == QLatin1String(kEditOpenAction))
        && m_onActivated)
        m_onActivated();
}

void NotificationCenter::load()
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray raw = file.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    try {
        // A damaged file is no empty list: the next save would overwrite it.
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            throw std::runtime_error("not a list");
        for (const QJsonValue& v : doc.array())
            m_pending.append(NotificationRequest::fromJson(v.toObject()));
    } catch (...) {
        // Keep what could not be read beside the new list rather than losing it.
        m_pending.clear();
        QFile::remove(m_storePath + QStringLiteral(".bad"));
        QFile::copy(m_storePath, m_storePath + QStringLiteral(".bad"));
    }
}

void NotificationCenter::save() const
{
    QJsonArray array;
    for (const NotificationRequest& r : m_pending)
        array.append(r.toJson());
    QSaveFile file(m_storePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    file.commit();
}

void requestNotificationAuthorizationIfNeeded() { }
