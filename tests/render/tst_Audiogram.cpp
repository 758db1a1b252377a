#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "render/Audiogram.h"
#include "render/CaptionRenderer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

using namespace Audiogram;

Q_DECLARE_METATYPE(TelopStyle)

namespace
{

// A float WAV whose channel c holds fill(c, i) at frame i.
template <typename F>
bool writeWav(const QString& path, int rate, int channels, qint64 frames, F fill)
{
    std::vector<std::vector<float>> data(
        size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    std::vector<float*> ptrs;
    for (int c = 0; c < channels; ++c) {
        for (qint64 i = 0; i < frames; ++i)
            data[size_t(c)][size_t(i)] = fill(c, i);
        ptrs.push_back(data[size_t(c)].data());
    }
    AudioFileWriter writer(path, AudioFileFormat::wavFloat(rate, channels));
    writer.write(ptrs.data(), frames);
    writer.close();
    return true;
}

int countFrames(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
            "stream=nb_read_frames,codec_name,width,height", "-of", "csv=p=0", path });
    p.waitForFinished(60000);
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
    return parts.size() == 4 && parts[0] == QStringLiteral("h264") ? parts[3].toInt() : -1;
}

// Columns along the middle row that differ from the pixel at the far left.
int runsOnRow(const QImage& image, int y)
{
    const QRgb background = image.pixel(0, y);
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        const bool lit = qGreen(c) > qGreen(background) + 60;
        if (lit && !inside)
            ++runs;
        inside = lit;
    }
    return runs;
}

QImage frameOf(const AudiogramLook& look, double t, const QList<float>& levels = { 0.0f })
{
    QImage image(540, 960, QImage::Format_RGB32);
    image.fill(audiogramColor(look.topColorHex, 1));
    QHash<QString, QImage> cache;
    drawAudiogramFrame(image, t, 10, levels, look, cache);
    return image;
}

// True when any pixel inside rect differs from the same pixel of other.
bool differsIn(const QImage& a, const QImage& b, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
    return false;
}

} // namespace

