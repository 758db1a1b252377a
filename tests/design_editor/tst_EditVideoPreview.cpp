#include "design_editor/EditVideoPreview.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace
{

using Aspect = VideoExportOptions::Aspect;

TranscriptBlock speech(const QString& id, double start, double end, const QString& text,
    const std::optional<QString>& speaker = std::nullopt)
{
    TranscriptBlock b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.text = text;
    b.speaker = speaker;
    return b;
}

VideoTrack camera(const QString& name, double offset = 0)
{
    VideoTrack t;
    t.name = name;
    t.fileName = name + QStringLiteral(".mov");
    t.offset = offset;
    return t;
}

void save(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(40);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The window's theme, as the program dresses it.
void dressWith(QWidget& window, ThemeManager& themes)
{
    new OrvantaThemeRoot(&window, themes);
    window.setAutoFillBackground(true);
}

} // namespace

class TestEditVideoPreview final : public QObject
{
    Q_OBJECT

    QuiltraDocument m_document;
    PlaybackEngine m_player;
    int m_opened = 0;
    Defaults m_defaults;
    ThemeManager m_themes { m_defaults };
    std::unique_ptr<EditVideoPreview> m_pane;

    void show(const PodProject& project, bool withAction = true)
    {
        m_document.replaceProject(project, nullptr);
        m_pane = std::make_unique<EditVideoPreview>(m_document, m_player, QString(),
            withAction ? std::function<void()>([this] { ++m_opened; }) : std::function<void()>(),
            false);
        dress(*m_pane);
        m_pane->resize(340, 420);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    }

    void dress(QWidget& w) { dressWith(w, m_themes); }

private Q_SLOTS:
    void init()
    {
        m_opened = 0;
        m_player.setCurrentBlockID(QString());
        m_player.clock().setTimes(0, 0);
    }
    void cleanup() { m_pane.reset(); }

    void canvasBox_data()
    {
        QTest::addColumn<QSizeF>("offered");
        QTest::addColumn<int>("aspect");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("landscape 1600x900") << QSizeF(1600, 900) << int(Aspect::Landscape) << QSizeF(1600, 900);
        QTest::newRow("landscape 1600x800") << QSizeF(1600, 800) << int(Aspect::Landscape)
                                            << QSizeF(800 * 16.0 / 9.0, 800);
        QTest::newRow("portrait 900x900") << QSizeF(900, 900) << int(Aspect::Portrait) << QSizeF(506.25, 900);
        QTest::newRow("pane 316x300 portrait") << QSizeF(316, 300) << int(Aspect::Portrait) << QSizeF(168.75, 300);
        QTest::newRow("pane 340x300 landscape") << QSizeF(340, 300) << int(Aspect::Landscape) << QSizeF(340, 191.25);
        QTest::newRow("square") << QSizeF(200, 200) << int(Aspect::Square) << QSizeF(200, 200);
        QTest::newRow("no width") << QSizeF(0, 300) << int(Aspect::Landscape) << QSizeF(0, 0);
    }

    void canvasBox()
    {
        QFETCH(QSizeF, offered);
        QFETCH(int, aspect);
        QFETCH(QSizeF, box);
        const QSizeF got = EditVideoPreview::canvasSize(offered, Aspect(aspect));
        QVERIFY2(std::abs(got.width() - box.width()) < 1e-9 && std::abs(got.height() - box.height()) < 1e-9,
            qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    }

    void offsets_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("text");
        QTest::newRow("positive") << 1.5 << "+1.50s";
        QTest::newRow("negative") << -0.25 << "-0.25s";
        QTest::newRow("zero") << 0.0 << "+0.00s";
    }

    void offsets()
    {
        QFETCH(double, offset);
        QFETCH(QString, text);
        QCOMPARE(EditVideoPreview::offsetText(offset), text);
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("メイン"), offset) };
        show(p);
        QCOMPARE(m_pane->offsetLabel()->text(), text);
        QCOMPARE(m_pane->trackNameLabel()->text(), QStringLiteral("メイン"));
    }

    void oneTrackHasNoTilesNorCameraBadge()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("A")) };
        show(p);
        QVERIFY(m_pane->cameraTiles().isEmpty());
        QVERIFY(!m_pane->cameraBadge()->isVisibleTo(m_pane.get()));
    }

    void tilesPickTheCamera()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("正面")), camera(QStringLiteral("横"), -0.25) };
        p.blocks = { speech(QStringLiteral("B1"), 0, 3, QStringLiteral("こんにちは"), QStringLiteral("佐藤")) };
        show(p);
        QCOMPARE(m_pane->cameraTiles().size(), 2);
        QCOMPARE(m_pane->cameraBadge()->text(), QStringLiteral("カメラ 1"));
        QVERIFY(m_pane->cameraBadge()->isVisibleTo(m_pane.get()));
        QTest::mouseClick(m_pane->cameraTiles()[1], Qt::LeftButton);
        QCOMPARE(m_pane->selectedIndex(), 1);
        QCOMPARE(m_pane->cameraBadge()->text(), QStringLiteral("カメラ 2"));
        QCOMPARE(m_pane->trackNameLabel()->text(), QStringLiteral("横"));
        QCOMPARE(m_pane->offsetLabel()->text(), QStringLiteral("-0.25s"));
        QVERIFY(m_pane->cameraTiles()[1]->isChecked());

        m_player.setCurrentBlockID(QStringLiteral("B1"));
        QTRY_VERIFY(m_pane->speakerBadge()->isVisibleTo(m_pane.get()));
        QCOMPARE(m_pane->speakerBadge()->text(), QStringLiteral("佐藤 — 発話中"));
        // The badges keep to the top half: the caption at the foot shows.
        QWidget* canvas = m_pane->canvas();
        const int middle = canvas->mapTo(m_pane.get(), QPoint(0, canvas->height() / 2)).y();
        for (QWidget* badge : { static_cast<QWidget*>(m_pane->speakerBadge()),
                 static_cast<QWidget*>(m_pane->cameraBadge()) })
            QVERIFY(badge->mapTo(m_pane.get(), QPoint(0, badge->height())).y() < middle);
        save(*m_pane, QStringLiteral("pane-two-cameras"));
        // The project changed nothing.
        QCOMPARE(m_document.project(), p);
    }

    void aPickBeyondTheTracksShowsTheLast()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("A")), camera(QStringLiteral("B")) };
        QCOMPARE(EditVideoPreview::displayedTrack(p, std::nullopt, 0, 3)->name, QStringLiteral("B"));
        p.videoTracks.clear();
        QVERIFY(!EditVideoPreview::displayedTrack(p, std::nullopt, 0, 0));
    }

    void autoFocusChoosesCameraAndCrop()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("A")), camera(QStringLiteral("B")) };
        FocusRegion region;
        region.speaker = QStringLiteral("佐藤");
        region.videoTrackID = p.videoTracks[1].id;
        region.rect = { 0.1, 0.2, 0.3, 0.4 };
        p.videoDesign.focusRegions = { region };
        p.videoDesign.video.crop = { 0, 0, 0.5, 0.5 };
        p.blocks = { speech(QStringLiteral("B1"), 0, 3, QStringLiteral("x"), QStringLiteral("佐藤")) };

        p.videoDesign.focusMode = FocusMode::Off;
        QCOMPARE(EditVideoPreview::displayedTrack(p, std::nullopt, 1, 0)->name, QStringLiteral("A"));
        QCOMPARE(EditVideoPreview::videoCrop(p, std::nullopt, 1), p.videoDesign.video.crop);
        p.videoDesign.focusMode = FocusMode::Auto;
        QCOMPARE(EditVideoPreview::displayedTrack(p, std::nullopt, 1, 0)->name, QStringLiteral("B"));
        QCOMPARE(EditVideoPreview::videoCrop(p, std::nullopt, 1), region.rect);
        // A region naming a camera no longer there shows the picked one.
        p.videoDesign.focusRegions[0].videoTrackID = QStringLiteral("GONE");
        QCOMPARE(EditVideoPreview::displayedTrack(p, std::nullopt, 1, 0)->name, QStringLiteral("A"));
    }

    void captionsAndKaraoke()
    {
        PodProject p;
        TranscriptBlock b = speech(QStringLiteral("B1"), 10, 12, QStringLiteral(" はい \n"));
        b.words = { { QStringLiteral("は"), 10.0, 10.5 }, { QStringLiteral("い"), 10.5, 11.0 } };
        TranscriptBlock silence = speech(QStringLiteral("S"), 12, 14, QString());
        silence.kind = BlockKind::Silence;
        p.blocks = { b, silence };
        p.videoDesign.telop.karaoke = true;

        QCOMPARE(EditVideoPreview::captionText(p, QStringLiteral("B1")), std::optional(QStringLiteral("はい")));
        // No fallback to the playhead: nothing playing gives the empty caption.
        QCOMPARE(EditVideoPreview::captionText(p, std::nullopt), std::optional(QString()));
        QCOMPARE(EditVideoPreview::captionText(p, QStringLiteral("S")), std::optional(QString()));
        QVERIFY(EditVideoPreview::karaokeWords(p, QStringLiteral("S")).isEmpty());
        QVERIFY(!EditVideoPreview::karaokeTime(p, QStringLiteral("S"), 13));

        const QList<KaraokeWordInput> words = EditVideoPreview::karaokeWords(p, QStringLiteral("B1"));
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0].start, 0.0);
        QCOMPARE(words[1].end, 1.0);
        QCOMPARE(EditVideoPreview::karaokeTime(p, QStringLiteral("B1"), 9.5), std::optional(-0.5));

        p.blocks[0].text = QStringLiteral(" ");
        p.blocks[0].isDeleted = true;
        QVERIFY(!EditVideoPreview::captionText(p, std::nullopt));
    }

    void tapsOpenTheDesign()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("A")) };
        show(p);
        QTest::mouseClick(m_pane->designButton(), Qt::LeftButton);
        QCOMPARE(m_opened, 1);
        QTest::mouseClick(m_pane->stage(), Qt::LeftButton, {}, m_pane->stage()->rect().center());
        QCOMPARE(m_opened, 2);
        save(*m_pane, QStringLiteral("pane-one-camera"));

        show(p, false);
        QTest::mouseClick(m_pane->designButton(), Qt::LeftButton);
        QCOMPARE(m_opened, 2);
    }

    void compactHidesHeaderAndInfo()
    {
        PodProject p;
        p.videoTracks = { camera(QStringLiteral("A")), camera(QStringLiteral("B")) };
        p.videoExport.aspect = Aspect::Portrait;
        show(p);
        m_pane->setCompact(true);
        QVERIFY(!m_pane->designButton()->isVisibleTo(m_pane.get()));
        QCOMPARE(m_pane->cameraTiles().size(), 2);
        save(*m_pane, QStringLiteral("pane-compact-portrait"));
    }
};

QUILTRA_TEST_MAIN(TestEditVideoPreview)
#include "tst_EditVideoPreview.moc"
