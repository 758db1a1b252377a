/*
 * Checks that a picture taken out of a design can come back with undo, and that its file is
 * deleted once nothing can ask for it. Files in use lie in the package's Design folder, and
 * removed ones wait in a separate kept folder. The tests make a change through the keeper
 * belonging to the document, step through the undo stack and look at both folders and at the
 * project. They run the event loop before looking into the kept folder, because part of the work
 * may be put off until then. Closing the document settles what still waits, judged by the project
 * last saved.
 */
#include "design_editor/RemovedDesignFiles.h"
#include "model/QuiltraDocument.h"

#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdlib>
#include <memory>

namespace
{

// Passed to the band image calls to say which caption style they should work on. It returns a
// reference into the project it is given, so a change made through it lands in that project.
TelopStyle& captions(PodProject& p)
{
    return p.videoDesign.telop;
}

QString writePng(const QString& path, QColor color)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(color);
    // The file format follows from the extension, so a .jpg name gives a lossy picture whose
    // colours may shift a little.
    image.save(path);
    return path;
}

} // namespace

class TestRemovedDesignFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test function and each data row, so they all
    // start with a fresh package and an empty undo stack.
    void init();
    void cleanup();
    void undoBringsTheBandImageBack();
    void replacedBandWaitsForUndo();
    void fileGoesWhenNoStepNamesIt();
    void designImageAndItemAreKeptToo();
    void closingSettlesByTheSavedProject();
    void withoutPackageNothingMoves();
    void failedImportPutsTheOldBandBack();
    void replacedDesignImageComesBackWithUndo_data();
    void replacedDesignImageComesBackWithUndo();
    void appliedTemplateIsOneUndoWithItsPictures_data();
    void appliedTemplateIsOneUndoWithItsPictures();

private:
    // The colour of the picture the project names for role, as the canvas would read it.
    QRgb shownColor(QuiltraDocument::DesignImageRole role) const
    {
        const VideoDesign& d = m_document->project().videoDesign;
        const std::optional<QString> name = role == QuiltraDocument::DesignImageRole::Background
            ? d.backgroundImageName
            : d.frameImageName;
        // Reads the file from the Design folder, so the result is right only when the project's
        // name and the file on disk agree.
        const QImage image(name ? design(*name) : QString());
        // Zero stands for no picture. It cannot be mistaken for a colour of these test pictures,
        // as an opaque pixel has 255 in its alpha byte.
        return image.isNull() ? 0 : image.pixel(0, 0);
    }

    QString design(const QString& name) const { return m_package + "/Design/" + name; }
    QString kept(const QString& name) const
    {
        return RemovedDesignFiles::keptFolder(m_package) + '/' + name;
    }

    // Declared so that automatic destruction, which runs from the last member to the first, also
    // takes the undo stack, then the document, then the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QuiltraDocument> m_document;
    std::unique_ptr<QUndoStack> m_undo;
    QString m_package;
    QString m_red;
    QString m_blue;
};

void TestRemovedDesignFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_package = m_dir->filePath("Show.quiltra");
    m_document = std::make_unique<QuiltraDocument>();
    m_undo = std::make_unique<QUndoStack>();
    // The tests import into this package, so it is saved once before they start.
    m_document->save(m_package);
    m_red = writePng(m_dir->filePath("red.png"), Qt::red);
    // The extension is in capitals on purpose: replacedBandWaitsForUndo expects the imported name
    // to end in ".jpg".
    m_blue = writePng(m_dir->filePath("blue.JPG"), Qt::blue);
}

void TestRemovedDesignFiles::cleanup()
{
    // The stack goes first, while the document its steps were made for still exists. The folder
    // goes last, since closing the document can still move or delete files in it.
    m_undo.reset();
    m_document.reset();
    m_dir.reset();
}

