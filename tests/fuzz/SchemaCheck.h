#pragma once

#include "fuzz/FuzzTarget.h"
#include "platform/GenerationSchema.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

// The schema the answer-reader targets use (every kind of property, a nested record)
// and an independent check that a value fits it.
namespace fuzz
{

inline const GenerationSchema& sampleSchema()
{
    static const GenerationSchema schema = [] {
        GenerationSchema item { QStringLiteral("Cut"),
            { GenerationSchema::integer(
                  QStringLiteral("startIndex"), QStringLiteral("first block")),
                GenerationSchema::string(QStringLiteral("reason"), QStringLiteral("why")) } };
        return GenerationSchema { QStringLiteral("Answer"),
            { GenerationSchema::string(QStringLiteral("title"), QStringLiteral("a title")),
                GenerationSchema::integer(QStringLiteral("count"), QStringLiteral("a number")),
                GenerationSchema::stringList(QStringLiteral("tags"), QStringLiteral("words")),
                GenerationSchema::integerList(QStringLiteral("indices"), QStringLiteral("blocks")),
                GenerationSchema::recordList(
                    QStringLiteral("cuts"), QStringLiteral("cuts"), item) } };
    }();
    return schema;
}

inline bool isWhole(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
}

inline void checkFitsSchema(
    const GenerationSchema& schema, const QJsonObject& o, const QByteArray& input)
{
    using Type = GenerationSchema::Property::Type;
    for (const GenerationSchema::Property& p : schema.properties) {
        const QJsonValue v = o.value(p.name);
        switch (p.type) {
        case Type::string:
            FUZZ_CHECK(v.isString(), input);
            break;
        case Type::integer:
            FUZZ_CHECK(isWhole(v), input);
            break;
        case Type::stringList:
            FUZZ_CHECK(v.isArray(), input);
            for (const QJsonValue& item : v.toArray())
                FUZZ_CHECK(item.isString(), input);
            break;
        case Type::integerList:
            FUZZ_CHECK(v.isArray(), input);
            for (const QJsonValue& item : v.toArray())
                FUZZ_CHECK(isWhole(item), input);
            break;
        case Type::recordList:
            FUZZ_CHECK(v.isArray(), input);
            for (const QJsonValue& item : v.toArray()) {
                FUZZ_CHECK(item.isObject(), input);
                checkFitsSchema(*p.element, item.toObject(), input);
            }
            break;
        }
    }
}

} // namespace fuzz
