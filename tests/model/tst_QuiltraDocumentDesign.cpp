/*
 * Drives the design-image, foreground-item, band-image and show-template calls of QuiltraDocument
 * against real package folders inside one temporary directory. A typical test saves a document to
 * get a package path, hands that path to the call under test, then compares the project record,
 * the files in the package's Design folder and the number of undo steps. The package path is an
 * argument of these calls, and an empty one stands for a document that has not been saved.
 * Failures are expected as QuiltraError exceptions, after which the record and the undo stack must
 * be as they were. The last test calls the file-removal helpers directly.
 */
#include "model/PackageFiles.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUndoStack>

namespace
{

using Role = QuiltraDocument::DesignImageRole;

// Creates the parent folders first, so callers can write straight into a Design folder that does
// not exist yet. The result is true when the whole array was accepted; a folder that could not be
// made shows up as a failed open. The file is flushed and closed when f goes out of scope, before
// the caller can read it back.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened gives the same empty array as an empty file.
// Comparing with non-empty bytes therefore also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would make a
// comparison fail. A folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A small picture in PNG form.
QByteArray png(Qt::GlobalColor colour)
{
    // PNG is lossless and the image is tiny and uniform, so two calls with one colour give equal
    // bytes. Tests rely on this when they call png() again to check what was stored.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Passed to importBandImage and removeBandImage to say which style they change. It returns a
// reference into whatever project it is given, so an edit through it lands in that project and not
// in a copy.
TelopStyle& captions(PodProject& p)
{
    return p.videoDesign.telop;
}

TelopStyle& chapterTitles(PodProject& p)
{
    return p.videoDesign.topicTitle.style;
}

} // namespace

// Images in the Design folder and show templates made from and applied to a package.
class TestQuiltraDocumentDesign : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The directory outlives a single test, so the counter keeps packages apart. It is incremented
    // before use: the first package is pkg1.quiltra, the next pkg2.quiltra.
    int m_counter = 0;

    // Source files live under src/, outside any package. A repeated name overwrites the earlier
    // file, and the write result is dropped, so a failed write surfaces later in the test that
    // uses the path.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("src/") + name);
        writeFile(path, bytes);
        return path;
    }
    // Saving is what gives the document a location on disk. The returned path must then be passed
    // on to the design calls by the test itself.
    QString savedPackage(QuiltraDocument& doc)
    {
        const QString path = m_dir.filePath(QStringLiteral("pkg%1.quiltra").arg(++m_counter));
        doc.save(path);
        return path;
    }

