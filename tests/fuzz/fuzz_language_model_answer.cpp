// The local language model's chat answer: the first choice's message content must be
// a JSON object that fits the schema asked for. Anything else is QuiltraError
// (BadAnswer); what is read fits the schema and reads again unchanged.
#include "fuzz/FuzzTarget.h"

#include "fuzz/SchemaCheck.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const GenerationSchema& schema = fuzz::sampleSchema();
    QJsonObject read;
    try {
        read = LanguageModel::readAnswer(input, schema);
    } catch (const QuiltraError& e) {
        FUZZ_CHECK(e.code() == LanguageModel::BadAnswer && !e.message().isEmpty(), input);
        return 0;
    }
    fuzz::checkFitsSchema(schema, read, input);
    FUZZ_CHECK(schema.read(read) == read, input);
    return 0;
}
