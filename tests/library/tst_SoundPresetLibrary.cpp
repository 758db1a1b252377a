/*
 * Checks the sound library on its two sides together: the index, which is JSON bytes under a key
 * in Defaults, and the audio files in the presets folder. Each test starts from an emptied folder,
 * new defaults and a small source file, then imports, seeds or deletes and compares both sides.
 * The failure tests import one good preset first, so they can show that a refused import leaves
 * the index as it was. Seeding depends on a flag in the same defaults, so a second run on one
 * store must change nothing.
 */
#include "library/SoundPresetLibrary.h"
#include "model/Json.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "support/FifoWatch.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The order counts: seeding is compared with this list position by position.
const QStringList kBundledNames { "ポン", "確定", "選択", "クリック", "チャイム", "問いかけ",
    "ゴング", "エラー", "ヒュン↑", "ヒュン↓" };

// Returns false on a short write as well as on a failed open, and the file is closed by the time
// the caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList namesOf(const QList<SoundPreset>& presets)
{
    QStringList names;
    for (const SoundPreset& p : presets)
        names.append(p.name);
    return names;
}

// Presets store a bare file name, so it has to be joined to the folder to reach the audio.
QString fileOf(const SoundPreset& preset)
{
    return QDir(soundPresetsDirectory()).filePath(preset.fileName);
}

} // namespace

// The sound library's index, folder and one-time seeding.
class TestSoundPresetLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_scratch;
    // Declared after m_scratch and so destroyed before it, while the directory that holds its file
    // still exists.
    std::unique_ptr<Defaults> m_defaults;
    QString m_source; // a small audio-like file to import

