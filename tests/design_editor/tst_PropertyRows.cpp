/*
 * Checks the property rows of the design editor, the slider row and the design image row, and the
 * thumbnail loader behind the latter. Slider rows read and write one field of a QuiltraDocument
 * through a FieldLink, while image rows take an image role and ask a callback for the package
 * path. Updating the document makes a row refresh at once, so the tests read texts, buttons and
 * thumbnails right after the change. Image tests also look at the Design folder inside the
 * package, because the stored name and the file on disk must stay in step through import, removal
 * and undo.
 */
#include "design_editor/DesignImageRowView.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/DesignThumbnail.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/SliderRowView.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include "editor/PictureColors.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtEndian>

namespace
{

// The member pointer picks the field, so the link reads and writes the same one.
FieldLink<double> holdSeconds(QuiltraDocument& document, QUndoStack* undo)
{
    return propertylinks::topicTitleNumberLink(
        document, undo, &TopicTitleStyle::holdSeconds, false);
}

// Built by hand from a getter and a setter. Both have to name the same field, or a row would show
// one value and change another. It has no undo stack.
FieldLink<double> cornerRadius(QuiltraDocument& document)
{
    return FieldLink<double>(
        document, nullptr, [](const PodProject& p) { return p.videoDesign.video.cornerRadius; },
        [](PodProject& p, const double& v) { p.videoDesign.video.cornerRadius = v; },
        LinkWrite::direct);
}

// The CRC-32 that PNG requires at the end of each chunk, computed bit by bit. The register starts
// with all bits set and is inverted at the end; a reader checks the chunk against this sum.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // char may be signed, so a byte such as 0x89 would otherwise widen to 0xFFFFFF89 and
        // disturb the upper bits.
        crc ^= quint8(c);
        // The mask 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so an empty IEND has length 0 but still a checksum over its four letters.
// The type must have four characters.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    char be[4];
    QByteArray chunk;
    qToBigEndian(quint32(data.size()), be);
    chunk.append(be, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    qToBigEndian(crc32(body), be);
    return chunk.append(be, 4);
}

// A PNG that announces width × height pixels and holds almost none of them.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    char be[4];
    QByteArray header;
    qToBigEndian(width, be);
    header.append(be, 4);
    qToBigEndian(height, be);
    header.append(be, 4);
    // 8 bits per channel and colour type 6, which is RGBA, followed by the standard compression
    // and filter methods and no interlacing. With the two sizes this makes the 13 bytes that IHDR
    // must have.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // qCompress puts its own 4-byte length before the zlib stream, and PNG does not want it.
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4); // the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels)
        + pngChunk("IEND", QByteArray());
}

} // namespace

class TestPropertyRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sliderRowTexts();
    void sliderRowOutsideRange();
    void designImageRowStates();
    void designImageRemovalIsOneStepAndUndoShowsIt();
    void replacedDesignImageShowsAgainOnUndo();
    void thumbnailRefusesHugePictures();
    void thumbnailShowsAnyShape_data();
    void thumbnailShowsAnyShape();
    void designImageRowFollowsAnotherTheme_data();
    void designImageRowFollowsAnotherTheme();
};

void TestPropertyRows::sliderRowTexts()
{
    QuiltraDocument document;
    // The slider spans 0 to 0.5 while the text shows the value times 100, so 0.25 reads "25" and
    // puts the handle halfway.
    SliderRowView* corner = SliderRowView::sliderRow(
        QStringLiteral("角丸"), cornerRadius(document), 0, 0.5, QStringLiteral("%.0f"));
    // The row has no parent widget, so the test owns it. It is declared after the document and is
    // destroyed first, while its link is still valid.
    std::unique_ptr<QWidget> owner(corner);
    document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.video.cornerRadius = 0.25; });
    QCOMPARE(corner->valueText(), QStringLiteral("25"));
    QCOMPARE(corner->slider()->value(), SliderRowView::kSteps / 2);

    QUndoStack undo;
    SliderRowView* hold = SliderRowView::secondsSliderRow(
        QStringLiteral("表示秒数"), holdSeconds(document, &undo), 1.5, 8.0);
    std::unique_ptr<QWidget> holdOwner(hold);
    // Nothing has set the hold time yet, so 3.5 is what a new document starts with.
    QCOMPARE(hold->valueText(), QStringLiteral("3.5秒"));
    hold->slider()->setValue(SliderRowView::kSteps);
    QCOMPARE(document.project().videoDesign.topicTitle.holdSeconds, 8.0);
    QCOMPARE(hold->valueText(), QStringLiteral("8.0秒"));
    // Moving the slider changes the project directly, even though the link was given an undo
    // stack.
    QCOMPARE(undo.count(), 0);
}

