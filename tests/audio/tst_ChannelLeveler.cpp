/*
 * Checks the numbers behind channel levelling and clap detection on signals whose levels and times
 * are known. Levelling is tested in stages: block powers become a level per channel, levels become
 * gains, and measure does the first stage from a WAV file. Clap detection is run on generated
 * files with a quiet noise floor, to which claps or a sustained sound are added. Results are
 * compared with a tolerance, since they come from logarithms and noise.
 */
#include "audio/ChannelLeveler.h"
#include "audio/ClapDetection.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QTemporaryDir>

#include <cmath>

using ChannelLeveler::ChannelLevel;
using Gains = QList<std::optional<double>>;

class TestChannelLeveler : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Blocks hold mean squares, hence the division by 10 and not 20: -20 dB becomes a power of
    // 0.01.
    static QList<float> blocks(std::initializer_list<double> levelsDB)
    {
        QList<float> out;
        for (double db : levelsDB)
            out.append(float(std::pow(10.0, db / 10.0)));
        return out;
    }

    // A clap: 15 ms of loud noise dying away fast.
    static void addClap(std::vector<float>& x, double at, double sampleRate = 48000)
    {
        // The burst is 40 ms long, 1920 samples at 48 kHz, and decays by a factor of e every 600
        // samples, so it ends at about 4 % of its start. The seed comes from the time, which gives
        // claps at different times different noise. There is no bounds check: the caller must
        // leave room for the whole burst.
        const auto burst = testaudio::noise(qint64(0.04 * sampleRate), 0.95, unsigned(at * 100));
        const qint64 start = qint64(at * sampleRate);
        for (size_t i = 0; i < burst.size(); ++i)
            x[size_t(start) + i] += burst[i] * float(std::exp(-double(i) / 600.0));
    }

