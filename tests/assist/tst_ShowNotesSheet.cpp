/*
 * Checks the sheet that generates show notes, lets the user edit them and copies them to the
 * clipboard. A test fills a QuiltraDocument, opens a ShowNotesSheet on it with or without a
 * LanguageModel, starts the generation and waits while the state goes from idle through generating
 * to generated. Generation always finishes through the event loop, even without a model, so
 * results are read only after a QTRY_COMPARE. One test switches the application's theme with the
 * sheet open and counts the colours of the button's pixels.
 */
#include "assist/ShowNotesSheet.h"
#include "model/QuiltraDocument.h"
#include "support/LanguageModelFixture.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

class ShowNotesSheetTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void generateEditAndCopy()
    {
        QTemporaryDir dir;
        // Settings go to a file in a fresh temporary folder, so neither the user's own settings
        // nor another test's can configure a model here.
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        LanguageModel model(defaults); // nothing answers: the plain notes
        QuiltraDocument document;
        document.updateProject(nullptr, [](PodProject& p) {
            TranscriptBlock a;
            a.text = QStringLiteral("今日は旅の話です");
            a.end = 12;
            p.blocks = { a };
            BlockGroup g;
            g.title = QStringLiteral("旅");
            // The stored block is a copy of a and shares its id, so the group finds it. The
            // project's name is left alone, which is why the heading below shows エピソード, the word
            // the sheet uses for a show not yet named.
            g.blockIDs = { a.id };
            p.groups = { g };
        });
        ShowNotesSheet sheet(document, &model);
        sheet.show();
        QCOMPARE(sheet.size(), QSize(560, 620));
        QCOMPARE(sheet.state(), ShowNotesSheet::State::idle);
        QVERIFY(!sheet.copyButton()->isVisible());
        QVERIFY(sheet.closeButton()->isVisible());
        saveShot(sheet, QStringLiteral("show-notes-idle"));
        sheet.generateButton()->click();
        // Polls while events run, because the click only starts the work and the notes arrive
        // later.
        QTRY_COMPARE(sheet.state(), ShowNotesSheet::State::generated);
        QCOMPARE(sheet.text(),
            QStringLiteral("# エピソード\n\n## タイトル案\n- 旅\n\n## 概要\n今日は旅の話です\n\n"
                           "## チャプター\n00:00:00 旅\n"));
        QVERIFY(sheet.copyButton()->isVisible());
        saveShot(sheet, QStringLiteral("show-notes-generated"));
        // The edit is made in the editor itself, so the next checks prove that text() and the copy
        // button both use what is on screen and not the notes as first generated.
        sheet.editor()->appendPlainText(QStringLiteral("追記"));
        sheet.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), sheet.text());
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("追記")));
        sheet.close();

        // A second sheet on the same document starts out empty: neither the generated text nor the
        // edit is kept in the document.
        ShowNotesSheet again(document, nullptr);
        QCOMPARE(again.state(), ShowNotesSheet::State::idle);
        QVERIFY(again.text().isEmpty());
    }

    void aRenameWhileGeneratingKeepsTheNotesWhole()
    {
        QuiltraDocument document;
        document.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("旅ラジオ");
            TranscriptBlock a;
            a.text = QStringLiteral("話");
            p.blocks = { a };
        });
        ShowNotesSheet sheet(document, nullptr);
        sheet.generate();
        // Read directly after the call. It confirms that the rename on the next line really falls
        // between the press and the result; if the work finished at once, this test would prove
        // nothing.
        QCOMPARE(sheet.state(), ShowNotesSheet::State::generating);
        document.updateProject(nullptr, [](PodProject& p) { p.name = QStringLiteral("別の番組"); });
        QTRY_COMPARE(sheet.state(), ShowNotesSheet::State::generated);
        // The heading and the fallback title both come from the name read at the press.
        QCOMPARE(sheet.text(),
            QStringLiteral("# 旅ラジオ\n\n## タイトル案\n- 旅ラジオ\n\n## 概要\n話\n\n"));
    }

    // One row per theme, because a label colour that reads well on one accent may vanish on
    // another.
    void theGenerateButtonReadsInEveryTheme_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("green") << ThemeID::green;
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }

    void theGenerateButtonReadsInEveryTheme()
    {
        QFETCH(ThemeID, theme);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        ThemeManager themes(defaults);
        QuiltraDocument document;
        ShowNotesSheet sheet(document, nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Switched while the sheet is open, as the application does.
        themes.setThemeID(theme);
        QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
        QTRY_COMPARE(sheet.palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Window));
        saveShot(sheet, QStringLiteral("show-notes-idle-") + themeid::rawValue(theme));
        const AppTheme t = AppTheme::forID(theme);
        // Grabbed while the tested theme is active. Green is restored before the pixels are
        // judged, so a failed check below does not carry the theme over to the next test.
        const QImage button = sheet.generateButton()->grab().toImage();
        themes.setThemeID(ThemeID::green);
        QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));

        // Filled with the accent, its label and symbol drawn in the colour that reads on it.
        int accent = 0;
        int label = 0;
        // Counts pixels by colour on the grabbed image and uses the image's own size, which can
        // exceed the widget's on a high-density display.
        for (int y = 0; y < button.height(); ++y) {
            for (int x = 0; x < button.width(); ++x) {
                const QColor c = button.pixelColor(x, y);
                // Allows a difference of 8 per channel for rounding while painting. Smoothed
                // letter edges, which mix the two colours, mostly match neither count.
                const auto near = [&c](const QColor& want) {
                    return std::abs(c.red() - want.red()) <= 8
                        && std::abs(c.green() - want.green()) <= 8
                        && std::abs(c.blue() - want.blue()) <= 8;
                };
                accent += near(t.accent);
                label += near(t.onAccent);
            }
        }
        const int area = button.width() * button.height();
        // The accent must cover more than half of the button. The label needs only more than 20
        // pixels, since thin strokes leave few in the pure colour.
        QVERIFY2(accent > area / 2, qPrintable(QString::number(accent)));
        QVERIFY2(label > 20, qPrintable(QString::number(label)));
        bool symbol = false;
        for (QLabel* l : sheet.findChildren<QLabel*>())
            symbol = symbol || (l->isVisible() && !l->pixmap().isNull());
        QVERIFY(symbol);
    }

    void theModelNamesTheShow()
    {
        // No reply is queued, as this test is about the request. The notes must still reach the
        // generated state, and exactly one request must have been sent.
        LanguageModelFixture m;
        QuiltraDocument document;
        document.updateProject(nullptr, [](PodProject& p) {
            TranscriptBlock a;
            a.text = QStringLiteral("話");
            p.blocks = { a };
        });
        ShowNotesSheet sheet(document, &m.model);
        sheet.generate();
        QTRY_COMPARE(sheet.state(), ShowNotesSheet::State::generated);
        QCOMPARE(m.fake.requests().size(), 1);
        // The unnamed project goes to the model under the same word that the heading uses, so
        // instructions and finished notes agree on the show's name.
        QVERIFY(
            m.fake.requests().first().instructions.contains(QStringLiteral("番組「エピソード」")));
        QVERIFY(sheet.text().startsWith(QStringLiteral("# エピソード\n\n")));
        // An empty name is not replaced: only the untouched name of a new project turns into
        // エピソード.
        QCOMPARE(ShowNotesSheet::showName(QString()), QString());
    }
};

QUILTRA_TEST_MAIN(ShowNotesSheetTest)
#include "tst_ShowNotesSheet.moc"