void TestRemovedDesignFiles::undoBringsTheBandImageBack()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    // Asking twice has to give the same keeper, as a second one would not know what the first has
    // set aside.
    QCOMPARE(&RemovedDesignFiles::of(*m_document), &keeper);
    const QString name = keeper.importBandImage(m_red, captions, m_package, m_undo.get());
    QVERIFY(name.startsWith("band-") && name.endsWith(".png"));
    QVERIFY(QFileInfo::exists(design(name)));

    keeper.removeBandImage(captions, m_package, m_undo.get());
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::nullopt);
    // The file leaves the Design folder at once, but the kept copy is looked for only after the
    // event loop has run.
    QVERIFY(!QFileInfo::exists(design(name)));
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(name)));

    m_undo->undo();
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::optional<QString>(name));
    QVERIFY(QFileInfo::exists(design(name)));
    // PNG is lossless, so the exact colour shows that the returned file is the picture that was
    // imported.
    QCOMPARE(QImage(design(name)).pixelColor(0, 0), QColor(Qt::red));
    // The document's own list of package files has to name the picture again too, not just the
    // disk.
    QVERIFY(m_document->packageContents().design->files.contains(name));

    // Redo has to repeat the removal of the file as well as the change in the project.
    m_undo->redo();
    QVERIFY(!QFileInfo::exists(design(name)));
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(name)));
}

void TestRemovedDesignFiles::replacedBandWaitsForUndo()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    const QString first = keeper.importBandImage(m_red, captions, m_package, m_undo.get());
    const QString second = keeper.importBandImage(m_blue, captions, m_package, m_undo.get());
    QVERIFY(second.endsWith(".jpg"));
    // Importing over an existing band counts as removing it: the first picture leaves Design and
    // waits in the kept folder.
    QVERIFY(!QFileInfo::exists(design(first)));
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(first)));
    m_undo->undo();
    QVERIFY(QFileInfo::exists(design(first)));
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::optional<QString>(first));
}

void TestRemovedDesignFiles::fileGoesWhenNoStepNamesIt()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    const QString name = keeper.importBandImage(m_red, captions, m_package, m_undo.get());
    keeper.removeBandImage(captions, m_package, m_undo.get());
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(name)));
    // Undo both steps, then a new edit drops them from the stack: nothing names the file.
    m_undo->undo();
    m_undo->undo();
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::nullopt);
    // Both undone steps can still be redone at this point. Pushing a new edit discards them, which
    // leaves one step on the stack and none that names the picture.
    m_document->updateProject(m_undo.get(), [](PodProject& p) { p.videoDesign.telop.bold = false; });
    QCOMPARE(m_undo->count(), 1);
    // Deleting may take a few turns of the event loop, so this check is repeated until it holds or
    // times out.
    QTRY_VERIFY(!QFileInfo::exists(kept(name)));
    QVERIFY(!QFileInfo::exists(design(name)));
    QVERIFY(keeper.keptNames(m_package).isEmpty());
    // The kept folder itself goes along with its last file.
    QVERIFY(!QFileInfo::exists(RemovedDesignFiles::keptFolder(m_package)));
}

void TestRemovedDesignFiles::designImageAndItemAreKeptToo()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    // The pictures are added through the document and removed through the keeper, so the keeper
    // also has to handle files it did not import.
    const QString background = m_document->importDesignImage(
        m_red, QuiltraDocument::DesignImageRole::Background, m_package, m_undo.get());
    const OverlayItem item = m_document->addForegroundItem(m_blue, m_package, m_undo.get());
    keeper.removeDesignImage(QuiltraDocument::DesignImageRole::Background, m_package, m_undo.get());
    keeper.removeForegroundItem(item.id, m_package, m_undo.get());
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(background)));
    QVERIFY(QFileInfo::exists(kept(item.imageName)));
    // Undo runs backwards: the item was removed last and returns first, then the background.
    m_undo->undo();
    QVERIFY(QFileInfo::exists(design(item.imageName)));
    QCOMPARE(m_document->project().videoDesign.foregroundItems.size(), 1);
    m_undo->undo();
    QVERIFY(QFileInfo::exists(design(background)));
}