private Q_SLOTS:
    // QTest runs storedNames once per row added here. The stored name is made of a fixed stem for
    // the role and the source's extension in lower case: Photo.JPEG becomes bg.jpeg, and a source
    // without an extension gets .png.
    void storedNames_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("stored");
        QTest::newRow("png background")
            << QStringLiteral("a.png") << int(Role::Background) << QStringLiteral("bg.png");
        QTest::newRow("upper-case extension")
            << QStringLiteral("Photo.JPEG") << int(Role::Background) << QStringLiteral("bg.jpeg");
        QTest::newRow("no extension")
            << QStringLiteral("picture") << int(Role::Background) << QStringLiteral("bg.png");
        QTest::newRow("frame") << QStringLiteral("f.webp") << int(Role::Foreground)
                               << QStringLiteral("frame.webp");
    }
    // The bytes "img" are not a picture, yet the import must succeed: a file chosen by path is
    // copied as it is and named by its extension. Template images are treated differently and have
    // their bytes checked.
    void storedNames()
    {
        QFETCH(QString, sourceName);
        QFETCH(int, role);
        QFETCH(QString, stored);
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QUndoStack stack;
        const QString name
            = doc.importDesignImage(source(sourceName, "img"), Role(role), pkg, &stack);
        QCOMPARE(name, stored);
        QCOMPARE(readFile(pkg + QStringLiteral("/Design/") + stored), QByteArray("img"));
        const auto& design = doc.project().videoDesign;
        QCOMPARE(
            Role(role) == Role::Background ? design.backgroundImageName : design.frameImageName,
            std::optional<QString>(stored));
        QCOMPARE(stack.count(), 1);
    }

    // After the second import the folder holds bg.png and frame.png. The third stores bg.jpg,
    // which does not overwrite bg.png, so the old background has to be deleted explicitly or two
    // backgrounds would remain. The folder, the record and the document's own list of Design files
    // must agree afterwards.
    void newImageReplacesOnlyItsOwnRole()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(source(QStringLiteral("f.png"), "frame"), Role::Foreground, pkg);
        doc.importDesignImage(source(QStringLiteral("a.png"), "png"), Role::Background, pkg);
        doc.importDesignImage(source(QStringLiteral("b.jpg"), "jpg"), Role::Background, pkg);
        QCOMPARE(filesIn(pkg + QStringLiteral("/Design")),
            (QStringList { QStringLiteral("bg.jpg"), QStringLiteral("frame.png") }));
        QCOMPARE(doc.project().videoDesign.backgroundImageName,
            std::optional<QString>(QStringLiteral("bg.jpg")));
        QCOMPARE(readFile(pkg + QStringLiteral("/Design/frame.png")), QByteArray("frame"));
        QCOMPARE(doc.packageContents().design->names(),
            (QSet<QString> { QStringLiteral("bg.jpg"), QStringLiteral("frame.png") }));
    }

    // The source does not exist, so the copy fails. The name may be recorded and the undo step
    // pushed only once the file is in place; otherwise the project would point at an image that
    // was never stored.
    void failedCopyChangesNothing()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QUndoStack stack;
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            doc.importDesignImage(
                m_dir.filePath(QStringLiteral("missing.png")), Role::Background, pkg, &stack));
        QCOMPARE(doc.project(), PodProject());
        QCOMPARE(stack.count(), 0);
    }

    // The calls share one message but differ in code. Applying a template that carries images
    // reports 22, the same code as writing image bytes directly.
    void unsavedDocumentIsRefused_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("code");
        QTest::newRow("design image") << 0 << 21;
        QTest::newRow("template bytes") << 1 << 22;
        QTest::newRow("foreground item") << 2 << 23;
        QTest::newRow("band image") << 3 << 24;
        QTest::newRow("template with images") << 4 << 22;
    }
    void unsavedDocumentIsRefused()
    {
        QFETCH(int, operation);
        QFETCH(int, code);
        QuiltraDocument doc;
        QUndoStack stack;
        const QString img = source(QStringLiteral("x.png"), "x");
        // These bytes are not pictures, yet the expected code is 22 and not the 25 used for
        // unreadable template images, so the missing location has to be noticed first. Captions
        // are turned off because that differs from a new project: a template applied halfway would
        // show in the comparison with PodProject().
        ShowTemplate withImages;
        withImages.backgroundImage = QByteArray("bg");
        withImages.frameImage = QByteArray("frame");
        withImages.videoExport.captions = false;
        try {
            switch (operation) {
            case 0:
                doc.importDesignImage(img, Role::Background, QString(), &stack);
                break;
            case 1:
                doc.writeDesignImage("x", Role::Foreground, QString(), &stack);
                break;
            case 2:
                doc.addForegroundItem(img, QString(), &stack);
                break;
            case 3:
                doc.importBandImage(img, captions, QString(), &stack);
                break;
            case 4:
                doc.applyShowTemplate(withImages, QString(), &stack);
                break;
            }
            // Reached when the call returned normally. Without it, an operation that silently did
            // nothing would pass the checks after the catch.
            QFAIL("no error");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Quiltra"));
            QCOMPARE(e.code(), code);
            QCOMPARE(e.message(), QStringLiteral("先にプロジェクトを保存してください"));
        }
        QCOMPARE(doc.project(), PodProject());
        QCOMPARE(stack.count(), 0);
    }

    // With no package there is no file to delete, so removal must succeed where an import would be
    // refused. The name is set with a null undo stack, which leaves the removal as the one step
    // counted below.
    void removingFromAnUnsavedDocumentOnlyClearsTheName()
    {
        QuiltraDocument doc;
        doc.updateProject(nullptr,
            [](PodProject& p) { p.videoDesign.backgroundImageName = QStringLiteral("bg.png"); });
        QUndoStack stack;
        doc.removeDesignImage(Role::Background, QString(), &stack);
        QVERIFY(!doc.project().videoDesign.backgroundImageName);
        QCOMPARE(stack.count(), 1);
    }

    // The import runs without a stack, so the single undo takes back the removal and nothing else.
    // What is compared after it is the name in the record.
    void removeDesignImageDeletesTheFile()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(source(QStringLiteral("a.png"), "a"), Role::Background, pkg);
        QUndoStack stack;
        doc.removeDesignImage(Role::Background, pkg, &stack);
        QVERIFY(!QFileInfo::exists(pkg + QStringLiteral("/Design/bg.png")));
        QVERIFY(!doc.project().videoDesign.backgroundImageName);
        stack.undo();
        QCOMPARE(doc.project().videoDesign.backgroundImageName,
            std::optional<QString>(QStringLiteral("bg.png")));
    }

    // Adding one source twice must give two independent items with their own file and id. If they
    // shared a file, removing one item would take the picture away from the other. The file name
    // must not contain the item's id either.
    void foregroundItems()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const QString logo = source(QStringLiteral("Logo.PNG"), "logo");
        const OverlayItem a = doc.addForegroundItem(logo, pkg);
        const OverlayItem b = doc.addForegroundItem(logo, pkg);
        QVERIFY(a.imageName != b.imageName);
        QVERIFY(a.imageName.startsWith(QStringLiteral("item-"))
            && a.imageName.endsWith(QStringLiteral(".png")));
        QVERIFY(a.id != b.id);
        QVERIFY(!a.imageName.contains(a.id));
        // The default placement is a centred box: 0.34 before it, 0.32 of width and 0.34 after it
        // add up to 1, and the same holds vertically.
        QCOMPARE(a.placement.dest, (NormRect { 0.34, 0.34, 0.32, 0.32 }));
        QCOMPARE(a.placement.crop, NormRect());
        QVERIFY(a.placement.contain);
        QCOMPARE(a.opacity, 1.0);
        QCOMPARE(doc.project().videoDesign.foregroundItems, (QList<OverlayItem> { a, b }));

        QUndoStack stack;
        // An id that matches no item leaves the items and files alone, but the call still pushes
        // an undo step, hence a count of 1.
        doc.removeForegroundItem(
            QStringLiteral("00000000-0000-0000-0000-000000000000"), pkg, &stack);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(doc.project().videoDesign.foregroundItems.size(), 2);
        QCOMPARE(filesIn(pkg + QStringLiteral("/Design")).size(), 2);

        // The lower-cased id must still find the item, so ids are matched without regard to case.
        doc.removeForegroundItem(a.id.toLower(), pkg, &stack);
        QCOMPARE(doc.project().videoDesign.foregroundItems, QList<OverlayItem> { b });
        QVERIFY(!QFileInfo::exists(pkg + QStringLiteral("/Design/") + a.imageName));
        QVERIFY(QFileInfo::exists(pkg + QStringLiteral("/Design/") + b.imageName));
    }

    // A record naming "../x" counts as a missing file: nothing outside Design is touched.
    void escapingNamesAreMissingFiles()
    {
        // Seen from Design, "../victim.png" is a file that really exists in the package root.
        // Simply joining folder and name would therefore find it, and the calls below would read
        // it into the template or delete it.
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QVERIFY(writeFile(pkg + QStringLiteral("/victim.png"), "keep me"));
        OverlayItem item;
        item.imageName = QStringLiteral("../victim.png");
        doc.updateProject(nullptr, [&](PodProject& p) {
            p.videoDesign.foregroundItems = { item };
            p.videoDesign.backgroundImageName = QStringLiteral("../victim.png");
            p.videoDesign.telop.bandImageName = QStringLiteral("../victim.png");
        });
        const ShowTemplate made = doc.makeShowTemplate(QStringLiteral("t"), pkg);
        QVERIFY(!made.backgroundImage);
        doc.removeForegroundItem(item.id, pkg);
        doc.removeDesignImage(Role::Background, pkg);
        doc.removeBandImage(captions, pkg);
        doc.importBandImage(source(QStringLiteral("band.png"), "band"), captions, pkg);
        QCOMPARE(readFile(pkg + QStringLiteral("/victim.png")), QByteArray("keep me"));
    }

    // The caption style and the chapter-title style each own their band image. Importing a second
    // caption image deletes the first one's file, while the title image stays. The new file gets a
    // different name from the old one even though both end in .png.
    void bandImagesPerStyle()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QUndoStack stack;
        const QString first
            = doc.importBandImage(source(QStringLiteral("b.PNG"), "1"), captions, pkg, &stack);
        const QString titles
            = doc.importBandImage(source(QStringLiteral("t.jpg"), "t"), chapterTitles, pkg, &stack);
        QVERIFY(
            first.startsWith(QStringLiteral("band-")) && first.endsWith(QStringLiteral(".png")));
        QCOMPARE(doc.project().videoDesign.telop.bandImageName, std::optional<QString>(first));
        QCOMPARE(doc.project().videoDesign.topicTitle.style.bandImageName,
            std::optional<QString>(titles));

        const QString second
            = doc.importBandImage(source(QStringLiteral("c.png"), "2"), captions, pkg, &stack);
        QVERIFY(second != first);
        const QStringList left = filesIn(pkg + QStringLiteral("/Design"));
        // Compared as a set because the test does not know what follows "band-" in the names, and
        // so cannot know their sorted order.
        QCOMPARE(QSet<QString>(left.cbegin(), left.cend()), (QSet<QString> { second, titles }));
        QVERIFY(!QFileInfo::exists(pkg + QStringLiteral("/Design/") + first));
        QCOMPARE(readFile(pkg + QStringLiteral("/Design/") + second), QByteArray("2"));

        doc.removeBandImage(captions, pkg, &stack);
        QVERIFY(!doc.project().videoDesign.telop.bandImageName);
        QVERIFY(!QFileInfo::exists(pkg + QStringLiteral("/Design/") + second));
        QVERIFY(QFileInfo::exists(pkg + QStringLiteral("/Design/") + titles));
        // Three imports and one removal, one undo step for each.
        QCOMPARE(stack.count(), 4);
    }

    // The frame name has no file behind it, so the template gets no frame bytes, yet the copied
    // design still holds the name. A reader of the template has to go by the image bytes to learn
    // whether there is a picture.
    void makeTemplateCarriesTheLook()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(
            source(QStringLiteral("a.png"), "background bytes"), Role::Background, pkg);
        doc.updateProject(nullptr, [](PodProject& p) {
            p.videoExport.aspect = VideoExportOptions::Aspect::Portrait;
            p.videoDesign.frameImageName = QStringLiteral("frame.png"); // no such file
            p.videoDesign.emphasisWords = { QStringLiteral("重要") };
        });
        const ShowTemplate t = doc.makeShowTemplate(QStringLiteral("番組"), pkg);
        QCOMPARE(t.name, QStringLiteral("番組"));
        QCOMPARE(t.backgroundImage, std::optional<QByteArray>("background bytes"));
        QVERIFY(!t.frameImage);
        QCOMPARE(t.videoExport, doc.project().videoExport);
        QCOMPARE(t.videoDesign, doc.project().videoDesign);
        // secsTo is signed, so the absolute value accepts a difference in either direction. The
        // minute of slack covers a slow test run.
        QVERIFY(qAbs(t.createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // Two templates made from the same document still get different ids.
        QVERIFY(doc.makeShowTemplate(QStringLiteral("x"), pkg).id != t.id);
        // Without a location there is nothing to read.
        QVERIFY(!doc.makeShowTemplate(QStringLiteral("x"), QString()).backgroundImage);
    }

    // The template names elsewhere.png but carries no bytes. The name must be dropped, because no
    // such file would exist in this package. The two images already there are deleted, so the
    // package ends up with the template's look and not a mixture.
    void applyTemplateWithoutImagesClearsThem()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(source(QStringLiteral("a.png"), "a"), Role::Background, pkg);
        doc.importDesignImage(source(QStringLiteral("f.png"), "f"), Role::Foreground, pkg);
        ShowTemplate t;
        t.videoExport.codec = VideoExportOptions::Codec::Hevc;
        t.videoDesign.emphasisScale = 2;
        t.videoDesign.backgroundImageName = QStringLiteral("elsewhere.png");
        QUndoStack stack;
        // Taken after the imports, which had no undo stack. Undoing the template must lead back to
        // this state with both image names set, not to an empty project.
        const PodProject before = doc.project();
        doc.applyShowTemplate(t, pkg, &stack);
        QVERIFY(filesIn(pkg + QStringLiteral("/Design")).isEmpty());
        QVERIFY(!doc.project().videoDesign.backgroundImageName);
        QVERIFY(!doc.project().videoDesign.frameImageName);
        QCOMPARE(doc.project().videoExport, t.videoExport);
        QCOMPARE(doc.project().videoDesign.emphasisScale, 2.0);
        // One undo takes the whole template back.
        QCOMPARE(stack.count(), 1);
        while (stack.canUndo())
            stack.undo();
        QCOMPARE(doc.project(), before);
    }

    // The old background is stored as bg.jpg and the template's as bg.png. The list of files
    // proves that the old one was removed along with the write, since the differing extension
    // rules out a plain overwrite.
    void applyTemplateWithImagesWritesThem()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(source(QStringLiteral("old.jpg"), "old"), Role::Background, pkg);
        ShowTemplate t;
        t.backgroundImage = png(Qt::red);
        t.frameImage = png(Qt::blue);
        doc.applyShowTemplate(t, pkg);
        QCOMPARE(filesIn(pkg + QStringLiteral("/Design")),
            (QStringList { QStringLiteral("bg.png"), QStringLiteral("frame.png") }));
        QCOMPARE(readFile(pkg + QStringLiteral("/Design/bg.png")), png(Qt::red));
        QCOMPARE(doc.project().videoDesign.backgroundImageName,
            std::optional<QString>(QStringLiteral("bg.png")));
        QCOMPARE(doc.project().videoDesign.frameImageName,
            std::optional<QString>(QStringLiteral("frame.png")));
    }

    // Bytes that are not a picture never reach the package under an image's name.
    void applyTemplateWithNonImageBytesChangesNothing_data()
    {
        // One image is bad and the other good in each row. Both have to be checked before anything
        // is written: in the frame row, writing the valid red background first would already have
        // replaced the green one.
        QTest::addColumn<bool>("badBackground");
        QTest::newRow("background") << true;
        QTest::newRow("frame") << false;
    }
    void applyTemplateWithNonImageBytesChangesNothing()
    {
        QFETCH(bool, badBackground);
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        doc.importDesignImage(
            source(QStringLiteral("old.png"), png(Qt::green)), Role::Background, pkg);
        QUndoStack stack;
        ShowTemplate t;
        t.backgroundImage = badBackground ? QByteArray("#!/bin/sh\nrm -rf ~\n") : png(Qt::red);
        t.frameImage = badBackground ? png(Qt::blue) : QByteArray("ssh-ed25519 AAAA");
        t.videoExport.captions = false;
        try {
            doc.applyShowTemplate(t, pkg, &stack);
            QFAIL("applied");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), 25);
            QCOMPARE(e.message(), QStringLiteral("テンプレートの画像を読み込めませんでした。"));
        }
        QCOMPARE(
            filesIn(pkg + QStringLiteral("/Design")), QStringList { QStringLiteral("bg.png") });
        // The list of names cannot reveal a replaced background, because old and new are both
        // called bg.png. The bytes can: they must still be the green picture.
        QCOMPARE(readFile(pkg + QStringLiteral("/Design/bg.png")), png(Qt::green));
        QCOMPARE(stack.count(), 0);
        QVERIFY(doc.project().videoExport.captions);
    }

    // A shared package whose Design/bg.png is a link out of the package: every write
    // replaces the link itself and the file it pointed to keeps its bytes.
    void writesReplaceALinkNeverItsTarget_data()
    {
        // All three operations store their picture as bg.png, the very name the link occupies.
        // Opening that path for writing would follow the link and overwrite the file outside the
        // package.
        QTest::addColumn<int>("operation");
        QTest::newRow("import background") << 0;
        QTest::newRow("write background") << 1;
        QTest::newRow("apply template") << 2;
    }
    void writesReplaceALinkNeverItsTarget()
    {
        QFETCH(int, operation);
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const QString outside = source(QStringLiteral("authorized_keys"), "ssh-ed25519 AAAA me");
        QVERIFY(QDir().mkpath(pkg + QStringLiteral("/Design")));
        QVERIFY(QFile::link(outside, pkg + QStringLiteral("/Design/bg.png")));
        // The link was made after the save, without the document's knowledge, so the folder is
        // read again before the operation runs.
        doc.rereadDesignFolder(pkg);
        const QByteArray picture = png(Qt::red);
        switch (operation) {
        case 0:
            doc.importDesignImage(
                source(QStringLiteral("new.png"), picture), Role::Background, pkg);
            break;
        case 1:
            doc.writeDesignImage(picture, Role::Background, pkg);
            break;
        default: {
            ShowTemplate t;
            t.backgroundImage = picture;
            doc.applyShowTemplate(t, pkg);
        }
        }
        QCOMPARE(readFile(outside), QByteArray("ssh-ed25519 AAAA me"));
        const QFileInfo stored(pkg + QStringLiteral("/Design/bg.png"));
        // readFile follows links, so matching bytes alone would not prove where they are. This
        // check shows that bg.png is now a regular file in the package.
        QVERIFY(!stored.isSymLink());
        QCOMPARE(readFile(stored.filePath()), picture);
    }

    // A Design folder that is itself a link out of the package is refused.
    void linkedDesignFolderIsRefused()
    {
        // Replacing the entry inside Design would not help here, since the folder path itself
        // leads elsewhere. The call has to fail before writing, leaving the target folder empty
        // and the name unset.
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        // QFile::link does not replace an existing entry, so this also depends on the save not
        // having created a Design folder.
        QVERIFY(QFile::link(elsewhere, pkg + QStringLiteral("/Design")));
        try {
            doc.writeDesignImage(png(Qt::red), Role::Background, pkg);
            QFAIL("written");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), 5);
            QVERIFY(e.message().contains(QStringLiteral("リンク")));
        }
        QCOMPARE(filesIn(elsewhere), QStringList());
        QVERIFY(!doc.project().videoDesign.backgroundImageName);
    }

    // A template may be published: a link in the package never carries another file along.
    void makeTemplateReadsNoLink()
    {
        // The target is a valid PNG and the recorded name is a plain bg.png. Neither the picture
        // check nor the rule about "../" names could leave it out, so the result depends on the
        // link being recognised.
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const QString secret = source(QStringLiteral("id_ed25519.png"), png(Qt::black));
        QVERIFY(QDir().mkpath(pkg + QStringLiteral("/Design")));
        QVERIFY(QFile::link(secret, pkg + QStringLiteral("/Design/bg.png")));
        doc.updateProject(nullptr,
            [](PodProject& p) { p.videoDesign.backgroundImageName = QStringLiteral("bg.png"); });
        QVERIFY(!doc.makeShowTemplate(QStringLiteral("t"), pkg).backgroundImage);
    }

    // Saving elsewhere copies regular files only; a link is left out and reported.
    void saveElsewhereLeavesLinksOut()
    {
        // This document just creates the package. The links are added before a second document
        // opens it, so that opening has to sort regular files from links.
        QuiltraDocument first;
        const QString pkg = savedPackage(first);
        const QString secret = source(QStringLiteral("secret.txt"), "private");
        QVERIFY(QDir().mkpath(pkg + QStringLiteral("/Design")));
        QVERIFY(writeFile(pkg + QStringLiteral("/Design/frame.png"), png(Qt::blue)));
        QVERIFY(QFile::link(secret, pkg + QStringLiteral("/Design/bg.png")));
        const auto doc = QuiltraDocument::open(pkg);
        QCOMPARE(
            doc->packageContents().design->names(), QSet<QString> { QStringLiteral("frame.png") });
        // A file that became a link after the package was read is left out too.
        QFile::remove(pkg + QStringLiteral("/Design/frame.png"));
        QVERIFY(QFile::link(secret, pkg + QStringLiteral("/Design/frame.png")));
        const QString copy = m_dir.filePath(QStringLiteral("copy.quiltra"));
        // The returned list holds paths relative to the package. bg.png was already a link on
        // opening, so it was not among the known files and is not reported. frame.png was known as
        // a regular file and turned into a link before this save, so it is the one entry.
        QCOMPARE(doc->save(copy), QStringList { QStringLiteral("Design/frame.png") });
        QCOMPARE(filesIn(copy + QStringLiteral("/Design")), QStringList());
    }

    // The prefix has to be followed by a dot: bg.jpg and bg.heic go, while bga.png and the bare bg
    // stay. bg.png matches too but is spared as the name to keep, which lets a caller clear older
    // variants after storing the new file.
    void removeFilesWithPrefixKeepsOthers()
    {
        const QString folder = m_dir.filePath(QStringLiteral("prefix"));
        for (const char* name : { "bg.png", "bg.jpg", "bg.heic", "bga.png", "frame.png", "bg" })
            QVERIFY(writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x"));
        removeFilesWithPrefix(QStringLiteral("bg"), folder, QStringLiteral("bg.png"));
        QCOMPARE(filesIn(folder),
            (QStringList { QStringLiteral("bg"), QStringLiteral("bg.png"),
                QStringLiteral("bga.png"), QStringLiteral("frame.png") }));
        // A missing folder or file must pass without an exception, so callers can clean up without
        // checking first.
        removeFilesWithPrefix(
            QStringLiteral("bg"), m_dir.filePath(QStringLiteral("no-such")), QString());
        removeFileQuietly(m_dir.filePath(QStringLiteral("no-such/file")));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated meta-object code has to
// be included below the class. Without that include the test would not link.
QUILTRA_TEST_MAIN(TestQuiltraDocumentDesign)
#include "tst_QuiltraDocumentDesign.moc"
