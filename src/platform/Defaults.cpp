#include "platform/Defaults.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

namespace {

// Binary values are kept as {"$data": "<base64>"} so they never read as strings.
const QString kDataTag = QStringLiteral("$data");

bool isDataObject(const QJsonValue& v)
{
    return v.isObject() && v.toObject().size() == 1 && v.toObject().value(kDataTag).isString();
}

} // namespace

Defaults::Defaults(QObject* parent)
    : Defaults(AppPaths::configFolder() + QStringLiteral("/defaults.json"), parent)
{
}

Defaults::Defaults(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
    reload();
}

void Defaults::reload()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_values = {};
        return;
    }
    const QByteArray raw = file.readAll();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file aside rather than overwriting it on the next write.
        QFile::remove(m_path + QStringLiteral(".damaged"));
        QFile::copy(m_path, m_path + QStringLiteral(".damaged"));
        m_values = {};
        return;
    }
    m_values = doc.object();
}

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> Defaults::intValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::Double)
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> Defaults::doubleValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::Double)
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::String)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> Defaults::dataValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!isDataObject(v))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(v.toObject().value(kDataTag).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QJsonArray> Defaults::arrayValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::Array)
        return std::nullopt;
    return v.toArray();
}

std::optional<QJsonObject> Defaults::objectValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.type() != QJsonValue::Object || isDataObject(v))
        return std::nullopt;
    return v.toObject();
}

void Defaults::setBool(const QString& key, bool value) { store(key, value); }
void Defaults::setInt(const QString& key, qint64 value) { store(key, value); }
void Defaults::setString(const QString& key, const QString& value) { store(key, value); }
void Defaults::setArray(const QString& key, const QJsonArray& value) { store(key, value); }
void Defaults::setObject(const QString& key, const QJsonObject& value) { store(key, value); }

void Defaults::setDouble(const QString& key, double value)
{
    if (!std::isfinite(value))
        return;
    store(key, value);
}

void Defaults::setData(const QString& key, const QByteArray& value)
{
    store(key, QJsonObject{{kDataTag, QString::fromLatin1(value.toBase64())}});
}

void Defaults::remove(const QString& key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
    Q_EMIT valueChanged(key);
}

void Defaults::store(const QString& key, const QJsonValue& value)
{
    if (m_values.value(key) == value && m_values.contains(key))
        return;
    m_values.insert(key, value);
    save();
    Q_EMIT valueChanged(key);
}

void Defaults::save()
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    file.commit();
}
