/*
 * Checks how stored recording settings are read and what they lead to: the channel mode, the
 * enabled mics, the estimated size per hour and the plan for a take's files. The tests write raw
 * JSON to a defaults file and read it back through the settings functions, so missing, mistyped
 * and unsuitable values are covered as well as good ones. The common rule is that a value which
 * cannot be used falls back to the default and is not reported as an error.
 */
#include "platform/AudioFileFormat.h"
#include "platform/Defaults.h"
#include "recording/RecordingSettings.h"
#include "recording/TakePlan.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace recordingsettings;

Q_DECLARE_METATYPE(QList<int>)

class TestRecordingSettings : public QObject
{
    Q_OBJECT
private:
    // All defaults files of the run go here and are removed together with the test object.
    QTemporaryDir m_dir;

    // A defaults file holding exactly these keys.
    std::unique_ptr<Defaults> defaultsWith(const QJsonObject& values)
    {
        // The running number gives every call a file of its own, so the rows of a table cannot see
        // each other's settings.
        const QString path = m_dir.filePath(QStringLiteral("defaults-%1.json").arg(m_files++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(QJsonDocument(values).toJson());
        // Closing flushes the JSON to disk before a Defaults object is made for the same path.
        file.close();
        return std::make_unique<Defaults>(path);
    }
    // Counts the files handed out so far; it is never reset, which keeps the names unique across
    // all tests.
    int m_files = 0;

private Q_SLOTS:
    // These are the defaults the other tests lean on: an empty object means micsOnly, no mic
    // choice, compressed, and 24-bit when compression is turned off.
    void nothingStored()
    {
        const auto defaults = defaultsWith({});
        QCOMPARE(recordingChannelModeSetting(*defaults), RecordingChannelMode::micsOnly);
        QVERIFY(storedEnabledMics(*defaults).isEmpty());
        QVERIFY(recordingCompressedSetting(*defaults));
        QVERIFY(!recordingBitDepth16Setting(*defaults));
    }

    // A mode must match its stored name exactly, including case. Anything else, be it another type
    // or null, reads as micsOnly.
    void channelMode_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<RecordingChannelMode>("mode");
        QTest::newRow("all") << QJsonValue(QStringLiteral("all")) << RecordingChannelMode::all;
        QTest::newRow("stereoMix")
            << QJsonValue(QStringLiteral("stereoMix")) << RecordingChannelMode::stereoMix;
        QTest::newRow("lower case is no match")
            << QJsonValue(QStringLiteral("stereomix")) << RecordingChannelMode::micsOnly;
        QTest::newRow("wrong type") << QJsonValue(3) << RecordingChannelMode::micsOnly;
        QTest::newRow("null") << QJsonValue() << RecordingChannelMode::micsOnly;
    }
    void channelMode()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(RecordingChannelMode, mode);
        const auto defaults = defaultsWith({ { kChannelModeKey, stored } });
        QCOMPARE(recordingChannelModeSetting(*defaults), mode);
    }

    void savedModeReadsBack()
    {
        const auto defaults = defaultsWith({});
        for (const RecordingChannelMode mode : allRecordingChannelModes()) {
            saveRecordingChannelMode(*defaults, mode);
            // Reads through a second Defaults opened on the same file, so the save must have
            // reached the disk and not just the first object's memory.
            QCOMPARE(recordingChannelModeSetting(Defaults(defaults->filePath())), mode);
        }
    }

