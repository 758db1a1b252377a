/*
 * Runs the show-template functions against real files in the directory that showTemplatesDirectory
 * returns. That directory is wiped before each test, which is what makes exact counts and name
 * lists possible. Tests either save through the store or plant raw bytes under a chosen file name,
 * then compare what loading gives back. Several of them turn on one rule: the store derives a
 * template's file name from its id, not from its name.
 */
#include "library/ShowTemplateStore.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace
{

// Leaves the id to ShowTemplate's own default. The tests rely on that default being accepted by a
// save and differing between templates.
ShowTemplate makeTemplate(const QString& name, const QDateTime& createdAt)
{
    ShowTemplate t;
    t.name = name;
    t.createdAt = createdAt;
    return t;
}

QString fileNamed(const QString& name)
{
    return QDir(showTemplatesDirectory()).filePath(name);
}

// A short write counts as failure. The local QFile closes on return, so the bytes can be read back
// by the next call.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList namesOf(const QList<ShowTemplate>& templates)
{
    QStringList names;
    for (const ShowTemplate& t : templates)
        names.append(t.name);
    return names;
}

// A fixed instant in UTC, so neither the clock nor the machine's time zone can change an order or
// a round trip.
const QDateTime kNoon(QDate(2025, 4, 1), QTime(12, 0), Qt::UTC);

} // namespace

