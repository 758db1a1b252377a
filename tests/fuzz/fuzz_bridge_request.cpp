// Request lines of the editor bridge, as the server reads them, dispatched on a
// scratch document. Each answer is one line of JSON; every edit stays writable and
// undoing them all gives back the project the requests started from.
#include "fuzz/FuzzTarget.h"

#include "bridge/BridgeRequest.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "bridge/EditorBridgeTools.h"
#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUndoStack>

namespace
{

TranscriptBlock block(const char* id, double start, double end, const QString& text)
{
    TranscriptBlock b;
    b.id = QString::fromLatin1(id);
    b.start = start;
    b.end = end;
    b.text = text;
    return b;
}

// The ids the seed requests name, so the fuzzer starts from edits that land.
PodProject scratchProject()
{
    PodProject p;
    p.name = QStringLiteral("試し");
    TranscriptBlock first
        = block("11111111-1111-4111-8111-111111111111", 0, 5, QStringLiteral("こんにちは世界"));
    first.speaker = QStringLiteral("A");
    first.words = { WordTimestamp { .text = QStringLiteral("こんにちは"), .start = 0, .end = 1 } };
    TranscriptBlock deleted
        = block("22222222-2222-4222-8222-222222222222", 5, 9, QStringLiteral("消えた"));
    deleted.isDeleted = true;
    p.blocks = { first, deleted,
        block("33333333-3333-4333-8333-333333333333", 9, 9.15, QStringLiteral("短い")) };
    p.markers = { Marker { .id = QStringLiteral("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"),
        .time = 2,
        .label = QStringLiteral("拍手"),
        .kind = MarkerKind::Clap } };
    return p;
}

void checkAnswer(const QByteArray& answer, const QByteArray& input)
{
    if (answer.isEmpty())
        return;
    FUZZ_CHECK(
        answer.endsWith('\n') && answer.count('\n') == 1, input + "\n--- answer:\n" + answer);
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isObject(), input + "\n" + answer);
    const QJsonObject obj = doc.object();
    FUZZ_CHECK(obj.contains(QStringLiteral("result")) != obj.contains(QStringLiteral("error")),
        input + "\n" + answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    static const PodProject start = scratchProject();
    const QByteArray input = fuzz::bytes(data, size);

    QuiltraDocument document;
    document.replaceProject(start, nullptr);
    QUndoStack undo;
    EditorBridgeRegistry registry;
    registry.setCurrentDocument(&document);
    registry.setCurrentUndoStack(&undo);

    for (const QByteArray& line : input.split('\n')) {
        if (line.size() > EditorBridgeServer::kMaxLineBytes)
            continue; // the server closes the connection before reading it
        const auto request = BridgeRequest::fromLine(line);
        if (!request)
            continue;
        checkAnswer(EditorBridgeTools::handle(*request, registry).toLine(), input);
    }

    // What the edits left is saved and read back as it is.
    QByteArray saved;
    try {
        saved = projectjson::encode(document.project());
    } catch (const EncodingError&) {
        fuzz::fail("an edited project cannot be saved", input);
    }
    FUZZ_CHECK(projectjson::decode(saved) == document.project(), input + "\n" + saved);

    undo.setIndex(0);
    FUZZ_CHECK(document.project() == start, input);
    return 0;
}
