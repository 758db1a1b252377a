/*
 * Tests how voice profiles are stored, exchanged with the hosting account and computed from
 * recordings. Most tests build a VoiceProfileStore on a settings file of their own, so no list
 * leaks from one to the next. The account path runs from an upsert through sessionToken,
 * fetchVoices and a merge to sendVoices, first against a fake HTTP service and then against plain
 * lambdas. The rest feed VoiceProfile::fromJsonObject() and voiceSignature() with good and bad
 * input and check what is accepted.
 */
#include "audio/VoiceProfileStore.h"
#include "audio/VoiceSignature.h"
#include "hosting/HostingAPIAccount.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <limits>

class TestVoiceProfiles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Numbers settings files and recordings alike, so a name is not used twice within a run.
    int m_counter = 0;

    QString freshSettings() { return m_dir.filePath(QStringLiteral("d%1.json").arg(++m_counter)); }

    // The weight w tells apart two profiles that share a name. The id is in upper case, the form
    // fromJsonObject() gives an id, and the fixed time carries half a second so that a lost
    // fraction shows up in comparisons.
    static VoiceProfile profile(const QString& name, float w = 0.5f)
    {
        VoiceProfile p;
        p.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        p.name = name;
        p.weights = { 1.0f, w, 0.0f };
        p.createdAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 500), QTimeZone::utc());
        return p;
    }

    // Text that does not parse comes back as an empty object, so a typo in a test row looks like
    // an object without keys.
    static QJsonObject exchange(const char* json)
    {
        return QJsonDocument::fromJson(QByteArray(json)).object();
    }

    // Shared by the whole class: voices and routes set in one test stay until they are replaced or
    // cleared.
    FakeHostingService m_service;

