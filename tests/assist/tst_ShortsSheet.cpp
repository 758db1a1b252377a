/*
 * Drives the sheet that lists short candidates and exports the one whose row is clicked. Most
 * tests fill a document with one candidate, open a ShortsSheet on it with an optional package
 * folder, recording path and error callback, then click the first row and watch the sheet's state.
 * The export tests build a real package with fixtures, keep the event loop running until
 * isExporting() turns false, and inspect the movie with ffprobe. Clicking starts the work at once,
 * but progress, errors and the result arrive later through events, so each test that exports has
 * to wait for them.
 */
#include "assist/ShortsSheet.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace
{

// Empty unless the environment variable is set. Pictures and extracted frames are therefore
// optional extras, and an ordinary run writes none.
QString shotDir()
{
    return qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
}

void saveShot(QWidget& w, const QString& name)
{
    if (!shotDir().isEmpty())
        w.grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png")));
}

TranscriptBlock block(
    const QString& text, double start, double end, BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.text = text;
    b.start = start;
    b.end = end;
    b.kind = kind;
    return b;
}

// 21 s of speech in two blocks around a pause: one candidate.
void fill(QuiltraDocument& document, const QString& name = QStringLiteral("深夜ラジオ"))
{
    // The name is captured by value, so the edit does not depend on the caller's string staying
    // alive.
    document.updateProject(nullptr, [name](PodProject& p) {
        p.name = name;
        // The two spoken parts add up to 10.5 + 10.5 = 21 s, just over the 20 s a candidate needs
        // according to the sheet's own hint. Shortening either block by more than a second risks
        // leaving the sheet without rows, and most tests here click the first one.
        p.blocks = { block(QStringLiteral("今日は新しいマイクの話をします。"), 0, 10.5),
            block(QString(), 10.5, 11, BlockKind::Silence),
            block(QStringLiteral("音がとても良くなりました。"), 11, 21.5) };
        BlockGroup g;
        g.title = QStringLiteral("マイクの話");
        // The group points at the first block through its id, so the blocks must be in place
        // before this line. Its title is the text that the theme test looks for in the row.
        g.blockIDs = { p.blocks.first().id };
        p.groups = { g };
    });
}

// The defaults double as "not found": when ffprobe fails or prints nothing, the size stays 0 by 0
// and the caller's comparison fails.
struct Probe {
    int width = 0;
    int height = 0;
    bool hasAudio = false;
};

Probe probe(const QString& path)
{
    QProcess p;
    // Asks for the entries of all streams as plain key=value lines without section markers, which
    // is the form the loop below takes apart by prefix.
    p.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "stream=codec_type,width,height", "-of", "default=nw=1",
            path });
    p.waitForFinished(60000);
    Probe r;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // Only the first non-zero size is kept, so a later stream that also reports a width cannot
        // replace it. The prefix "width=" has 6 characters and "height=" has 7, hence the two
        // offsets.
        if (line.startsWith(QStringLiteral("width=")) && r.width == 0)
            r.width = line.mid(6).toInt();
        if (line.startsWith(QStringLiteral("height=")) && r.height == 0)
            r.height = line.mid(7).toInt();
        if (line == QStringLiteral("codec_type=audio"))
            r.hasAudio = true;
    }
    return r;
}

// Finds the row's icon through the dynamic property "symbol", since the label shows a pixmap and
// has no text to compare. The sheet must have at least one row. The labels are looked up afresh on
// each call, so it can be used again after the kind has changed.
QString rowSymbol(ShortsSheet& sheet)
{
    const QList<QLabel*> labels = sheet.rows().first()->findChildren<QLabel*>();
    for (QLabel* l : labels)
        if (l->property("symbol").isValid())
            return l->property("symbol").toString();
    return QString();
}

} // namespace

