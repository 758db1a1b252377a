#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The user's settings: a typed key-value store kept as one JSON file, written
// atomically on every change. A value stored with another type reads as absent.
// Lives on the main thread.
class Defaults final : public QObject {
    Q_OBJECT
public:
    // Uses $XDG_CONFIG_HOME/orvanta-studio/defaults.json.
    explicit Defaults(QObject* parent = nullptr);
    explicit Defaults(QString filePath, QObject* parent = nullptr);

    const QString& filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const; // integers read too
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QJsonArray> arrayValue(const QString& key) const;
    std::optional<QJsonObject> objectValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 intValue(const QString& key, qint64 fallback) const { return intValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringValue(const QString& key, const QString& fallback) const { return stringValue(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value); // NaN and infinity are refused
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setArray(const QString& key, const QJsonArray& value);
    void setObject(const QString& key, const QJsonObject& value);
    void remove(const QString& key);

    // Re-reads the file (another instance may have written it).
    void reload();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void store(const QString& key, const QJsonValue& value);
    void save();

    QString m_path;
    QJsonObject m_values;
};
