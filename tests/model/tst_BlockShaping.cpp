#include "model/BlockShaping.h"
#include "support/TestMain.h"

#include <limits>

namespace
{

using Spans = QList<QPair<double, double>>;
using Kinds = QList<BlockKind>;

TranscriptBlockList blocksAt(const Spans& spans)
{
    TranscriptBlockList out;
    for (const auto& [start, end] : spans) {
        TranscriptBlock b;
        b.start = start;
        b.end = end;
        b.text = QStringLiteral("話");
        out.append(b);
    }
    return out;
}

Spans spansOf(const TranscriptBlockList& blocks)
{
    Spans out;
    for (const TranscriptBlock& b : blocks)
        out.append({ b.start, b.end });
    return out;
}

bool near(const Spans& a, const Spans& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].first - b[i].first) > 1e-9 || std::abs(a[i].second - b[i].second) > 1e-9)
            return false;
    }
    return true;
}

QByteArray describe(const Spans& spans)
{
    QByteArray out;
    for (const auto& [s, e] : spans)
        out += QByteArray::number(s) + "–" + QByteArray::number(e) + " ";
    return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The two passes that turn recogniser output into the edit list, with the
// values the transcription paths pass (0.3 s padding, 0.6 s tail, 0.35 s gap).
class TestBlockShaping : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void padding_data()
    {
        QTest::addColumn<Spans>("input");
        QTest::addColumn<double>("duration");
        QTest::addColumn<Spans>("expected");

        QTest::newRow("worked example") << Spans { { 1, 2 }, { 2.5, 4 }, { 10, 11 } } << 12.0
                                        << Spans { { 0.7, 2.25 }, { 2.25, 4.6 }, { 9.7, 11.6 } };
        QTest::newRow("short pauses close") << Spans { { 0.1, 1 }, { 1.2, 3 }, { 3.5, 5 } } << 5.2
                                            << Spans { { 0, 1.1 }, { 1.1, 3.25 }, { 3.25, 5.2 } };
        QTest::newRow("pause of 0.8 s meets before the next start")
            << Spans { { 1, 2 }, { 2.8, 3 } } << 10.0 << Spans { { 0.7, 2.5 }, { 2.5, 3.6 } };
        QTest::newRow("end past the duration is cut back")
            << Spans { { 1, 2 } } << 1.8 << Spans { { 0.7, 1.8 } };
        QTest::newRow("overlap keeps the end, next start moves up")
            << Spans { { 1, 3 }, { 2.5, 4 } } << 10.0 << Spans { { 0.7, 3 }, { 3, 4.6 } };
        QTest::newRow("infinite duration gives the full tail")
            << Spans { { 1, 2 } } << kInf << Spans { { 0.7, 2.6 } };
        QTest::newRow("NaN duration leaves the end")
            << Spans { { 1, 2 } } << std::numeric_limits<double>::quiet_NaN()
            << Spans { { 0.7, 2 } };
        QTest::newRow("empty") << Spans {} << 5.0 << Spans {};
        QTest::newRow("nested block never ends before it starts")
            << Spans { { 0, 10 }, { 2, 5 } } << 20.0 << Spans { { 0, 10 }, { 10, 10 } };
    }

    void padding()
    {
        QFETCH(Spans, input);
        QFETCH(double, duration);
        QFETCH(Spans, expected);
        const TranscriptBlockList in = blocksAt(input);
        const TranscriptBlockList out = padBlockEdges(in, 0.3, 0.6, duration);
        QVERIFY2(near(spansOf(out), expected), describe(spansOf(out)).constData());
        for (qsizetype i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].id, in[i].id);
            QCOMPARE(out[i].text, in[i].text);
        }
    }

    void filling_data()
    {
        QTest::addColumn<Spans>("input");
        QTest::addColumn<double>("duration");
        QTest::addColumn<Spans>("expected");
        QTest::addColumn<Kinds>("kinds");

        const auto S = BlockKind::Silence;
        const auto T = BlockKind::Speech;
        QTest::newRow("worked example")
            << Spans { { 0.7, 2.25 }, { 2.25, 4.6 }, { 9.7, 11.6 } } << 12.0
            << Spans { { 0, 0.7 }, { 0.7, 2.25 }, { 2.25, 4.6 }, { 4.6, 9.7 }, { 9.7, 11.6 },
                   { 11.6, 12 } }
            << Kinds { S, T, T, S, T, S };
        QTest::newRow("closed pauses add nothing")
            << Spans { { 0, 1.1 }, { 1.1, 3.25 }, { 3.25, 5.2 } } << 5.2
            << Spans { { 0, 1.1 }, { 1.1, 3.25 }, { 3.25, 5.2 } } << Kinds { T, T, T };
        QTest::newRow("empty gives one silence")
            << Spans {} << 5.0 << Spans { { 0, 5 } } << Kinds { S };
        QTest::newRow("empty, duration equal to the gap")
            << Spans {} << 0.35 << Spans {} << Kinds {};
        QTest::newRow("empty, infinite duration") << Spans {} << kInf << Spans {} << Kinds {};
        QTest::newRow("short first pause moves the start")
            << Spans { { 0.2, 1 } } << 1.0 << Spans { { 0, 1 } } << Kinds { T };
        QTest::newRow("long first pause becomes silence")
            << Spans { { 0.5, 1 } } << 1.0 << Spans { { 0, 0.5 }, { 0.5, 1 } } << Kinds { S, T };
        QTest::newRow("short tail joins the last block")
            << Spans { { 0, 1 } } << 1.2 << Spans { { 0, 1.2 } } << Kinds { T };
        QTest::newRow("tail of exactly the gap is silence")
            << Spans { { 0, 1 } } << 1.35 << Spans { { 0, 1 }, { 1, 1.35 } } << Kinds { T, S };
        QTest::newRow("infinite duration adds no tail")
            << Spans { { 0, 1 } } << kInf << Spans { { 0, 1 } } << Kinds { T };
        QTest::newRow("block past the duration stays")
            << Spans { { 0, 3 } } << 2.0 << Spans { { 0, 3 } } << Kinds { T };
        QTest::newRow("nested blocks: cursor only moves forward")
            << Spans { { 0, 10 }, { 2, 5 }, { 10.2, 11 } } << 11.0
            << Spans { { 0, 10 }, { 2, 5 }, { 10, 11 } } << Kinds { T, T, T };
    }

    void filling()
    {
        QFETCH(Spans, input);
        QFETCH(double, duration);
        QFETCH(Spans, expected);
        QFETCH(Kinds, kinds);
        const TranscriptBlockList out = fillSilenceGaps(blocksAt(input), 0.35, duration);
        QVERIFY2(near(spansOf(out), expected), describe(spansOf(out)).constData());
        for (qsizetype i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].kind, kinds[i]);
            QVERIFY(out[i].end >= out[i].start);
        }
    }

    void silenceBlocksAreBare()
    {
        const TranscriptBlockList out = fillSilenceGaps(blocksAt({ { 1, 2 }, { 3, 4 } }), 0.35, 4);
        QCOMPARE(out.size(), 4);
        const TranscriptBlock& s = out.at(2);
        QCOMPARE(s.kind, BlockKind::Silence);
        QVERIFY(s.text.isEmpty() && s.words.isEmpty() && !s.isDeleted);
        QVERIFY(!s.speaker && !s.sourceFileName && !s.channelGains && !s.focusRegionID);
        QVERIFY(s.id != out.at(0).id);
    }
};

QUILTRA_TEST_MAIN(TestBlockShaping)
#include "tst_BlockShaping.moc"
