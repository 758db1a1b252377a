/*
 * Checks that a section card glides from a given start height to the height its layout asks for,
 * both opening and collapsing. Each data row builds the card in its final state first, so only the
 * height moves; the glide needs a shown window and a running event loop.
 */
#include "design_editor/DesignSectionCardView.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

class DesignSectionCardViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void glidesToItsOwnHeight_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("startHeight");
        QTest::newRow("opening from a header-only card") << false << 40;
        QTest::newRow("collapsing from an open card") << true << 320;
    }

    void glidesToItsOwnHeight()
    {
        QFETCH(bool, collapsed);
        QFETCH(int, startHeight);
        QWidget host;
        host.resize(320, 600);
        auto* column = new QVBoxLayout(&host);
        auto* card = new DesignSectionCardView(
            QStringLiteral("映像の表示"), QStringLiteral("video"), collapsed, &host);
        if (!collapsed) {
            auto* rows = new QLabel(QStringLiteral("一行目\n二行目\n三行目\n四行目"));
            rows->setMinimumHeight(160);
            card->addRow(rows);
        }
        column->addWidget(card);
        column->addStretch(1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        card->animateFrom(startHeight);
        QVERIFY(card->isAnimating());
        // animateFrom() pins the start height as the maximum at once, before any event runs.
        QCOMPARE(card->maximumHeight(), startHeight);
        QTRY_VERIFY(!card->isAnimating());
        // Afterwards the height is the card's own again, no longer held by the animation.
        QCOMPARE(card->maximumHeight(), QWIDGETSIZE_MAX);
        QTRY_COMPARE(card->height(), card->layout()->sizeHint().height());
        // The 160-pixel rows keep an open card above 100; a header alone stays at or below it.
        QCOMPARE(card->height() > 100, !collapsed);
    }
};

QTEST_MAIN(DesignSectionCardViewTest)
#include "tst_DesignSectionCardView.moc"
