/*
 * Drives picture imports through the designactions handlers and checks what reaches the project,
 * the undo stack, the design folder and the painted canvas. Each slot builds its own state, so the
 * slots do not depend on one another's order. The free helpers make source files in a temporary
 * folder and report failure as an empty path, which pickedPicture checks on the picked file before
 * it goes to the handlers. Accepted and refused picks go through the same calls, and the refusal
 * text in the data row decides which expectations apply.
 */
#include "PropertyTabsFixture.h"

#include "design_editor/DesignCanvasView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/DesignImageFiles.h"
#include "design_editor/DesignImporterResult.h"
#include "design_editor/DesignScreenActions.h"
#include "design_editor/VideoDesignScreenView.h"
#include "render/CaptionRenderer.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

namespace
{

using Role = QuiltraDocument::DesignImageRole;

// Every value has a case in makeFile and a row in pickedPicture_data; a new one needs both.
enum class Kind { picture, onePixel, noise, empty, text, tooLarge };

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(40, 200, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the path, or an empty string if the file can't be opened or takes fewer bytes than
// given. Empty content still succeeds, because zero bytes written equals a size of zero; the empty
// file row needs that.
QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString makeFile(const QTemporaryDir& dir, Kind kind)
{
    switch (kind) {
    case Kind::picture:
        return write(dir.filePath(QStringLiteral("new.png")), pngOf({ 64, 36 }));
    case Kind::onePixel:
        return write(dir.filePath(QStringLiteral("dot.png")), pngOf({ 1, 1 }));
    case Kind::noise: {
        QByteArray noise(4096, '\0');
        // A fixed pattern, so each run decodes the same bytes: they start 13, 151, 38, which is
        // not a PNG signature.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        return write(dir.filePath(QStringLiteral("broken.png")), noise);
    }
    case Kind::empty:
        return write(dir.filePath(QStringLiteral("empty.jpg")), {});
    case Kind::text:
        return write(dir.filePath(QStringLiteral("notes.jpg")), "not a picture\n");
    // Decoding 9000 x 9000 pixels at four bytes each takes 324,000,000 bytes, against roughly 10
    // MB held here at one bit. Smaller sides could slip under the decoder's limit and turn this
    // row into an accepted picture.
    case Kind::tooLarge: {
        // A one-bit picture is small to make yet decodes at four bytes a pixel.
        QImage huge(9000, 9000, QImage::Format_Mono);
        // A new QImage has uninitialised pixels; one value throughout makes them defined and lets
        // the PNG compress well.
        huge.fill(0);
        const QString path = dir.filePath(QStringLiteral("poster.png"));
        return huge.save(path, "PNG") ? path : QString();
    }
    }
    return {};
}

} // namespace

// What the design screen takes in when the user picks a picture file: only what the
// canvas and the export can show replaces the picture in place.
class TestDesignImageImport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickedPicture_data()
    {
        QTest::addColumn<Kind>("kind");
        // Empty means the picture must be accepted; otherwise this is the exact message the screen
        // must report.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("picture") << Kind::picture << QString();
        QTest::newRow("one pixel") << Kind::onePixel << QString();
        QTest::newRow("noise named png")
            << Kind::noise << QStringLiteral("画像を読み込めませんでした。");
        QTest::newRow("empty file")
            << Kind::empty << QStringLiteral("画像を読み込めませんでした。");
        QTest::newRow("text named jpg")
            << Kind::text << QStringLiteral("画像を読み込めませんでした。");
        QTest::newRow("beyond the decoder's limit")
            << Kind::tooLarge << QStringLiteral("画像が大きすぎて読み込めません。");
    }