// The show-template files: saving, listing newest first, deleting.
class TestShowTemplateStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function, so no file from one test reaches the next.
    void init() { QDir(showTemplatesDirectory()).removeRecursively(); }

    void saveListDeleteRoundTrip()
    {
        ShowTemplate t = makeTemplate(QStringLiteral("朝の番組"), kNoon);
        t.backgroundImage = QByteArray("\x89PNG\r\n\x1a\n", 8);
        t.videoDesign.emphasisBold = false;
        QVERIFY(saveShowTemplate(t));

        const QString path = fileNamed(t.id + QStringLiteral(".ovtemplate"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("\n    \"name\": \"朝の番組\"")); // pretty-printed
        const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
        // The id is stored in upper case, whatever its case in memory.
        QCOMPARE(stored.value(QStringLiteral("id")).toString(), t.id.toUpper());
        // The time is stored as a JSON number, not as text.
        QVERIFY(stored.value(QStringLiteral("createdAt")).isDouble());
        // An image that was not set leaves its key out altogether.
        QVERIFY(!stored.contains(QStringLiteral("frameImage")));

        QCOMPARE(loadShowTemplates(), QList<ShowTemplate> { t });

        deleteShowTemplate(t);
        QVERIFY(!QFile::exists(path));
        QVERIFY(loadShowTemplates().isEmpty());
        deleteShowTemplate(t); // already gone: nothing happens
    }

    void newestFirstAndStableForEqualTimes()
    {
        ShowTemplate older = makeTemplate(QStringLiteral("older"), kNoon);
        ShowTemplate newer = makeTemplate(QStringLiteral("newer"), kNoon.addSecs(1));
        ShowTemplate sameA = makeTemplate(QStringLiteral("same A"), kNoon.addSecs(-5));
        ShowTemplate sameB = makeTemplate(QStringLiteral("same B"), kNoon.addSecs(-5));
        // Both times are 11:59:55 and the ids differ only in their last digit. B is saved before
        // A, yet A must be listed first, so the order of saving cannot be what settles a tie.
        sameA.id = QStringLiteral("00000000-0000-4000-8000-00000000000A");
        sameB.id = QStringLiteral("00000000-0000-4000-8000-00000000000B");
        for (const ShowTemplate& t : { sameB, older, sameA, newer })
            QVERIFY(saveShowTemplate(t));
        QCOMPARE(
            namesOf(loadShowTemplates()), (QStringList { "newer", "older", "same A", "same B" }));
    }

    void savingAgainReplacesTheFile()
    {
        ShowTemplate t = makeTemplate(QStringLiteral("v1"), kNoon);
        QVERIFY(saveShowTemplate(t));
        t.name = QStringLiteral("v2");
        QVERIFY(saveShowTemplate(t));
        // Renaming keeps the id, so the second save lands on the same file and the count stays at
        // 1.
        QCOMPARE(QDir(showTemplatesDirectory()).entryList(QDir::Files).size(), 1);
        QCOMPARE(namesOf(loadShowTemplates()), QStringList { "v2" });

        // Same name and time but a new id: this must become a second file.
        ShowTemplate copy = t;
        copy.id = newRecordId();
        QVERIFY(saveShowTemplate(copy));
        QCOMPARE(QDir(showTemplatesDirectory()).entryList(QDir::Files).size(), 2);
    }

    void onlyReadableOvtemplateFilesAreListed()
    {
        const ShowTemplate t = makeTemplate(QStringLiteral("good"), kNoon);
        QVERIFY(saveShowTemplate(t));
        // These bytes are a valid template. Planted under the wrong extensions below, they would
        // show up as a second "good" if the extension check let them through.
        const QByteArray good = QJsonDocument(t.toJson()).toJson();

        // A missing videoDesign key makes the file unreadable, while an empty object under that
        // key is accepted. The second variant gets its own id and name so it can be told apart in
        // the list.
        QJsonObject noDesign = t.toJson();
        noDesign.remove(QStringLiteral("videoDesign"));
        QJsonObject emptyDesign = t.toJson();
        emptyDesign.insert(QStringLiteral("id"), newRecordId());
        emptyDesign.insert(QStringLiteral("name"), QStringLiteral("empty design"));
        emptyDesign.insert(QStringLiteral("videoDesign"), QJsonObject());

        QVERIFY(writeFile(fileNamed(QStringLiteral("a.json")), good));
        QVERIFY(writeFile(fileNamed(QStringLiteral("b.OVTEMPLATE")), good));
        QVERIFY(
            writeFile(fileNamed(QStringLiteral("c.ovtemplate")), QJsonDocument(noDesign).toJson()));
        QVERIFY(writeFile(fileNamed(QStringLiteral("d.ovtemplate")), QByteArray("not json")));
        QVERIFY(writeFile(
            fileNamed(QStringLiteral("e.ovtemplate")), QJsonDocument(emptyDesign).toJson()));
        // A folder whose name matches the pattern must not be taken for a template.
        QVERIFY(QDir().mkpath(fileNamed(QStringLiteral("f.ovtemplate"))));

        const QList<ShowTemplate> listed = loadShowTemplates();
        QCOMPARE(namesOf(listed), (QStringList { "good", "empty design" }));
        // Fields absent from the design object take their default values.
        QCOMPARE(listed.at(1).videoDesign, VideoDesign());
    }

    void fileUnderAnotherNameSurvivesDelete()
    {
        const ShowTemplate t = makeTemplate(QStringLiteral("shared"), kNoon);
        // The file name does not match the id inside. Listing goes by content and shows it, but
        // deleting aims at the file named after the id and leaves this one alone.
        QVERIFY(writeFile(fileNamed(QStringLiteral("from-a-friend.ovtemplate")),
            QJsonDocument(t.toJson()).toJson()));
        QVERIFY(saveShowTemplate(t));
        QCOMPARE(loadShowTemplates().size(), 2); // the same id twice
        deleteShowTemplate(t);
        QCOMPARE(loadShowTemplates(), QList<ShowTemplate> { t });
    }

    void idThatIsNoUuidIsNeverAPath()
    {
        ShowTemplate t = makeTemplate(QStringLiteral("evil"), kNoon);
        // The id becomes part of a file name, so this one would resolve to escape.ovtemplate
        // beside the templates folder. The save has to fail and write in neither place.
        t.id = QStringLiteral("../escape");
        QVERIFY(!saveShowTemplate(t));
        QVERIFY(!QFile::exists(fileNamed(QStringLiteral("../escape.ovtemplate"))));
        QVERIFY(QDir(showTemplatesDirectory()).entryList(QDir::Files).isEmpty());
    }

    void unwritableTemplateIsRefused()
    {
        ShowTemplate t = makeTemplate(QStringLiteral("nan"), kNoon);
        QVERIFY(saveShowTemplate(t));
        // The copy keeps the id, so a save that went through would overwrite the good file. JSON
        // has no way to write NaN, which is why the save must be refused before that file is
        // touched.
        ShowTemplate broken = t;
        broken.name = QStringLiteral("broken");
        broken.videoDesign.emphasisScale = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!saveShowTemplate(broken));
        QCOMPARE(namesOf(loadShowTemplates()), QStringList { "nan" }); // the earlier file stays
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included here, after the
// class.
QUILTRA_TEST_MAIN(TestShowTemplateStore)
#include "tst_ShowTemplateStore.moc"