void TestPropertyRows::sliderRowOutsideRange()
{
    QuiltraDocument document;
    std::unique_ptr<SliderRowView> row(SliderRowView::secondsSliderRow(
        QStringLiteral("表示秒数"), holdSeconds(document, nullptr), 1.5, 8.0));
    document.updateProject(
        nullptr, [](PodProject& p) { p.videoDesign.topicTitle.holdSeconds = 12; });
    QCOMPARE(row->valueText(), QStringLiteral("12.0秒"));
    // The value 12 lies above the range of 1.5 to 8.0. The text tells the truth and the handle
    // rests at its end. If placing the handle counted as user input, the project would drop to
    // 8.0.
    QCOMPARE(row->slider()->value(), SliderRowView::kSteps);
    // Showing an out-of-range value writes nothing back.
    QCOMPARE(document.project().videoDesign.topicTitle.holdSeconds, 12.0);
}

void TestPropertyRows::designImageRowStates()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    QuiltraDocument document;
    document.save(package);
    QUndoStack undo;
    QList<QuiltraDocument::DesignImageRole> chosen;
    // The path and the choice are callbacks that capture locals by reference, so those locals are
    // declared before the row.
    DesignImageRowView row(
        document, &undo, QStringLiteral("映像の背面に敷く画像(PNG/JPG)"),
        QuiltraDocument::DesignImageRole::Background, [&] { return package; },
        [&](QuiltraDocument::DesignImageRole role) { chosen << role; });
    QCOMPARE(row.chooseButton()->text(), QStringLiteral("追加"));
    QVERIFY(row.removeButton()->isHidden());
    QVERIFY(!row.showsThumbnail());
    row.chooseButton()->click();
    QCOMPARE(chosen, QList { QuiltraDocument::DesignImageRole::Background });

    // A stored name whose file was deleted outside the program.
    document.updateProject(
        nullptr, [](PodProject& p) { p.videoDesign.backgroundImageName = "background.png"; });
    // The button's wording follows the stored name, while the thumbnail needs a readable file. A
    // name without its file therefore offers "変更" and removal but shows no picture.
    QCOMPARE(row.chooseButton()->text(), QStringLiteral("変更"));
    QVERIFY(!row.removeButton()->isHidden());
    QVERIFY(!row.showsThumbnail());

    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QVERIFY(QDir().mkpath(package + "/Design"));
    QVERIFY(image.save(package + "/Design/background.png"));
    // An update that changes nothing still makes the row look at the file again, which is how it
    // notices the picture just written.
    document.updateProject(nullptr, [](PodProject&) {});
    QVERIFY(row.showsThumbnail());
    // An unreadable file shows the placeholder again.
    QFile broken(package + "/Design/background.png");
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not an image at all");
    broken.close();
    document.updateProject(nullptr, [](PodProject&) {});
    QVERIFY(!row.showsThumbnail());
}

void TestPropertyRows::replacedDesignImageShowsAgainOnUndo()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    QuiltraDocument document;
    document.save(package);
    QUndoStack undo;
    DesignImageRowView row(document, &undo, QStringLiteral("映像の背面に敷く画像"),
        QuiltraDocument::DesignImageRole::Background, [&] { return package; }, {});
    // The second import replaces the first. The extensions differ, so the stored name changes as
    // well: a.jpg is kept as bg.jpg, the name expected after the undo.
    for (const auto& [file, color] : { std::pair { "a.jpg", Qt::red }, { "b.png", Qt::blue } }) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(color);
        QVERIFY(image.save(dir.filePath(file)));
        // The import goes through RemovedDesignFiles rather than straight to the document, and the
        // undo below needs the replaced file back, not just its name.
        RemovedDesignFiles::of(document).importDesignImage(
            dir.filePath(file), QuiltraDocument::DesignImageRole::Background, package, &undo);
        QVERIFY(row.showsThumbnail());
    }
    undo.undo();
    QCOMPARE(document.project().videoDesign.backgroundImageName, std::optional<QString>("bg.jpg"));
    QVERIFY(row.showsThumbnail());
}

