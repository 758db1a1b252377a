#include "assist/EditShortcutsSheet.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"
#include "ui/ToggleSwitch.h"

#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QUndoStack>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TranscriptBlock silence(double start, double end, bool deleted = false)
{
    TranscriptBlock b;
    b.kind = BlockKind::Silence;
    b.start = start;
    b.end = end;
    b.isDeleted = deleted;
    return b;
}

TranscriptBlock spoken(const QStringList& words, double start, bool timed = true)
{
    TranscriptBlock b;
    b.start = start;
    double t = start;
    for (const QString& w : words) {
        if (timed)
            b.words.append({ w, t, t + 0.5 });
        b.text += w;
        t += 0.5;
    }
    b.end = t;
    return b;
}

// A project of speech with fillers, a 1.0 s and a 3.0 s pause, and a topic over it all.
void fill(QuiltraDocument& document, bool timed = true)
{
    document.updateProject(nullptr, [timed](PodProject& p) {
        p.blocks
            = { spoken({ QStringLiteral("えーと"), QStringLiteral("今日"), QStringLiteral("は") },
                    0, timed),
                  silence(1.5, 2.5),
                  spoken({ QStringLiteral("あの"), QStringLiteral("それで"), QStringLiteral("えー"),
                             QStringLiteral("次") },
                      2.5, timed),
                  silence(4.5, 7.5) };
        BlockGroup topic;
        topic.title = QStringLiteral("オープニング");
        for (const TranscriptBlock& b : std::as_const(p.blocks))
            topic.blockIDs.append(b.id);
        p.groups = { topic };
    });
}

} // namespace

class EditShortcutsSheetTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsWhatEachEditWouldChange()
    {
        QuiltraDocument document;
        fill(document);
        QUndoStack undo;
        EditShortcutsSheet sheet(document, &undo);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(460, 460));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("フィラー削除・間詰め"));
        QVERIFY(sheet.fillerSwitch()->isChecked());
        QVERIFY(sheet.fillerSwitch()->isEnabled());
        QVERIFY(sheet.silenceSwitch()->isChecked());
        QCOMPARE(sheet.fillerCaption(), QStringLiteral("「えー」「あの」等 3 個を検出"));
        QCOMPARE(sheet.valueText(), QStringLiteral("0.5 秒"));
        QCOMPARE(sheet.silenceCaption(), QStringLiteral("2 箇所の無音をこの長さまで短縮"));
        QVERIFY(sheet.applyButton()->isEnabled());
        saveShot(sheet, QStringLiteral("sheet-before-apply"));

        // The count follows the slider: 1.0 s no longer counts at 2.0 s.
        QCOMPARE(sheet.slider()->minimum(), 2);
        QCOMPARE(sheet.slider()->maximum(), 20);
        sheet.slider()->setValue(20);
        QCOMPARE(sheet.valueText(), QStringLiteral("2.0 秒"));
        QCOMPARE(sheet.silenceCaption(), QStringLiteral("1 箇所の無音をこの長さまで短縮"));

        // Switched off, the pause controls go; back on, the slider keeps its value.
        sheet.silenceSwitch()->click();
        QVERIFY(!sheet.showsSilenceControls());
        sheet.silenceSwitch()->click();
        QVERIFY(sheet.showsSilenceControls());
        QCOMPARE(sheet.slider()->value(), 20);

        sheet.fillerSwitch()->click();
        sheet.silenceSwitch()->click();
        QVERIFY(!sheet.applyButton()->isEnabled());
    }

    void applyIsOneUndoStep()
    {
        QuiltraDocument document;
        fill(document);
        const PodProject before = document.project();
        QUndoStack undo;
        EditShortcutsSheet sheet(document, &undo);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        QCOMPARE(undo.count(), 1);

        const PodProject& after = document.project();
        QStringList texts;
        for (const TranscriptBlock& b : after.blocks)
            texts.append(
                b.kind == BlockKind::Speech ? b.text : QStringLiteral("(%1)").arg(b.duration()));
        QCOMPARE(texts,
            (QStringList { QStringLiteral("今日は"), QStringLiteral("(0.5)"),
                QStringLiteral("それで"), QStringLiteral("次"), QStringLiteral("(0.5)") }));
        // The topic keeps every block, pieces included.
        QList<QString> ids;
        for (const TranscriptBlock& b : after.blocks)
            ids.append(b.id);
        QCOMPARE(after.groups.first().blockIDs, ids);

        undo.undo();
        QCOMPARE(document.project().blocks, before.blocks);
        QCOMPARE(document.project().groups, before.groups);
        undo.redo();
        QCOMPARE(document.project().blocks, after.blocks);
    }

    void withoutWordTimingsOnlyPausesChange()
    {
        QuiltraDocument document;
        fill(document, false);
        QUndoStack undo;
        EditShortcutsSheet sheet(document, &undo);
        QVERIFY(!sheet.fillerSwitch()->isEnabled());
        QVERIFY(sheet.fillerSwitch()->isChecked());
        QCOMPARE(sheet.fillerCaption(),
            QStringLiteral("単語タイミングが無いため使えません(文字起こしし直すと有効)"));
        QVERIFY(sheet.applyButton()->isEnabled());
        sheet.silenceSwitch()->click();
        QVERIFY(!sheet.applyButton()->isEnabled());
        sheet.silenceSwitch()->click();
        const TranscriptBlockList before = document.project().blocks;
        sheet.apply();
        const TranscriptBlockList& after = document.project().blocks;
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[2], before[2]);
        QCOMPARE(after[1].end, 2.0);
    }

    void timingsOnlyInDeletedBlocksStillCount()
    {
        QuiltraDocument document;
        document.updateProject(nullptr, [](PodProject& p) {
            TranscriptBlock gone = spoken({ QStringLiteral("えー") }, 0);
            gone.isDeleted = true;
            p.blocks = { gone, silence(1, 1.2) };
        });
        EditShortcutsSheet sheet(document, nullptr);
        QVERIFY(sheet.fillerSwitch()->isEnabled());
        QCOMPARE(sheet.fillerCaption(), QStringLiteral("「えー」「あの」等 0 個を検出"));
        QVERIFY(!sheet.applyButton()->isEnabled());
    }

    void cancelChangesNothingAndReopeningStartsAfresh()
    {
        QuiltraDocument document;
        fill(document);
        const PodProject before = document.project();
        QUndoStack undo;
        {
            EditShortcutsSheet sheet(document, &undo);
            sheet.show();
            sheet.slider()->setValue(12);
            sheet.fillerSwitch()->click();
            QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
        }
        QCOMPARE(document.project(), before);
        QCOMPARE(undo.count(), 0);
        EditShortcutsSheet again(document, &undo);
        QVERIFY(again.fillerSwitch()->isChecked());
        QVERIFY(again.silenceSwitch()->isChecked());
        QCOMPARE(again.valueText(), QStringLiteral("0.5 秒"));
    }

    void withoutAnUndoStackTheEditStillHappens()
    {
        QuiltraDocument document;
        fill(document);
        EditShortcutsSheet sheet(document, nullptr);
        sheet.apply();
        QCOMPARE(document.project().blocks.size(), 5);
    }
};

QUILTRA_TEST_MAIN(EditShortcutsSheetTest)
#include "tst_EditShortcutsSheet.moc"
