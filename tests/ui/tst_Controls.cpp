#include "support/TestMain.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/CentredToolButton.h"
#include "ui/FocusRing.h"
#include "ui/ScrollArea.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemePickerView.h"
#include "ui/ThemeRoot.h"
#include "ui/ThemeScrollBar.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace
{

void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + ".png"));
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue())
        <= tolerance;
}

// How many pixels of the accent lie on the band just outside the widget's edge.
int accentPixelsAround(const QImage& shot, QWidget* widget, QWidget* window)
{
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QColor accent = colors::themeAccent();
    const QColor light = colors::themeAccentLight();
    int count = 0;
    for (int x = r.left(); x <= r.right(); ++x) {
        for (int y : { r.top() - 2, r.bottom() + 2 }) {
            const QColor c = shot.pixelColor(x, y);
            count += near(c, accent) || near(c, light);
        }
    }
    return count;
}

// A control that paints itself and never draws focus.
class PaintedCard final : public QWidget
{
public:
    explicit PaintedCard(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(200, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

} // namespace

class ControlsTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void tabShowsARingInTheAccentAndAClickHidesIt()
    {
        FocusRing ring;
        QWidget window;
        window.setPalette(QPalette(Qt::gray));
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(30);
        auto* first = new QPushButton(QStringLiteral("最初"), &window);
        auto* card = new PaintedCard(&window);
        column->addWidget(first);
        column->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());

        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(first->hasFocus() || card->hasFocus());
        if (!card->hasFocus())
            QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(card->hasFocus());
        QCOMPARE(ring.target(), card);
        const QImage focused = window.grab().toImage();
        saveShot(focused, "focus-ring");
        QVERIFY(accentPixelsAround(focused, card, &window) > card->width());
        QCOMPARE(accentPixelsAround(focused, first, &window), 0);

        // A click takes the ring away; keyboard focus brings it back.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(!ring.target());
        QCOMPARE(accentPixelsAround(window.grab().toImage(), card, &window), 0);
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_COMPARE(ring.target(), first);
        QVERIFY(accentPixelsAround(window.grab().toImage(), first, &window) > first->width() / 2);
    }

    // A click that hides the focused control moves focus on as Tab would; the user
    // is on the mouse, so no ring appears.
    void focusMovedByTheProgramShowsNoRing()
    {
        FocusRing ring;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* skip = new QPushButton(QStringLiteral("スキップ"), &window);
        auto* next = new QPushButton(QStringLiteral("次へ"), &window);
        column->addWidget(skip);
        column->addWidget(next);
        connect(skip, &QPushButton::clicked, skip, &QWidget::hide);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QTest::mouseClick(skip, Qt::LeftButton);
        QTRY_VERIFY(next->hasFocus());
        QVERIFY(!ring.target());
    }

    void toolButtonLabelIsCentred_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 160;
        QTest::newRow("wide") << 420;
    }

    void toolButtonLabelIsCentred()
    {
        QFETCH(int, width);
        CentredToolButton button;
        button.setText(QStringLiteral("整える"));
        QPixmap icon(16, 16);
        icon.fill(Qt::black);
        button.setIcon(QIcon(icon));
        button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button.setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: white; color: black;"
                           " padding: 9px 0px; }"));
        button.resize(width, 40);
        const QImage shot = button.grab().toImage();
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY(right > left);
        const int before = left;
        const int after = shot.width() - 1 - right;
        QVERIFY2(qAbs(before - after) <= 4,
            qPrintable(QStringLiteral("%1 vs %2").arg(before).arg(after)));
    }

    // The selected segment's label is drawn in its own colour on the filled segment.
    void checkedLabelTakesItsColour()
    {
        CentredToolButton button;
        button.setText(QStringLiteral("整える"));
        button.setCheckable(true);
        button.setChecked(true);
        button.setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: white; color: black; }"
                           "QToolButton:checked { background: black; color: white; }"));
        button.setCheckedTextColor(Qt::white);
        button.resize(200, 40);
        const QImage shot = button.grab().toImage();
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                white += qGray(shot.pixel(x, y)) > 200;
        QVERIFY(white > 20);
    }

    void scrollAreasWearTheThemedBar()
    {
        auto* content = new QWidget;
        content->setMinimumHeight(2000);
        QScrollArea* scroll = makeClearScrollArea(content);
        scroll->resize(300, 200);
        scroll->show();
        QVERIFY(QTest::qWaitForWindowExposed(scroll));
        auto* bar = qobject_cast<ThemeScrollBar*>(scroll->verticalScrollBar());
        QVERIFY(bar);
        QCOMPARE(bar->width(), 10);
        const QImage shot = bar->grab().toImage();
        const QRect thumb = bar->thumbRect();
        QVERIFY(thumb.height() > 10);
        // The thumb is drawn; beside it the track shows what lies behind.
        QVERIFY(thumb.width() < bar->width());
        QVERIFY(shot.pixelColor(thumb.center()) != shot.pixelColor(0, thumb.center().y()));
        delete scroll;
    }

    void designWindowOpensOverItsParentAndCloses()
    {
        Defaults d(m_dir.filePath(AppPaths::newUuidString() + ".json"));
        ThemeManager themes(d);
        QWidget parent;
        parent.setGeometry(50, 10, 700, 580); // inside the offscreen screen
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QPointer<QDialog> dialog = ThemeSettingsView::present(themes, &parent);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        saveShot(dialog->grab().toImage(), "design-window");
        QCOMPARE(dialog->windowTitle(), QStringLiteral("UIデザイン"));
        const QPoint offset = dialog->frameGeometry().center() - parent.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() < 40,
            qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QPushButton* close = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("閉じる") && b->isVisible())
                close = b;
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }
};

QUILTRA_TEST_MAIN(ControlsTest)
#include "tst_Controls.moc"