void TestRemovedDesignFiles::closingSettlesByTheSavedProject()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    const QString band = keeper.importBandImage(m_red, captions, m_package, m_undo.get());
    const OverlayItem item = m_document->addForegroundItem(m_blue, m_package, m_undo.get());
    m_document->save(m_package); // the saved project names both
    keeper.removeBandImage(captions, m_package, m_undo.get());
    keeper.removeForegroundItem(item.id, m_package, m_undo.get());
    m_document->save(m_package); // now it names neither…
    // Changes the project after its last save, so the state in memory and the one on disk differ
    // when the document closes.
    keeper.importBandImage(m_blue, captions, m_package, m_undo.get());
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(kept(band)));
    // …and closing without saving again deletes what waits.
    m_undo.reset();
    m_document.reset();
    QVERIFY(!QFileInfo::exists(kept(band)));
    QVERIFY(!QFileInfo::exists(design(band)));
    QVERIFY(!QFileInfo::exists(design(item.imageName)));
    QVERIFY(!QFileInfo::exists(RemovedDesignFiles::keptFolder(m_package)));

    // A removal that was never saved: the project on disk still needs its file.
    auto reopened = QuiltraDocument::open(m_package);
    QUndoStack undo;
    const QString current
        = RemovedDesignFiles::of(*reopened).importBandImage(m_red, captions, m_package, &undo);
    // From here the project on disk names the picture. The removal below changes only the one in
    // memory, so closing has to put the file back into Design.
    reopened->save(m_package);
    RemovedDesignFiles::of(*reopened).removeBandImage(captions, m_package, &undo);
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(design(current)));
    // The document closes while its undo stack still exists, the reverse of the order in cleanup.
    reopened.reset();
    QVERIFY(QFileInfo::exists(design(current)));
}

void TestRemovedDesignFiles::withoutPackageNothingMoves()
{
    QuiltraDocument unsaved;
    // Made without an undo stack, so the single step counted below is the removal. The name
    // belongs to no file.
    unsaved.updateProject(nullptr, [](PodProject& p) { p.videoDesign.telop.bandImageName = "band-x.png"; });
    QUndoStack undo;
    // With an empty package path there is no folder to move anything in, but the name still has to
    // be cleared as one undoable step.
    RemovedDesignFiles::of(unsaved).removeBandImage(captions, QString(), &undo);
    QCOMPARE(unsaved.project().videoDesign.telop.bandImageName, std::nullopt);
    QCOMPARE(undo.count(), 1);
}

void TestRemovedDesignFiles::failedImportPutsTheOldBandBack()
{
    auto& keeper = RemovedDesignFiles::of(*m_document);
    const QString name = keeper.importBandImage(m_red, captions, m_package, m_undo.get());
    // The source file does not exist, so the import throws. Afterwards the earlier band has to be
    // in Design and still be named by the project, as if nothing had been tried.
    QVERIFY_THROWS_EXCEPTION(std::exception,
        keeper.importBandImage(m_dir->filePath("gone.png"), captions, m_package, m_undo.get()));
    QVERIFY(QFileInfo::exists(design(name)));
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::optional<QString>(name));
}

void TestRemovedDesignFiles::replacedDesignImageComesBackWithUndo_data()
{
    QTest::addColumn<QuiltraDocument::DesignImageRole>("role");
    QTest::addColumn<QStringList>("files"); // picked one after another
    using Role = QuiltraDocument::DesignImageRole;
    // The rows vary whether pictures picked in a row share an extension. With the same one, a name
    // made from role and extension would be the same for both, and the older file must still
    // survive.
    QTest::newRow("background, same kind") << Role::Background << QStringList { "a.png", "b.png" };
    QTest::newRow("background, other kind") << Role::Background << QStringList { "a.jpg", "b.png" };
    QTest::newRow("background, three of a kind")
        << Role::Background << QStringList { "a.png", "b.png", "c.png" };
    QTest::newRow("background, back and forth")
        << Role::Background << QStringList { "a.png", "b.jpg", "c.png", "d.jpg" };
    QTest::newRow("frame, same kind") << Role::Foreground << QStringList { "a.png", "b.png" };
}