    void pickedPicture()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, refusal);
        PropertiesScreen s;
        QTemporaryDir sources;
        // PNG bytes under a .jpg name. The 16 x 9 size differs from the picked pictures' sizes, so
        // reading it back at the end shows which picture survived.
        const QString old = write(sources.filePath(QStringLiteral("old.jpg")), pngOf({ 16, 9 }));
        s.document.importDesignImage(old, Role::Background, s.packagePath, &s.undo);
        const QString oldName = *s.project().videoDesign.backgroundImageName;
        // Counted after the first import, so that import stays out of the comparisons below.
        const int steps = s.undo.count();
        const QString picked = makeFile(sources, kind);
        QVERIFY(!picked.isEmpty());

        // As a background (the design image row).
        s.screen().setImportingRole(Role::Background);
        designactions::handleImageImport(s.screen(), DesignImporterResult { { picked }, {} });
        // As a foreground item.
        designactions::handleItemImport(s.screen(), DesignImporterResult { { picked }, {} });

        if (refusal.isEmpty()) {
            QVERIFY(!s.screen().importError());
            // One step for the background and one for the foreground item, so each can be undone
            // by itself.
            QCOMPARE(s.undo.count(), steps + 2);
            QCOMPARE(s.project().videoDesign.foregroundItems.size(), 1);
            QCOMPARE(*s.project().videoDesign.backgroundImageName, QStringLiteral("bg.png"));
            return;
        }
        // Both handlers have run by now, so the checks below cover the background and the item
        // path together. A missing error becomes an empty string, which fails against the expected
        // text.
        QCOMPARE(s.screen().importError().value_or(QString()), refusal);
        // Nothing changed: the old background still shows.
        QCOMPARE(s.undo.count(), steps);
        QCOMPARE(s.project().videoDesign.backgroundImageName, std::optional<QString>(oldName));
        QVERIFY(s.project().videoDesign.foregroundItems.isEmpty());
        QImageReader shown(s.designFolder() + QLatin1Char('/') + oldName);
        QCOMPARE(shown.read().size(), QSize(16, 9));
        // Comparing the whole listing also catches a refused file that was copied in and left
        // behind.
        QCOMPARE(QDir(s.designFolder()).entryList(QDir::Files), QStringList { oldName });
    }

    // The canvas of the open screen, built before anything else of the design editor.
    void canvasShowsTheEarlierBackgroundAfterUndo()
    {
        PropertiesScreen s;
        DesignCanvasView canvas(s.screen(), CaptionRenderer::rasterizer());
        canvas.resize(320, 180);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QTemporaryDir sources;
        // Samples one pixel of a fresh grab, (240, 60) in a 320 x 180 shot. A loading wait that
        // times out is not a failure here: the pixel is read anyway, and the QTRY checks call this
        // again until the colour fits.
        const auto centre = [&] {
            (void)QTest::qWaitFor([&] { return !canvas.composite()->isLoadingImages(); }, 3000);
            QTest::qWait(50);
            const QImage shot = canvas.grab().toImage();
            // Clear of the empty video's symbol in the middle and the caption below it.
            return shot.pixelColor(shot.width() * 3 / 4, shot.height() / 3);
        };
        const auto pick = [&](const QString& name, QColor color) {
            QImage image(64, 36, QImage::Format_RGB32);
            image.fill(color);
            QVERIFY(image.save(sources.filePath(name)));
            s.screen().setImportingRole(Role::Background);
            designactions::handleImageImport(
                s.screen(), DesignImporterResult { { sources.filePath(name) }, {} });
            QVERIFY(!s.screen().importError());
        };
        // Thresholds rather than exact colours leave room for JPEG loss. Each check also requires
        // a second channel to be low, so white or a pale blend does not pass.
        pick(QStringLiteral("red.jpg"), Qt::red);
        QTRY_VERIFY(centre().red() > 200 && centre().blue() < 60);
        pick(QStringLiteral("blue.png"), Qt::blue);
        QTRY_VERIFY(centre().blue() > 200 && centre().red() < 60);
        pick(QStringLiteral("green.png"), Qt::green);
        QTRY_VERIFY(centre().green() > 200 && centre().blue() < 60);
        // Undo walks back one pick at a time: green to blue between two PNG files, then blue to
        // red across file types.
        s.undo.undo();
        QTRY_VERIFY_WITH_TIMEOUT(centre().blue() > 200 && centre().green() < 60, 3000);
        s.undo.undo();
        QTRY_VERIFY_WITH_TIMEOUT(centre().red() > 200 && centre().blue() < 60, 3000);
    }

    void dialogOffersOnlyPicturesThatDecode()
    {
        // Pulls the suffixes out of a filter: "*.png *.jpg" gives png and jpg. The lookup below is
        // case-sensitive, and Qt lists its formats in lower case.
        const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const QString& filter : VideoDesignScreenView::imageFilters()) {
            int kinds = 0;
            for (auto it = pattern.globalMatch(filter); it.hasNext(); ++kinds) {
                const QString kind = it.next().captured(1);
                QVERIFY2(readable.contains(kind.toLatin1()), qPrintable(kind));
            }
            // Without a match the loop above checks nothing, so a filter with no "*.suffix" entry
            // has to fail here.
            QVERIFY(kinds > 0);
            QVERIFY(filter.contains(QStringLiteral("*.png")));
            QVERIFY(filter.contains(QStringLiteral("*.jpg")));
        }
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output has to be included after
// it.
QUILTRA_TEST_MAIN(TestDesignImageImport)
#include "tst_DesignImageImport.moc"
