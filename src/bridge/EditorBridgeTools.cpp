#include "bridge/EditorBridgeTools.h"

#include "bridge/EditorBridgeRegistry.h"

#include "model/BlockSplit.h"
#include "model/EnumText.h"
#include "model/Json.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"
#include "model/RecordId.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <utility>

namespace EditorBridgeTools
{

namespace
{

using Params = std::optional<AnyCodable::Object>;

BridgeToolError missing(const QString& key)
{
    return BridgeToolError(key + QStringLiteral(" が必要です"));
}

const AnyCodable* paramValue(const Params& params, const QString& key)
{
    if (!params)
        return nullptr;
    const auto it = params->constFind(key);
    return it == params->cend() ? nullptr : &it.value();
}

QString stringParam(const Params& params, const QString& key)
{
    const AnyCodable* v = paramValue(params, key);
    if (!v || v->kind() != AnyCodable::Kind::String)
        throw missing(key);
    return v->toString();
}

double numberParam(const Params& params, const QString& key)
{
    const AnyCodable* v = paramValue(params, key);
    if (!v || v->kind() != AnyCodable::Kind::Number)
        throw missing(key);
    return v->toNumber();
}

// Upper case, whatever case the client sent.
QString uuidParam(const Params& params, const QString& key)
{
    const QString text = stringParam(params, key);
    const auto uuid = json::parseUuid(text);
    if (!uuid)
        throw BridgeToolError(key + QStringLiteral(" が不正なIDです: ") + text);
    return *uuid;
}

// A text parameter that falls back when absent or of another type.
QString textOr(const Params& params, const QString& key, const QString& fallback)
{
    const AnyCodable* v = paramValue(params, key);
    if (!v || v->kind() != AnyCodable::Kind::String)
        return fallback;
    return v->toString();
}

QuiltraDocument& documentOf(const EditorBridgeRegistry& registry)
{
    QuiltraDocument* document = registry.currentDocument();
    if (!document)
        throw BridgeToolError(noProjectMessage());
    return *document;
}

bool sameId(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

BridgeToolError blockNotFound(const QString& id)
{
    return BridgeToolError(QStringLiteral("ブロックが見つかりません: ") + id);
}

ProjectSummary summaryOf(const PodProject& project)
{
    ProjectSummary summary { .name = project.name, .blocks = {}, .markers = {} };
    summary.blocks.reserve(project.blocks.size());
    for (const TranscriptBlock& block : project.blocks)
        summary.blocks.append(BlockSummary::of(block));
    summary.markers.reserve(project.markers.size());
    for (const Marker& marker : project.markers)
        summary.markers.append(MarkerSummary::of(marker));
    return summary;
}

AnyCodable getProject(const Params&, EditorBridgeRegistry& registry)
{
    return toAnyCodable(summaryOf(documentOf(registry).project()));
}

AnyCodable getTranscript(const Params&, EditorBridgeRegistry& registry)
{
    QStringList lines;
    for (const TranscriptBlock& block : documentOf(registry).project().blocks) {
        if (!block.isDeleted && !block.text.isEmpty())
            lines.append(transcriptLine(block));
    }
    return AnyCodable::fromString(lines.join(QLatin1Char('\n')));
}

AnyCodable setBlockDeleted(const Params& params, bool deleted, EditorBridgeRegistry& registry)
{
    const QString blockId = uuidParam(params, QStringLiteral("blockID"));
    QuiltraDocument& document = documentOf(registry);
    bool found = false;
    document.updateProject(registry.currentUndoStack(), [&](PodProject& project) {
        for (qsizetype i = 0; i < project.blocks.size(); ++i) {
            if (sameId(project.blocks.at(i).id, blockId)) {
                project.blocks[i].isDeleted = deleted;
                found = true;
                return;
            }
        }
    });
    if (!found)
        throw blockNotFound(blockId);
    return AnyCodable::fromBool(true);
}

AnyCodable splitBlock(const Params& params, EditorBridgeRegistry& registry)
{
    const QString blockId = uuidParam(params, QStringLiteral("blockID"));
    const double t = numberParam(params, QStringLiteral("atTime"));
    QuiltraDocument& document = documentOf(registry);

    const PodProject& project = document.project();
    const auto block = std::find_if(project.blocks.cbegin(), project.blocks.cend(),
        [&](const TranscriptBlock& b) { return sameId(b.id, blockId); });
    if (block == project.blocks.cend())
        throw blockNotFound(blockId);
    const BlockSplitResult split = splitBlockAt(*block, t, project.transcriptionLanguage);
    switch (split.refusal) {
    case BlockSplitRefusal::outsideBlock:
        throw BridgeToolError(
            QStringLiteral("分割位置がブロック範囲の内側(端から0.1秒以上)にありません"));
    case BlockSplitRefusal::tooNearBoundary:
        throw BridgeToolError(QStringLiteral("この位置では分割できません(単語境界が近すぎます)。"));
    case BlockSplitRefusal::none:
        break;
    }
    document.updateProject(
        registry.currentUndoStack(), [&](PodProject& p) { applyBlockHalves(p, *split.halves); });
    return AnyCodable::fromObject(
        { { QStringLiteral("newBlockID"), AnyCodable::fromString(split.halves->second.id) } });
}

AnyCodable listMarkers(const Params&, EditorBridgeRegistry& registry)
{
    QList<MarkerSummary> markers;
    for (const Marker& marker : documentOf(registry).project().markers)
        markers.append(MarkerSummary::of(marker));
    return toAnyCodable(markers);
}

AnyCodable addMarker(const Params& params, EditorBridgeRegistry& registry)
{
    const double time = numberParam(params, QStringLiteral("time"));
    const QString label = textOr(params, QStringLiteral("label"), QStringLiteral("AI"));
    const QString kindText = textOr(params, QStringLiteral("kind"), QStringLiteral("manual"));
    QuiltraDocument& document = documentOf(registry);

    const Marker marker { .id = newRecordId(),
        .time = time,
        .label = label,
        .kind = enumFromText<MarkerKind>(kindText).value_or(MarkerKind::Manual) };
    document.updateProject(registry.currentUndoStack(), [&](PodProject& project) {
        project.markers.append(marker);
        sortMarkersByTime(project.markers);
    });
    return AnyCodable::fromObject({ { QStringLiteral("id"), AnyCodable::fromString(marker.id) } });
}

AnyCodable removeMarker(const Params& params, EditorBridgeRegistry& registry)
{
    const QString markerId = uuidParam(params, QStringLiteral("markerID"));
    QuiltraDocument& document = documentOf(registry);
    bool found = false;
    document.updateProject(registry.currentUndoStack(), [&](PodProject& project) {
        found = project.markers.removeIf([&](const Marker& marker) {
            return sameId(marker.id, markerId);
        }) > 0;
    });
    if (!found)
        throw BridgeToolError(QStringLiteral("マーカーが見つかりません: ") + markerId);
    return AnyCodable::fromBool(true);
}

AnyCodable run(const BridgeRequest& request, EditorBridgeRegistry& registry)
{
    const QString& m = request.method;
    const Params& params = request.params;
    if (m == QLatin1String("get_project"))
        return getProject(params, registry);
    if (m == QLatin1String("get_transcript"))
        return getTranscript(params, registry);
    if (m == QLatin1String("delete_block"))
        return setBlockDeleted(params, true, registry);
    if (m == QLatin1String("restore_block"))
        return setBlockDeleted(params, false, registry);
    if (m == QLatin1String("split_block"))
        return splitBlock(params, registry);
    if (m == QLatin1String("list_markers"))
        return listMarkers(params, registry);
    if (m == QLatin1String("add_marker"))
        return addMarker(params, registry);
    if (m == QLatin1String("remove_marker"))
        return removeMarker(params, registry);
    throw BridgeToolError(QStringLiteral("unknown method: ") + m);
}

} // namespace

BridgeToolError::BridgeToolError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

BlockSummary BlockSummary::of(const TranscriptBlock& block)
{
    return BlockSummary { .id = block.id.toUpper(),
        .start = block.start,
        .end = block.end,
        .text = block.text,
        .isDeleted = block.isDeleted,
        .speaker = block.speaker,
        .kind = enumText(block.kind) };
}

QJsonObject BlockSummary::toJson() const
{
    QJsonObject obj {
        { QStringLiteral("id"), id },
        { QStringLiteral("start"), json::number(start, QStringLiteral("start")) },
        { QStringLiteral("end"), json::number(end, QStringLiteral("end")) },
        { QStringLiteral("text"), text },
        { QStringLiteral("isDeleted"), isDeleted },
        { QStringLiteral("kind"), kind },
    };
    if (speaker)
        obj.insert(QStringLiteral("speaker"), *speaker);
    return obj;
}

MarkerSummary MarkerSummary::of(const Marker& marker)
{
    return MarkerSummary { .id = marker.id.toUpper(),
        .time = marker.time,
        .label = marker.label,
        .kind = enumText(marker.kind) };
}

QJsonObject MarkerSummary::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("time"), json::number(time, QStringLiteral("time")) },
        { QStringLiteral("label"), label },
        { QStringLiteral("kind"), kind },
    };
}

