#include "support/TestMain.h"
#include "platform/ServiceErrors.h"
#include "ui/AppError.h"
#include "ui/AppErrorAlert.h"
#include "ui/AlertDialog.h"
#include "ui/AppErrorCard.h"
#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeRoot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QDir>

#include <stdexcept>

namespace {

AppError sampleError()
{
    AppError e;
    e.category = AppError::Category::Network;
    e.title = QStringLiteral("公開できませんでした");
    e.cause = QStringLiteral("<b>サーバー</b>が応答しません。");
    e.nextStep = QStringLiteral("少し時間をおいて再試行してください。");
    return e;
}

QStringList visibleButtonTexts(const QWidget& w)
{
    QStringList out;
    for (const QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->isVisibleTo(&w))
            out.append(b->text());
    }
    return out;
}

bool hasPlainLabel(const QWidget& w, const QString& text)
{
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (label->text() == text && label->textFormat() == Qt::PlainText)
            return true;
    }
    return false;
}

QString labelText(const QWidget& w, const QString& name)
{
    const auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

// How far a colour is from another, channel by channel.
int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The colour of the most saturated pixel in a rectangle of the picture.
QColor strongestColor(const QImage& image, const QRect& area)
{
    QColor best(Qt::transparent);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.hsvSaturation() > best.hsvSaturation())
                best = c;
        }
    return best;
}

} // namespace

class TestAppErrorCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTitleMessageAndButtonsAsPlainText()
    {
        int retried = 0;
        int recovered = 0;
        int dismissed = 0;
        AppError error = sampleError();
        error.retry = [&] { ++retried; };
        error.recoveryLabel = QStringLiteral("サインイン");
        error.recovery = [&] { ++recovered; };
        AppErrorCard card(error, [&] { ++dismissed; });
        card.resize(420, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        QCOMPARE(labelText(card, QStringLiteral("title")), QStringLiteral("公開できませんでした"));
        QCOMPARE(labelText(card, QStringLiteral("message")),
                 QStringLiteral("<b>サーバー</b>が応答しません。\n\n少し時間をおいて再試行してください。"));
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("message"))->textFormat(), Qt::PlainText);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("title"))->textFormat(), Qt::PlainText);
        QCOMPARE(visibleButtonTexts(card), (QStringList{QStringLiteral("再試行"), QStringLiteral("サインイン")}));
        QCOMPARE(card.accessibleName(),
                 QStringLiteral("公開できませんでした。<b>サーバー</b>が応答しません。\n\n少し時間をおいて再試行してください。"));

        const auto buttons = card.findChildren<QPushButton*>();
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        auto* close = card.findChild<QToolButton*>(QStringLiteral("dismiss"));
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("閉じる"));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(retried, 1);
        QCOMPARE(recovered, 1);
        QCOMPARE(dismissed, 1);
    }

    void picturePaintsTheCategoryTint_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("network") << int(AppError::Category::Network) << colors::brandWarning();
        QTest::newRow("quota") << int(AppError::Category::Quota) << colors::brandWarning();
        QTest::newRow("generic") << int(AppError::Category::Generic) << colors::brandDanger();
    }
    void picturePaintsTheCategoryTint()
    {
        QFETCH(int, category);
        QFETCH(QColor, tint);
        AppError error = sampleError();
        error.category = AppError::Category(category);
        // In a window dressed in the current theme, as the user sees it.
        QWidget window;
        window.setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
        window.setAutoFillBackground(true);
        auto* card = new AppErrorCard(error, [] {}, &window);
        window.resize(400, 140);
        card->setGeometry(0, 0, 400, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage picture = window.grab().toImage();
        QVERIFY(!picture.isNull());
        const QString saved = QDir::temp().filePath(QStringLiteral("app-error-card-%1.png").arg(category));
        picture.save(saved);
        const QColor background = window.palette().color(QPalette::Window);

        // The symbol at the top left is drawn in the tint.
        const qreal dpr = picture.devicePixelRatio();
        const QRect symbolArea(QPoint(12, 12) * dpr, QSize(15, 15) * dpr);
        QVERIFY2(distance(strongestColor(picture, symbolArea), tint) < 60, qPrintable(saved));
        // The card's face is a faint wash of the tint over the window, not the tint itself.
        const QColor face = picture.pixelColor(QPoint(200, 120) * dpr);
        QVERIFY2(face != background, qPrintable(face.name()));
        QVERIFY2(distance(face, tint) < distance(background, tint), qPrintable(face.name()));
        QVERIFY2(distance(face, background) < 60, qPrintable(face.name()));
    }

    void withoutActionsThereIsNoButtonRowAndNoCloseButton()
    {
        AppErrorCard card(makeAppError(std::runtime_error("x"), QStringLiteral("失敗")));
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("actions")));
        QVERIFY(!card.findChild<QToolButton*>(QStringLiteral("dismiss")));
        QVERIFY(card.findChildren<QPushButton*>().isEmpty());
    }

    void recoveryWithoutLabelShowsAnEmptyRow()
    {
        AppError error = sampleError();
        error.recovery = [] {};
        AppErrorCard card(error);
        QVERIFY(card.findChild<QWidget*>(QStringLiteral("actions")));
        QVERIFY(card.findChildren<QPushButton*>().isEmpty());
    }

    void alertShowsTheErrorAndEmptiesItWhenClosed()
    {
        QWidget host;
        host.show();
        AppErrorAlert alert(&host);
        QVERIFY(!alert.isPresented());
        QCOMPARE(AppErrorAlert::titleFor(alert.error()), QStringLiteral("エラー"));

        int retried = 0;
        AppError error = sampleError();
        error.retry = [&] { ++retried; };
        error.recoveryLabel = QStringLiteral("サインイン");
        error.recovery = [] {};
        alert.setError(error);
        QVERIFY(alert.isPresented());
        AlertDialog* dialog = alert.dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("公開できませんでした"));
        QVERIFY(hasPlainLabel(*dialog, error.message()));
        QCOMPARE(visibleButtonTexts(*dialog),
                 (QStringList{QStringLiteral("再試行"), QStringLiteral("サインイン"), QStringLiteral("閉じる")}));

        alert.setPresented(true); // asking again changes nothing
        QCOMPARE(alert.dialog(), dialog);

        QSignalSpy changed(&alert, &AppErrorAlert::errorChanged);
        QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
        QCOMPARE(retried, 1);
        QVERIFY(!alert.isPresented());
        QCOMPARE(changed.count(), 1);
    }

    void retryMayPresentTheNextError()
    {
        QWidget host;
        host.show();
        AppErrorAlert alert(&host);
        AppError first = sampleError();
        first.retry = [&] { alert.setError(makeAppError(std::runtime_error("again"), QStringLiteral("再び失敗"))); };
        alert.setError(first);
        QTest::mouseClick(alert.dialog()->buttons().first(), Qt::LeftButton);
        QVERIFY(alert.isPresented());
        QCOMPARE(alert.error()->title, QStringLiteral("再び失敗"));
        QVERIFY(alert.dialog() && alert.dialog()->isVisible());
        QCOMPARE(alert.dialog()->windowTitle(), QStringLiteral("再び失敗"));
    }

    void alertWithoutRetryOffersOnlyClose()
    {
        QWidget host;
        host.show();
        AppErrorAlert alert(&host);
        AppError error = makeAppError(HostingAPIError::http(404, QString()), QStringLiteral("失敗"));
        error.recovery = [] {}; // no label: no button
        alert.setError(error);
        QCOMPARE(visibleButtonTexts(*alert.dialog()), QStringList{QStringLiteral("閉じる")});
        QTest::keyClick(alert.dialog(), Qt::Key_Escape);
        QVERIFY(!alert.isPresented());
    }
};

QUILTRA_TEST_MAIN(TestAppErrorCard)
#include "tst_AppErrorCard.moc"
