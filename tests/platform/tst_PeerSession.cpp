#include "platform/NetworkServiceBrowser.h"
#include "platform/PeerFrame.h"
#include "platform/PeerIdentity.h"

#include "support/TestMain.h"

#include <QSslKey>
#include <QtEndian>

class TestPeerSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identityIsFreshAndSelfSigned()
    {
        const PeerIdentity a = PeerIdentity::create(QStringLiteral("studio-pc"));
        const PeerIdentity b = PeerIdentity::create(QStringLiteral("studio-pc"));
        QVERIFY(a.certificate().isSelfSigned());
        QCOMPARE(a.certificate().subjectInfo(QSslCertificate::CommonName),
            QStringList { QStringLiteral("studio-pc") });
        QVERIFY(!a.privateKey().isNull());
        QCOMPARE(a.fingerprint().size(), 32);
        QVERIFY(a.fingerprint() != b.fingerprint());
    }

    void pairingCodeIsSixDigitsAndTheSameOnBothSides()
    {
        const QByteArray a = PeerIdentity::create(QStringLiteral("a")).fingerprint();
        const QByteArray b = PeerIdentity::create(QStringLiteral("b")).fingerprint();
        const QByteArray c = PeerIdentity::create(QStringLiteral("c")).fingerprint();
        const QByteArray n1 = PeerIdentity::newNonce();
        const QByteArray n2 = PeerIdentity::newNonce();
        QCOMPARE(n1.size(), PeerIdentity::kNonceBytes);
        QVERIFY(n1 != n2);
        const QString code = PeerIdentity::pairingCode(a, b, n1, n2);
        QCOMPARE(code.size(), 6);
        QVERIFY(std::all_of(code.begin(), code.end(), [](QChar ch) { return ch.isDigit(); }));
        QCOMPARE(PeerIdentity::pairingCode(b, a, n1, n2), code);
        // Another certificate or nonce on either side shows another code (1 in a
        // million alike).
        QVERIFY(PeerIdentity::pairingCode(a, c, n1, n2) != code
            || PeerIdentity::pairingCode(c, b, n1, n2) != code);
        QVERIFY(PeerIdentity::pairingCode(a, b, n2, n1) != code
            || PeerIdentity::pairingCode(a, b, n1, PeerIdentity::newNonce()) != code);
    }

    void commitmentBindsTheNonceAndTheCertificate()
    {
        const QByteArray a = PeerIdentity::create(QStringLiteral("a")).fingerprint();
        const QByteArray b = PeerIdentity::create(QStringLiteral("b")).fingerprint();
        const QByteArray nonce = PeerIdentity::newNonce();
        const QByteArray commit = PeerIdentity::commitment(nonce, a);
        QCOMPARE(commit.size(), 32);
        QVERIFY(!commit.contains(nonce));
        QCOMPARE(PeerIdentity::commitment(nonce, a), commit);
        QVERIFY(PeerIdentity::commitment(PeerIdentity::newNonce(), a) != commit);
        QVERIFY(PeerIdentity::commitment(nonce, b) != commit);
    }

    void framesArriveWholeWhateverTheReads()
    {
        const QByteArray stream = PeerFrame::encode(PeerFrame::Type::Data, "{\"kind\":\"ping\"}")
            + PeerFrame::encode(PeerFrame::Type::ResourceEnd)
            + PeerFrame::encode(PeerFrame::Type::Data, QByteArray(70000, 'x'));
        PeerFrame::Reader reader;
        QList<PeerFrame::Frame> frames;
        for (char byte : stream) {
            reader.append(QByteArray(1, byte));
            while (auto f = reader.next())
                frames.append(*f);
        }
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).payload, QByteArray("{\"kind\":\"ping\"}"));
        QCOMPARE(frames.at(1).type, PeerFrame::Type::ResourceEnd);
        QVERIFY(frames.at(1).payload.isEmpty());
        QCOMPARE(frames.at(2).payload.size(), 70000);
        QVERIFY(!reader.failed());
    }

    void badLengthsStopTheReader_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("fails");
        QTest::newRow("zero") << quint32(0) << true;
        QTest::newRow("8 MiB exactly") << quint32(PeerFrame::kMaxFrameBytes) << false;
        QTest::newRow("one byte over 8 MiB") << quint32(PeerFrame::kMaxFrameBytes + 1) << true;
        QTest::newRow("4 GiB") << quint32(0xFFFFFFFF) << true;
    }
    void badLengthsStopTheReader()
    {
        QFETCH(quint32, length);
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(length, header.data());
        PeerFrame::Reader reader;
        reader.append(header + "\x10" + QByteArray(16, 'x'));
        QVERIFY(!reader.next());
        QTEST(reader.failed(), "fails");
    }

    void resolveAnswersOnceEvenWithoutADaemon()
    {
        NetworkServiceBrowser browser;
        int answers = 0;
        bool found = true;
        browser.resolve(QStringLiteral("no such camera"), QStringLiteral("_ovcam-xfer._tcp"), this,
            [&](std::optional<ServiceEndpoint> endpoint) {
                ++answers;
                found = endpoint.has_value();
            });
        QVERIFY(QTest::qWaitFor([&] { return answers > 0; }, 60000));
        QVERIFY(!found);
        browser.startBrowsing(QStringLiteral("_ov-camera._tcp"));
        browser.stopBrowsing();
        QCOMPARE(answers, 1);
    }
};

QUILTRA_TEST_MAIN(TestPeerSession)
#include "tst_PeerSession.moc"