void TestRemovedDesignFiles::replacedDesignImageComesBackWithUndo()
{
    QFETCH(QuiltraDocument::DesignImageRole, role);
    QFETCH(QStringList, files);
    auto& keeper = RemovedDesignFiles::of(*m_document);
    // Far apart, so a JPEG's rounding still tells them apart.
    const QList<QRgb> palette { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
        qRgb(255, 255, 0) };
    const auto same = [](QRgb a, QRgb b) {
        // Zero means no picture and matches nothing. The limit of 40 per channel is far below the
        // 255 that separates the palette's colours, for instance red and yellow in green.
        return a != 0 && b != 0 && std::abs(qRed(a) - qRed(b)) < 40
            && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    QList<QRgb> colors;
    for (int i = 0; i < files.size(); ++i) {
        const QRgb color = palette.at(i);
        colors.append(color);
        keeper.importDesignImage(
            writePng(m_dir->filePath(files.at(i)), color), role, m_package, m_undo.get());
        QCoreApplication::processEvents();
        QVERIFY(same(shownColor(role), color));
    }
    // After all the imports only the current picture is in Design; the replaced ones wait
    // elsewhere.
    QCOMPARE(QDir(m_package + "/Design").entryList(QDir::Files).size(), 1);
    // Each undo shows the picture picked before; the first import's undo shows none.
    for (int i = files.size() - 2; i >= 0; --i) {
        m_undo->undo();
        QCoreApplication::processEvents();
        QVERIFY2(same(shownColor(role), colors.at(i)), qPrintable(QString::number(i)));
    }
    // With two files the loop above undoes once and shows the first picture; this further undo
    // takes back its import and leaves none.
    m_undo->undo();
    QCoreApplication::processEvents();
    QCOMPARE(shownColor(role), QRgb(0));
    // All steps are undone here, so the redos run from the first import and should show the
    // colours in the order they were picked.
    for (int i = 0; i < files.size(); ++i) {
        m_undo->redo();
        QCoreApplication::processEvents();
        QVERIFY2(same(shownColor(role), colors.at(i)), qPrintable(QString::number(i)));
    }
}

void TestRemovedDesignFiles::appliedTemplateIsOneUndoWithItsPictures_data()
{
    QTest::addColumn<bool>("withPictures");
    QTest::newRow("template with pictures") << true;
    QTest::newRow("template without pictures") << false;
}

void TestRemovedDesignFiles::appliedTemplateIsOneUndoWithItsPictures()
{
    QFETCH(bool, withPictures);
    using Role = QuiltraDocument::DesignImageRole;
    auto& keeper = RemovedDesignFiles::of(*m_document);
    // Both pictures start out red, so applying the template has something to replace or remove in
    // each row.
    keeper.importDesignImage(m_red, Role::Background, m_package, m_undo.get());
    keeper.importDesignImage(m_red, Role::Foreground, m_package, m_undo.get());
    // A full copy of the project, so that the undo is checked for everything the template changed
    // and not just for the pictures.
    const PodProject before = m_document->project();
    const int steps = m_undo->count();
    ShowTemplate look;
    look.videoExport.aspect = VideoExportOptions::Aspect::Square;
    if (withPictures) {
        QImage green(8, 4, QImage::Format_RGB32);
        green.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        green.save(&buffer, "PNG");
        // A template carries its pictures as encoded bytes and not as file names. In the row
        // without pictures both fields keep their default, and applying it takes the old pictures
        // away.
        look.backgroundImage = bytes;
        look.frameImage = bytes;
    }
    keeper.applyShowTemplate(look, m_package, m_undo.get());
    QCoreApplication::processEvents();
    // The export setting and both pictures have to go into a single step, otherwise one undo would
    // leave a mixture of the two looks.
    QCOMPARE(m_undo->count(), steps + 1);
    QCOMPARE(m_document->project().videoExport.aspect, VideoExportOptions::Aspect::Square);
    QCOMPARE(shownColor(Role::Background), withPictures ? qRgb(0, 255, 0) : QRgb(0));

    m_undo->undo();
    QCoreApplication::processEvents();
    QCOMPARE(m_document->project(), before);
    QCOMPARE(shownColor(Role::Background), qRgb(255, 0, 0));
    QCOMPARE(shownColor(Role::Foreground), qRgb(255, 0, 0));
    m_undo->redo();
    QCoreApplication::processEvents();
    // The redo has to bring back the template's picture files, or their absence, and not just the
    // names in the project.
    QCOMPARE(shownColor(Role::Foreground), withPictures ? qRgb(0, 255, 0) : QRgb(0));
}

QUILTRA_TEST_MAIN(TestRemovedDesignFiles)
#include "tst_RemovedDesignFiles.moc"
