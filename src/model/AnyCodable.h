#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <concepts>
#include <functional>
#include <variant>

// A JSON value of any shape, for free-form payloads. A plain value: copies are
// independent and may cross threads. Numbers are always held as 64-bit floats.
class AnyCodable {
public:
    enum class Kind { Bool, Number, String, Array, Object, Null };
    using Array = QList<AnyCodable>;
    using Object = QMap<QString, AnyCodable>;

    AnyCodable() = default; // null
    static AnyCodable null() { return {}; }
    static AnyCodable fromBool(bool value);
    static AnyCodable fromNumber(double value);
    static AnyCodable fromString(const QString& value);
    static AnyCodable fromArray(const Array& value);
    static AnyCodable fromObject(const Object& value);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    // The payload; each throws std::bad_variant_access for another kind.
    bool toBool() const { return std::get<bool>(m_value); }
    double toNumber() const { return std::get<double>(m_value); }
    const QString& toString() const { return std::get<QString>(m_value); }
    const Array& toArray() const { return std::get<Array>(m_value); }
    const Object& toObject() const { return std::get<Object>(m_value); }

    // Decodes one JSON value; the value's own JSON type decides the case. Throws
    // DecodingError ("unsupported JSON value") for anything else (undefined).
    static AnyCodable fromJson(const QJsonValue& value);
    // Decodes one JSON text whose top level may be any value, scalars included.
    static AnyCodable fromJsonText(const QByteArray& text);
    // Throws EncodingError for a number that is not finite.
    QJsonValue toJson() const;
    QByteArray toJsonText() const; // compact

    // Wraps any value that can write itself as JSON, so it can be encoded in place
    // (no extra level of nesting) where an AnyCodable is expected.
    class EncodableWrapper {
    public:
        template <typename T>
            requires requires(const T& v) { QJsonValue(v.toJson()); }
        explicit EncodableWrapper(T value)
            : m_encode([v = std::move(value)] { return QJsonValue(v.toJson()); })
        {
        }
        QJsonValue toJson() const { return m_encode(); }

    private:
        std::function<QJsonValue()> m_encode;
    };

private:
    std::variant<std::monostate, bool, double, QString, Array, Object> m_value;
};