class tst_ShortsSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A saved package with its recording (and a camera when asked).
    QString package(const QString& name, bool withVideo)
    {
        const QString root = m_dir.filePath(name + QStringLiteral(".quiltra"));
        QDir().mkpath(root + QStringLiteral("/Audio"));
        QDir().mkpath(root + QStringLiteral("/Video"));
        // At 22 s the tone outlasts the transcript, which ends at 21.5 s, and the 23 s camera file
        // does too, so the candidate never runs past its media.
        if (!fixtures::tone(root + QStringLiteral("/Audio/rec.wav"), 22, 330, 48000, 1, 0.4))
            return QString();
        if (withVideo
            && !fixtures::video(root + QStringLiteral("/Video/cam.mp4"), 23, 640, 360, false))
            return QString();
        return root;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test. The theme test later waits for the palette to
    // change, and so needs a known theme palette to start from.
    void initTestCase()
    {
        // As the application does: every window takes the theme's palette.
        QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
    }

    void timeLines_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("text");
        // The start is cut down to whole seconds while the length is rounded: 125.9 s shows as
        // 02:05, but 21.6 s as 22 and 40.4 s as 40.
        QTest::newRow("start") << 0.0 << 40.4 << "00:00 ・ 40秒";
        QTest::newRow("minutes") << 125.9 << 21.6 << "02:05 ・ 22秒";
        // 3725 s is 1 h 2 min 5 s. The hours are left out, so the line reads 02:05 and not 62:05.
        QTest::newRow("past an hour") << 3725.0 << 30.0 << "02:05 ・ 30秒";
    }

    void timeLines()
    {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(QString, text);
        ShortCandidate c;
        c.outputStart = start;
        c.duration = duration;
        QCOMPARE(ShortsSheet::timeLine(c), text);
    }

    void withoutCandidatesShowsTheHint()
    {
        QuiltraDocument document;
        ShortsSheet sheet(document, std::nullopt, std::nullopt, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(520, 560));
        QVERIFY(sheet.rows().isEmpty());
        // Searches every label for one that is both visible and carries the exact text, so a hint
        // that exists but stays hidden does not pass.
        bool hint = false;
        for (QLabel* l : sheet.findChildren<QLabel*>())
            hint = hint
                || (l->isVisible()
                    && l->text()
                        == QStringLiteral(
                            "盛り上がりそうな 20〜60 秒の候補が見つかりませんでした。"));
        QVERIFY(hint);
        saveShot(sheet, QStringLiteral("shorts-empty"));
    }

    void anUnsavedProjectAsksToSaveFirst()
    {
        QuiltraDocument document;
        fill(document);
        QStringList errors;
        // Neither a package folder nor a recording is given, which is how an unsaved project looks
        // to the sheet. The row is still listed; only the click is refused.
        ShortsSheet sheet(
            document, std::nullopt, std::nullopt, [&](const QString& m) { errors.append(m); });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.rows().size(), 1);
        QTest::mouseClick(sheet.rows().first(), Qt::LeftButton);
        // Compared straight after the click without waiting, so the refusal must be reported
        // synchronously and before any export state is set.
        QCOMPARE(errors, QStringList { QStringLiteral("先にプロジェクトを保存してください") });
        QVERIFY(!sheet.isExporting());
        QVERIFY(!sheet.overlay()->isVisible());
    }

    void withoutVideoOnlyAudiograms()
    {
        QuiltraDocument document;
        fill(document);
        // The recording is never created. Opening the sheet and listing its rows must work without
        // it, because only an export reads the audio.
        ShortsSheet sheet(document, m_dir.path(), m_dir.filePath("rec.wav"), {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.kind(), ShortKind::audiogram);
        // Without a camera there is nothing to choose, so the button and the description do not
        // exist at all. Callers of these accessors must expect null.
        QVERIFY(!sheet.videoKindButton());
        QVERIFY(!sheet.kindDescription());
        QCOMPARE(rowSymbol(sheet), QStringLiteral("square.and.arrow.up.circle.fill"));
        saveShot(sheet, QStringLiteral("shorts-without-video"));
    }

    void withVideoOpensOnTheVideoKind()
    {
        QuiltraDocument document;
        fill(document);
        // A video track in the project together with a package folder makes the sheet offer the
        // video kind and start on it. This has to happen before the sheet is built, as the kind is
        // read right after opening.
        document.updateProject(nullptr, [](PodProject& p) {
            VideoTrack cam;
            cam.fileName = QStringLiteral("cam.mp4");
            p.videoTracks = { cam };
        });
        ShortsSheet sheet(document, m_dir.path(), m_dir.filePath("rec.wav"), {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.kind(), ShortKind::video);
        QVERIFY(sheet.videoKindButton()->isChecked());
        QCOMPARE(sheet.videoKindButton()->text(), QStringLiteral("動画 9:16"));
        QCOMPARE(sheet.kindDescription()->text(),
            QStringLiteral(
                "収録した映像を 9:16 に切り出します(フォーカス枠・カメラ切替・テロップも反映)"));
        QCOMPARE(rowSymbol(sheet), QStringLiteral("video.badge.checkmark"));
        saveShot(sheet, QStringLiteral("shorts-with-video"));

        // Switching the kind must update three things together: the kind itself, the description
        // and the symbol in each row.
        QTest::mouseClick(sheet.audiogramKindButton(), Qt::LeftButton);
        QCOMPARE(sheet.kind(), ShortKind::audiogram);
        QCOMPARE(sheet.kindDescription()->text(),
            QStringLiteral("音声波形のビジュアライザ(字幕付き)で書き出します"));
        QCOMPARE(rowSymbol(sheet), QStringLiteral("square.and.arrow.up.circle.fill"));
    }

    void anotherThemeRepaintsTheRows()
    {
        QuiltraDocument document;
        fill(document);
        ShortsSheet sheet(document, m_dir.path(), m_dir.filePath("rec.wav"), {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The two pointers are taken before the theme changes and read after it. The test
        // therefore also requires the rows to be repainted in place: rebuilding them would leave
        // both pointers dangling.
        QLabel* title = nullptr;
        QLabel* symbol = nullptr;
        for (QLabel* l : sheet.rows().first()->findChildren<QLabel*>()) {
            if (l->text() == QStringLiteral("マイクの話"))
                title = l;
            if (l->property("symbol").isValid())
                symbol = l;
        }
        QVERIFY(title && symbol);
        // A copy of the pixels, so it still shows the old colours once the label has been redrawn.
        const QImage symbolBefore = symbol->pixmap().toImage();

        // From the dark theme to a light one, as the application switches it.
        Defaults defaults(m_dir.filePath(QStringLiteral("theme.json")));
        ThemeManager themes(defaults);
        themes.setThemeID(ThemeID::candy);
        QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
        // The application's palette reaches its windows through the event loop.
        QTRY_COMPARE(sheet.palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Window));
        saveShot(sheet, QStringLiteral("shorts-light-theme"));
        // Both results are saved while the light theme is active and compared only after the
        // switch back to green. A failing comparison at the end then cannot leave the light theme
        // on for the tests that follow.
        const QColor ink = title->palette().color(QPalette::WindowText);
        const QImage symbolAfter = symbol->pixmap().toImage();
        themes.setThemeID(ThemeID::green);
        QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
        QTRY_COMPARE(sheet.palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Window));

        QCOMPARE(ink, AppTheme::candy().ink);
        QVERIFY(symbolAfter != symbolBefore);
    }

    void exportsAnAudiogram()
    {
        const QString root = package(QStringLiteral("radio"), false);
        QVERIFY(!root.isEmpty());
        QuiltraDocument document;
        // The slash checks that the project name is made fit for a file name: the finished movie
        // has to start with "深夜-ラジオ-short-".
        fill(document, QStringLiteral("深夜/ラジオ"));
        QStringList errors;
        ShortsSheet sheet(document, root, root + QStringLiteral("/Audio/rec.wav"),
            [&](const QString& m) { errors.append(m); });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Attached before the click so that no emission is missed. The count is compared with
        // exactly 1 at the end, so a second presentation fails as well.
        QSignalSpy mover(&sheet, &ShortsSheet::moverPresented);
        QTest::mouseClick(sheet.rows().first(), Qt::LeftButton);
        // These checks run before the event loop gets another turn. The click itself must
        // therefore set the exporting state, show the overlay and disable the row, which also
        // keeps a second click from starting another export.
        QVERIFY(sheet.isExporting());
        QVERIFY(sheet.overlay()->isVisible());
        QVERIFY(!sheet.rows().first()->isEnabled());
        QCOMPARE(sheet.progressText(), QStringLiteral("音声を準備中…"));
        saveShot(sheet, QStringLiteral("shorts-preparing"));
        QString midwayText;
        QList<double> seen;
        // The condition is polled while events are processed, so it doubles as a sampler. It notes
        // each new progress value and, once, the text at 30 % or more; it ends when the export
        // does, or fails after 240 s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (sheet.isExporting() && (seen.isEmpty() || seen.last() != sheet.progress()))
                    seen.append(sheet.progress());
                if (midwayText.isEmpty() && sheet.progress() >= 0.3 && sheet.isExporting()) {
                    midwayText = sheet.progressText();
                    saveShot(sheet, QStringLiteral("shorts-exporting"));
                }
                return !sheet.isExporting();
            },
            240000));
        // An empty text here means that no sample at 30 % or above was seen during the export, for
        // instance when progress jumped from the start to the end.
        QVERIFY2(midwayText.startsWith(QStringLiteral("ショート動画を書き出し中… ")),
            qPrintable(midwayText));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(sheet.exportedPath());
        const QString out = *sheet.exportedPath();
        QCOMPARE(QFileInfo(out).absolutePath(), QDir(AppPaths::temporaryFolder()).absolutePath());
        QVERIFY(QFileInfo(out).fileName().startsWith(QStringLiteral("深夜-ラジオ-short-")));
        QCOMPARE(sheet.progress(), 1.0);
        // Progress may pause but must not step back. Equal neighbours were already left out while
        // sampling, so the samples have to rise.
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] >= seen[i - 1]);
        const Probe info = probe(out);
        QCOMPARE(info.width, 1080);
        QCOMPARE(info.height, 1920);
        QVERIFY(info.hasAudio);
        QCOMPARE(mover.size(), 1);
        QVERIFY(sheet.findChild<QFileDialog*>(QStringLiteral("fileMover")));
        // The temporary mix and pictures are gone.
        const QDir temp(AppPaths::temporaryFolder());
        // The pattern is matched against the whole name, so the finished movie, which has the
        // project name before "-short-", is not caught by it and may still be there.
        QCOMPARE(temp.entryList({ QStringLiteral("short-*"), QStringLiteral("audiogram-video-*") }),
            QStringList());
        if (!shotDir().isEmpty())
            QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                { "-v", "error", "-y", "-ss", "4", "-i", out, "-frames:v", "1",
                    QDir(shotDir()).filePath(QStringLiteral("shorts-audiogram-frame.png")) }));
        QFile::remove(out);
    }

    void exportsAPortraitCutOfTheCamera()
    {
        const QString root = package(QStringLiteral("camera"), true);
        QVERIFY(!root.isEmpty());
        QuiltraDocument document;
        fill(document);
        // The file name matches the movie that package() wrote into the Video folder, so unlike in
        // the tests that only open the sheet, the export can really read the camera.
        document.updateProject(nullptr, [](PodProject& p) {
            VideoTrack cam;
            cam.fileName = QStringLiteral("cam.mp4");
            p.videoTracks = { cam };
        });
        QStringList errors;
        ShortsSheet sheet(document, root, root + QStringLiteral("/Audio/rec.wav"),
            [&](const QString& m) { errors.append(m); });
        sheet.show();
        QCOMPARE(sheet.kind(), ShortKind::video);
        QTest::mouseClick(sheet.rows().first(), Qt::LeftButton);
        // The kind is locked while an export runs, so the choice on screen cannot drift away from
        // the movie being made.
        QVERIFY(!sheet.videoKindButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !sheet.isExporting(); }, 240000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(sheet.exportedPath());
        const Probe info = probe(*sheet.exportedPath());
        // The camera file is 640 by 360, wider than tall. A result of 1080 by 1920 shows that the
        // picture was reframed to portrait rather than passed through in its own shape.
        QCOMPARE(info.width, 1080);
        QCOMPARE(info.height, 1920);
        QVERIFY(info.hasAudio);
        if (!shotDir().isEmpty())
            QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                { "-v", "error", "-y", "-ss", "4", "-i", *sheet.exportedPath(), "-frames:v", "1",
                    QDir(shotDir()).filePath(QStringLiteral("shorts-video-frame.png")) }));
        QFile::remove(*sheet.exportedPath());
    }

    void aFailureIsReportedAfterTheSheetHasClosed()
    {
        QuiltraDocument document;
        fill(document);
        // Declared before the sheet and captured by reference. The callback runs after the sheet
        // is gone, so this list has to live until the wait below has ended.
        QStringList errors;
        auto sheet = std::make_unique<ShortsSheet>(document, m_dir.path(),
            m_dir.filePath(QStringLiteral("missing.wav")),
            [&](const QString& m) { errors.append(m); });
        sheet->show();
        QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
        // Destroys the sheet while its export is still pending. The failure must still reach the
        // callback, exactly once, without anything touching the deleted widget.
        sheet.reset();
        QVERIFY(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 60000));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(QStringLiteral("ショートの書き出しに失敗: ")));
    }

    void closeStaysWithinReachDuringAnExport()
    {
        // A real recording: an export of a missing one can fail before the check.
        const QString root = package(QStringLiteral("reach"), false);
        QVERIFY(!root.isEmpty());
        QuiltraDocument document;
        fill(document);
        QStringList errors;
        ShortsSheet sheet(document, root, root + QStringLiteral("/Audio/rec.wav"),
            [&](const QString& m) { errors.append(m); });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto* close = sheet.findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(sheet.rows().first(), Qt::LeftButton);
        QVERIFY(sheet.isExporting());
        QVERIFY(sheet.overlay()->isVisible());
        // A click where the button is lands on it, not on the dimming overlay.
        const QPoint at = close->mapTo(&sheet, close->rect().center());
        // childAt() gives the topmost visible child at a point, so this fails if the overlay
        // covers the button, even when the button is enabled.
        QCOMPARE(sheet.childAt(at), close);
        QVERIFY(close->isEnabled());
        // Waiting for the end matters beyond the check: an export can outlive its sheet, as the
        // previous test shows, and its callback writes to a local list of this function.
        QVERIFY(QTest::qWaitFor([&] { return !sheet.isExporting(); }, 60000));
        QCOMPARE(errors, QStringList());
    }

    void progressTexts_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "音声を準備中…";
        // The text changes at exactly 0.02: 0.0199 still counts as preparing, and 0.02 already
        // shows 2%.
        QTest::newRow("below 2 %") << 0.0199 << "音声を準備中…";
        QTest::newRow("2 %") << 0.02 << "ショート動画を書き出し中… 2%";
        // 69.9 % is shown as 69, not rounded to 70, so 100% appears only when the export is really
        // done.
        QTest::newRow("truncated") << 0.699 << "ショート動画を書き出し中… 69%";
        QTest::newRow("done") << 1.0 << "ショート動画を書き出し中… 100%";
    }

    void progressTexts()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(ShortsSheet::progressText(progress), text);
    }
};

QUILTRA_TEST_MAIN(tst_ShortsSheet)
#include "tst_ShortsSheet.moc"
