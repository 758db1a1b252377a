#pragma once

#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockListController.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/UsageEvents.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

inline TranscriptBlock makeBlock(
    double start, double end, const QString& text, BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.kind = kind;
    return b;
}

// One block list over a document of its own: the window's pieces, the errors the
// list reported and the usage events it recorded.
struct BlockListFixture {
    QTemporaryDir dir;
    QuiltraDocument document;
    PlaybackEngine player;
    ToastCenter toast;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    QUndoStack undo;
    std::optional<QString> primary;
    QString documentPath;
    QStringList errors;
    QList<TranscriptBlock> transcribed;
    QList<QPair<QString, QJsonObject>> events;
    std::unique_ptr<BlockListController> list;

    explicit BlockListFixture(const PodProject& project = {})
    {
        document.replaceProject(project, nullptr);
        setUsageEventSink([this](const QString& name, const QJsonObject& properties) {
            events.append({ name, properties });
        });
        list = std::make_unique<BlockListController>(BlockListController::Inputs {
            document, player, toast, defaults, [this] { return primary; },
            [this] { return documentPath; }, [this] { return &undo; }, [] { return QSet<QString>(); },
            [this](const TranscriptBlock& b) { transcribed.append(b); },
            [this](const QString& message) { errors.append(message); } });
    }
    ~BlockListFixture() { setUsageEventSink({}); }

    const PodProject& project() const { return document.project(); }
    const TranscriptBlock& block(int i) const { return document.project().blocks.at(i); }
};