private Q_SLOTS:
    void gainsFollowTheLevels_data()
    {
        QTest::addColumn<QList<ChannelLevel>>("levels");
        QTest::addColumn<QList<bool>>("excluded");
        QTest::addColumn<std::optional<double>>("target");
        QTest::addColumn<bool>("boostOnly");
        QTest::addColumn<Gains>("expected");
        const QList<ChannelLevel> three { { -30, true }, { -24, true }, { -20, true } };
        // Without a target the loudest channel, -20 dB, sets it. The first channel would need 10
        // dB, a gain of 3.16, and is held at 2.0; the second gets its 4 dB.
        QTest::newRow("boost towards the loudest, capped")
            << three << QList<bool> {} << std::optional<double>() << true
            << Gains { 2.0, std::pow(10.0, 4.0 / 20.0), 1.0 };
        // 6 dB is a gain of 1.995, just below the cap of 2.0, so the first channel reaches the
        // target.
        QTest::newRow("fixed target lowers too")
            << three << QList<bool> {} << std::optional<double>(-24.0) << false
            << Gains { std::pow(10.0, 6.0 / 20.0), 1.0, std::pow(10.0, -4.0 / 20.0) };
        // The -10 dB channel is inactive and the -20 dB one excluded, so neither may set the
        // target. It becomes -25 dB, and the first channel rises by 5 dB. The exclusion list is
        // shorter than the levels, and a channel beyond its end counts as included.
        QTest::newRow("inactive and excluded get none")
            << QList<ChannelLevel> { { -30, true }, { -10, false }, { -20, true }, { -25, true } }
            << QList<bool> { false, false, true } << std::optional<double>() << true
            << Gains { std::pow(10.0, 5.0 / 20.0), std::nullopt, std::nullopt, 1.0 };
        QTest::newRow("nothing selected")
            << QList<ChannelLevel> { { -30, true }, { -20, false } } << QList<bool> { true }
            << std::optional<double>() << true << Gains { std::nullopt, std::nullopt };
        // Reaching -60 dB would take gains of 0.03 and less, so all three stop at the lower limit
        // of 0.35.
        QTest::newRow("minimum gain holds")
            << three << QList<bool> {} << std::optional<double>(-60.0) << false
            << Gains { 0.35, 0.35, 0.35 };
    }
    void gainsFollowTheLevels()
    {
        QFETCH(QList<ChannelLevel>, levels);
        QFETCH(QList<bool>, excluded);
        QFETCH(std::optional<double>, target);
        QFETCH(bool, boostOnly);
        QFETCH(Gains, expected);
        const Gains got = ChannelLeveler::gains(levels, excluded, target, boostOnly, 0.35, 2.0);
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // Presence is compared first, so that expected[i] surely holds a value when it is read
            // below.
            QCOMPARE(got[i].has_value(), expected[i].has_value());
            if (got[i])
                QVERIFY2(
                    std::abs(*got[i] - *expected[i]) < 1e-3, qPrintable(QString::number(*got[i])));
        }
    }

    void levelsIgnoreQuietBlocks()
    {
        // Two bumps at −20 dB among room noise at −70 dB: only the bumps count.
        const auto levels = ChannelLeveler::levels(
            { blocks({ -70, -20, -70, -70, -20, -70 }), blocks({ -60, -61 }), {} });
        QCOMPARE(levels.size(), 3);
        QVERIFY(levels[0].active);
        // A plain average over the six blocks would give about -24.8 dB.
        QVERIFY(std::abs(levels[0].rmsDB - (-20)) < 0.01);
        QVERIFY(!levels[1].active);
        // The level is still reported for an inactive channel. Averaging both blocks would give
        // -60.5 dB, so the louder one alone decides. A channel with no blocks gets -120 dB, as the
        // next check shows.
        QVERIFY(std::abs(levels[1].rmsDB - (-60)) < 0.01);
        QCOMPARE(levels[2], (ChannelLevel { -120, false }));
    }

    void measureReadsEveryChannel()
    {
        // 0.1 peak sine: mean square 0.005, −23 dB; the second channel is silent.
        const QString path = m_dir.filePath(QStringLiteral("two.wav"));
        // The extra 1234 frames keep the length from being a whole number of seconds, so a partial
        // stretch is left at the end.
        const qint64 frames = 48000 * 3 + 1234;
        testaudio::write(path, { testaudio::sine(frames, 300, 0.1), std::vector<float>(frames) });
        const auto levels = ChannelLeveler::measure(path);
        QCOMPARE(levels.size(), 2);
        QVERIFY(levels[0].active);
        QVERIFY2(std::abs(levels[0].rmsDB - 10 * std::log10(0.005)) < 0.1,
            qPrintable(QString::number(levels[0].rmsDB)));
        QVERIFY(!levels[1].active);
        QVERIFY(levels[1].rmsDB <= -119);
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, ChannelLeveler::measure(m_dir.filePath(QStringLiteral("none"))));
    }

    void clapsAreFound_data()
    {
        QTest::addColumn<QList<double>>("claps");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<double>>("expected");
        // The second clap comes 0.5 s after the first and is taken as part of it; a gap of 1.5 s
        // gives two results. A clap at 0.3 s has too little sound before it to compare with.
        QTest::newRow("two claps half a second apart report one")
            << QList<double> { 1.0, 1.5 } << QString() << QList<double> { 1.0 };
        QTest::newRow("claps far apart")
            << QList<double> { 1.0, 2.5 } << QString() << QList<double> { 1.0, 2.5 };
        QTest::newRow("too early for the background")
            << QList<double> { 0.3 } << QString() << QList<double> {};
        QTest::newRow("sustained tone")
            << QList<double> {} << QStringLiteral("tone") << QList<double> {};
        QTest::newRow("sustained noise")
            << QList<double> {} << QStringLiteral("noise") << QList<double> {};
    }
    void clapsAreFound()
    {
        QFETCH(QList<double>, claps);
        QFETCH(QString, kind);
        QFETCH(QList<double>, expected);
        const qint64 frames = 48000 * 4;
        std::vector<float> x = testaudio::noise(frames, 0.002, 3);
        for (double at : claps)
            addClap(x, at);
        if (!kind.isEmpty()) {
            const auto loud = kind == QLatin1String("tone") ? testaudio::sine(frames, 3000, 0.6)
                                                            : testaudio::noise(frames, 0.6, 9);
            // The loud sound starts abruptly at 1 s and stays to the end. Its onset resembles a
            // clap's, so a sudden rise that does not die away must not be reported.
            for (qint64 i = 48000; i < frames; ++i)
                x[size_t(i)] += loud[size_t(i)];
        }
        // Channel 1 carries claps everywhere: only channel 0 counts.
        std::vector<float> other = testaudio::noise(frames, 0.002, 4);
        // None of these times is within the 0.03 s tolerance of an expected one, so a clap picked
        // up from this channel would show as a wrong count or a wrong time.
        for (double at : { 0.8, 2.0, 3.2 })
            addClap(other, at);
        const QString path = m_dir.filePath(QStringLiteral("claps.wav"));
        testaudio::write(path, { x, other });
        const QList<double> found = detectClaps(path);
        // Comparing the counts first keeps the index below inside both lists.
        QCOMPARE(found.size(), expected.size());
        for (qsizetype i = 0; i < found.size(); ++i)
            QVERIFY2(
                std::abs(found[i] - expected[i]) < 0.03, qPrintable(QString::number(found[i])));
    }
};

QUILTRA_TEST_MAIN(TestChannelLeveler)
#include "tst_ChannelLeveler.moc"
