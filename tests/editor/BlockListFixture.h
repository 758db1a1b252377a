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

inline TranscriptBlock showcaseSpeech(
    double start, double end, const QString& text, const QString& speaker)
{
    TranscriptBlock b = makeBlock(start, end, text);
    b.speaker = speaker;
    return b;
}

// All three kinds under two topics: A (five blocks) and B (three), a four-channel
// recording with two microphones, a focus region, a clap and a cut marker.
inline PodProject blockListShowcase()
{
    PodProject p;
    Track t;
    t.name = QStringLiteral("メイン");
    t.fileName = QStringLiteral("main.wav");
    t.channelCount = 4;
    t.micNames = QList<QString> { QStringLiteral("ホスト"), QStringLiteral("ゲスト") };
    p.tracks = { t };
    p.blocks = {
        showcaseSpeech(0, 3.2,
            QStringLiteral("こんにちは、今日のエピソードへようこそ。今回は春の新番組についてゆっく"
                           "り話していきます。"),
            QStringLiteral("話者1")),
        makeBlock(3.2, 5.54, {}, BlockKind::Silence),
        showcaseSpeech(5.54, 9.1,
            QStringLiteral("えーと、まずは先週いただいたお便りから紹介しますね。"),
            QStringLiteral("話者2")),
        makeBlock(0, 1.6, QStringLiteral("Bell"), BlockKind::Sound),
        showcaseSpeech(9.1, 13.4,
            QStringLiteral("ありがとうございます。とても楽しみにしていました。"),
            QStringLiteral("話者1")),
        showcaseSpeech(13.4, 18.0,
            QStringLiteral("本題に入りましょう。今回のテーマは地元の商店街です。"),
            QStringLiteral("話者2")),
        makeBlock(18.0, 19.2, {}, BlockKind::Silence),
        showcaseSpeech(19.2, 24.5,
            QStringLiteral("最後まで聴いてくださってありがとうございました。"),
            QStringLiteral("話者1")),
    };
    p.blocks[3].sourceFileName = QStringLiteral("sound-Bell.wav");
    BlockGroup a;
    a.title = QStringLiteral("オープニングとお便り");
    BlockGroup b;
    b.title = QStringLiteral("本題: 商店街");
    for (int i = 0; i < 5; ++i)
        a.blockIDs.append(p.blocks[i].id);
    for (int i = 5; i < 8; ++i)
        b.blockIDs.append(p.blocks[i].id);
    p.groups = { a, b };
    Marker clap;
    clap.time = 0.5;
    clap.label = QStringLiteral("Clap 1");
    clap.kind = MarkerKind::Clap;
    Marker cut;
    cut.time = 6;
    cut.label = QStringLiteral("えーと");
    cut.kind = MarkerKind::Cut;
    p.markers = { clap, cut };
    FocusRegion host;
    host.name = QStringLiteral("ホスト");
    p.videoDesign.focusRegions = { host };
    p.blocks[4].focusRegionID = host.id;
    return p;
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
    TranscriptBlockList transcribed;
    QList<QPair<QString, QJsonObject>> events;
    std::unique_ptr<BlockListController> list;

    explicit BlockListFixture(const PodProject& project = {})
    {
        document.replaceProject(project, nullptr);
        setUsageEventSink([this](const QString& name, const QJsonObject& properties) {
            events.append({ name, properties });
        });
        list = std::make_unique<BlockListController>(BlockListController::Inputs { document, player,
            toast, defaults, [this] { return primary; }, [this] { return documentPath; },
            [this] { return &undo; }, [] { return QSet<QString>(); },
            [this](const TranscriptBlock& b) { transcribed.append(b); },
            [this](const QString& message) { errors.append(message); } });
    }
    ~BlockListFixture() { setUsageEventSink({}); }

    const PodProject& project() const { return document.project(); }
    const TranscriptBlock& block(int i) const { return document.project().blocks.at(i); }
};