class tst_Audiogram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("1.00 s of silence") << qint64(48000) << 1 << QList<float>(50, 0.0f);
        QList<float> partial(51, 0.0f);
        QTest::newRow("1.01 s: a last short window") << qint64(48480) << 1 << partial;
    }

    void levels()
    {
        QFETCH(qint64, frames);
        QFETCH(int, channels);
        QFETCH(QList<float>, expected);
        const QString path = m_dir.filePath(QStringLiteral("levels-%1.wav").arg(frames));
        QVERIFY(writeWav(path, 48000, channels, frames, [](int, qint64) { return 0.0f; }));
        QCOMPARE(audiogramLevels(path, kLevelsPerSecond), expected);
    }

    void levelsTakeThePeakOfAllChannels()
    {
        // Window 0: left 0.5, right −0.8; window 1: 0.5 alone; window 2: the last
        // 480 frames at 0.25.
        const QString path = m_dir.filePath(QStringLiteral("peaks.wav"));
        QVERIFY(writeWav(path, 48000, 2, 960 * 2 + 480, [](int c, qint64 i) {
            if (i == 100)
                return c == 0 ? 0.5f : -0.8f;
            if (i == 1500 && c == 1)
                return 0.5f;
            if (i == 2000)
                return -0.25f;
            return 0.0f;
        }));
        const QList<float> levels = audiogramLevels(path, kLevelsPerSecond);
        QCOMPARE(levels.size(), 3);
        QCOMPARE(levels[0], 1.0f);
        QVERIFY(qAbs(levels[1] - 0.7f) < 1e-6);
        QVERIFY(qAbs(levels[2] - 0.35f) < 1e-6);
    }

    void levelsOfAnUnreadableFileFail()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            audiogramLevels(m_dir.filePath(QStringLiteral("absent.wav")), kLevelsPerSecond));
    }

    void colours_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("with #") << "#7FE8A6" << QColor(127, 232, 166);
        QTest::newRow("without #") << "7FE8A6" << QColor(127, 232, 166);
        QTest::newRow("lower case") << "#7fe8a6" << QColor(127, 232, 166);
        QTest::newRow("extra leading digits") << "#AB7FE8A6" << QColor(127, 232, 166);
        QTest::newRow("not hexadecimal") << "#GGHHII" << QColor(0, 0, 0);
        QTest::newRow("empty") << "" << QColor(0, 0, 0);
        QTest::newRow("only #") << "#" << QColor(0, 0, 0);
        QTest::newRow("too long for 64 bits") << "#11112222333344445" << QColor(0, 0, 0);
    }

    void colours()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, expected);
        const QColor c = audiogramColor(hex, 0.5);
        QCOMPARE(c.red(), expected.red());
        QCOMPARE(c.green(), expected.green());
        QCOMPARE(c.blue(), expected.blue());
        QVERIFY(qAbs(c.alphaF() - 0.5) < 0.01);
    }

    void levelLookup_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<double>("t");
        QTest::addColumn<float>("expected");
        QList<float> ramp;
        for (int i = 0; i < 120; ++i)
            ramp.append(float(i) / 1000.0f);
        QTest::newRow("2.0 s reads slice 100") << ramp << 2.0 << 0.1f;
        QTest::newRow("past the end reads the last") << ramp << 9.0 << 0.119f;
        QTest::newRow("one level") << QList<float> { 0.4f } << 5.0 << 0.4f;
        QTest::newRow("no levels") << QList<float> {} << 1.0 << 0.0f;
    }

    void levelLookup()
    {
        QFETCH(QList<float>, levels);
        QFETCH(double, t);
        QFETCH(float, expected);
        QCOMPARE(levelAt(levels, t), expected);
    }

    // The picture.

    void barsPerAspect_data()
    {
        QTest::addColumn<VideoExportOptions::Aspect>("aspect");
        QTest::addColumn<int>("bars");
        QTest::newRow("portrait") << VideoExportOptions::Aspect::Portrait << 40;
        QTest::newRow("landscape") << VideoExportOptions::Aspect::Landscape << 56;
        QTest::newRow("square") << VideoExportOptions::Aspect::Square << 56;
    }

    void barsPerAspect()
    {
        QFETCH(VideoExportOptions::Aspect, aspect);
        QFETCH(int, bars);
        AudiogramLook look;
        look.aspect = aspect;
        QCOMPARE(runsOnRow(frameOf(look, 0.5), 480), bars);
    }

    void louderBarsAreTaller()
    {
        AudiogramLook look;
        const QImage quiet = frameOf(look, 0.5, { 0.0f });
        const QImage loud = frameOf(look, 0.5, { 1.0f });
        // 0.34 of the height at full level reaches far above the centre row.
        QCOMPARE(runsOnRow(quiet, 480 - 60), 0);
        QVERIFY(runsOnRow(loud, 480 - 60) > 20);
        // A title makes room: bars reach only 0.28 of the height.
        look.title = QStringLiteral("番組");
        const QImage titled = frameOf(look, 0.5, { 1.0f });
        QVERIFY(runsOnRow(loud, 480 - 150) > runsOnRow(titled, 480 - 150));
    }

    void titleIsDrawnOnlyWhenSet()
    {
        AudiogramLook look;
        const QImage bare = frameOf(look, 1);
        look.title = QStringLiteral("ポッドキャスト");
        const QImage titled = frameOf(look, 1);
        const QRect titleBox(43, 96, 454, 60);
        QVERIFY(!differsIn(bare, frameOf(AudiogramLook(), 1), titleBox));
        QVERIFY(differsIn(bare, titled, titleBox));
    }

    void captionsAreShownInTheirTime()
    {
        AudiogramLook look;
        look.captions = { { QStringLiteral("はじめ"), 0, 2 }, { QStringLiteral("つぎ"), 1, 2 } };
        AudiogramLook first = look;
        first.captions = { look.captions.first() };
        AudiogramLook none;
        const QRect captionBand(0, int(960 * 0.8), 540, int(960 * 0.12));
        // Overlapping in time: the earlier one in the list.
        QCOMPARE(frameOf(look, 1.5), frameOf(first, 1.5));
        QVERIFY(differsIn(frameOf(look, 1.5), frameOf(none, 1.5), captionBand));
        // After both have ended nothing is drawn.
        QCOMPARE(frameOf(look, 3.0), frameOf(none, 3.0));
    }

    void customPositionIsClamped()
    {
        AudiogramLook look;
        look.captionStyle.customPos = true;
        look.captionStyle.posX = 1.3;
        look.captionStyle.posY = 0.5;
        look.captions = { { QStringLiteral("みぎ"), 0, 5 } };
        AudiogramLook none;
        const QImage with = frameOf(look, 0.2);
        const QImage without = frameOf(none, 0.2);
        // Against the right edge: nothing in the left half of the middle band.
        QVERIFY(differsIn(with, without, QRect(460, 400, 60, 160)));
        QVERIFY(!differsIn(with, without, QRect(0, 380, 250, 40)));
    }

    // A short's frame is 1080 × 1920. Every line of a caption, long or placed at an edge,
    // stays inside the safe area, clear of the progress line, and nothing is drawn past it.
    void captionLinesStayInsideTheFrame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TelopStyle>("style");
        QTest::addColumn<int>("lines");
        const QString five = QStringLiteral("きょうのゲストは\nはじめての収録で\nとても緊張して\nい"
                                            "ましたが最後には\n笑っていました");
        TelopStyle bottom;
        TelopStyle top;
        top.position = TelopStyle::Position::Top;
        TelopStyle centre;
        centre.position = TelopStyle::Position::Center;
        TelopStyle corner;
        corner.customPos = true;
        corner.posX = 1.0;
        corner.posY = 1.0;
        TelopStyle banded;
        banded.band = TelopStyle::Band::Solid;
        banded.bandFullWidth = true;
        TelopStyle huge;
        huge.fontScale = 0.12;
        QTest::newRow("five lines at the bottom") << five << bottom << 5;
        QTest::newRow("five lines at the top") << five << top << 5;
        QTest::newRow("five lines in the centre") << five << centre << 5;
        QTest::newRow("five lines in the bottom-right corner") << five << corner << 5;
        QTest::newRow("five lines on a full-width band") << five << banded << 5;
        // Shrunk to fit, its long lines may wrap again.
        QTest::newRow("five lines at a huge size") << five << huge << -1;
        QTest::newRow("one long line that wraps")
            << QStringLiteral("この番組では毎週ひとつのテーマについて三人のホストが時間をかけて"
                              "ゆっくりと語り合い、聞いている人が自分でも考えたくなるような"
                              "問いをひとつだけ持ち帰れるように作っています。")
            << huge << -1;
    }

    void captionLinesStayInsideTheFrame()
    {
        QFETCH(QString, text);
        QFETCH(TelopStyle, style);
        QFETCH(int, lines);
        const double w = 1080;
        const double h = 1920;
        const CaptionPlacement placed = placeCaption(text, style, w, h);
        QVERIFY(!placed.picture.isNull());
        const QRectF safe = captionSafeArea(w, h);
        const QRectF line = progressLineRect(w, h);
        QVERIFY(QRectF(0, 0, w, h).contains(safe));
        QVERIFY(safe.bottom() < line.top());

        // The lines as the renderer lays them out at the size chosen, in the frame.
        const auto measured
            = CaptionRenderer::measure(text, style, std::nullopt, placed.fontSize, safe.width());
        QVERIFY(measured);
        // The picture is the measured size in whole pixels.
        QVERIFY(qAbs(measured->size.width() - placed.picture.width()) < 1.0);
        QVERIFY(qAbs(measured->size.height() - placed.picture.height()) < 1.0);
        QMap<int, QRectF> boxes;
        for (const QRectF& c :
            CaptionRenderer::characterRects(measured->fillAttr, measured->textRect))
            boxes[int(c.top())] |= c.translated(placed.rect.topLeft());
        if (lines > 0)
            QCOMPARE(boxes.size(), lines);
        else
            QVERIFY(boxes.size() > 1);
        for (const QRectF& box : std::as_const(boxes)) {
            QVERIFY2(safe.contains(box),
                qPrintable(QStringLiteral("line box %1,%2 %3×%4")
                               .arg(box.x())
                               .arg(box.y())
                               .arg(box.width())
                               .arg(box.height())));
            QVERIFY(!box.intersects(line));
        }

        // What is drawn: the caption changes nothing outside its place.
        AudiogramLook look;
        look.captionStyle = style;
        look.captions = { { text, 0, 5 } };
        QImage with(int(w), int(h), QImage::Format_RGB32);
        with.fill(audiogramColor(look.topColorHex, 1));
        QImage without = with;
        QHash<QString, QImage> cache;
        drawAudiogramFrame(with, 1, 10, { 0.2f }, look, cache);
        QHash<QString, QImage> none;
        drawAudiogramFrame(without, 1, 10, { 0.2f }, AudiogramLook(), none);
        const QRect drawn = placed.rect.toAlignedRect();
        QVERIFY(safe.toAlignedRect().contains(drawn));
        bool changed = false;
        for (int y = 0; y < with.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
            for (int x = 0; x < with.width(); ++x) {
                if (a[x] == b[x])
                    continue;
                changed = true;
                QVERIFY2(drawn.contains(x, y),
                    qPrintable(QStringLiteral("drawn at %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(changed);
        const QString shots = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            with.save(QDir(shots).filePath(
                QStringLiteral("short-caption-%1.png")
                    .arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-'))));
    }

    void aCaptionThatFitsKeepsItsSize()
    {
        TelopStyle style;
        const CaptionPlacement placed
            = placeCaption(QStringLiteral("こんにちは"), style, 1080, 1920);
        QCOMPARE(placed.fontSize, 1920 * style.fontScale);
        // At the bottom, raised just enough to clear the progress line.
        QVERIFY(placed.rect.bottom() <= captionSafeArea(1080, 1920).bottom());
        QVERIFY(placed.rect.bottom() > 1920 * 0.85);
    }

    // The movie.

    void rendersEveryFrameAndReportsEvery15th()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.mp4"));
        QList<double> progress;
        renderAudiogram(path, 30, 108, 192, 10.5, { 0.2f, 0.6f }, AudiogramLook(),
            [&](double p) { progress.append(p); });
        QCOMPARE(countFrames(path), 315);
        QCOMPARE(progress.size(), 21);
        for (int k = 0; k < 21; ++k)
            QCOMPARE(progress[k], 15.0 * k / 315.0);
        QVERIFY(!progress.contains(1.0));
    }

    void aVeryShortSoundStillGivesOneFrame()
    {
        const QString path = m_dir.filePath(QStringLiteral("short.mp4"));
        renderAudiogram(path, 30, 108, 192, 0.02, {}, AudiogramLook());
        QCOMPARE(countFrames(path), 1);
    }

    void errorsCarryTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "音声が短すぎます";
        QTest::newRow("2") << 2 << "";
        QTest::newRow("3") << 3 << "映像の書き出しに失敗しました";
        QTest::newRow("4") << 4 << "合成に失敗しました";
        QTest::newRow("6") << 6 << "書き出しを開始できません";
        QTest::newRow("7") << 7 << "映像の書き込みに失敗しました";
        QTest::newRow("8") << 8 << "映像トラックを合成できません";
        QTest::newRow("9") << 9 << "合成を開始できません";
    }

    void errorsCarryTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const QuiltraError e = audiogramError(code);
        QCOMPARE(e.domain(), QStringLiteral("Audiogram"));
        QCOMPARE(e.code(), code);
        QCOMPARE(e.message(), text);
    }
};

QUILTRA_TEST_MAIN(tst_Audiogram)
#include "tst_Audiogram.moc"
