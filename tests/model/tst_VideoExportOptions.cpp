#include "model/VideoExportOptions.h"

#include "support/TestMain.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

using Options = VideoExportOptions;

namespace
{

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestVideoExportOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QByteArray>("failingKey");
        QTest::addColumn<QByteArray>("expected"); // as written

        const QByteArray defaults = R"({"aspect":"landscape","layout":"fill","captions":true,)"
                                    R"("resolution":"p1080","quality":"standard",)"
                                    R"("audio":"standard","codec":"h264"})";
        QTest::newRow("empty object gives defaults")
            << QByteArray("{}") << false << QByteArray() << defaults;
        QTest::newRow("nulls give defaults")
            << QByteArray(R"({"aspect":null,"captions":null,"codec":null})") << false
            << QByteArray() << defaults;
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"fps":30,"aspect":"square"})") << false << QByteArray()
            << QByteArray(
                   R"({"aspect":"square","layout":"fill","captions":true,)"
                   R"("resolution":"p1080","quality":"standard","audio":"standard","codec":"h264"})");
        QTest::newRow("captions off")
            << QByteArray(R"({"captions":false})") << false << QByteArray()
            << QByteArray(
                   R"({"aspect":"landscape","layout":"fill","captions":false,)"
                   R"("resolution":"p1080","quality":"standard","audio":"standard","codec":"h264"})");
        const QByteArray everything = R"({"aspect":"portrait","layout":"fit","captions":false,)"
                                      R"("resolution":"p2160","quality":"high","audio":"high",)"
                                      R"("codec":"hevc"})";
        QTest::newRow("every field set") << everything << false << QByteArray() << everything;

        QTest::newRow("capitalised codec")
            << QByteArray(R"({"codec":"H264"})") << true << QByteArray("codec") << QByteArray();
        QTest::newRow("unknown resolution") << QByteArray(R"({"resolution":"p4320"})") << true
                                            << QByteArray("resolution") << QByteArray();
        QTest::newRow("aspect as number")
            << QByteArray(R"({"aspect":1})") << true << QByteArray("aspect") << QByteArray();
        QTest::newRow("captions as text") << QByteArray(R"({"captions":"true"})") << true
                                          << QByteArray("captions") << QByteArray();
        QTest::newRow("captions as number")
            << QByteArray(R"({"captions":1})") << true << QByteArray("captions") << QByteArray();
        QTest::newRow("unknown audio")
            << QByteArray(R"({"audio":"lossless"})") << true << QByteArray("audio") << QByteArray();
    }

    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        QFETCH(QByteArray, failingKey);
        QFETCH(QByteArray, expected);

        const QJsonObject obj = QJsonDocument::fromJson(json).object();
        if (fails) {
            try {
                Options::fromJson(obj);
                QFAIL("reading should fail");
            } catch (const DecodingError& e) {
                QCOMPARE(e.key(), QString::fromLatin1(failingKey));
            }
            return;
        }
        const Options options = Options::fromJson(obj);
        QCOMPARE(options.toJson(), QJsonDocument::fromJson(expected).object());
        QCOMPARE(Options::fromJson(options.toJson()), options);
    }

    void defaultsMatchNewOptions()
    {
        const Options read = Options::fromJson({});
        QCOMPARE(read, Options());
        QCOMPARE(read.aspect, Options::Aspect::Landscape);
        QCOMPARE(read.layout, Options::Layout::Fill);
        QVERIFY(read.captions);
        QCOMPARE(read.resolution, Options::Resolution::P1080);
        QCOMPARE(read.quality, Options::Quality::Standard);
        QCOMPARE(read.audio, Options::AudioQuality::Standard);
        QCOMPARE(read.codec, Options::Codec::H264);
    }

    void equalityComparesEveryField()
    {
        Options fit;
        fit.layout = Options::Layout::Fit;
        QVERIFY(!(fit == Options()));
        Options noCaptions;
        noCaptions.captions = false;
        QVERIFY(!(noCaptions == Options()));
    }

    void enumerationsListTheirValuesInOrder()
    {
        QCOMPARE(enumCases<Options::Resolution>(),
            (QList { Options::Resolution::P720, Options::Resolution::P1080,
                Options::Resolution::P2160 }));
        QCOMPARE(enumText(Options::Aspect::Square), QStringLiteral("square"));
        QCOMPARE(enumFromText<Options::Quality>(QStringLiteral("light")), Options::Quality::Light);
        QVERIFY(!enumFromText<Options::Quality>(QStringLiteral("Light")));
    }

    void renderSize_data()
    {
        QTest::addColumn<Options::Resolution>("resolution");
        QTest::addColumn<Options::Aspect>("aspect");
        QTest::addColumn<QSizeF>("size");

        using R = Options::Resolution;
        using A = Options::Aspect;
        QTest::newRow("p720 landscape") << R::P720 << A::Landscape << QSizeF(1280, 720);
        QTest::newRow("p720 portrait") << R::P720 << A::Portrait << QSizeF(720, 1280);
        QTest::newRow("p720 square") << R::P720 << A::Square << QSizeF(720, 720);
        QTest::newRow("p1080 landscape") << R::P1080 << A::Landscape << QSizeF(1920, 1080);
        QTest::newRow("p1080 portrait") << R::P1080 << A::Portrait << QSizeF(1080, 1920);
        QTest::newRow("p1080 square") << R::P1080 << A::Square << QSizeF(1080, 1080);
        QTest::newRow("p2160 landscape") << R::P2160 << A::Landscape << QSizeF(3840, 2160);
        QTest::newRow("p2160 portrait") << R::P2160 << A::Portrait << QSizeF(2160, 3840);
        QTest::newRow("p2160 square") << R::P2160 << A::Square << QSizeF(2160, 2160);
    }

    void renderSize()
    {
        QFETCH(Options::Resolution, resolution);
        QFETCH(Options::Aspect, aspect);
        QFETCH(QSizeF, size);
        for (auto layout : enumCases<Options::Layout>()) {
            Options o;
            o.resolution = resolution;
            o.aspect = aspect;
            o.layout = layout;
            QCOMPARE(o.exportRenderSize(), size);
        }
    }

    void bitRate_data()
    {
        QTest::addColumn<Options::Resolution>("resolution");
        QTest::addColumn<Options::Quality>("quality");
        QTest::addColumn<qint64>("h264");
        QTest::addColumn<qint64>("hevc");

        using R = Options::Resolution;
        using Q = Options::Quality;
        QTest::newRow("p720 light") << R::P720 << Q::Light << qint64(1'500'000) << qint64(900'000);
        QTest::newRow("p720 standard")
            << R::P720 << Q::Standard << qint64(2'500'000) << qint64(1'500'000);
        QTest::newRow("p720 high") << R::P720 << Q::High << qint64(4'000'000) << qint64(2'400'000);
        QTest::newRow("p1080 light")
            << R::P1080 << Q::Light << qint64(3'000'000) << qint64(1'800'000);
        QTest::newRow("p1080 standard")
            << R::P1080 << Q::Standard << qint64(5'000'000) << qint64(3'000'000);
        QTest::newRow("p1080 high")
            << R::P1080 << Q::High << qint64(8'000'000) << qint64(4'800'000);
        QTest::newRow("p2160 light")
            << R::P2160 << Q::Light << qint64(12'000'000) << qint64(7'200'000);
        QTest::newRow("p2160 standard")
            << R::P2160 << Q::Standard << qint64(20'000'000) << qint64(12'000'000);
        QTest::newRow("p2160 high")
            << R::P2160 << Q::High << qint64(32'000'000) << qint64(19'200'000);
    }

    void bitRate()
    {
        QFETCH(Options::Resolution, resolution);
        QFETCH(Options::Quality, quality);
        QFETCH(qint64, h264);
        QFETCH(qint64, hevc);
        for (auto aspect : enumCases<Options::Aspect>()) {
            Options o;
            o.resolution = resolution;
            o.quality = quality;
            o.aspect = aspect;
            QCOMPARE(o.videoBitRate(), h264);
            o.codec = Options::Codec::Hevc;
            QCOMPARE(o.videoBitRate(), hevc);
        }
    }

    void onlyResolutionSet()
    {
        const Options o = Options::fromJson(parse(R"({"resolution":"p720"})"));
        QCOMPARE(o.exportRenderSize(), QSizeF(1280, 720));
        QCOMPARE(o.videoBitRate(), qint64(2'500'000));
    }

    void fileSize_data()
    {
        QTest::addColumn<Options::AudioQuality>("audio");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("bytes");

        using AQ = Options::AudioQuality;
        QTest::newRow("a minute, standard audio") << AQ::Standard << 60.0 << qint64(38'460'000);
        QTest::newRow("a minute, high audio") << AQ::High << 60.0 << qint64(39'420'000);
        QTest::newRow("fraction truncated") << AQ::Standard << 0.000001 << qint64(0);
        QTest::newRow("a second and a half") << AQ::Standard << 1.5 << qint64(961'500);
        QTest::newRow("zero") << AQ::Standard << 0.0 << qint64(0);
        QTest::newRow("negative") << AQ::High << -60.0 << qint64(0);
        QTest::newRow("not a number") << AQ::Standard << std::nan("") << qint64(0);
        QTest::newRow("infinite") << AQ::Standard << std::numeric_limits<double>::infinity()
                                  << std::numeric_limits<qint64>::max();
        QTest::newRow("too long for 64 bits")
            << AQ::Standard << 1e300 << std::numeric_limits<qint64>::max();
    }

    void fileSize()
    {
        QFETCH(Options::AudioQuality, audio);
        QFETCH(double, duration);
        QFETCH(qint64, bytes);
        Options o;
        o.audio = audio;
        QCOMPARE(o.estimatedFileSize(duration), bytes);
    }
};

QUILTRA_TEST_MAIN(TestVideoExportOptions)
#include "tst_VideoExportOptions.moc"
