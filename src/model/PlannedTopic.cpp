#include "model/PlannedTopic.h"

#include "model/Json.h"

PlannedTopic PlannedTopic::fromJson(const QJsonObject& obj)
{
    const auto storedId = json::optionalUuid(obj, QStringLiteral("id"));
    PlannedTopic t { .id = storedId ? *storedId : newRecordId() };
    t.title = json::requireString(obj, QStringLiteral("title"));
    t.note = json::optionalString(obj, QStringLiteral("note"));
    t.isDone = json::optionalBool(obj, QStringLiteral("isDone"), false);
    t.isSuggested = json::optionalBool(obj, QStringLiteral("isSuggested"), false);
    t.keyPhrases = json::requireStrings(
        json::optionalArray(obj, QStringLiteral("keyPhrases")), QStringLiteral("keyPhrases"));
    return t;
}

QJsonObject PlannedTopic::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("title"), title },
        { QStringLiteral("note"), note },
        { QStringLiteral("isDone"), isDone },
        { QStringLiteral("isSuggested"), isSuggested },
        { QStringLiteral("keyPhrases"), json::writeStrings(keyPhrases) },
    };
}