    // Candidates are at most the first four channels. The stored list is filtered by them, and if
    // nothing remains all candidates are enabled: [2,5] on 12 channels keeps 2, while [7] keeps
    // nothing and so gives 0 to 3. No reported channels still gives channel 0.
    void enabledMics_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QList<int>>("enabled");
        QTest::newRow("12 ch, [2,5]") << 12 << QJsonValue(QJsonArray { 2, 5 }) << QList<int> { 2 };
        QTest::newRow("12 ch, [7] is no candidate")
            << 12 << QJsonValue(QJsonArray { 7 }) << QList<int> { 0, 1, 2, 3 };
        // One bad element spoils the whole list. If it were merely skipped, the 0 beside it would
        // survive and the result would be {0} instead of all four.
        QTest::newRow("[0,\"x\"] is no choice")
            << 12 << QJsonValue(QJsonArray { 0, QStringLiteral("x") }) << QList<int> { 0, 1, 2, 3 };
        QTest::newRow("[0.5] is no choice")
            << 4 << QJsonValue(QJsonArray { 0.5 }) << QList<int> { 0, 1, 2, 3 };
        // The result follows the candidates' order and not the stored one, so the channel order in
        // a file does not depend on the order in which mics were ticked.
        QTest::newRow("2 ch, [1,0] in candidate order")
            << 2 << QJsonValue(QJsonArray { 1, 0 }) << QList<int> { 0, 1 };
        QTest::newRow("not an array") << 4 << QJsonValue(2) << QList<int> { 0, 1, 2, 3 };
        QTest::newRow("0 ch") << 0 << QJsonValue() << QList<int> { 0 };
        QTest::newRow("3 ch") << 3 << QJsonValue() << QList<int> { 0, 1, 2 };
        QTest::newRow("16 ch") << 16 << QJsonValue(QJsonArray { 3, 1 }) << QList<int> { 1, 3 };
    }
    void enabledMics()
    {
        QFETCH(int, channels);
        QFETCH(QJsonValue, stored);
        QFETCH(QList<int>, enabled);
        const auto defaults = defaultsWith({ { kEnabledMicsKey, stored } });
        QCOMPARE(enabledMicChannels(*defaults, channels), enabled);
    }

    // Only a real JSON false turns compression off. The string "false" and the number 0 are not
    // converted, so both leave it on.
    void compressedIsTrueUnlessFalseIsStored_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("string") << QJsonValue(QStringLiteral("false")) << true;
        QTest::newRow("number") << QJsonValue(0) << true;
    }
    void compressedIsTrueUnlessFalseIsStored()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, compressed);
        QCOMPARE(
            recordingCompressedSetting(*defaultsWith({ { kCompressedKey, stored } })), compressed);
    }

    // The figures are bytes per hour divided by 1024 three times. Four compressed mics take 4 x
    // 96000 bits a second, which is 172.8 million bytes an hour or 0.1609. In 24-bit they take 4 x
    // 3 x 48000 bytes a second, or 1.9312, and 16-bit needs two thirds of that.
    void sizeEstimate_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("gigabytes");
        QTest::newRow("4 mics compressed") << QJsonObject {} << 4 << 0.1609;
        QTest::newRow("4 mics, 24-bit") << QJsonObject { { kCompressedKey, false } } << 4 << 1.9312;
        QTest::newRow("4 mics, 16-bit")
            << QJsonObject { { kCompressedKey, false }, { kBitDepth16Key, true } } << 4 << 1.2875;
        // The estimate keeps the AAC rate for 16 channels, 16 x 96000 bits a second, although a
        // take of more than two channels is written as WAV.
        QTest::newRow("all of 16, compressed is still AAC's rate")
            << QJsonObject { { kChannelModeKey, QStringLiteral("all") } } << 16 << 0.6437;
        QTest::newRow("stereoMix")
            << QJsonObject { { kChannelModeKey, QStringLiteral("stereoMix") } } << 16 << 0.0805;
        // A device that reports no channels is counted as one, so the estimate does not drop to
        // zero.
        QTest::newRow("0 channels count one")
            << QJsonObject { { kChannelModeKey, QStringLiteral("all") } } << 0 << 0.0402;
    }
    void sizeEstimate()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(int, channels);
        QFETCH(double, gigabytes);
        const double estimate = estimatedGigabytesPerHour(*defaultsWith(stored), channels, 48000);
        // The expected values are rounded to four decimals, so the comparison allows that much and
        // prints the real estimate on failure.
        QVERIFY2(std::abs(estimate - gigabytes) < 0.0001, qPrintable(QString::number(estimate)));
    }

    // The main file's format and location by the settings and the channels kept.
    void takePlan_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<int>("inputChannels");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mainName");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("fileChannels");
        QTest::addColumn<QString>("backupName");
        using E = AudioFileFormat::Encoding;
        // Under this mode the file has as many channels as the input, which lets the first rows
        // step across the AAC limit by the input count alone.
        const QJsonObject all { { kChannelModeKey, QStringLiteral("all") } };
        QTest::newRow("2 ch compressed: AAC, name kept")
            << all << 2 << "rec-A.m4a"
            << "rec-A.m4a" << int(E::Aac) << 2 << "rec-A.safety.wav";
        // AAC is used for one or two channels only. With a third the main file becomes 24-bit WAV,
        // and its extension changes with it, so the name does not promise another format.
        QTest::newRow("3 ch compressed: WAV")
            << all << 3 << "rec-A.m4a"
            << "rec-A.wav" << int(E::Pcm24) << 3 << "rec-A.safety.wav";
        QTest::newRow("4 mics compressed: WAV")
            << QJsonObject {} << 4 << "rec-A.m4a"
            << "rec-A.wav" << int(E::Pcm24) << 4 << "rec-A.safety.wav";
        // The limit looks at the channels kept, not at the input: one mic chosen out of twelve
        // still fits AAC.
        QTest::newRow("one mic compressed: AAC")
            << QJsonObject { { kEnabledMicsKey, QJsonArray { 2 } } } << 12 << "rec-A.m4a"
            << "rec-A.m4a" << int(E::Aac) << 1 << "rec-A.safety.wav";
        QTest::newRow("stereoMix of 16: AAC")
            << QJsonObject { { kChannelModeKey, QStringLiteral("stereoMix") } } << 16 << "rec-A.m4a"
            << "rec-A.m4a" << int(E::Aac) << 2 << "rec-A.safety.wav";
        // An extension that already suits the format is left as typed; only a missing or
        // unsuitable one is replaced. The backup's name is built from the part before it.
        QTest::newRow("16-bit WAV, upper-case extension kept")
            << QJsonObject { { kCompressedKey, false }, { kBitDepth16Key, true } } << 4
            << "rec-A.WAV"
            << "rec-A.WAV" << int(E::Pcm16) << 4 << "rec-A.safety.wav";
        QTest::newRow("no extension") << QJsonObject { { kCompressedKey, false } } << 4 << "rec-A"
                                      << "rec-A.wav" << int(E::Pcm24) << 4 << "rec-A.safety.wav";
    }
    void takePlan()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(int, inputChannels);
        QFETCH(QString, fileName);
        QFETCH(QString, mainName);
        QFETCH(int, encoding);
        QFETCH(int, fileChannels);
        QFETCH(QString, backupName);
        // The fourth argument says that a stereo mix is available; the last test passes false for
        // it.
        const TakePlan plan = TakePlan::make(
            *defaultsWith(stored), inputChannels, 48000, true, QStringLiteral("/takes"), fileName);
        QCOMPARE(plan.mainPath, QStringLiteral("/takes/") + mainName);
        QCOMPARE(int(plan.mainFormat.encoding), encoding);
        QCOMPARE(plan.mainFormat.channelCount, fileChannels);
        // The rate grows with the channels, 96000 for each, so a stereo file gets 192000. It is
        // checked for AAC only, since PCM has no rate to choose.
        if (plan.mainFormat.encoding == AudioFileFormat::Encoding::Aac)
            QCOMPARE(plan.mainFormat.bitRate, 96000 * fileChannels);
        QCOMPARE(plan.backupPath, QStringLiteral("/takes/") + backupName);
        // The backup does not follow the settings: in every row it is a two-channel 16-bit file,
        // whatever the main file is.
        QCOMPARE(plan.backupFormat.encoding, AudioFileFormat::Encoding::Pcm16);
        QCOMPARE(plan.backupFormat.channelCount, 2);
    }

    // With no mix available, stereoMix cannot be honoured and the plan switches to all, keeping
    // each of the six input channels. The plan's own mode shows the change, while the stored
    // setting still says stereoMix.
    void stereoMixWithoutMixRecordsAll()
    {
        const auto defaults = defaultsWith({ { kChannelModeKey, QStringLiteral("stereoMix") } });
        const TakePlan plan = TakePlan::make(
            *defaults, 6, 48000, false, QStringLiteral("/t"), QStringLiteral("r.m4a"));
        QCOMPARE(plan.mode, RecordingChannelMode::all);
        QCOMPARE(plan.mainFormat.channelCount, 6);
    }
};

QUILTRA_TEST_MAIN(TestRecordingSettings)
#include "tst_RecordingSettings.moc"
