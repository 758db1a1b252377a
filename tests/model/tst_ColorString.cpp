#include "model/ColorString.h"

#include "support/TestMain.h"

#include <cmath>

class TestColorString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha");

        QTest::newRow("with number sign")
            << QStringLiteral("#FFE14D") << true << 255 << 225 << 77 << 255;
        QTest::newRow("without number sign")
            << QStringLiteral("FFE14D") << true << 255 << 225 << 77 << 255;
        QTest::newRow("lower case, spaces and tab around")
            << QStringLiteral(" \t#ffe14d \t") << true << 255 << 225 << 77 << 255;
        QTest::newRow("ideographic space trimmed")
            << QStringLiteral("\u3000#FFE14D\u3000") << true << 255 << 225 << 77 << 255;
        QTest::newRow("eight digits, opacity last")
            << QStringLiteral("#FF000080") << true << 255 << 0 << 0 << 128;
        QTest::newRow("plus and five digits")
            << QStringLiteral("+FFFFF") << true << 0x0F << 255 << 255 << 255;
        QTest::newRow("minus and zeros") << QStringLiteral("-00000") << true << 0 << 0 << 0 << 255;

        QTest::newRow("minus and a non-zero")
            << QStringLiteral("-00001") << false << 0 << 0 << 0 << 0;
        QTest::newRow("three digits") << QStringLiteral("#FFF") << false << 0 << 0 << 0 << 0;
        QTest::newRow("seven digits") << QStringLiteral("#FFE14D0") << false << 0 << 0 << 0 << 0;
        QTest::newRow("two number signs")
            << QStringLiteral("##FFE14D") << false << 0 << 0 << 0 << 0;
        QTest::newRow("trailing line break")
            << QStringLiteral("#FFE14D\n") << false << 0 << 0 << 0 << 0;
        QTest::newRow("not hexadecimal") << QStringLiteral("#GGGGGG") << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty") << QString() << false << 0 << 0 << 0 << 0;
        QTest::newRow("white space only") << QStringLiteral("  \t ") << false << 0 << 0 << 0 << 0;
        QTest::newRow("inner space") << QStringLiteral("#FF E14D") << false << 0 << 0 << 0 << 0;
        QTest::newRow("full-width digits")
            << QStringLiteral("#ＦＦＥ１４Ｄ") << false << 0 << 0 << 0 << 0;
        QTest::newRow("two signs") << QStringLiteral("+-0000") << false << 0 << 0 << 0 << 0;
    }

    void reading()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto color = colorFromHex(text);
        QCOMPARE(color.has_value(), valid);
        if (!valid)
            return;
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha);
        QCOMPARE(color->red(), red);
        QCOMPARE(color->green(), green);
        QCOMPARE(color->blue(), blue);
        QCOMPARE(color->alpha(), alpha);
        QVERIFY(std::fabs(color->greenF() - green / 255.0) < 1e-4);
    }

    void writing_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");

        QTest::newRow("pure red") << QColor::fromRgbF(1, 0, 0) << QStringLiteral("#FF0000");
        QTest::newRow("half grey rounds up")
            << QColor::fromRgbF(0.5, 0.5, 0.5) << QStringLiteral("#808080");
        QTest::newRow("opacity dropped")
            << *colorFromHex(QStringLiteral("#FF000080")) << QStringLiteral("#FF0000");
        QTest::newRow("upper case digits") << QColor(0xab, 0xcd, 0xef) << QStringLiteral("#ABCDEF");
        QTest::newRow("other colour model")
            << QColor::fromHsvF(0, 1, 1) << QStringLiteral("#FF0000");
        QTest::newRow("outside sRGB is clamped")
            << QColor::fromRgbF(1.4f, -0.2f, 0.5f) << QStringLiteral("#FF0080");
    }

    void writing()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(hexString(color), text);
        QVERIFY(colorFromHex(hexString(color)).has_value());
    }

    void roundTripKeepsComponents()
    {
        for (const QColor& c :
            { QColor(1, 2, 3), QColor(254, 128, 127), QColor::fromRgbF(0.3, 0.6, 0.9) }) {
            const auto back = colorFromHex(hexString(c));
            QVERIFY(back);
            QVERIFY(std::fabs(back->redF() - c.redF()) <= 1.0 / 255);
            QVERIFY(std::fabs(back->greenF() - c.greenF()) <= 1.0 / 255);
            QVERIFY(std::fabs(back->blueF() - c.blueF()) <= 1.0 / 255);
        }
    }
};

QUILTRA_TEST_MAIN(TestColorString)
#include "tst_ColorString.moc"
