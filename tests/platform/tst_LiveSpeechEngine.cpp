#include "platform/QuiltraError.h"
#include "platform/speech/LiveSpeechEngine.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// The samples of a sound file as 16 kHz mono floats, through sox's raw output.
QList<float> readMono16k(const QString& path)
{
    const QString raw = path + QStringLiteral(".raw");
    if (!fixtures::run(QStringLiteral("sox"),
            { path, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                QStringLiteral("1"), raw }))
        return {};
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QList<float> out(bytes.size() / qsizetype(sizeof(float)));
    memcpy(out.data(), bytes.constData(), size_t(out.size()) * sizeof(float));
    return out;
}

} // namespace

class TestLiveSpeechEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modelFolderIsFoundByItsLayout()
    {
        const QString installed = SpeechRecognizer::installedModelFolder(QStringLiteral("en-us"));
        QVERIFY(!installed.isEmpty());
        QVERIFY(SpeechRecognizer::isModelFolder(installed));
        QTemporaryDir empty;
        QVERIFY(!SpeechRecognizer::isModelFolder(empty.path()));
        // A folder without its dictionary is no model.
        QVERIFY(QDir().mkpath(empty.filePath(QStringLiteral("en-us"))));
        QFile lm(empty.filePath(QStringLiteral("en-us.lm.bin")));
        QVERIFY(lm.open(QIODevice::WriteOnly));
        lm.close();
        QVERIFY(!SpeechRecognizer::isModelFolder(empty.path()));
        try {
            LiveSpeechEngine engine(empty.path());
            QFAIL("loaded an incomplete model");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), int(SpeechRecognizer::MissingModel));
        }
    }

    void piecesAreTimedFromTheirOwnStart()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("s.wav")),
                      quiet = dir.filePath(QStringLiteral("q.wav")),
                      joined = dir.filePath(QStringLiteral("j.wav"));
        QVERIFY(fixtures::silence(quiet, 1.5, 16000));
        QVERIFY(fixtures::speech(wav, QStringLiteral("hello world")));
        QVERIFY(fixtures::run(QStringLiteral("sox"), { quiet, wav, quiet, joined }));
        const QList<float> piece = readMono16k(joined);
        QVERIFY(!piece.isEmpty());

        LiveSpeechEngine engine(SpeechRecognizer::installedModelFolder(QStringLiteral("en-us")));
        for (int round = 0; round < 2; ++round) {
            const auto segments = engine.transcribe(piece);
            QVERIFY(!segments.isEmpty());
            QString all;
            for (const auto& s : segments)
                all += s.text + QLatin1Char(' ');
            QVERIFY2(all.contains(QStringLiteral("hello")) || all.contains(QStringLiteral("world")),
                qPrintable(all));
            // The speech starts after 1.5 s of quiet in every piece, not later in the second.
            QVERIFY2(segments.first().start > 1.0 && segments.first().start < 2.0,
                qPrintable(QString::number(segments.first().start)));
            QVERIFY(segments.last().end <= double(piece.size()) / 16000.0 + 0.01);
        }
    }
};

QUILTRA_TEST_MAIN(TestLiveSpeechEngine)
#include "tst_LiveSpeechEngine.moc"
