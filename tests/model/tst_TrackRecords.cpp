#include "model/MixerMemory.h"
#include "model/Track.h"
#include "model/VideoTrack.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>
#include <limits>

namespace
{

const QString kId = QStringLiteral("0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B");

// Fixtures use single quotes to stay readable.
QJsonObject parse(QByteArray text)
{
    text.replace('\'', '"');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text.constData());
    return doc.object();
}

using Reader = std::function<QJsonObject(const QJsonObject&)>;

template <typename T> Reader readerOf()
{
    return [](const QJsonObject& o) { return T::fromJson(o).toJson(); };
}

Reader readerFor(const QString& record)
{
    if (record == QLatin1String("track"))
        return readerOf<Track>();
    if (record == QLatin1String("strip"))
        return readerOf<ChannelStrip>();
    if (record == QLatin1String("video"))
        return readerOf<VideoTrack>();
    return readerOf<MixerMemory>();
}

} // namespace

// Reading and writing of tracks, channel strips, video tracks and mixer
// memories; the default strips; the memories kept in the settings.
class TestTrackRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row reads `input` and writes it again; `written` is the expected
    // written form, or empty when reading must fail naming `failingKey`.
    void readAndWrite_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("failingKey");

        const QByteArray id = "'" + kId.toLower().toUtf8() + "'";
        const QByteArray upperId = "'" + kId.toUtf8() + "'";
        auto row = [](const char* name, const char* record, const QByteArray& in,
                       const QByteArray& out, const char* key = "") {
            QTest::newRow(name) << QString::fromLatin1(record) << in << out
                                << QString::fromLatin1(key);
        };

        // Tracks: six required keys, four optional ones.
        const QByteArray track = "'id':" + id
            + ",'name':'take','fileName':'take.wav',"
              "'kind':'multichannel','isMuted':false";
        const QByteArray trackWritten = "'id':" + upperId
            + ",'name':'take','fileName':'take.wav',"
              "'kind':'multichannel','isMuted':false";
        row("track minimal", "track", "{" + track + ",'gain':1}",
            "{" + trackWritten + ",'gain':1}");
        row("track optional nulls", "track",
            "{" + track
                + ",'gain':1,'channelCount':null,'channels':null,'micNames':null,"
                  "'denoisedFromFileName':null}",
            "{" + trackWritten + ",'gain':1}");
        row("track every field", "track",
            "{" + track
                + ",'gain':0.5,'channelCount':2,'channels':[{'index':0,'name':'L'}],"
                  "'micNames':[],'denoisedFromFileName':'raw.wav','x':0}",
            "{" + trackWritten
                + ",'gain':0.5,'channelCount':2,'channels':[{'index':0,"
                  "'name':'L','trim':1,'gain':1,'pan':0,'isMuted':false,"
                  "'isSolo':false,'eqBass':0,'eqMid':0,'eqTreble':0}],"
                  "'micNames':[],'denoisedFromFileName':'raw.wav'}");
        row("track without gain", "track", "{" + track + "}", "", "gain");
        row("track null gain", "track", "{" + track + ",'gain':null}", "", "gain");
        row("track unknown kind", "track",
            "{'id':" + id + ",'name':'a','fileName':'a','kind':'Mic','isMuted':false,'gain':1}", "",
            "kind");
        row("track fractional channel count", "track",
            "{" + track + ",'gain':1,'channelCount':1.5}", "", "channelCount");
        row("track channel count as string", "track", "{" + track + ",'gain':1,'channelCount':'2'}",
            "", "channelCount");
        row("track mic name is a number", "track", "{" + track + ",'gain':1,'micNames':[1]}", "",
            "micNames");
        row("track strip without name", "track",
            "{" + track + ",'gain':1,'channels':[{'index':0}]}", "", "name");

        // Strips: index and name required, the rest defaults.
        const QByteArray flatStrip = "'trim':1,'gain':1,'pan':0,'isMuted':false,'isSolo':false,"
                                     "'eqBass':0,'eqMid':0,'eqTreble':0";
        row("strip index and name only", "strip", "{'index':3,'name':'Mic 4'}",
            "{'index':3,'name':'Mic 4'," + flatStrip + "}");
        row("strip nulls", "strip",
            "{'index':3,'name':'a','trim':null,'gain':null,'pan':null,'isMuted':null,"
            "'isSolo':null,'eqBass':null,'eqMid':null,'eqTreble':null,'denoiseAmount':null}",
            "{'index':3,'name':'a'," + flatStrip + "}");
        row("strip every field", "strip",
            "{'index':1,'name':'R','trim':2,'gain':0.5,'pan':1,'isMuted':true,'isSolo':true,"
            "'eqBass':-3,'eqMid':1.5,'eqTreble':6,'denoiseAmount':0.55}",
            "{'index':1,'name':'R','trim':2,'gain':0.5,'pan':1,'isMuted':true,'isSolo':true,"
            "'eqBass':-3,'eqMid':1.5,'eqTreble':6,'denoiseAmount':0.55}");
        row("strip without index", "strip", "{'name':'a'}", "", "index");
        row("strip pan as string", "strip", "{'index':0,'name':'a','pan':'0'}", "", "pan");
        row("strip isSolo as number", "strip", "{'index':0,'name':'a','isSolo':0}", "", "isSolo");

        // Video tracks: all required but the microphone channel.
        const QByteArray video = "'id':" + id
            + ",'name':'cam','fileName':'cam.mov','offset':1.5,"
              "'width':1920";
        const QByteArray videoWritten = "'id':" + upperId
            + ",'name':'cam','fileName':'cam.mov',"
              "'offset':1.5,'width':1920";
        row("video minimal", "video", "{" + video + ",'height':1080}",
            "{" + videoWritten + ",'height':1080}");
        row("video with mic channel", "video", "{" + video + ",'height':1080,'micChannel':2}",
            "{" + videoWritten + ",'height':1080,'micChannel':2}");
        row("video without height", "video", "{" + video + "}", "", "height");
        row("video fractional width", "video",
            "{'id':" + id + ",'name':'c','fileName':'c','offset':0,'width':19.5,'height':1}", "",
            "width");
        row("video without id", "video",
            "{'name':'c','fileName':'c','offset':0,'width':1,'height':1}", "", "id");

        // Mixer memories: every key required.
        const QByteArray memory = "'id':" + id
            + ",'name':'収録用','channelCount':1,"
              "'strips':[{'index':0,'name':'CH 1'}]";
        row("memory", "memory", "{" + memory + ",'masterGain':0.8}",
            "{'id':" + upperId
                + ",'name':'収録用','channelCount':1,'strips':[{'index':0,"
                  "'name':'CH 1',"
                + flatStrip + "}],'masterGain':0.8}");
        row("memory without masterGain", "memory", "{" + memory + "}", "", "masterGain");
    }

    void readAndWrite()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, written);
        QFETCH(QString, failingKey);
        const Reader read = readerFor(record);

        if (written.isEmpty()) {
            try {
                read(parse(input));
                QFAIL("reading should fail");
            } catch (const DecodingError& e) {
                QCOMPARE(e.key(), failingKey);
            }
            return;
        }
        QCOMPARE(read(parse(input)), parse(written));
    }

    void absentAndEmptyMicNamesDiffer()
    {
        Track a;
        Track b = a;
        b.micNames = QList<QString>();
        QVERIFY(!(a == b));
        QCOMPARE(Track::fromJson(b.toJson()), b);
        QCOMPARE(Track::fromJson(a.toJson()), a);
    }

    void writingRefusesNonFiniteNumbers()
    {
        ChannelStrip s;
        s.denoiseAmount = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(EncodingError, s.toJson());
        VideoTrack v;
        v.offset = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(EncodingError, v.toJson());
    }

    void defaultStrips_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("pans");
        QTest::addColumn<QList<bool>>("muted");

        QTest::newRow("none") << 0 << QStringList() << QList<double>() << QList<bool>();
        QTest::newRow("mono") << 1 << QStringList { "CH 1" } << QList<double> { 0 }
                              << QList<bool> { false };
        QTest::newRow("stereo") << 2 << QStringList { "L", "R" } << QList<double> { -1, 1 }
                                << QList<bool> { false, false };
        QTest::newRow("three") << 3 << QStringList { "CH 1", "CH 2", "CH 3" }
                               << QList<double> { 0, 0, 0 } << QList<bool> { false, false, false };
        QTest::newRow("twelve-channel desk")
            << 12
            << QStringList { "Mic 1", "Mic 2", "Mic 3", "Mic 4", "CH 5", "CH 6", "CH 7", "CH 8",
                   "CH 9", "CH 10", "Main L", "Main R" }
            << QList<double> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1 }
            << QList<bool> { false, false, false, false, true, true, true, true, true, true, true,
                   true };
    }

    void defaultStrips()
    {
        QFETCH(int, count);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, pans);
        QFETCH(QList<bool>, muted);

        const QList<ChannelStrip> strips = ChannelStrip::defaultStrips(count);
        QCOMPARE(strips.size(), count);
        for (int i = 0; i < count; ++i) {
            const ChannelStrip& s = strips.at(i);
            QCOMPARE(s.index, i);
            QCOMPARE(s.name, names.at(i));
            QCOMPARE(s.pan, pans.at(i));
            QCOMPARE(s.isMuted, muted.at(i));
            QCOMPARE(s.trim, 1.0);
            QCOMPARE(s.gain, 1.0);
            QVERIFY(!s.isSolo && s.eqBass == 0 && s.eqMid == 0 && s.eqTreble == 0);
            QVERIFY(!s.denoiseAmount);
        }
    }

    void mixerMemoriesRoundTripThroughTheSettings()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        QVERIFY(loadMixerMemories(defaults).isEmpty());

        MixerMemory m;
        m.name = QStringLiteral("対談");
        m.channelCount = 2;
        m.strips = ChannelStrip::defaultStrips(2);
        m.masterGain = 0.7;
        saveMixerMemories(defaults, { m });
        QCOMPARE(loadMixerMemories(Defaults(defaults.filePath())), QList<MixerMemory> { m });

        saveMixerMemories(defaults, {});
        QCOMPARE(defaults.dataValue(kMixerMemoriesKey), std::optional<QByteArray>("[]"));
    }

    void unreadableMemoriesLoadEmptyAndAreSetAsideOnSave_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("an object") << QByteArray("{}");
        QTest::newRow("memory without masterGain")
            << QByteArray(R"([{"id":"0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B","name":"a",)"
                          R"("channelCount":0,"strips":[]}])");
    }

    void unreadableMemoriesLoadEmptyAndAreSetAsideOnSave()
    {
        QFETCH(QByteArray, stored);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        defaults.setData(kMixerMemoriesKey, stored);
        QVERIFY(loadMixerMemories(defaults).isEmpty());
        QCOMPARE(defaults.dataValue(kMixerMemoriesKey), std::optional<QByteArray>(stored));

        MixerMemory m;
        m.name = QStringLiteral("新規");
        saveMixerMemories(defaults, { m });
        QCOMPARE(loadMixerMemories(defaults).size(), 1);
        QCOMPARE(defaults.dataValue(kMixerMemoriesBackupKey), std::optional<QByteArray>(stored));
    }

    void unencodableMemoriesStoreNothing()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        MixerMemory good;
        saveMixerMemories(defaults, { good });
        MixerMemory bad;
        bad.masterGain = std::numeric_limits<double>::quiet_NaN();
        saveMixerMemories(defaults, { bad });
        QCOMPARE(loadMixerMemories(defaults), QList<MixerMemory> { good });
    }
};

QUILTRA_TEST_MAIN(TestTrackRecords)
#include "tst_TrackRecords.moc"
