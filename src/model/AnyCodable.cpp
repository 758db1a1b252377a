#include "model/AnyCodable.h"

#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

AnyCodable AnyCodable::fromBool(bool value)
{
    AnyCodable v;
    v.m_value = value;
    return v;
}

AnyCodable AnyCodable::fromNumber(double value)
{
    AnyCodable v;
    v.m_value = value;
    return v;
}

AnyCodable AnyCodable::fromString(const QString& value)
{
    AnyCodable v;
    v.m_value = value;
    return v;
}

AnyCodable AnyCodable::fromArray(const Array& value)
{
    AnyCodable v;
    v.m_value = value;
    return v;
}

AnyCodable AnyCodable::fromObject(const Object& value)
{
    AnyCodable v;
    v.m_value = value;
    return v;
}

AnyCodable::Kind AnyCodable::kind() const
{
    switch (m_value.index()) {
    case 1: return Kind::Bool;
    case 2: return Kind::Number;
    case 3: return Kind::String;
    case 4: return Kind::Array;
    case 5: return Kind::Object;
    default: return Kind::Null;
    }
}

AnyCodable AnyCodable::fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return null();
    case QJsonValue::Bool:
        return fromBool(value.toBool());
    case QJsonValue::Double:
        return fromNumber(value.toDouble());
    case QJsonValue::String:
        return fromString(value.toString());
    case QJsonValue::Array: {
        Array items;
        const QJsonArray array = value.toArray();
        items.reserve(array.size());
        for (const QJsonValue& element : array)
            items.append(fromJson(element));
        return fromArray(items);
    }
    case QJsonValue::Object: {
        Object members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.insert(it.key(), fromJson(it.value()));
        return fromObject(members);
    }
    case QJsonValue::Undefined:
        break;
    }
    throw DecodingError(QString(), QStringLiteral("unsupported JSON value"));
}

AnyCodable AnyCodable::fromJsonText(const QByteArray& text)
{
    // The parser wants an array or object at the top; wrapping lets any value through.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw DecodingError(QString(), QStringLiteral("unsupported JSON value"));
    return fromJson(doc.array().first());
}

QJsonValue AnyCodable::toJson() const
{
    switch (kind()) {
    case Kind::Bool:
        return toBool();
    case Kind::Number:
        if (!std::isfinite(toNumber()))
            throw EncodingError(QString());
        return toNumber();
    case Kind::String:
        return toString();
    case Kind::Array: {
        QJsonArray array;
        for (const AnyCodable& element : toArray())
            array.append(element.toJson());
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        const Object& members = toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            object.insert(it.key(), it.value().toJson());
        return object;
    }
    case Kind::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

QByteArray AnyCodable::toJsonText() const
{
    QJsonArray wrapper{toJson()};
    QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}
