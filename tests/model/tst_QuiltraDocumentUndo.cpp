/*
 * Checks that changes to a QuiltraDocument can be taken back and repeated through a QUndoStack. A
 * typical test builds its own document and stack, edits through updateProject, replaceProject,
 * restoreProject or registerUndoStep, then steps the stack and compares the document with a
 * project copied earlier. A null stack changes the project without adding a step, and the live
 * edit test builds on that. The last test uses PodProject alone and checks where insertBlock puts
 * a block.
 */
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QUndoStack>

namespace
{

PodProject named(const QString& name)
{
    PodProject p;
    p.name = name;
    return p;
}

} // namespace

// Every change is one update; undo and redo swap whole projects.
class TestQuiltraDocumentUndo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void updateWithoutStackChangesOnce()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        QSignalSpy changed(&doc, &QuiltraDocument::projectChanged);
        // Both fields are set inside one call, so a single projectChanged covers them.
        doc.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("a");
            p.masterGain = 0.5;
        });
        QCOMPARE(changed.count(), 1);
        QCOMPARE(doc.project().name, QStringLiteral("a"));
        QCOMPARE(stack.count(), 0);
    }

    // The project isn't compared before and after, so an edit that changes nothing still adds one
    // undo step.
    void emptyEditStillAddsAStep()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        doc.updateProject(&stack, [](PodProject&) {});
        QCOMPARE(stack.count(), 1);
        stack.undo();
        QCOMPARE(doc.project(), PodProject());
    }

    void pushingDoesNotRedoTheEdit()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        QSignalSpy changed(&doc, &QuiltraDocument::projectChanged);
        // QUndoStack::push calls redo() at once on the step it receives. The += makes a second run
        // of the edit visible: the theme would read "xx".
        doc.updateProject(&stack, [](PodProject& p) { p.showTheme += QStringLiteral("x"); });
        QCOMPARE(doc.project().showTheme, QStringLiteral("x"));
        QCOMPARE(changed.count(), 1);
    }

    void severalStepsRestoreExactProjects()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        QList<PodProject> states { doc.project() };
        for (int i = 0; i < 4; ++i) {
            doc.updateProject(&stack, [i](PodProject& p) {
                TranscriptBlock b;
                b.text = QString::number(i);
                b.start = i;
                b.end = i + 1;
                p.blocks.append(b);
                p.name = QStringLiteral("step %1").arg(i);
            });
            states.append(doc.project());
        }
        // states[i] is the project after i edits, five in all. The document stands at states[4],
        // so the first undo must give states[3] and the fourth states[0].
        for (int i = 3; i >= 0; --i) {
            stack.undo();
            QCOMPARE(doc.project(), states.at(i));
        }
        for (int i = 1; i <= 4; ++i) {
            stack.redo();
            QCOMPARE(doc.project(), states.at(i));
        }
        // Undo and redo keep alternating between the same two projects.
        for (int round = 0; round < 3; ++round) {
            stack.undo();
            QCOMPARE(doc.project(), states.at(3));
            stack.redo();
            QCOMPARE(doc.project(), states.at(4));
        }
    }

    void newEditDropsTheRedoStep()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        doc.updateProject(&stack, [](PodProject& p) { p.name = QStringLiteral("a"); });
        stack.undo();
        doc.updateProject(&stack, [](PodProject& p) { p.name = QStringLiteral("b"); });
        // A push after an undo makes QUndoStack delete the undone step, so the next undo skips "a"
        // and gives the empty project.
        QVERIFY(!stack.canRedo());
        stack.undo();
        QCOMPARE(doc.project(), PodProject());
    }

    void restoreAndReplaceRegisterTheirInverse_data()
    {
        QTest::addColumn<bool>("useReplace");
        QTest::newRow("restoreProject") << false;
        QTest::newRow("replaceProject") << true;
    }
    void restoreAndReplaceRegisterTheirInverse()
    {
        QFETCH(bool, useReplace);
        QuiltraDocument doc;
        QUndoStack stack;
        if (useReplace)
            doc.replaceProject(named(QStringLiteral("new")), &stack);
        else
            doc.restoreProject(&stack, named(QStringLiteral("new")));
        QCOMPARE(doc.project().name, QStringLiteral("new"));
        stack.undo();
        QCOMPARE(doc.project(), PodProject());
        stack.redo();
        QCOMPARE(doc.project().name, QStringLiteral("new"));
    }

    // A drag changes the project live without steps, then becomes one step.
    void liveEditsBecomeOneStep()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        // Copy the project before the live edits: registerUndoStep is handed only this earlier
        // state, and the later one is what the document holds at that moment. The last edit has i
        // = 5, which gives 1.0 - 0.5 = 0.5.
        const PodProject before = doc.project();
        for (int i = 1; i <= 5; ++i)
            doc.updateProject(nullptr, [i](PodProject& p) { p.masterGain = 1.0 - i * 0.1; });
        doc.registerUndoStep(&stack, before);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(doc.project().masterGain, 0.5);
        stack.undo();
        QCOMPARE(doc.project(), before);
        stack.redo();
        QCOMPARE(doc.project().masterGain, 0.5);
    }

    void stepsOutliveTheirDocumentHarmlessly()
    {
        QUndoStack stack;
        {
            // The inner scope destroys the document while the stack keeps its step, so undo and
            // redo then run with no document to change.
            QuiltraDocument doc;
            doc.updateProject(&stack, [](PodProject& p) { p.name = QStringLiteral("gone"); });
        }
        stack.undo();
        stack.redo();
        QCOMPARE(stack.count(), 1);
    }

    void projectHelpers()
    {
        PodProject p;
        TranscriptBlock a, b, c;
        p.blocks = { a, b };
        p.insertBlock(c, a.id);
        QCOMPARE(p.blocks.at(1).id, c.id);
        TranscriptBlock d;
        // This id isn't taken from one of the blocks, and the new block lands at the end.
        p.insertBlock(d, QStringLiteral("00000000-0000-0000-0000-000000000000"));
        QCOMPARE(p.blocks.last().id, d.id);
    }
};

QUILTRA_TEST_MAIN(TestQuiltraDocumentUndo)
#include "tst_QuiltraDocumentUndo.moc"
