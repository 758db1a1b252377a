#pragma once

#include <QList>
#include <QString>

// One spoken cut instruction over block ids, as the editor marks it: the blocks
// to cut and the phrase that asked for it. Made from the cloud's CutSuggestion by
// the editor and directly by the on-device assistant.
namespace CutDetector
{

struct CutRange {
    QList<QString> blockIDs;
    QString phrase;

    bool operator==(const CutRange&) const = default;
};

} // namespace CutDetector
