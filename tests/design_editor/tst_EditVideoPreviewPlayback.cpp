#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design/AnimatedCaptionView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/EditVideoPreview.h"
#include "design_editor/SyncedVideo.h"
#include "model/QuiltraDocument.h"
#include "model/RecordId.h"
#include "platform/Defaults.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include "support/AudioDeviceFixtures.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace
{

// Second n of the first camera is one flat colour, so the picture names the second shown.
const QList<QColor> kSecondColours { QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
    QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255) };
// The second camera is grey throughout: no second of the first one looks like it.
const QColor kSecondCamera(128, 128, 128);

bool encode(const QString& path, const QString& source)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            path });
}

bool colourClip(const QString& path)
{
    // 1 where the frame's second is one of the listed ones.
    const auto in = [](std::initializer_list<int> seconds) -> QString {
        QStringList terms;
        for (int s : seconds)
            terms << QStringLiteral("eq(floor(N/30),%1)").arg(s);
        return QStringLiteral("'255*(") + terms.join(QLatin1Char('+')) + QStringLiteral(")'");
    };
    return encode(path,
        QStringLiteral("nullsrc=s=320x180:r=30:d=6,format=gbrp,geq=r=") + in({ 0, 3, 5 })
            + QStringLiteral(":g=") + in({ 1, 3, 4 }) + QStringLiteral(":b=") + in({ 2, 4, 5 }));
}

bool near(const QColor& shown, const QColor& want)
{
    // What YUV 4:2:0 and back costs.
    return std::abs(shown.red() - want.red()) <= 24 && std::abs(shown.green() - want.green()) <= 24
        && std::abs(shown.blue() - want.blue()) <= 24;
}

bool isColourOf(const QColor& shown, int second)
{
    return second >= 0 && second < kSecondColours.size() && near(shown, kSecondColours[second]);
}

QString describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

TranscriptBlock spoken(double start, const QStringList& words)
{
    TranscriptBlock b;
    b.id = newRecordId();
    b.kind = BlockKind::Speech;
    b.start = start;
    b.end = start + words.size();
    b.text = words.join(QString());
    b.speaker = QStringLiteral("佐藤");
    for (int i = 0; i < words.size(); ++i)
        b.words.append({ words[i], start + i, start + i + 1 });
    return b;
}

} // namespace

