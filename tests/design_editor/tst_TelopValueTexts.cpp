/*
 * Checks the functions that turn a stored number into the short text shown beside a control. One
 * table pairs a function with an input and the exact text it must give, and a single test body
 * runs once for each row, so a new case needs only a new row. Rows at the edges of truncation and
 * of the accepted range are the ones that fix the rules.
 */
#include "design_editor/TelopValueTexts.h"

#include "support/TestMain.h"

#include <QObject>

#include <functional>
#include <limits>

class TestTelopValueTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
};

using Text = std::function<QString(double)>;
// QtTest keeps column values by meta-type, so the function type needs this declaration before it
// can be a table column.
Q_DECLARE_METATYPE(Text)

void TestTelopValueTexts::texts_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    using namespace telopvaluetexts;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("fontScale 0.05") << Text(thousandths) << 0.05 << "50";
    QTest::newRow("bandPadH 1.5") << Text(hundredths) << 1.5 << "150";
    QTest::newRow("bandOpacity 0.72") << Text(percent) << 0.72 << "72%";
    QTest::newRow("bandOpacity 0.999 truncates") << Text(percent) << 0.999 << "99%";
    // In doubles 0.29 * 100 comes to just under 29, so plain truncation would show 28. Together
    // with the 0.999 row, which must stay 99%, this rules out both bare truncation and ordinary
    // rounding.
    QTest::newRow("posX 0.29 is 29 not 28") << Text(percent) << 0.29 << "29%";
    QTest::newRow("percent negative truncates toward zero") << Text(percent) << -0.015 << "-1%";
    QTest::newRow("percent above range shown as stored") << Text(percent) << 1.5 << "150%";
    QTest::newRow("outline 1.0") << Text(oneDecimal) << 1.0 << "1.0";
    QTest::newRow("outline 2.74") << Text(oneDecimal) << 2.74 << "2.7";
    QTest::newRow("charStagger 0.005") << Text(milliseconds) << 0.005 << "5ms";
    QTest::newRow("charStagger 0.12") << Text(milliseconds) << 0.12 << "120ms";
    QTest::newRow("charStagger 0.035") << Text(milliseconds) << 0.035 << "35ms";
    // A lead of 0.01 either way still counts as together. 0.0105 is past that and shows 10, the
    // whole part of 10.5. The sign picks the prefix, and the number after it has no minus.
    QTest::newRow("lead +0.01 together") << Text(bandLead) << 0.01 << "同時";
    QTest::newRow("lead -0.01 together") << Text(bandLead) << -0.01 << "同時";
    QTest::newRow("lead 0 together") << Text(bandLead) << 0.0 << "同時";
    QTest::newRow("lead 0.0105") << Text(bandLead) << 0.0105 << "帯+10";
    QTest::newRow("lead 0.15") << Text(bandLead) << 0.15 << "帯+150";
    QTest::newRow("lead 0.5") << Text(bandLead) << 0.5 << "帯+500";
    QTest::newRow("lead -0.2") << Text(bandLead) << -0.2 << "文字+200";
    QTest::newRow("lead -0.5") << Text(bandLead) << -0.5 << "文字+500";

    // NaN, the infinities and values too large to show as a number must give the placeholder.
    // Converting such a double to an integer type that can't hold it is undefined in C++.
    QTest::newRow("percent NaN") << Text(percent) << nan << kPlaceholder;
    QTest::newRow("percent huge") << Text(percent) << 1e300 << kPlaceholder;
    QTest::newRow("percent -inf") << Text(percent) << -inf << kPlaceholder;
    QTest::newRow("thousandths NaN") << Text(thousandths) << nan << kPlaceholder;
    QTest::newRow("hundredths inf") << Text(hundredths) << inf << kPlaceholder;
    QTest::newRow("one decimal huge") << Text(oneDecimal) << 1e200 << kPlaceholder;
    QTest::newRow("milliseconds NaN") << Text(milliseconds) << nan << kPlaceholder;
    QTest::newRow("lead NaN") << Text(bandLead) << nan << kPlaceholder;
    QTest::newRow("lead huge") << Text(bandLead) << 1e19 << kPlaceholder;
}

void TestTelopValueTexts::texts()
{
    QFETCH(Text, text);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(text(value), expected);
}

QUILTRA_TEST_MAIN(TestTelopValueTexts)
#include "tst_TelopValueTexts.moc"