QJsonObject ProjectSummary::toJson() const
{
    return QJsonObject {
        { QStringLiteral("name"), name },
        { QStringLiteral("blocks"), json::writeObjects(blocks) },
        { QStringLiteral("markers"), json::writeObjects(markers) },
    };
}

QString noProjectMessage()
{
    return QStringLiteral(
        "Orvanta Studio で編集中のプロジェクトがありません(編集モードでアプリを開いてください)");
}

BridgeResponse handle(const BridgeRequest& request, EditorBridgeRegistry& registry)
{
    try {
        return BridgeResponse::success(request.id, run(request, registry));
    } catch (const BridgeToolError& error) {
        return BridgeResponse::failure(request.id, error.message());
    } catch (const QuiltraError& error) {
        return BridgeResponse::failure(request.id, error.message());
    } catch (const std::exception& error) {
        return BridgeResponse::failure(request.id, QString::fromUtf8(error.what()));
    }
}

QString transcriptLine(const TranscriptBlock& block)
{
    // Stored times lie within a day; the clamp only keeps the conversion defined.
    const auto s = static_cast<long long>(std::trunc(std::clamp(block.start, -1e15, 1e15)));
    QString line = QString::asprintf("[%lld:%02lld] ", s / 60, s % 60);
    if (block.speaker)
        line += *block.speaker + QStringLiteral(": ");
    return line + block.text;
}

AnyCodable toAnyCodable(const ProjectSummary& summary)
{
    try {
        return AnyCodable::fromJson(summary.toJson());
    } catch (const std::exception&) {
        return AnyCodable::null();
    }
}

AnyCodable toAnyCodable(const QList<MarkerSummary>& markers)
{
    try {
        return AnyCodable::fromJson(json::writeObjects(markers));
    } catch (const std::exception&) {
        return AnyCodable::null();
    }
}

} // namespace EditorBridgeTools
