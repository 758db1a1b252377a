// An answer checked against a generation schema. Only DecodingError is thrown; an
// answer that passes holds every property with its declared type (whole integers
// within ±2^53, nested records likewise), and passes again unchanged.
#include "fuzz/FuzzTarget.h"

#include "fuzz/SchemaCheck.h"
#include "platform/GenerationSchema.h"
#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const GenerationSchema& schema = fuzz::sampleSchema();
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    const QJsonValue answer = doc.isObject() ? QJsonValue(doc.object())
        : doc.isArray()                      ? QJsonValue(doc.array())
                                             : QJsonValue(QString::fromUtf8(input));
    QJsonObject read;
    try {
        read = schema.read(answer);
    } catch (const DecodingError&) {
        return 0;
    }
    FUZZ_CHECK(answer.isObject(), input);
    fuzz::checkFitsSchema(schema, read, input);
    FUZZ_CHECK(schema.read(read) == read, input);
    return 0;
}