void TestPropertyRows::designImageRemovalIsOneStepAndUndoShowsIt()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    QuiltraDocument document;
    document.save(package);
    QUndoStack undo;
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(dir.filePath("frame.png"));
    const QString name = document.importDesignImage(
        dir.filePath("frame.png"), QuiltraDocument::DesignImageRole::Foreground, package, &undo);
    DesignImageRowView row(document, &undo,
        QStringLiteral("映像の最前面に重ねる枠。透明部分から映像"),
        QuiltraDocument::DesignImageRole::Foreground, [&] { return package; }, {});
    QVERIFY(row.showsThumbnail());
    row.removeButton()->click();
    // The import was the first step and the removal is the second, so dropping the name and the
    // file together counts once.
    QCOMPARE(undo.count(), 2);
    QCOMPARE(document.project().videoDesign.frameImageName, std::nullopt);
    QVERIFY(!row.showsThumbnail());
    QVERIFY(!QFileInfo::exists(package + "/Design/" + name));
    undo.undo();
    QCOMPARE(document.project().videoDesign.frameImageName, std::optional<QString>(name));
    // A thumbnail after the undo means the file is back in the package too, as the name alone
    // would not give one.
    QVERIFY(row.showsThumbnail());
}

void TestPropertyRows::thumbnailRefusesHugePictures()
{
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.png");
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngHeaderOnly(30000, 30000));
    file.close();
    // Shows that Qt accepts the header and reads the announced size. Without this, the refusal
    // below could simply mean a malformed file. Decoded at 4 bytes a pixel, the picture would need
    // 3.6 GB.
    QCOMPARE(QImageReader(huge).size(), QSize(30000, 30000));
    QVERIFY(!loadDesignThumbnail(huge));

    QImage big(1000, 500, QImage::Format_RGB32);
    big.fill(Qt::red);
    big.save(dir.filePath("big.png"));
    const auto thumbnail = loadDesignThumbnail(dir.filePath("big.png"));
    QVERIFY(thumbnail);
    // The longer side is brought to 128: 1000 × 500 scaled by 0.128 gives 128 × 64.
    QCOMPARE(thumbnail->size(), QSize(128, 64));
    QVERIFY(!loadDesignThumbnail(std::nullopt));
    QVERIFY(!loadDesignThumbnail(dir.filePath("missing.png")));
}

void TestPropertyRows::thumbnailShowsAnyShape_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The short side is 12 × 128 / 1920 = 0.8, and 0.53 for the tall strip, and must come out as 1
    // rather than 0. The single pixel is not enlarged.
    QTest::newRow("banner strip") << QSize(1920, 12) << QSize(128, 1);
    QTest::newRow("tall strip") << QSize(10, 2400) << QSize(1, 128);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("wide") << QSize(640, 360) << QSize(128, 72);
}

// Pictures of every shape keep a thumbnail in the design image row.
void TestPropertyRows::thumbnailShowsAnyShape()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QTemporaryDir dir;
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(dir.filePath("strip.png")));
    const auto thumbnail = loadDesignThumbnail(dir.filePath("strip.png"));
    QVERIFY(thumbnail);
    QCOMPARE(thumbnail->size(), shown);
}

void TestPropertyRows::designImageRowFollowsAnotherTheme_data()
{
    QTest::addColumn<ThemeID>("theme");
    QTest::newRow("candy") << ThemeID::candy;
    QTest::newRow("zorvai") << ThemeID::zorvai;
}

// Another theme picked while the row is shown: "追加" takes the new accent.
void TestPropertyRows::designImageRowFollowsAnotherTheme()
{
    QFETCH(ThemeID, theme);
    QTemporaryDir dir;
    // The settings live in the temporary folder, so switching themes leaves the user's own
    // untouched.
    Defaults defaults(dir.filePath("defaults.json"));
    ThemeManager themes(defaults);
    themes.setThemeID(ThemeID::green);
    QuiltraDocument document;
    QUndoStack undo;
    QWidget window;
    auto* row = new DesignImageRowView(
        document, &undo, QStringLiteral("映像の背面に敷く画像(PNG/JPG)"),
        QuiltraDocument::DesignImageRole::Background, [] { return QString(); }, {}, &window);
    new OrvantaThemeRoot(&window, themes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Proves that the button draws the green accent to begin with; otherwise its absence at the
    // end would mean nothing.
    QVERIFY(drawsIn(row->chooseButton()->grab().toImage(), AppTheme::green().accent));
    themes.setThemeID(theme);
    QVERIFY(drawsIn(row->chooseButton()->grab().toImage(), AppTheme::forID(theme).accent));
    QVERIFY(!drawsIn(row->chooseButton()->grab().toImage(), AppTheme::green().accent));
    themes.setThemeID(ThemeID::green);
}

// The class uses Q_OBJECT inside a .cpp file, so moc's output is included below, where the class
// is already defined.
QUILTRA_TEST_MAIN(TestPropertyRows)
#include "tst_PropertyRows.moc"
