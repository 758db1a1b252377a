#include "hosting/CutSuggestion.h"

#include "hosting/RecordFields.h"

#include <algorithm>

std::optional<CutSuggestion> CutSuggestion::fromJsonObject(const QJsonObject& obj)
{
    const std::optional<qint64> start
        = recordfields::integer(obj.value(QStringLiteral("startIndex")));
    if (!start)
        return std::nullopt;
    const qint64 end
        = recordfields::integer(obj.value(QStringLiteral("endIndex"))).value_or(*start);
    CutSuggestion cut;
    cut.startIndex = std::min(*start, end);
    cut.endIndex = std::max(*start, end);
    cut.phrase = obj.value(QStringLiteral("phrase")).toString();
    return cut;
}