// The editor's video pane on a saved package with two real camera movies, following
// the clock of real playback on the test null sound device.
class TestEditVideoPreviewPlayback final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_package;
    QString m_primary;
    std::unique_ptr<QuiltraDocument> m_document; // as read back from the package
    Defaults m_defaults;
    ThemeManager m_themes { m_defaults };

    void shoot(QWidget& widget, const QString& name)
    {
        const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    static DesignCompositeView& composite(EditVideoPreview& pane)
    {
        return *qobject_cast<DesignCompositeView*>(pane.canvas());
    }

    // A point of the main video in the pane, clear of the badges and the caption.
    static QPoint videoPoint(EditVideoPreview& pane)
    {
        const QRectF box = composite(pane).boxRect();
        const QPointF at(box.x() + box.width() * 0.5, box.y() + box.height() * 0.3);
        return composite(pane).mapTo(&pane, at.toPoint());
    }

    static QColor videoColour(EditVideoPreview& pane)
    {
        const QImage shot = pane.grab().toImage();
        const QPoint at = videoPoint(pane) * shot.devicePixelRatio();
        return shot.pixelColor(at);
    }

    // Pixels of the caption in the karaoke colour: the sung part of the line.
    static int sungPixels(EditVideoPreview& pane)
    {
        AnimatedCaptionView* telop = composite(pane).telopView();
        if (!telop || !telop->isVisible() || !telop->captionRect())
            return -1;
        const QRectF local = *telop->captionRect();
        const QRect rect(telop->mapTo(&pane, local.topLeft().toPoint()), local.size().toSize());
        const QImage shot = pane.grab().toImage();
        const QColor sung(QStringLiteral("#FFE14D"));
        const qreal dpr = shot.devicePixelRatio();
        int count = 0;
        for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y)
            for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x)
                if (shot.rect().contains(x, y) && near(shot.pixelColor(x, y), sung))
                    ++count;
        return count;
    }

    std::unique_ptr<EditVideoPreview> showPane(PlaybackEngine& engine)
    {
        // As the editor builds it for a regular-width window: 340 points wide.
        auto pane = std::make_unique<EditVideoPreview>(
            *m_document, engine, m_package, [] {}, false);
        new OrvantaThemeRoot(pane.get(), m_themes);
        pane->setAutoFillBackground(true);
        pane->resize(340, 560);
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane.get()))
            return nullptr;
        return pane;
    }

    QString blockId(int index) const { return m_document->project().blocks.at(index).id; }

    void play(PlaybackEngine& engine, const QString& fromBlock)
    {
        // As the editor's play button does: the kept blocks from a block, the package's audio.
        engine.play(m_primary, m_document->project().blocks, fromBlock, 0, PlaybackProviders(),
            QFileInfo(m_primary).path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("unused.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 0.1));
        fixtures::useTestAudioDevices(raw);

        QuiltraDocument making;
        m_package = m_dir.filePath(QStringLiteral("Show.quiltra"));
        making.save(m_package);
        const QString voice = m_dir.filePath(QStringLiteral("voice.wav"));
        QVERIFY(fixtures::silence(voice, 7));
        QVERIFY(testsupport::waitFor(
            making.importAudio(voice, TrackKind::Mic, QStringLiteral("佐藤"), nullptr, m_package)));
        const QString colours = m_dir.filePath(QStringLiteral("colours.mp4"));
        const QString grey = m_dir.filePath(QStringLiteral("grey.mp4"));
        QVERIFY(colourClip(colours));
        QVERIFY(encode(grey, QStringLiteral("color=c=0x808080:s=320x180:r=30:d=6")));
        QVERIFY(testsupport::waitFor(
            making.importVideo(colours, m_package, 0, QStringLiteral("正面"))));
        QVERIFY(testsupport::waitFor(making.importVideo(grey, m_package, 0, QStringLiteral("横"))));
        QCOMPARE(making.project().videoTracks.size(), 2);
        QCOMPARE(making.project().tracks.size(), 1);
        making.updateProject(nullptr, [](PodProject& p) {
            p.blocks = { spoken(0, { QStringLiteral("あかい"),
                                                           QStringLiteral("みどりの"),
                                                           QStringLiteral("あおい") }),
                spoken(3, { QStringLiteral("きいろと"),
                                                   QStringLiteral("みずいろと"),
                                                   QStringLiteral("むらさき") }) };
            p.videoDesign.telop.enabled = true;
            p.videoDesign.telop.karaoke = true;
        });
        making.save(m_package);

        m_document = QuiltraDocument::open(m_package);
        QVERIFY(m_document);
        QCOMPARE(m_document->project(), making.project());
        m_primary = QDir(m_package).filePath(
            QStringLiteral("Audio/") + m_document->project().tracks.first().fileName);
        QVERIFY(QFileInfo(m_primary).isFile());
    }

    void pictureAndCaptionFollowPlayback()
    {
        PlaybackEngine engine;
        std::unique_ptr<EditVideoPreview> pane = showPane(engine);
        QVERIFY(pane);
        QCOMPARE(pane->displayedTrack()->name, QStringLiteral("正面"));
        // Paused at the start the first second shows.
        QTRY_VERIFY2_WITH_TIMEOUT(isColourOf(videoColour(*pane), 0),
            qPrintable(describe(videoColour(*pane))), 10000);
        shoot(*pane, QStringLiteral("pane-paused-start"));

        play(engine, blockId(0));
        QVERIFY(engine.isPlaying());
        int sung = -1;
        for (const double at : { 0.4, 1.5, 2.5, 3.5, 4.5 }) {
            QTRY_VERIFY_WITH_TIMEOUT(engine.clock().sourceTime() >= at, 10000);
            const double before = engine.clock().sourceTime();
            const QColor shown = videoColour(*pane);
            const std::optional<QString> caption = composite(*pane).inputs().telopText;
            const std::optional<QString> playing = engine.currentBlockID();
            const int sungNow = sungPixels(*pane);
            const double after = engine.clock().sourceTime();
            // The movie may trail the clock by the allowed drift; a stalled machine
            // can carry the clock past the second's end while grabbing.
            const int early = int(std::floor(before - SyncedVideo::kDriftSeconds));
            const int late = int(std::floor(after));
            QVERIFY2(isColourOf(shown, early) || isColourOf(shown, late),
                qPrintable(QStringLiteral("clock %1..%2 s, picture %3")
                        .arg(before)
                        .arg(after)
                        .arg(describe(shown))));

            // The caption is the text of the block being played, sung up to the clock.
            QVERIFY(playing);
            const TranscriptBlock block = *EditVideoPreview::currentSpeechBlock(
                m_document->project(), playing);
            QVERIFY2(block.start <= after + 0.05 && before < block.end + 0.05,
                qPrintable(QStringLiteral("block %1 at %2 s").arg(block.id).arg(before)));
            QCOMPARE(caption, std::optional(block.text));
            const qsizetype timed
                = EditVideoPreview::karaokeWords(m_document->project(), playing).size();
            QVERIFY(timed > 0);
            QCOMPARE(composite(*pane).inputs().karaokeWords.size(), timed);
            QVERIFY(composite(*pane).telopView()->isVisible());
            QVERIFY2(sungNow >= 0, "no caption drawn");
            if (block.id == blockId(0)) {
                // More of the line lights up as it is sung.
                QVERIFY2(sungNow > sung, qPrintable(QStringLiteral("%1 then %2 sung pixels at %3 s")
                                                         .arg(sung)
                                                         .arg(sungNow)
                                                         .arg(before)));
                sung = sungNow;
            }
            shoot(*pane, QStringLiteral("pane-playing-%1s").arg(at));
        }
        engine.stop();
        QVERIFY(!engine.isPlaying());
    }

    void pausedSeekShowsThatSecondAndCaption_data()
    {
        QTest::addColumn<double>("clock");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("second");
        QTest::newRow("into the second block") << 4.5 << 1 << 4;
        QTest::newRow("back to the first") << 0.5 << 0 << 0;
        QTest::newRow("last second") << 5.5 << 1 << 5;
    }

    void pausedSeekShowsThatSecondAndCaption()
    {
        QFETCH(double, clock);
        QFETCH(int, block);
        QFETCH(int, second);
        PlaybackEngine engine;
        engine.clock().setTimes(2.5, 2.5);
        engine.setCurrentBlockID(blockId(0));
        std::unique_ptr<EditVideoPreview> pane = showPane(engine);
        QVERIFY(pane);
        QTRY_VERIFY2_WITH_TIMEOUT(isColourOf(videoColour(*pane), 2),
            qPrintable(describe(videoColour(*pane))), 10000);

        // The playhead moved while paused, as the editor moves it: the clock, then the
        // block under it.
        engine.clock().setTimes(clock, engine.clock().outputTime());
        engine.setCurrentBlockID(blockId(block));
        QTRY_VERIFY2_WITH_TIMEOUT(isColourOf(videoColour(*pane), second),
            qPrintable(describe(videoColour(*pane))), 10000);
        const TranscriptBlock played
            = *EditVideoPreview::currentSpeechBlock(m_document->project(), blockId(block));
        QCOMPARE(composite(*pane).inputs().telopText, std::optional(played.text));
        QCOMPARE(composite(*pane).inputs().karaokeTime, std::optional(clock - played.start));
    }

    void tileSwitchesTheCamera()
    {
        PlaybackEngine engine;
        std::unique_ptr<EditVideoPreview> pane = showPane(engine);
        QVERIFY(pane);
        const PodProject before = m_document->project();
        QSignalSpy changes(m_document.get(), &QuiltraDocument::projectChanged);
        QCOMPARE(pane->cameraTiles().size(), 2);
        QVERIFY(pane->cameraTiles()[1]->isVisible());

        play(engine, blockId(0));
        QTRY_VERIFY_WITH_TIMEOUT(engine.clock().sourceTime() >= 1.2, 10000);
        QVERIFY2(!near(videoColour(*pane), kSecondCamera), qPrintable(describe(videoColour(*pane))));
        QTest::mouseClick(pane->cameraTiles()[1], Qt::LeftButton);
        QCOMPARE(pane->selectedIndex(), 1);
        QCOMPARE(pane->displayedTrack()->name, QStringLiteral("横"));
        QCOMPARE(pane->cameraBadge()->text(), QStringLiteral("カメラ 2"));
        QCOMPARE(pane->trackNameLabel()->text(), QStringLiteral("横"));
        QTRY_VERIFY2_WITH_TIMEOUT(near(videoColour(*pane), kSecondCamera),
            qPrintable(describe(videoColour(*pane))), 10000);
        // The caption plays on over the other camera.
        QVERIFY(composite(*pane).inputs().telopText);
        QVERIFY(!composite(*pane).inputs().telopText->isEmpty());
        shoot(*pane, QStringLiteral("pane-second-camera"));

        // And back: the first camera shows the second playing now.
        QTest::mouseClick(pane->cameraTiles()[0], Qt::LeftButton);
        QCOMPARE(pane->selectedIndex(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT([&] {
            const double t = engine.clock().sourceTime();
            const QColor shown = videoColour(*pane);
            return isColourOf(shown, int(std::floor(t)))
                || isColourOf(shown, int(std::floor(t - SyncedVideo::kDriftSeconds)));
        }(), qPrintable(describe(videoColour(*pane))), 10000);
        engine.stop();

        // The choice is the pane's own: the project is untouched.
        QCOMPARE(m_document->project(), before);
        QCOMPARE(changes.count(), 0);
    }
};

QUILTRA_TEST_MAIN(TestEditVideoPreviewPlayback)
#include "tst_EditVideoPreviewPlayback.moc"
