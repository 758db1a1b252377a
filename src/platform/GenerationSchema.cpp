#include "platform/GenerationSchema.h"

#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace
{

using Type = GenerationSchema::Property::Type;

// Larger numbers are not whole in a double any more.
constexpr double kMaxInteger = 9007199254740992.0;

QByteArray typeOnly(const char* type)
{
    return QByteArray("{\"type\":\"") + type + "\"}";
}

QByteArray propertySchema(const GenerationSchema::Property& p)
{
    QByteArray out = "{";
    switch (p.type) {
    case Type::string:
        out += "\"type\":\"string\"";
        break;
    case Type::integer:
        out += "\"type\":\"integer\"";
        break;
    case Type::stringList:
        out += "\"type\":\"array\",\"items\":" + typeOnly("string");
        break;
    case Type::integerList:
        out += "\"type\":\"array\",\"items\":" + typeOnly("integer");
        break;
    case Type::recordList:
        out += "\"type\":\"array\",\"items\":" + (p.element ? p.element->jsonSchema() : "{}");
        break;
    }
    out += ",\"description\":" + GenerationSchema::jsonText(p.description) + "}";
    return out;
}

bool isInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxInteger;
}

void requireList(const QJsonValue& v, const QString& key, bool (*fits)(const QJsonValue&))
{
    if (!v.isArray())
        throw DecodingError(key, QStringLiteral("not a list"));
    for (const QJsonValue& item : v.toArray()) {
        if (!fits(item))
            throw DecodingError(key, QStringLiteral("wrong item type"));
    }
}

} // namespace

GenerationSchema::Property GenerationSchema::string(const QString& name, const QString& description)
{
    return { name, Type::string, description, nullptr };
}

GenerationSchema::Property GenerationSchema::integer(
    const QString& name, const QString& description)
{
    return { name, Type::integer, description, nullptr };
}

GenerationSchema::Property GenerationSchema::stringList(
    const QString& name, const QString& description)
{
    return { name, Type::stringList, description, nullptr };
}

GenerationSchema::Property GenerationSchema::integerList(
    const QString& name, const QString& description)
{
    return { name, Type::integerList, description, nullptr };
}

GenerationSchema::Property GenerationSchema::recordList(
    const QString& name, const QString& description, const GenerationSchema& element)
{
    return { name, Type::recordList, description,
        std::make_shared<const GenerationSchema>(element) };
}

QByteArray GenerationSchema::jsonText(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray GenerationSchema::jsonSchema() const
{
    QByteArray props;
    QByteArray required;
    for (const Property& p : properties) {
        if (!props.isEmpty()) {
            props += ',';
            required += ',';
        }
        props += GenerationSchema::jsonText(p.name) + ':' + propertySchema(p);
        required += GenerationSchema::jsonText(p.name);
    }
    return "{\"type\":\"object\",\"properties\":{" + props + "},\"required\":[" + required
        + "],\"additionalProperties\":false}";
}

QJsonObject GenerationSchema::read(const QJsonValue& answer) const
{
    if (!answer.isObject())
        throw DecodingError(name, QStringLiteral("not an object"));
    const QJsonObject object = answer.toObject();
    for (const Property& p : properties) {
        const QJsonValue v = object.value(p.name);
        switch (p.type) {
        case Type::string:
            if (!v.isString())
                throw DecodingError(p.name, QStringLiteral("not a string"));
            break;
        case Type::integer:
            if (!isInteger(v))
                throw DecodingError(p.name, QStringLiteral("not an integer"));
            break;
        case Type::stringList:
            requireList(v, p.name, [](const QJsonValue& item) { return item.isString(); });
            break;
        case Type::integerList:
            requireList(v, p.name, isInteger);
            break;
        case Type::recordList:
            if (!v.isArray())
                throw DecodingError(p.name, QStringLiteral("not a list"));
            for (const QJsonValue& item : v.toArray()) {
                if (p.element)
                    p.element->read(item);
            }
            break;
        }
    }
    return object;
}
