/*
 * Tests how failures of different types become the one AppError shown to the user, with category,
 * cause and next step. Each row stores a function that builds the AppError from a particular
 * error, and a single test slot calls it and compares the fields. Further tests cover what makes
 * each AppError distinct, how its retry action survives copying, how its message is put together
 * and which symbol belongs to a category. Texts are compared whole, so a change of wording must be
 * made here as well.
 */
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"
#include "support/TestMain.h"
#include "ui/AppError.h"

#include <QNetworkReply>

#include <functional>
#include <memory>
#include <stdexcept>

using Category = AppError::Category;
using ErrorMaker = std::function<AppError(const QString& title)>;
// Test data columns are stored by metatype, so the function type has to be known to Qt before
// addColumn can use it.
Q_DECLARE_METATYPE(ErrorMaker)

namespace {

// Wraps an error of any type so that all rows fit one column. The lambda keeps its own copy, as
// the argument is gone by the time the row runs, and it keeps the type E, so makeAppError sees the
// real error and not a base class slice.
template <typename E>
ErrorMaker from(E error)
{
    return [error](const QString& title) { return makeAppError(error, title); };
}

} // namespace

class TestAppError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapsEachKindOfFailure_data()
    {
        QTest::addColumn<ErrorMaker>("make");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("nextStep");

        const QString tryAgain = QStringLiteral("もう一度お試しください。");
        const QString betterSignal = QStringLiteral("電波の良い場所で、もう一度お試しください。");

        QTest::newRow("cloud export failed")
            << from(CloudTranscriberError(CloudTranscriberError::Kind::ExportFailed))
            << int(Category::Validation) << QStringLiteral("音声の書き出しに失敗しました。")
            << QStringLiteral("録音ファイルが壊れていないか確認し、もう一度お試しください。");
        QTest::newRow("cloud not signed in")
            << from(CloudTranscriberError(CloudTranscriberError::Kind::NotSignedIn))
            << int(Category::Auth) << QStringLiteral("クラウド文字起こしにはサインインが必要です。")
            << QStringLiteral("番組タブからサインインすると使えます。今すぐ使うなら、この端末での文字起こし(外部送信なし)を選べます。");
        // Both codes lead to signing in again. The server's own text "expired" does not appear in
        // the cause.
        for (int status : {401, 403})
            QTest::addRow("http %d", status)
                << from(HostingAPIError::http(status, QStringLiteral("expired"))) << int(Category::Auth)
                << QStringLiteral("サインインの有効期限が切れているようです。")
                << QStringLiteral("サインインし直すと続けられます。");
        // Payment required and too many requests share one quota message.
        for (int status : {402, 429})
            QTest::addRow("http %d", status)
                << from(HostingAPIError::http(status, QString())) << int(Category::Quota)
                << QStringLiteral("今月の利用上限に達したか、混み合っています。")
                << QStringLiteral("しばらく待つか、プランをご確認ください。オンデバイス文字起こしはいつでも使えます。");
        // Samples the server range at both ends: 500 and 599 count as network trouble, while 600
        // further down is generic. The cause names the status, as in (503), and leaves out the
        // server's "busy".
        for (int status : {500, 503, 599})
            QTest::addRow("http %d", status)
                << from(HostingAPIError::http(status, QStringLiteral("busy"))) << int(Category::Network)
                << QStringLiteral("サーバー側で一時的な問題が発生しました(%1)。").arg(status)
                << QStringLiteral("少し時間をおいて再試行してください。");
        // Outside the special codes the server's message becomes the cause unchanged, tags
        // included. Without a message, as in the next two rows, a text with the status code takes
        // its place.
        QTest::newRow("http 404 with a message")
            << from(HostingAPIError::http(404, QStringLiteral("<b>番組</b>が見つかりません")))
            << int(Category::Generic) << QStringLiteral("<b>番組</b>が見つかりません") << tryAgain;
        QTest::newRow("http 404 without a message")
            << from(HostingAPIError::http(404, QString())) << int(Category::Generic)
            << QStringLiteral("サーバーエラー(404)") << tryAgain;
        QTest::newRow("http 600 without a message")
            << from(HostingAPIError::http(600, QString())) << int(Category::Generic)
            << QStringLiteral("サーバーエラー(600)") << tryAgain;
        QTest::newRow("invalid response")
            << from(HostingAPIError::invalidResponse()) << int(Category::Network)
            << QStringLiteral("サーバーの応答を受け取れませんでした。")
            << QStringLiteral("通信状態を確認して再試行してください。");
        // A time-out, a temporary network failure and a closed connection all read as being
        // offline. The other transport failure below gets a different cause but the same next
        // step. None of them shows the text carried by the error.
        QTest::newRow("time-out")
            << from(TransportError(QNetworkReply::TimeoutError, QStringLiteral("timed out")))
            << int(Category::Network) << QStringLiteral("インターネットに接続できませんでした。")
            << betterSignal;
        QTest::newRow("offline")
            << from(TransportError(QNetworkReply::TemporaryNetworkFailureError, QStringLiteral("offline")))
            << int(Category::Network) << QStringLiteral("インターネットに接続できませんでした。")
            << betterSignal;
        QTest::newRow("connection lost")
            << from(TransportError(QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")))
            << int(Category::Network) << QStringLiteral("インターネットに接続できませんでした。")
            << betterSignal;
        QTest::newRow("other transport failure")
            << from(TransportError(QNetworkReply::SslHandshakeFailedError, QStringLiteral("tls")))
            << int(Category::Network) << QStringLiteral("通信中に問題が発生しました。") << betterSignal;
        // An error with no rule of its own keeps its message as the cause, and its number 30 is
        // not shown.
        QTest::newRow("any other error")
            << from(QuiltraError(30, QStringLiteral("この形式には対応していません。")))
            << int(Category::Generic) << QStringLiteral("この形式には対応していません。") << tryAgain;
        // An exception from outside the app's own error types supplies its what() text as the
        // cause.
        QTest::newRow("foreign exception")
            << from(std::runtime_error("disk full")) << int(Category::Generic)
            << QStringLiteral("disk full") << tryAgain;
    }
    void mapsEachKindOfFailure()
    {
        QFETCH(ErrorMaker, make);
        QFETCH(int, category);
        QFETCH(QString, cause);
        QFETCH(QString, nextStep);
        // The title comes from the caller and must come through untouched, whatever the error is.
        const AppError e = make(QStringLiteral("処理に失敗しました"));
        QCOMPARE(int(e.category), category);
        QCOMPARE(e.title, QStringLiteral("処理に失敗しました"));
        QCOMPARE(e.cause, cause);
        // nextStep is optional in AppError, and QCOMPARE needs the same type on both sides.
        QCOMPARE(e.nextStep, std::optional<QString>(nextStep));
        QCOMPARE(e.retryLabel, QStringLiteral("再試行"));
        // No retry action was passed in, so the action is empty even though a retry label is set.
        // The label alone therefore doesn't mean that there is something to run.
        QVERIFY(!e.retry);
        QVERIFY(!e.recoveryLabel);
        QVERIFY(!e.recovery);
    }

    void eachErrorIsNewAndKeepsItsRetryAction()
    {
        int retried = 0;
        const HostingAPIError error = HostingAPIError::http(503, QString());
        // Both are built from the same error object, so differing ids show that an id belongs to
        // each AppError and not to the failure behind it.
        const AppError a = makeAppError(error, QStringLiteral("文字起こしに失敗しました"), [&] { ++retried; });
        const AppError b = makeAppError(error, QStringLiteral("文字起こしに失敗しました"));
        QVERIFY(a.id != b.id);
        QVERIFY(!a.id.isNull());
        const AppError copy = a;
        // Run through the copy, yet it raises the counter captured by reference above, so copying
        // carries the action along.
        copy.retry();
        QCOMPARE(retried, 1);
        QVERIFY(a.hasActions());
        // Without a retry or recovery action there is nothing to offer, label or not.
        QVERIFY(!b.hasActions());
    }

    // An absent next step and an empty one must give the same result: the cause alone, with no
    // blank line trailing after it.
    void messageJoinsCauseAndNextStep_data()
    {
        QTest::addColumn<std::optional<QString>>("nextStep");
        QTest::addColumn<QString>("message");
        QTest::newRow("with next step") << std::optional<QString>(QStringLiteral("再試行してください。"))
                                        << QStringLiteral("失敗しました。\n\n再試行してください。");
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("失敗しました。");
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringLiteral("失敗しました。");
    }
    void messageJoinsCauseAndNextStep()
    {
        QFETCH(std::optional<QString>, nextStep);
        QFETCH(QString, message);
        // Starts from a default AppError because message() needs only these two fields.
        AppError e;
        e.cause = QStringLiteral("失敗しました。");
        e.nextStep = nextStep;
        QCOMPARE(e.message(), message);
    }

    // The lookup is static and depends on the category alone, so no AppError is built here.
    void categoriesHaveTheirSymbols()
    {
        QCOMPARE(AppError::symbolName(Category::Network), QStringLiteral("wifi.exclamationmark"));
        QCOMPARE(AppError::symbolName(Category::Auth),
                 QStringLiteral("person.crop.circle.badge.exclamationmark"));
        QCOMPARE(AppError::symbolName(Category::Quota), QStringLiteral("hourglass"));
        QCOMPARE(AppError::symbolName(Category::Validation),
                 QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(AppError::symbolName(Category::Generic),
                 QStringLiteral("exclamationmark.circle.fill"));
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it for its
// slots to be found.
QUILTRA_TEST_MAIN(TestAppError)
#include "tst_AppError.moc"
