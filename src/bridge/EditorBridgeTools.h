#pragma once

#include "bridge/BridgeRequest.h"
#include "bridge/BridgeResponse.h"

#include "model/AnyCodable.h"
#include "model/Marker.h"
#include "model/TranscriptBlock.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

class EditorBridgeRegistry;

// The methods outside tools call through the bridge: read the registered
// project, delete, restore and split blocks, add and remove markers. Each edit is
// one undoable update of the document. Main thread.
namespace EditorBridgeTools
{

// A method's failure; its message is returned to the client as it is.
class BridgeToolError : public std::exception
{
public:
    explicit BridgeToolError(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

struct BlockSummary {
    QString id;
    double start = 0;
    double end = 0;
    QString text;
    bool isDeleted = false;
    std::optional<QString> speaker; // key left out when absent
    QString kind;

    static BlockSummary of(const TranscriptBlock& block);
    QJsonObject toJson() const; // throws EncodingError for a time that is not finite
};

struct MarkerSummary {
    QString id;
    double time = 0;
    QString label;
    QString kind;

    static MarkerSummary of(const Marker& marker);
    QJsonObject toJson() const;
};

struct ProjectSummary {
    QString name;
    QList<BlockSummary> blocks;
    QList<MarkerSummary> markers;

    QJsonObject toJson() const;
};

// The no-project message, returned by every method while nothing is registered.
QString noProjectMessage();

// Runs the named method against the registry's document. Never throws: every
// failure comes back as the response's error.
BridgeResponse handle(const BridgeRequest& request, EditorBridgeRegistry& registry);

// "[m:ss] speaker: text", the time being the block's start in whole seconds.
QString transcriptLine(const TranscriptBlock& block);

// The summaries as JSON values; null when they cannot be written.
AnyCodable toAnyCodable(const ProjectSummary& summary);
AnyCodable toAnyCodable(const QList<MarkerSummary>& markers);

} // namespace EditorBridgeTools