private Q_SLOTS:
    void init()
    {
        // The presets folder is not inside the scratch directory made below, so it needs clearing
        // on its own.
        QDir(soundPresetsDirectory()).removeRecursively();
        m_scratch = std::make_unique<QTemporaryDir>();
        // A file in a new directory means that neither an index nor the seeding flag is set yet.
        m_defaults
            = std::make_unique<Defaults>(m_scratch->filePath(QStringLiteral("defaults.json")));
        m_source = m_scratch->filePath(QStringLiteral("jingle.wav"));
        // These 12 bytes are not a playable sound. That is enough, because importing copies the
        // bytes without decoding them.
        QVERIFY(writeFile(m_source, QByteArray("RIFF....WAVE", 12)));
    }

    void seedsTheTenBuiltInSoundsOnce()
    {
        seedBundledSoundsIfNeeded(*m_defaults);
        const QList<SoundPreset> presets = loadSoundPresets(*m_defaults);
        QCOMPARE(namesOf(presets), kBundledNames);
        QSet<QString> files;
        for (const SoundPreset& p : presets) {
            QCOMPARE(p.kind, SoundPresetKind::SoundEffect);
            // The file name is an upper-case UUID in groups of 8, 4, 4, 4 and 12 hex digits,
            // followed by .m4a.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.m4a$"))
                         .match(p.fileName)
                         .hasMatch(),
                qPrintable(p.fileName));
            // Cutting the four characters of ".m4a" leaves the UUID, which must be a different one
            // from the preset's id.
            QVERIFY(p.fileName.chopped(4) != p.id);
            files.insert(p.fileName);
            // A real MPEG-4 audio file, made at build time.
            QFile file(fileOf(p));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // An MPEG-4 file opens with a four-byte box size followed by the box type, hence the
            // four bytes from offset 4.
            const QByteArray head = file.read(12);
            QCOMPARE(head.mid(4, 4), QByteArray("ftyp"));
            QVERIFY(file.size() > 500);
        }
        // The set drops duplicates, so a size of 10 shows that no two presets share a file.
        QCOMPARE(files.size(), 10);
        QCOMPARE(m_defaults->boolValue(kDidSeedSoundsKey), std::optional<bool>(true));

        // With the flag set, this call must leave 10 entries and 10 files, not 20.
        seedBundledSoundsIfNeeded(*m_defaults);
        QCOMPARE(loadSoundPresets(*m_defaults), presets);
        QCOMPARE(QDir(soundPresetsDirectory()).entryList(QDir::Files).size(), 10);
    }

    void seedingSkipsMissingSoundsAndStillSetsTheFlag()
    {
        const QString folder = m_scratch->filePath(QStringLiteral("CC0Sounds"));
        QVERIFY(QDir().mkpath(folder));
        // The gong is written before the pon, but the list expected below follows the built-in
        // order and not the order in which the files were made.
        QVERIFY(writeFile(folder + QStringLiteral("/gong.m4a"), "g"));
        QVERIFY(writeFile(folder + QStringLiteral("/pon.m4a"), "p"));
        QVERIFY(writeFile(folder + QStringLiteral("/chime.M4A"), "c")); // not the resource's name

        seedBundledSoundsIfNeeded(*m_defaults, folder);
        QCOMPARE(namesOf(loadSoundPresets(*m_defaults)), (QStringList { "ポン", "ゴング" }));
        // The fallback is false, so this passes only if the flag was really stored, even though
        // most sounds were missing.
        QVERIFY(m_defaults->boolValue(kDidSeedSoundsKey, false));

        // A missing sound is never retried.
        QVERIFY(writeFile(folder + QStringLiteral("/click.m4a"), "k"));
        // The click file exists now, yet the count must stay at 2 and not grow to 3, because the
        // flag alone decides.
        seedBundledSoundsIfNeeded(*m_defaults, folder);
        QCOMPARE(loadSoundPresets(*m_defaults).size(), 2);
    }

    void seedingAppendsAfterTheUsersEntries()
    {
        // Importing before the seeding gives the index one entry of its own. The ten sounds must
        // follow it, making 11, and must not replace it.
        importSoundPreset(*m_defaults, m_source, QStringLiteral("自分の音"), SoundPresetKind::Bgm);
        seedBundledSoundsIfNeeded(*m_defaults);
        const QStringList names = namesOf(loadSoundPresets(*m_defaults));
        QCOMPARE(names.size(), 11);
        QCOMPARE(names.first(), QStringLiteral("自分の音"));
        QCOMPARE(names.mid(1), kBundledNames);
    }

    void importCopiesAndAppends()
    {
        // The same source is imported twice on purpose: each import must get its own id and its
        // own copy of the file.
        const SoundPreset a = importSoundPreset(
            *m_defaults, m_source, QStringLiteral(" jingle "), SoundPresetKind::Bgm);
        const SoundPreset b
            = importSoundPreset(*m_defaults, m_source, QString(), SoundPresetKind::SoundEffect);
        QCOMPARE(loadSoundPresets(*m_defaults), (QList<SoundPreset> { a, b }));
        QCOMPARE(a.name, QStringLiteral(" jingle ")); // stored as given
        QVERIFY(a.id != b.id);
        QVERIFY(a.fileName != b.fileName);
        QVERIFY(a.fileName.endsWith(QStringLiteral(".wav")));
        // Without the four characters of ".wav" the rest must parse as a UUID, and it must not be
        // the preset's id.
        QVERIFY(json::parseUuid(a.fileName.chopped(4)));
        QVERIFY(a.fileName.chopped(4) != a.id);
        for (const SoundPreset& p : { a, b }) {
            QFile copy(fileOf(p));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray("RIFF....WAVE", 12));
        }
        // Importing copies the source and does not move it.
        QVERIFY(QFile::exists(m_source));
    }

    void importWithoutExtensionEndsInAFullStop()
    {
        const QString bare = m_scratch->filePath(QStringLiteral("bare"));
        QVERIFY(writeFile(bare, "x"));
        const SoundPreset p = importSoundPreset(
            *m_defaults, bare, QStringLiteral("bare"), SoundPresetKind::SoundEffect);
        QVERIFY(p.fileName.endsWith(QLatin1Char('.')));
        // 36 characters of UUID plus the full stop make 37. The dot is added even when there is no
        // extension to follow it.
        QCOMPARE(p.fileName.size(), 37);
        QVERIFY(QFile::exists(fileOf(p)));
    }

    void backgroundImportAppendsOnceCopied()
    {
        // The context lives on this test's stack, so the test waits for the future before it goes
        // out of scope.
        QObject context;
        const QFuture<SoundPreset> import = importSoundPresetInBackground(
            *m_defaults, m_source, QStringLiteral("bg"), SoundPresetKind::Bgm, &context);
        QVERIFY(testsupport::waitFor(import));
        const SoundPreset p = import.result();
        QCOMPARE(p.name, QStringLiteral("bg"));
        // Once the future has its result the index already holds the entry, so no further waiting
        // is needed.
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { p });
        QFile copy(fileOf(p));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("RIFF....WAVE", 12));
    }

    void failedBackgroundCopyLeavesTheIndex()
    {
        const SoundPreset kept
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        // A file squats where the folder must be: nothing can be copied into it.
        const QString folder = soundPresetsDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        // Set up before the blocking file is written, because a failing QVERIFY returns from the
        // function at once. The guard then still puts a real folder back.
        const auto restore = qScopeGuard([folder] {
            QFile::remove(folder);
            QDir().mkpath(folder);
        });
        QVERIFY(writeFile(folder, "not a folder"));
        QObject context;
        const QFuture<SoundPreset> import = importSoundPresetInBackground(
            *m_defaults, m_source, QStringLiteral("b"), SoundPresetKind::Bgm, &context);
        const auto error = testsupport::awaitFailure<QuiltraError>(import);
        QVERIFY(error);
        // The message must name the source file, so the user can tell which import failed.
        QVERIFY(error->message().contains(QStringLiteral("jingle.wav")));
        // The kept entry's audio went with the folder, yet it is still listed: loading the index
        // does not check that the files exist.
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { kept });
    }

    void failedCopyLeavesTheIndex()
    {
        const SoundPreset kept
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        try {
            importSoundPreset(*m_defaults, m_scratch->filePath(QStringLiteral("missing.wav")),
                QStringLiteral("b"), SoundPresetKind::Bgm);
            // Reached only if the import did not throw, which would be the failure here.
            QFAIL("a missing file was imported");
        } catch (const QuiltraError& error) {
            QVERIFY(error.message().contains(QStringLiteral("missing.wav")));
        }
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { kept });
        // One file, the kept preset's: the failed import must not leave a partial copy behind.
        QCOMPARE(QDir(soundPresetsDirectory()).entryList(QDir::Files).size(), 1);
    }

    void sourceThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("link to a device") << QStringLiteral("device");
    }
    void sourceThatIsNoFileIsRefused()
    {
        QFETCH(QString, what);
        const SoundPreset kept
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        // Each source ends in .wav, so the refusal must come from what the entry is and not from
        // its extension.
        const QString source = m_scratch->filePath(what + QStringLiteral(".wav"));
        // The POSIX calls below need the path as bytes in the file system's encoding.
        const QByteArray native = QFile::encodeName(source);
        if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(source));
        else
            QCOMPARE(::symlink("/dev/null", native.constData()), 0);

        // Opening a FIFO for reading blocks until a writer appears, so an import that tried it
        // could hang. The watch has to exist before the import starts in order to notice such a
        // reader, and only the FIFO row needs it.
        auto watch
            = what == QLatin1String("fifo") ? std::make_unique<FifoReaderWatch>(native) : nullptr;
        try {
            importSoundPreset(*m_defaults, source, what, SoundPresetKind::SoundEffect);
            QFAIL("something that is no file was imported");
        } catch (const QuiltraError& error) {
            QVERIFY(error.message().contains(what + QStringLiteral(".wav")));
        }
        if (watch) {
            // Lets the watch come to rest before it is asked, so that a late reader is not missed.
            FifoReaderWatch::settle();
            QVERIFY(!watch->readerWaited());
        }
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { kept });
        // Lists entries of every type, not just regular files, so a copied folder, link or FIFO
        // would show up too.
        QCOMPARE(QDir(soundPresetsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { kept.fileName });
    }

    void unreadableIndex_data()
    {
        QTest::addColumn<QByteArray>("stored");
        const QByteArray good
            = R"({"id":"0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b","name":"a","kind":"bgm","fileName":"x.wav"})";
        // The first entry is good and only the second lacks a key, yet the load must return
        // nothing: one bad entry makes the whole index unreadable.
        QTest::newRow("entry without fileName") << "[" + good
                + R"(,{"id":"1b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b","name":"b","kind":"bgm"}])";
        // replace changes the array in place, so each row works on its own copy of good.
        QTest::newRow("unknown kind")
            << "[" + QByteArray(good).replace("\"bgm\"", "\"music\"") + "]";
        // Turns 0b6a…3a4b into {0b6a…3a4b}. QUuid would accept the braces, but the index must not.
        QTest::newRow("id with braces") << "["
                + QByteArray(good).replace("\"0b6a", "\"{0b6a").replace("3a4b\"", "3a4b}\"") + "]";
        QTest::newRow("name as number") << "[" + QByteArray(good).replace("\"a\"", "1") + "]";
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("object instead of array") << good;
    }
    void unreadableIndex()
    {
        QFETCH(QByteArray, stored);
        m_defaults->setData(kSoundPresetsKey, stored);
        QVERIFY(loadSoundPresets(*m_defaults).isEmpty());

        // The next import replaces the index but keeps the unreadable one aside.
        const SoundPreset p
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("new"), SoundPresetKind::Bgm);
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { p });
        // The backup holds the stored bytes unchanged, so nothing is lost when a new index takes
        // their place.
        QCOMPARE(m_defaults->dataValue(kSoundPresetsBackupKey), std::optional<QByteArray>(stored));
    }

    void indexStoredAsAnotherTypeIsKeptAside()
    {
        // The text is a valid empty array, but it is stored as a string and not as data. The
        // backup checked below shows that the type alone makes it count as unreadable.
        m_defaults->setString(kSoundPresetsKey, QStringLiteral("[]"));
        QVERIFY(loadSoundPresets(*m_defaults).isEmpty());
        saveSoundPresets(*m_defaults, {});
        QCOMPARE(m_defaults->dataValue(kSoundPresetsBackupKey), std::optional<QByteArray>("[]"));
        QCOMPARE(m_defaults->dataValue(kSoundPresetsKey), std::optional<QByteArray>("[]"));
    }

    void readableIndexIsNotBackedUp()
    {
        importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        // This second import replaces an index that could be read, so no backup may appear.
        importSoundPreset(*m_defaults, m_source, QStringLiteral("b"), SoundPresetKind::Bgm);
        QVERIFY(!m_defaults->contains(kSoundPresetsBackupKey));
    }

    void indexIsACompactArrayOfFourKeys()
    {
        const SoundPreset p { .id = QStringLiteral("0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B"),
            .name = QStringLiteral("ポン"),
            .kind = SoundPresetKind::SoundEffect,
            .fileName = QStringLiteral("A.m4a") };
        saveSoundPresets(*m_defaults, { p });
        const QByteArray stored = m_defaults->dataValue(kSoundPresetsKey).value();
        QVERIFY(!stored.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(stored).array();
        QCOMPARE(array.size(), 1);
        // QJsonObject comparison ignores key order but not extra keys, so a fifth key would fail
        // here.
        QCOMPARE(array.at(0).toObject(),
            (QJsonObject { { "id", p.id }, { "name", p.name }, { "kind", "soundEffect" },
                { "fileName", "A.m4a" } }));
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { p });
    }

    void deleteRemovesTheFileAndEveryEntryWithTheId()
    {
        const SoundPreset a
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        const SoundPreset b
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("b"), SoundPresetKind::Bgm);
        // Shares a's id and file name and differs only in its name. The index becomes a, b, twin,
        // and one delete must take out both a and twin.
        SoundPreset twin = a;
        twin.name = QStringLiteral("twin");
        saveSoundPresets(*m_defaults, loadSoundPresets(*m_defaults) << twin);

        deleteSoundPreset(*m_defaults, a);
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { b });
        QVERIFY(!QFile::exists(fileOf(a)));
        QVERIFY(QFile::exists(fileOf(b)));
    }

    void deleteOfAGoneFileOrUnknownEntry()
    {
        const SoundPreset a
            = importSoundPreset(*m_defaults, m_source, QStringLiteral("a"), SoundPresetKind::Bgm);
        QVERIFY(QFile::remove(fileOf(a)));
        // Has a's file name but an id that the index does not know. Entries are matched by id, so
        // deleting it must leave a listed.
        SoundPreset stranger = a;
        stranger.id = AppPaths::newUuidString();
        deleteSoundPreset(*m_defaults, stranger);
        QCOMPARE(loadSoundPresets(*m_defaults), QList<SoundPreset> { a });
        // The audio is already gone, and the entry must still be removed without an error.
        deleteSoundPreset(*m_defaults, a);
        QVERIFY(loadSoundPresets(*m_defaults).isEmpty());
    }

    void deleteNeverLeavesTheFolder()
    {
        // Resolves to a file beside the presets folder, where a delete that simply joined folder
        // and file name would reach it.
        const QString outside
            = QDir(soundPresetsDirectory()).filePath(QStringLiteral("../keep.txt"));
        QVERIFY(writeFile(outside, "keep"));
        SoundPreset p { .id = AppPaths::newUuidString(),
            .name = QStringLiteral("x"),
            .kind = SoundPresetKind::Bgm,
            .fileName = QStringLiteral("../keep.txt") };
        // Written straight to the index, since an import makes up its own file name and could not
        // produce this one.
        saveSoundPresets(*m_defaults, { p });
        deleteSoundPreset(*m_defaults, p);
        QVERIFY(QFile::exists(outside));
        // The entry goes even though its file is left alone, so a bad file name cannot keep a
        // preset stuck in the list.
        QVERIFY(loadSoundPresets(*m_defaults).isEmpty());
        // This file lies outside both the presets folder and the scratch directory, so nothing in
        // init would clear it.
        QFile::remove(outside);
    }
};

// Q_OBJECT needs the moc output compiled in with the class, and since the class lives in this
// source file the include comes last.
QUILTRA_TEST_MAIN(TestSoundPresetLibrary)
#include "tst_SoundPresetLibrary.moc"