private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }

    void storedListRoundTrips()
    {
        Defaults defaults(freshSettings());
        VoiceProfileStore store(defaults);
        QVERIFY(store.loadVoiceProfiles().isEmpty());
        const QList<VoiceProfile> list { profile(QStringLiteral("メインMC")),
            profile(QStringLiteral("B")) };
        store.saveVoiceProfiles(list);
        QCOMPARE(store.loadVoiceProfiles(), list);
        // Reads the stored bytes directly, to pin the format on disk and not just what the store
        // makes of it.
        const QByteArray raw = *defaults.dataValue(VoiceProfileStore::kKey);
        QVERIFY(!raw.contains(' ') && !raw.contains('\n'));
        const QJsonObject first = QJsonDocument::fromJson(raw).array().first().toObject();
        // The stored date counts seconds from 2001-01-01 UTC. 2024-05-06 is 8526 days later, which
        // is 736646400 s, and 07:08:09.5 adds 25689.5 s.
        QCOMPARE(first.value(QStringLiteral("createdAt")).toDouble(), 736672089.5);
        // The four keys are id, name, weights and createdAt; another key would change the stored
        // form.
        QCOMPARE(first.keys().size(), 4);
    }

    void anUnreadableListIsKeptAside()
    {
        Defaults defaults(freshSettings());
        VoiceProfileStore store(defaults);
        // One element without "createdAt" makes the whole list unreadable.
        const QByteArray broken
            = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","weights":[1],"createdAt":1},)"
              R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","name":"B","weights":[1]}])";
        defaults.setData(VoiceProfileStore::kKey, broken);
        QVERIFY(store.loadVoiceProfiles().isEmpty());

        // Saving replaces the unreadable bytes under kKey, so they have to be found unchanged
        // under kBackupKey afterwards. The new list holds only C, because nothing was salvaged
        // from the old one.
        store.upsertVoiceProfile(profile(QStringLiteral("C")));
        QCOMPARE(defaults.dataValue(VoiceProfileStore::kBackupKey), broken);
        QCOMPARE(store.loadVoiceProfiles().size(), 1);

        // So does a weight that float cannot hold.
        defaults.setData(VoiceProfileStore::kKey,
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","weights":[1,1e39],)"
            R"("createdAt":1}])");
        QVERIFY(store.loadVoiceProfiles().isEmpty());
    }

    // The store wired to the hosting client as the application does, against the
    // stand-in service: the account's list is read first and only added to.
    void theAccountKeepsVoicesThisComputerLacks()
    {
        Defaults defaults(freshSettings());
        VoiceProfileStore store(defaults);
        const VoiceProfile guest = profile(QStringLiteral("ゲスト"));
        const VoiceProfile oldA = profile(QStringLiteral("A"), 0.1f);
        // The account starts with a voice unknown here and an older voice A, so the merge has one
        // entry to keep and one to replace.
        m_service.voices = QJsonArray { guest.jsonObject(), oldA.jsonObject() };
        // The local list once failed to read: it starts again from nothing.
        defaults.setData(VoiceProfileStore::kKey, QByteArray("[1]"));

        // Keeps each read's future so the test can later wait for the one that fails and look at
        // its error.
        QList<QFuture<QList<QJsonObject>>> reads;
        int uploads = 0;
        store.sessionToken = [this] { return std::optional<QString>(m_service.sessionToken); };
        store.fetchVoices = [&](const QString& token) {
            reads.append(HostingAPI::fetchVoiceObjects(token));
            return reads.last();
        };
        store.sendVoices = [&](const QString& token, const QList<QJsonObject>& voices) {
            ++uploads;
            HostingAPI::saveVoices(token, voices);
        };
        auto accountNames = [this] {
            QStringList names;
            for (const QJsonValue& v : m_service.voices)
                names.append(v.toObject().value(QStringLiteral("name")).toString());
            return names;
        };
        // Reading and saving use the same path, so only PUT requests are counted; the comparison
        // adds 1 for each of them.
        auto puts = [this] {
            int n = 0;
            for (const auto& r : m_service.server().requestsTo("/api/v1/me/voices"))
                n += r.method == "PUT";
            return n;
        };

        const VoiceProfile newA = profile(QStringLiteral("A"), 0.2f);
        store.upsertVoiceProfile(newA);
        // Waits until this upload has arrived before the next upsert. Each upload is built from
        // the account's list as read, so the second one has to see the result of the first.
        QVERIFY(QTest::qWaitFor([&] { return puts() == 1; }, 20000));
        store.upsertVoiceProfile(profile(QStringLiteral("D")));
        QVERIFY(QTest::qWaitFor([&] { return puts() == 2; }, 20000));
        // The replaced A keeps its place in the account's list and the new D goes to the end.
        QCOMPARE(accountNames(),
            QStringList({ QStringLiteral("ゲスト"), QStringLiteral("A"), QStringLiteral("D") }));
        // The local voice replaces the account's voice of the same name.
        QCOMPARE(m_service.voices.at(1).toObject(), newA.jsonObject());
        QCOMPARE(m_service.voices.at(0).toObject(), guest.jsonObject());

        // An account list that does not read is left as it is.
        m_service.server().route("GET", "/api/v1/me/voices",
            FakeHttpServer::Response::json(200, R"({"voices":[{"name":"X"},5]})"));
        store.upsertVoiceProfile(profile(QStringLiteral("E")));
        QVERIFY(testsupport::waitFor(reads.last()));
        QVERIFY(testsupport::failureOf<HostingAPIError>(reads.last()));
        // Gives anything queued behind the failed read a chance to run, so an upload wrongly sent
        // after it would be counted below.
        QCoreApplication::processEvents();
        QCOMPARE(uploads, 2);
        QCOMPARE(puts(), 2);
        // A, D and E: the failed account read does not undo the local save.
        QCOMPARE(store.loadVoiceProfiles().size(), 3);
        m_service.server().clearRoutes();
    }

    void upsertReplacesByExactName()
    {
        Defaults defaults(freshSettings());
        VoiceProfileStore store(defaults);
        const VoiceProfile a1 = profile(QStringLiteral("A"), 0.1f);
        const VoiceProfile b = profile(QStringLiteral("B"));
        const VoiceProfile a2 = profile(QStringLiteral("A"), 0.2f);
        store.saveVoiceProfiles({ a1, b, a2 });
        // With two voices of one name in the list, the lookup returns the first.
        QCOMPARE(store.voiceProfile(QStringLiteral("A")), a1);
        QVERIFY(!store.voiceProfile(QStringLiteral("a")));
        // Neither case nor surrounding spaces are folded when names are compared.
        QVERIFY(!store.voiceProfile(QStringLiteral(" A")));
        // Canonically equal spellings are one name.
        store.saveVoiceProfiles({ profile(QStringLiteral("Cafe\u0301")) });
        QVERIFY(store.voiceProfile(QStringLiteral("Caf\u00e9")));

        store.saveVoiceProfiles({ a1, b, a2 });
        const QJsonObject onAccount = profile(QStringLiteral("ゲスト")).jsonObject();
        // Answers with a finished future, so this part needs no server.
        store.fetchVoices = [&](const QString&) {
            return QtFuture::makeReadyFuture(QList<QJsonObject> { onAccount });
        };
        QList<QPair<QString, QList<QJsonObject>>> uploads;
        store.sendVoices = [&](const QString& token, const QList<QJsonObject>& voices) {
            uploads.append({ token, voices });
        };
        store.sessionToken = [] { return std::optional<QString>(); };
        const VoiceProfile a3 = profile(QStringLiteral("A"), 0.3f);
        // Both old A entries go and the new one is appended, so [a1, b, a2] becomes [b, a3].
        // Without a session token the change stays local.
        QCOMPARE(store.upsertVoiceProfile(a3), (QList<VoiceProfile> { b, a3 }));
        QVERIFY(uploads.isEmpty());

        store.sessionToken = [] { return std::optional<QString>(QStringLiteral("tok")); };
        const VoiceProfile c = profile(QStringLiteral("C"));
        QCOMPARE(store.upsertVoiceProfile(c), (QList<VoiceProfile> { b, a3, c }));
        QVERIFY(QTest::qWaitFor([&] { return !uploads.isEmpty(); }, 20000));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].first, QStringLiteral("tok"));
        // The account's own voice comes first, followed by the complete local list. b and a3 are
        // included although they were saved while there was no token.
        QCOMPARE(uploads[0].second,
            (QList<QJsonObject> { onAccount, b.jsonObject(), a3.jsonObject(), c.jsonObject() }));
    }

    void exchangeFormIsRead_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<float>>("weights");
        const char* id = R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff")";
        // Puts the lower-case id in front of the given members, so a row spells out only what it
        // varies. Rows about the id itself have to call exchange() directly.
        auto obj = [&](const char* rest) {
            return exchange(
                qPrintable(QStringLiteral("{%1,%2}").arg(QLatin1String(id), QLatin1String(rest))));
        };
        // Entries that are not numbers are skipped, but at least one usable weight must remain:
        // [1,"x",0.5] gives two weights, while ["x"] and [] make the whole object invalid.
        QTest::newRow("numbers among others")
            << obj(R"("name":"A","weights":[1,"x",0.5],"createdAt":"2024-01-02T03:04:05Z")") << true
            << QList<float> { 1.0f, 0.5f };
        QTest::newRow("only strings")
            << obj(R"("name":"A","weights":["x"])") << false << QList<float> {};
        // 1e39 and -3.5e38 lie outside the range of float and are dropped, while the largest float
        // itself is kept. The stored list is stricter: there one such weight makes the whole list
        // unreadable.
        QTest::newRow("weights float cannot hold are left out")
            << obj(R"("name":"A","weights":[1e39,0.25,-3.5e38,3.4028234663852886e38])") << true
            << QList<float> { 0.25f, std::numeric_limits<float>::max() };
        QTest::newRow("empty weights")
            << obj(R"("name":"A","weights":[])") << false << QList<float> {};
        QTest::newRow("name not text")
            << obj(R"("name":3,"weights":[1])") << false << QList<float> {};
        QTest::newRow("braced id") << exchange(
            R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","name":"A","weights":[1]})")
                                   << false << QList<float> {};
        QTest::newRow("empty date is now")
            << obj(R"("name":"A","weights":[1],"createdAt":"")") << true << QList<float> { 1.0f };
    }
    void exchangeFormIsRead()
    {
        QFETCH(QJsonObject, object);
        QFETCH(bool, valid);
        QFETCH(QList<float>, weights);
        const auto p = VoiceProfile::fromJsonObject(object);
        QCOMPARE(p.has_value(), valid);
        if (!p)
            return;
        QCOMPARE(p->weights, weights);
        // The rows give the id in lower case; reading turns it into upper case.
        QCOMPARE(p->id, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        // A missing createdAt also reads as empty text here, so rows without the key expect the
        // current time too. The five seconds allow for the time between reading and checking.
        if (object.value(QStringLiteral("createdAt")).toString().isEmpty())
            QVERIFY(qAbs(p->createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 5);
        else
            QCOMPARE(p->jsonObject().value(QStringLiteral("createdAt")).toString(),
                QStringLiteral("2024-01-02T03:04:05Z"));
    }

    void signatureOfARecording_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<bool>("expected");
        // 1023 and 1024 samples mark the boundary: a signature needs at least one full frame of
        // 1024.
        QTest::newRow("shorter than a frame") << qint64(1023) << 0.5 << false;
        QTest::newRow("exactly one frame") << qint64(1024) << 0.5 << true;
        // Long enough, but without any energy there is no spectrum to describe, so no signature is
        // given.
        QTest::newRow("digital silence") << qint64(48000) << 0.0 << false;
        QTest::newRow("steady tone") << qint64(48000) << 0.5 << true;
    }
    void signatureOfARecording()
    {
        QFETCH(qint64, frames);
        QFETCH(double, amplitude);
        QFETCH(bool, expected);
        const QString path = m_dir.filePath(QStringLiteral("voice%1.wav").arg(++m_counter));
        testaudio::write(path, { testaudio::sine(frames, 937.5, amplitude) });
        const auto weights = voiceSignature(path);
        QCOMPARE(weights.has_value(), expected);
        if (!weights)
            return;
        // A 1024-point transform of real samples has 1024 / 2 + 1 = 513 distinct bins, from 0 Hz
        // up to half the sample rate.
        QCOMPARE(weights->size(), 513);
        // Weights are relative to the strongest bin, so the largest is 1 however loud the take
        // was.
        QCOMPARE(*std::max_element(weights->begin(), weights->end()), 1.0f);
        QVERIFY(*std::min_element(weights->begin(), weights->end()) >= 0.0f);
        // 937.5 Hz is bin 20 of a 1024-point frame at 48 kHz.
        QCOMPARE(weights->at(20), 1.0f);
        // Bin 100 is 100 * 46.875 = 4687.5 Hz, far from the tone, so little may leak there.
        QVERIFY(weights->at(100) < 0.1f);
        // A file that is not there gives no value, just like a take that is too short or silent.
        QVERIFY(!voiceSignature(m_dir.filePath(QStringLiteral("missing.wav"))));
    }
};

QUILTRA_TEST_MAIN(TestVoiceProfiles)
#include "tst_VoiceProfiles.moc"
