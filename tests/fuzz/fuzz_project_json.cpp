// "project.json" as the document reads it (the strict fast reader for the blocks,
// QJsonDocument for the rest) against QJsonDocument alone: both refuse the text, or
// both give a project that is written back to the same bytes.
#include "fuzz/FuzzTarget.h"

#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "platform/QuiltraError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <optional>

namespace
{

std::optional<PodProject> readByQt(const QByteArray& text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    try {
        return PodProject::fromJson(doc.object());
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<PodProject> readByDocument(const QByteArray& text)
{
    try {
        return projectjson::decode(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Records stored without an id get a fresh one on each read; those ids are not
// the reader's to agree on.
QByteArray withoutFreshIds(QByteArray written, const QByteArray& input)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    const QByteArray known = input.toUpper();
    const QString text = QString::fromUtf8(written);
    QByteArray out;
    qsizetype from = 0;
    auto it = uuid.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from).toUtf8();
        out += known.contains(m.captured().toUtf8()) ? m.captured().toUtf8() : QByteArray("FRESH");
        from = m.capturedEnd();
    }
    out += text.mid(from).toUtf8();
    return out;
}

QByteArray written(const PodProject& project, const QByteArray& input)
{
    try {
        return withoutFreshIds(projectjson::encode(project), input);
    } catch (const EncodingError& e) {
        return QByteArray("EncodingError: ") + e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray text = fuzz::bytes(data, size);
    const std::optional<PodProject> byDocument = readByDocument(text);
    const std::optional<PodProject> byQt = readByQt(text);
    FUZZ_CHECK(byDocument.has_value() == byQt.has_value(), text);
    if (!byDocument)
        return 0;
    const QByteArray a = written(*byDocument, text);
    const QByteArray b = written(*byQt, text);
    FUZZ_CHECK(a == b, text + "\n--- document read:\n" + a + "\n--- Qt read:\n" + b);
    return 0;
}
