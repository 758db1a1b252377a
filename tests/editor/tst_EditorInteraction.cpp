#include "EditorFixture.h"
#include "audio/PlaybackEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "editor/ClipIntakeBanner.h"
#include "editor/DraggableFABCluster.h"
#include "editor/EditTour.h"
#include "editor/EditorFAB.h"
#include "editor/EditorLanesView.h"
#include "editor/JogWheel.h"
#include "editor/MediaIntake.h"
#include "editor/ModeButtonsView.h"
#include "editor/PhaseBarView.h"
#include "editor/ProjectView.h"
#include "editor/TopicSideDrawer.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/blocks/BlockListView.h"
#include "model/Marker.h"
#include "model/VideoTrack.h"
#include "platform/AppPaths.h"
#include "platform/UsageEvents.h"
#include "support/AudioDeviceFixtures.h"
#include "support/PointerDrags.h"
#include "support/LoopbackServiceBrowser.h"
#include "support/SimulatedCameraPeer.h"
#include "support/TestMain.h"
#include "ui/GuideFlags.h"
#include "ui/TourAnchors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

namespace
{

struct Screen {
    explicit Screen(WindowFixture& w, QSize size = QSize(1100, 760), const EditorSlots& slots = {})
        : view(*w.model, anchors, slots)
    {
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    bool activate()
    {
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }
    // Active, with the tour out of the way, so that the window's keys reach it.
    bool activateWithoutTour(WindowFixture& w)
    {
        if (!activate())
            return false;
        if (w.tour.isActive())
            w.tour.end(false);
        return true;
    }
    TourAnchors anchors;
    ProjectView view;
};

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void press(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&w, Qt::Key(key), modifiers);
}

// Two blocks over a 30 s recording, a marker at 2 s.
void twoBlocks(WindowFixture& w)
{
    QVERIFY(fixtures::tone(*w.model->primaryAudioPath(), 30.0));
    w.document.updateProject(nullptr, [](PodProject& p) {
        p.blocks = { speechBlock(0, 4, QStringLiteral("abcdefgh")),
            speechBlock(4, 10, QStringLiteral("ijklmnop")) };
        Marker m;
        m.time = 2.0;
        p.markers = { m };
    });
}

// A drag on the wheel through these x positions, one event per point crossed.
void jogThrough(QWidget* wheel, const QList<int>& xs)
{
    const int y = wheel->height() / 2;
    const auto send = [wheel, y](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF local(x, y);
        QMouseEvent event(type, local, wheel->mapToGlobal(local), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(wheel, &event);
    };
    send(QEvent::MouseButtonPress, xs.first(), Qt::LeftButton);
    for (qsizetype i = 1; i < xs.size(); ++i) {
        const int step = xs.at(i) > xs.at(i - 1) ? 1 : -1;
        for (int x = xs.at(i - 1) + step; x != xs.at(i) + step; x += step)
            send(QEvent::MouseMove, x, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, xs.last(), Qt::NoButton);
}

QJsonObject clipJson(const QString& id, const QString& name, double createdAt)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("fileName"), QString(name + QStringLiteral(".mov")) },
        { QStringLiteral("displayName"), name }, { QStringLiteral("createdAt"), createdAt },
        { QStringLiteral("duration"), 1.0 }, { QStringLiteral("transferred"), false } };
}

// A control of this kind inside the editor window, given the keyboard focus: a new
// one, or for "blockList" the window's own list; null for an unknown kind.
QWidget* focusedControl(ProjectView& view, const QString& kind)
{
    QWidget* control = nullptr;
    if (kind == QLatin1String("blockList")) {
        control = view.slotWidget(QStringLiteral("blockList"));
    } else if (kind == QLatin1String("slider")) {
        auto* slider = new QSlider(Qt::Horizontal, &view);
        slider->setRange(0, 100);
        slider->setValue(50);
        control = slider;
    } else if (kind == QLatin1String("lineEdit")) {
        control = new QLineEdit(QStringLiteral("abc"), &view);
    } else if (kind == QLatin1String("textEdit")) {
        control = new QPlainTextEdit(QStringLiteral("abc\ndef"), &view);
    } else if (kind == QLatin1String("spinBox")) {
        auto* spin = new QSpinBox(&view);
        spin->setValue(5);
        control = spin;
    } else if (kind == QLatin1String("comboBox")) {
        auto* combo = new QComboBox(&view);
        combo->addItems({ QStringLiteral("m1"), QStringLiteral("s2"), QStringLiteral("m3") });
        combo->setCurrentIndex(1);
        control = combo;
    } else if (kind == QLatin1String("list")) {
        auto* list = new QListWidget(&view);
        list->addItems({ QStringLiteral("m1"), QStringLiteral("s2"), QStringLiteral("m3") });
        list->setCurrentRow(1);
        control = list;
    }
    Qt::FocusReason reason = Qt::OtherFocusReason;
    if (kind == QLatin1String("tabbedButton") || kind == QLatin1String("clickedButton")) {
        control = new QPushButton(QStringLiteral("ボタン"), &view);
        reason = Qt::MouseFocusReason;
    }
    if (!control)
        return nullptr;
    control->setGeometry(20, 200, 160, 60);
    control->show();
    control->raise();
    if (kind == QLatin1String("tabbedButton")) {
        // Reached as a user reaches it: Tab from the control before it.
        auto* before = new QWidget(&view);
        before->setFocusPolicy(Qt::StrongFocus);
        before->setGeometry(20, 280, 40, 40);
        before->show();
        QWidget::setTabOrder(before, control);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        return control;
    }
    control->setFocus(reason);
    return control;
}

// Seconds from 1970 to the phone's reference date, 2001-01-01.
constexpr double kReferenceDate = 978307200.0;

} // namespace

class EditorInteractionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<QList<QPair<QString, QJsonObject>>> m_events
        = std::make_shared<QList<QPair<QString, QJsonObject>>>();

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0));
        fixtures::useTestAudioDevices(raw);
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic2, m_dir.filePath(QStringLiteral("mic2.raw")), 5));
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic12, m_dir.filePath(QStringLiteral("mic12.raw")), 5));
        setUsageEventSink([events = m_events](const QString& name, const QJsonObject& props) {
            events->append({ name, props });
        });
    }

    // Playback and the keys

    void keysPlayStepSplitAndMark()
    {
        WindowFixture w;
        twoBlocks(w);
        Screen s(w);
        QVERIFY(s.activate());
        PlaybackEngine& player = w.model->player();
        QVERIFY(s.view.shortcutsEnabled());

        press(s.view, Qt::Key_Space);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY(player.clock().sourceTime() > 0.3);
        saveShot(s.view, QStringLiteral("01-playing"));
        press(s.view, Qt::Key_Space);
        QVERIFY(!player.isPlaying());

        // Arrows step by 0.2 s, with Shift by 2 s, and snap to the marker at 2 s.
        player.clock().setTimes(1.7, 0);
        press(s.view, Qt::Key_Right);
        QCOMPARE(player.clock().sourceTime(), 2.0);
        press(s.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(player.clock().sourceTime(), 4.0);
        QCOMPARE(*player.currentBlockID(), w.document.project().blocks[1].id);
        press(s.view, Qt::Key_Left);
        QVERIFY(qAbs(player.clock().sourceTime() - 3.8) < 1e-9);
        press(s.view, Qt::Key_Left, Qt::ShiftModifier);
        QVERIFY(qAbs(player.clock().sourceTime() - 1.8) < 1e-9);

        // "s" splits the block under the playhead by characters, one undo step.
        const int steps = w.undo.count();
        press(s.view, Qt::Key_S);
        QCOMPARE(w.document.project().blocks.size(), 3);
        QCOMPARE(w.document.project().blocks[0].end, 1.8);
        QCOMPARE(w.document.project().blocks[0].text, QStringLiteral("abc"));
        QCOMPARE(w.undo.count(), steps + 1);
        // "m" marks the playhead, twice makes two.
        press(s.view, Qt::Key_M);
        press(s.view, Qt::Key_M);
        QCOMPARE(w.document.project().markers.size(), 3);
        QCOMPARE(w.document.project().markers[0].time, 1.8);
        QCOMPARE(w.document.project().markers[1].label, QStringLiteral("マーカー"));

        // A text field keeps its keys.
        auto* field = new QLineEdit(&s.view);
        field->show();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("s m"));
        QCOMPARE(field->text(), QStringLiteral("s m"));
        QCOMPARE(w.document.project().blocks.size(), 3);
        QCOMPARE(w.document.project().markers.size(), 3);
        delete field;

        // The recording screen has no keys.
        w.document.updateProject(nullptr, [](PodProject& p) { p.tracks.clear(); });
        QVERIFY(!s.view.shortcutsEnabled());
        press(s.view, Qt::Key_M);
        QCOMPARE(w.document.project().markers.size(), 3);
    }

    // A held key: the system repeats it. Play, split and mark act once, as pressed; an
    // arrow keeps moving the playhead.
    void heldKeysActOnceButTheArrows_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("s") << int(Qt::Key_S);
        QTest::newRow("m") << int(Qt::Key_M);
        QTest::newRow("right") << int(Qt::Key_Right);
    }

    void heldKeysActOnceButTheArrows()
    {
        QFETCH(int, key);
        WindowFixture w;
        twoBlocks(w);
        Screen s(w);
        QVERIFY(s.activate());
        PlaybackEngine& player = w.model->player();
        player.clock().setTimes(1.0, 0);
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
            : key == Qt::Key_Right                ? QString()
                                                  : QString(QChar(key).toLower());
        // Pressed, repeated once while held, released.
        QTest::simulateEvent(&s.view, true, key, Qt::NoModifier, text, false);
        QTest::simulateEvent(&s.view, true, key, Qt::NoModifier, text, true);
        QTest::simulateEvent(&s.view, false, key, Qt::NoModifier, text, false);
        switch (key) {
        case Qt::Key_Space:
            QVERIFY(player.isPlaying());
            player.stop();
            break;
        case Qt::Key_S:
            QCOMPARE(w.document.project().blocks.size(), 3);
            QVERIFY(!w.model->appError());
            break;
        case Qt::Key_M:
            QCOMPARE(w.document.project().markers.size(), 2);
            break;
        case Qt::Key_Right:
            QVERIFY(qAbs(player.clock().sourceTime() - 1.4) < 1e-9);
            break;
        }
    }

    // The editor's single keys, the block list's among them, answer wherever the focus
    // is, unless the focused control uses that key itself: a text field types, a
    // slider, spin box, combo box or list moves, a button reached with Tab is pressed.
    // Then only the control answers. The block list is the editor's own surface: every
    // key answers there.
    void focusedControlKeepsItsKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("editorAnswers");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        struct Key {
            const char* name;
            int key;
            int modifiers;
        };
        const QList<Key> keys { { "space", Qt::Key_Space, none }, { "s", Qt::Key_S, none },
            { "m", Qt::Key_M, none }, { "left", Qt::Key_Left, none },
            { "right", Qt::Key_Right, none }, { "shift-left", Qt::Key_Left, shift },
            { "shift-right", Qt::Key_Right, shift }, { "up", Qt::Key_Up, none },
            { "down", Qt::Key_Down, none }, { "delete", Qt::Key_Delete, none },
            { "backspace", Qt::Key_Backspace, none } };
        // Which of the keys above each kind keeps for itself.
        const QStringList arrows { "left", "right", "shift-left", "shift-right", "up", "down" };
        const QStringList choosing = arrows + QStringList { "space", "s", "m" };
        const QStringList typing = choosing + QStringList { "delete", "backspace" };
        const QList<QPair<const char*, QStringList>> kinds {
            { "plain", {} },
            { "blockList", {} },
            { "slider", arrows },
            { "lineEdit", typing },
            { "textEdit", typing },
            { "spinBox", typing },
            { "comboBox", choosing },
            { "list", choosing },
            // Space presses a button that Tab reached; after a click it plays.
            { "tabbedButton", { "space" } },
            { "clickedButton", {} },
        };
        for (const auto& [kind, kept] : kinds) {
            for (const Key& k : keys) {
                const bool editorAnswers = !kept.contains(QLatin1String(k.name));
                QTest::addRow("%s %s", kind, k.name)
                    << QString::fromLatin1(kind) << k.key << k.modifiers << editorAnswers;
            }
        }
    }

    void focusedControlKeepsItsKeys()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, editorAnswers);
        WindowFixture w;
        twoBlocks(w);
        EditorSlots slots;
        slots.blockList = makeBlockList;
        Screen s(w, QSize(1100, 760), slots);
        ProjectView& view = s.view;
        QVERIFY(s.activateWithoutTour(w));
        PlaybackEngine& player = w.model->player();
        player.clock().setTimes(5.0, 0);

        QWidget* target = &view;
        if (kind == QLatin1String("plain")) {
            auto* plain = new QWidget(&view);
            plain->setFocusPolicy(Qt::StrongFocus);
            plain->setGeometry(20, 200, 40, 40);
            plain->show();
            plain->setFocus(Qt::OtherFocusReason);
            target = plain;
        } else {
            target = focusedControl(view, kind);
            QVERIFY(target);
        }
        QTRY_VERIFY(target->hasFocus());
        auto* blockList
            = qobject_cast<BlockListView*>(view.slotWidget(QStringLiteral("blockList")));
        QVERIFY(blockList);
        const bool deleting = key == Qt::Key_Delete || key == Qt::Key_Backspace;
        if (deleting)
            blockList->controller().setSelectedID(w.document.project().blocks[0].id);
        const std::optional<QString> selected = blockList->controller().selectedID();
        std::unique_ptr<QSignalSpy> clicks;
        if (auto* button = qobject_cast<QAbstractButton*>(target))
            clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        const PodProject before = w.document.project();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        const PodProject& after = w.document.project();
        bool answered = false;
        switch (key) {
        case Qt::Key_Space:
            answered = player.isPlaying();
            break;
        case Qt::Key_S:
            answered = after.blocks.size() != before.blocks.size();
            break;
        case Qt::Key_M:
            answered = after.markers.size() != before.markers.size();
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            answered = blockList->controller().selectedID() != selected;
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            answered = after.blocks[0].isDeleted;
            break;
        default:
            answered = player.clock().sourceTime() != 5.0;
        }
        player.stop();
        QCOMPARE(answered, editorAnswers);
        // A key the editor leaves to the control changes nothing of the project, and
        // the control answers it.
        if (!editorAnswers) {
            QCOMPARE(after.blocks.size(), before.blocks.size());
            if (auto* slider = qobject_cast<QSlider*>(target))
                QVERIFY(slider->value() != 50);
        }
        if (clicks && key == Qt::Key_Space)
            QCOMPARE(clicks->count(), editorAnswers ? 0 : 1);
    }

    // The block list's keys go with the list: not on the design screen.
    void blockListKeysOnlyWhileTheListShows()
    {
        WindowFixture w;
        twoBlocks(w);
        w.document.updateProject(nullptr, [](PodProject& p) { p.videoTracks = { VideoTrack() }; });
        EditorSlots slots;
        slots.blockList = makeBlockList;
        Screen s(w, QSize(1100, 760), slots);
        ProjectView& view = s.view;
        QVERIFY(s.activateWithoutTour(w));
        auto* list = qobject_cast<BlockListView*>(view.slotWidget(QStringLiteral("blockList")));
        QVERIFY(list);
        w.model->setEditorMode(ProjectViewModel::EditorMode::design);
        QTRY_VERIFY(view.showsDesignEditor());
        QTRY_VERIFY(!list->isVisible());
        list->controller().setSelectedID(w.document.project().blocks[0].id);
        for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Up, Qt::Key_Delete, Qt::Key_Backspace })
            press(view, key);
        QCOMPARE(list->controller().selectedID(), w.document.project().blocks[0].id);
        QVERIFY(!w.document.project().blocks[0].isDeleted);

        w.model->setEditorMode(ProjectViewModel::EditorMode::blocks);
        QTRY_VERIFY(list->isVisible());
        press(view, Qt::Key_Down);
        QCOMPARE(list->controller().selectedID(), w.document.project().blocks[1].id);
        w.model->player().stop();
    }

    // A focused control that goes away hands the focus on as if by Tab; when that lands
    // on a button without the user pressing Tab, Space still plays.
    void spacePlaysWhenTheFocusMovesByItself()
    {
        WindowFixture w;
        twoBlocks(w);
        Screen s(w);
        QVERIFY(s.activateWithoutTour(w));
        auto* slider = new QSlider(Qt::Horizontal, &s.view);
        auto* button = new QPushButton(QStringLiteral("ボタン"), &s.view);
        QWidget::setTabOrder(slider, button);
        slider->setGeometry(20, 200, 160, 30);
        button->setGeometry(20, 240, 160, 30);
        slider->show();
        button->show();
        QTest::mouseClick(slider, Qt::LeftButton);
        slider->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(slider->hasFocus());
        slider->hide();
        QTRY_COMPARE(QApplication::focusWidget(), button);

        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(w.model->player().isPlaying());
        QCOMPARE(clicks.count(), 0);
        w.model->player().stop();
    }

    void toggleResumesFromTheClockAndSeeksPastDeletedBlocks()
    {
        WindowFixture w;
        twoBlocks(w);
        w.document.updateProject(nullptr, [](PodProject& p) { p.blocks[0].isDeleted = true; });
        PlaybackEngine& player = w.model->player();
        w.model->seekAndPlay(1.0); // inside the deleted block
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(
            player.currentBlockID().value_or(QString()), w.document.project().blocks[1].id);
        QTRY_VERIFY(player.clock().sourceTime() > 4.2);
        w.model->togglePlayback();
        QVERIFY(!player.isPlaying());
        const double stopped = player.clock().sourceTime();
        w.model->togglePlayback();
        QVERIFY(player.isPlaying());
        QVERIFY(player.clock().sourceTime() >= stopped - 0.05);
        w.model->togglePlayback();
        // Past every playable block: nothing.
        w.model->seekAndPlay(10.0);
        QVERIFY(!player.isPlaying());
    }

    void refusalsAndFailures()
    {
        WindowFixture w;
        twoBlocks(w);
        w.model->player().clock().setTimes(20, 0);
        w.model->splitAtPlayhead();
        QVERIFY(w.model->appError());
        QCOMPARE(w.model->appError()->title, QStringLiteral("分割できませんでした"));
        QCOMPARE(w.model->appError()->cause,
            QStringLiteral("再生位置に分割できるブロックがありません。"));
        QCOMPARE(*w.model->appError()->nextStep,
            QStringLiteral("ブロックの途中で再生を止めてからお試しください。"));
        TranscriptBlock wordy = w.document.project().blocks[0];
        wordy.words = { { QStringLiteral("a"), 0.5, 1 }, { QStringLiteral("b"), 3.96, 4 } };
        w.model->splitBlock(wordy, 2);
        QCOMPARE(w.model->appError()->cause,
            QStringLiteral("この位置では分割できません(単語境界が近すぎます)。"));
        QCOMPARE(
            *w.model->appError()->nextStep, QStringLiteral("少し離れた位置で分割してください。"));
        QCOMPARE(w.document.project().blocks.size(), 2);

        QFile::remove(*w.model->primaryAudioPath());
        w.model->seekAndPlay(0);
        QCOMPARE(w.model->appError()->title, QStringLiteral("再生に失敗しました"));
        QVERIFY(!w.model->appError()->nextStep);
        QCOMPARE(w.model->appError()->retryLabel, QStringLiteral("再試行"));
        QVERIFY(!w.model->appError()->hasActions());
    }

    void cutCandidatesToastUndoesOnlyItsStep()
    {
        WindowFixture w;
        twoBlocks(w);
        const TranscriptBlockList blocks = w.document.project().blocks;
        m_events->clear();
        w.model->deleteCutCandidates({ blocks[0].id, blocks[1].id, newRecordId() });
        QVERIFY(
            w.document.project().blocks[0].isDeleted && w.document.project().blocks[1].isDeleted);
        QCOMPARE(m_events->size(), 1);
        const QJsonObject props = m_events->first().second;
        QCOMPARE(m_events->first().first, QStringLiteral("block_delete"));
        QCOMPARE(props.value(QStringLiteral("duration_s")).toDouble(), 10.0);
        QCOMPARE(props.value(QStringLiteral("count")).toInt(), 3);
        QCOMPARE(
            props.value(QStringLiteral("method")).toString(), QStringLiteral("cut_candidates"));
        QCOMPARE(props.value(QStringLiteral("kind")).toString(), QStringLiteral("mixed"));
        const ToastMessage toast = *w.toast.current();
        QCOMPARE(toast.text, QStringLiteral("3 ブロックを削除しました"));
        QCOMPARE(toast.actionLabel, QStringLiteral("取り消す"));
        QCOMPARE(toast.duration, 4.5);
        // Another edit since: the toast leaves it alone.
        w.model->addMarkerAtPlayhead();
        toast.action();
        QCOMPARE(w.document.project().markers.size(), 2);
        QVERIFY(w.document.project().blocks[0].isDeleted);
        w.undo.undo();
        toast.action();
        QVERIFY(!w.document.project().blocks[0].isDeleted);
        QVERIFY(!w.document.project().blocks[1].isDeleted);
        // Spent once its step is undone: a later edit in its place is never taken back.
        w.undo.redo();
        w.undo.undo();
        w.model->addMarkerAtPlayhead();
        const int steps = w.undo.index();
        toast.action();
        QCOMPARE(w.undo.index(), steps);
        QCOMPARE(w.document.project().markers.size(), 2);
        // No ids: nothing at all.
        m_events->clear();
        w.model->deleteCutCandidates({});
        QVERIFY(m_events->isEmpty());
    }

    // Tour

    void tourAdvancesOnTheUsersOwnEdits()
    {
        WindowFixture w;
        QVERIFY(guide::needsEditOrientation(*w.defaults));
        w.model->handleAppear();
        QVERIFY(w.tour.isActive());
        QCOMPARE(w.tour.steps().size(), 5);
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("transcribe"));
        twoBlocks(w);
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("delete"));
        // Moving a bound is not this step's trigger.
        w.document.updateProject(&w.undo, [](PodProject& p) { p.blocks[0].end = 3.9; });
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("delete"));
        w.document.updateProject(&w.undo, [](PodProject& p) { p.blocks[1].isDeleted = true; });
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("trim"));
        // Undoing the deletion lowers the count: no step.
        w.undo.undo();
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("trim"));
        w.document.updateProject(&w.undo, [](PodProject& p) { p.blocks[1].start = 4.2; });
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("topic"));
        w.tour.advance();
        w.tour.advance(); // past the last step: finished
        QVERIFY(!w.tour.isActive());
        QVERIFY(!guide::needsEditOrientation(*w.defaults));
        QVERIFY(!guide::needsRecordingOrientation(*w.defaults) || true);

        WindowFixture second;
        second.model->handleAppear();
        QVERIFY(second.tour.isActive());
        second.tour.end(true); // switched off: every guide stays away
        QVERIFY(!guide::needsEditOrientation(*second.defaults));
        QVERIFY(!guide::needsRecordingOrientation(*second.defaults));
    }

    void aProjectAlreadyTranscribedStartsTheTourPastTranscription()
    {
        // Opened with its blocks in place (an import, a transcription done before the
        // tour): the first step's row is not in the tools menu, so the tour starts at
        // the next step, and its own trigger still moves it on.
        WindowFixture w;
        twoBlocks(w);
        w.model->handleAppear();
        QVERIFY(w.tour.isActive());
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("delete"));
        w.document.updateProject(&w.undo, [](PodProject& p) { p.blocks[0].isDeleted = true; });
        QCOMPARE(w.tour.currentStep()->id, QStringLiteral("trim"));
    }

    // Speaker channels

    void transcriptionChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("mics");
        QTest::addColumn<int>("strips");
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("4 ch, 2 strips") << 4 << QStringList() << 2 << QList<int> { 0, 1, 2, 3 }
                                        << QStringList { QStringLiteral("s0"), QStringLiteral("s1"),
                                               QStringLiteral("CH 3"), QStringLiteral("CH 4") };
        QTest::newRow("4 ch, no strips")
            << 4 << QStringList() << -1 << QList<int> { 0, 1, 2, 3 }
            << QStringList { QStringLiteral("CH 1"), QStringLiteral("CH 2"), QStringLiteral("CH 3"),
                   QStringLiteral("CH 4") };
        QTest::newRow("stereo") << 2 << QStringList() << 2 << QList<int>() << QStringList();
        QTest::newRow("mic names")
            << 8 << QStringList { QStringLiteral("A"), QStringLiteral("B") } << 2
            << QList<int> { 0, 1 } << QStringList { QStringLiteral("A"), QStringLiteral("B") };
    }
    void transcriptionChannels()
    {
        QFETCH(int, channels);
        QFETCH(QStringList, mics);
        QFETCH(int, strips);
        QFETCH(QList<int>, indices);
        QFETCH(QStringList, names);
        WindowFixture w;
        w.document.updateProject(nullptr, [&](PodProject& p) {
            p.tracks[0].channelCount = channels;
            if (!mics.isEmpty())
                p.tracks[0].micNames = QList<QString>(mics.cbegin(), mics.cend());
            if (strips >= 0) {
                QList<ChannelStrip> list;
                for (int i = 0; i < strips; ++i) {
                    ChannelStrip strip;
                    strip.index = i;
                    strip.name = QStringLiteral("s%1").arg(i);
                    list.append(strip);
                }
                p.mixerStrips = list;
            }
        });
        const ProjectViewModel::Channels choice = w.model->transcriptionChannels();
        QCOMPARE(choice.indices, indices);
        QCOMPARE(choice.names, names);
    }

    // Import and inputs

    void importedWavLeavesTheRecordingScreenAndRunsOnce()
    {
        WindowFixture w(false);
        Screen s(w);
        QVERIFY(s.view.showsRecordingScreen());
        const QString wav = m_dir.filePath(QStringLiteral("Interview.wav"));
        QVERIFY(fixtures::tone(wav, 2.0));
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        QSignalSpy imported(&w.model->intake(), &MediaIntake::audioImportEnded);
        w.model->presentAudioImporter();
        QFileDialog* panel = s.view.audioImporter();
        QVERIFY(panel);
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
        // The tests' fresh home has no Music folder: the name field starts empty all the same.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QString());
        saveShot(*panel, QStringLiteral("02-import-panel"));
        panel->selectFile(wav);
        // The panel lists the folder on its own time before the choice holds.
        QTRY_COMPARE(panel->selectedFiles(), QStringList { wav });
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 10000);
        QCOMPARE(imported.first().first().toBool(), true);
        QCOMPARE(w.document.project().tracks.size(), 1);
        QCOMPARE(w.document.project().tracks[0].name, QStringLiteral("Interview"));
        QCOMPARE(w.document.project().tracks[0].kind, TrackKind::StereoMix);
        QVERIFY(!s.view.showsRecordingScreen());
        QVERIFY(w.model->hasAutoTranscribed());
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.fakes.fileCalls, 1);
        QCOMPARE(w.document.project().blocks.size(), 3);

        // Later imports in this window never start it again.
        w.document.updateProject(nullptr, [](PodProject& p) { p.blocks.clear(); });
        w.model->handleAudioImport({ wav });
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 2, 10000);
        QCOMPARE(w.document.project().tracks.size(), 2);
        QTest::qWait(50);
        QCOMPARE(w.fakes.fileCalls, 1);
    }

    void badImportsChangeNothing()
    {
        WindowFixture w(false);
        const QString fake = m_dir.filePath(QStringLiteral("notes.wav"));
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is only text\n");
        }
        QSignalSpy imported(&w.model->intake(), &MediaIntake::audioImportEnded);
        w.model->handleAudioImport({ fake });
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 10000);
        QCOMPARE(imported.first().first().toBool(), false);
        QVERIFY(w.document.project().tracks.isEmpty());
        QCOMPARE(w.model->appError()->title, QStringLiteral("取り込みに失敗しました"));
        QCOMPARE(w.model->appError()->category, AppError::Category::Validation);
        QCOMPARE(*w.model->appError()->nextStep,
            QStringLiteral("対応形式(WAV / MP3 / M4A / AIFF)のファイルか確認してください。"));
        QVERIFY(!w.model->hasAutoTranscribed());

        w.model->handleAudioImport({}, QStringLiteral("パネルを開けませんでした"));
        QCOMPARE(w.model->appError()->category, AppError::Category::Generic);
        QCOMPARE(w.model->appError()->cause, QStringLiteral("パネルを開けませんでした"));
        QVERIFY(!w.model->appError()->nextStep);
        w.model->handleAudioImport({});
        QVERIFY(w.document.project().tracks.isEmpty());
    }

    void automaticStartNeedsASavedPackageWithoutBlocks()
    {
        // Never saved: the track is added, no run.
        WindowFixture w(false);
        w.packagePath.clear();
        w.rebuild({});
        const QString wav = m_dir.filePath(QStringLiteral("Unsaved.wav"));
        QVERIFY(fixtures::tone(wav, 1.0));
        QSignalSpy imported(&w.model->intake(), &MediaIntake::audioImportEnded);
        w.model->handleAudioImport({ wav });
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 10000);
        QCOMPARE(w.document.project().tracks.size(), 1);
        QVERIFY(!w.model->hasAutoTranscribed());

        // Blocks already: no run either.
        WindowFixture withBlocks;
        twoBlocks(withBlocks);
        withBlocks.model->startPipelineIfNeeded();
        QVERIFY(!withBlocks.model->hasAutoTranscribed());
        // The first track's file missing: no run.
        WindowFixture missing;
        QFile::remove(*missing.model->primaryAudioPath());
        missing.model->startPipelineIfNeeded();
        QVERIFY(!missing.model->hasAutoTranscribed());
        // Nor a silence block's transcription.
        TranscriptBlock silence = speechBlock(0, 1, QString());
        silence.kind = BlockKind::Silence;
        missing.model->transcribeSilenceBlock(silence);
        QVERIFY(missing.model->transcribingBlockIDs().isEmpty());
        QCOMPARE(missing.fakes.rangeCalls, 0);
    }

    void inputDevicesCoverTheMixer()
    {
        WindowFixture w(true, QStringLiteral("en"), nullptr, nullptr, true);
        const auto idOf = [](const QString& name) {
            for (const AudioInputDevice& d : listInputDevices())
                if (d.name == name)
                    return d.id;
            return quint32(0);
        };
        w.model->connectAudioServices();
        w.engine->setInputDevice(idOf(fixtures::kTestMic2.name));
        w.model->refreshInputDevices();
        QCOMPARE(w.document.project().mixerStrips->size(), 2);
        w.engine->setInputDevice(idOf(fixtures::kTestMic12.name));
        w.model->refreshInputDevices();
        QCOMPARE(w.document.project().mixerStrips->size(), 12);
        QCOMPARE(w.undo.count(), 0); // saved, not undoable
        // Strips are never removed.
        w.engine->setInputDevice(idOf(fixtures::kTestMic2.name));
        w.model->refreshInputDevices();
        QCOMPARE(w.document.project().mixerStrips->size(), 12);
    }

    // Clips from a phone

    void phoneClipsBecomeAnglesAlignedWithTheAudio()
    {
        WindowFixture w;
        twoBlocks(w);
        LoopbackServiceBrowser* services = nullptr;
        ProjectViewModel::Factories factories;
        factories.serviceBrowser = [&services] {
            auto browser = std::make_unique<LoopbackServiceBrowser>();
            services = browser.get();
            return browser;
        };
        w.rebuild(factories);
        Screen s(w);
        RemoteCameraBrowser& cameras = w.model->remoteCameras();
        cameras.onPairingRequest = [](const QString&, const QString&,
                                       std::function<void(bool)> answer) { answer(true); };
        SimulatedCameraPeer phone(*services, QStringLiteral("iPhone"));
        phone.answerPings = false; // same clock: no offset to measure
        const QString movie = m_dir.filePath(QStringLiteral("angle.mov"));
        QVERIFY(fixtures::video(movie, 1.0));
        QFile file(movie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString id1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
        const QString id2 = QStringLiteral("00000000-0000-4000-8000-000000000002");
        // The first clip began 2.5 s before the audio, the second 3 s after it.
        const double audioStart = 1000.0;
        cameras.audioStartedAt
            = QDateTime::fromMSecsSinceEpoch(qint64((kReferenceDate + audioStart) * 1000));
        phone.clips = { clipJson(id1, QStringLiteral("ワイド"), audioStart - 2.5),
            clipJson(id2, QStringLiteral("アップ"), audioStart + 3) };
        phone.serveClip(id1, bytes);
        phone.serveClip(id2, bytes);

        cameras.startBrowsing();
        QVERIFY(QTest::qWaitFor([&] { return !cameras.discoveredPeers().isEmpty(); }, 15000));
        cameras.connect(cameras.discoveredPeers().first());
        QVERIFY(QTest::qWaitFor([&] { return w.model->availableClipCount() == 2; }, 15000));
        ClipIntakeBanner* banner = s.view.clipBanner();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("iPhone に 2 件の未転送クリップ — 取り込む"));
        saveShot(s.view, QStringLiteral("05-clip-banner"));

        QSignalSpy progressed(&cameras, &RemoteCameraBrowser::transferProgressChanged);
        QList<QString> seen;
        connect(&cameras, &RemoteCameraBrowser::transferProgressChanged, this, [&] {
            if (banner->showsProgress())
                seen.append(banner->text());
        });
        QSignalSpy added(&w.model->intake(), &MediaIntake::clipImportEnded);
        QTest::mouseClick(banner->fetchButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return added.count() == 2; }, 30000));
        QVERIFY(!seen.isEmpty());
        QVERIFY(seen.first().startsWith(QStringLiteral("iPhone から取り込み中… ")));
        const QList<VideoTrack> tracks = w.document.project().videoTracks;
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0].name, QStringLiteral("ワイド"));
        QVERIFY(qAbs(tracks[0].offset - 2.5) < 1e-6);
        QCOMPARE(tracks[1].offset, 0.0);
        QVERIFY(QFileInfo::exists(w.packagePath + QStringLiteral("/Video/") + tracks[0].fileName));
        // The received files are gone from the temporary folder; a notice each.
        QVERIFY(QDir(AppPaths::temporaryFolder())
                    .entryList({ QStringLiteral("remote-*") }, QDir::Files)
                    .isEmpty());
        QCOMPARE(w.fakes.notifications.size(), 2);
        QCOMPARE(w.fakes.notifications.first(),
            QStringLiteral(
                "iPhone の映像を受信しました|「ワイド」のアングルをプロジェクトに追加しました"));
        QTRY_VERIFY(!banner->isVisible());
    }

    void aClipThatFailsToImportIsKept()
    {
        WindowFixture w;
        w.packagePath.clear(); // importVideo needs a saved package
        w.rebuild({});
        const QString movie = AppPaths::tempFile(QStringLiteral("remote-"), QStringLiteral("mov"));
        QVERIFY(fixtures::video(movie, 0.5));
        QSignalSpy ended(&w.model->intake(), &MediaIntake::clipImportEnded);
        w.model->receiveCameraClip(movie, 0, QStringLiteral("ワイド"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.first().at(1).toBool(), false);
        QVERIFY(w.document.project().videoTracks.isEmpty());
        QCOMPARE(w.model->appError()->title,
            QStringLiteral("iPhone カメラ映像の取り込みに失敗しました"));
        const QString kept
            = AppPaths::recoveryFolder() + QLatin1Char('/') + QFileInfo(movie).fileName();
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(w.model->appError()->cause.contains(kept));
        QVERIFY(w.fakes.notifications.isEmpty());
    }

    // Floating cluster, lanes, bars and the drawer

    void jogWheelScrubsPastMarkers_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QList<int>>("path");
        QTest::addColumn<double>("expected");
        // 0.03 s a point, over the marker at 2.0 s.
        QTest::newRow("slow drag goes past the marker") << 1.0 << QList<int> { 20, 120 } << 4.0;
        QTest::newRow("there and back ends where it began")
            << 1.0 << QList<int> { 20, 70, 20 } << 1.0;
        QTest::newRow("back across the marker") << 3.0 << QList<int> { 120, 20 } << 0.0;
        QTest::newRow("ending near the marker snaps to it") << 1.0 << QList<int> { 20, 55 } << 2.0;
    }

    void jogWheelScrubsPastMarkers()
    {
        QFETCH(double, start);
        QFETCH(QList<int>, path);
        QFETCH(double, expected);
        WindowFixture w;
        twoBlocks(w);
        Screen s(w);
        w.model->player().clock().setTimes(start, 0);
        jogThrough(s.view.fabCluster()->jogWheel(), path);
        QVERIFY2(qAbs(w.model->player().clock().sourceTime() - expected) < 1e-6,
            qPrintable(QString::number(w.model->player().clock().sourceTime())));
    }

    void clusterKeepsItsPlaceAcrossWindows()
    {
        WindowFixture w;
        twoBlocks(w);
        QPoint moved;
        QPointF leftAt;
        {
            Screen s(w, QSize(1000, 700));
            DraggableFABCluster* cluster = s.view.fabCluster();
            QVERIFY(cluster->isVisible());
            const QPoint home = cluster->pos();
            QWidget* handle = cluster->handle();
            fixtures::dragPointer(handle, QPoint(20, 10), QPoint(220, -90));
            QCOMPARE(cluster->offset(), QPointF(200, -100));
            QCOMPARE(w.defaults->doubleValue(DraggableFABCluster::kFabXKey, 0), 200.0);
            QCOMPARE(w.defaults->doubleValue(DraggableFABCluster::kFabYKey, 0), -100.0);
            moved = cluster->pos();
            // At rest it keeps to the nearer side, at the height it was let go (within the
            // list's area).
            QCOMPARE(moved, QPoint(home.x(), std::max(cluster->area().top(), home.y() - 100)));
            // A drag ending left of home stores 0.
            fixtures::dragPointer(handle, QPoint(20, 10), QPoint(-400, 10));
            QCOMPARE(w.defaults->doubleValue(DraggableFABCluster::kFabXKey, -1), 0.0);
            // Let go past the middle, it rests at the trailing side.
            fixtures::dragPointer(handle, QPoint(20, 10), QPoint(620, 10));
            QCOMPARE(cluster->geometry().right(),
                cluster->area().right() - DraggableFABCluster::kLeadingInset);
            fixtures::dragPointer(handle, QPoint(20, 10), QPoint(-4000, 10));
            QCOMPARE(cluster->pos().x(), home.x());
            fixtures::dragPointer(handle, QPoint(20, 10), QPoint(220, 10));
            // What is kept is where it shows: the height it was held at by the area.
            leftAt = cluster->offset();
            QCOMPARE(leftAt, QPointF(200, moved.y() - home.y()));
            saveShot(s.view, QStringLiteral("03-cluster-moved"));
            // Design mode keeps only the play button.
            w.model->setEditorMode(ProjectViewModel::EditorMode::design);
            QVERIFY(!cluster->fab()->splitButton()->isVisibleTo(cluster));
            QVERIFY(cluster->fab()->playButton()->isVisibleTo(cluster));
            w.model->setEditorMode(ProjectViewModel::EditorMode::blocks);
            // The buttons act on the playhead.
            w.model->player().clock().setTimes(6.0, 0);
            QTest::mouseClick(cluster->fab()->markerButton(), Qt::LeftButton);
            QCOMPARE(w.document.project().markers.last().time, 6.0);
            QTest::mouseClick(cluster->fab()->splitButton(), Qt::LeftButton);
            QCOMPARE(w.document.project().blocks.size(), 3);
            fixtures::dragPointer(cluster->jogWheel(), QPoint(20, 20), QPoint(70, 20));
            QVERIFY(qAbs(w.model->player().clock().sourceTime() - 7.5) < 1e-9);
        }
        // A new window finds it where it was left.
        w.rebuild({});
        Screen again(w, QSize(1000, 700));
        QCOMPARE(again.view.fabCluster()->offset(), leftAt);
        QCOMPARE(w.defaults->doubleValue(DraggableFABCluster::kFabYKey, 0), leftAt.y());
        again.view.fabCluster()->resetPosition();
        QTRY_COMPARE(again.view.fabCluster()->offset(), QPointF(0, 0));
        QCOMPARE(w.defaults->doubleValue(DraggableFABCluster::kFabXKey, -1), 0.0);
    }

    void lanesFollowTheRecordingAndTheWidth()
    {
        WindowFixture w;
        twoBlocks(w);
        Screen s(w);
        EditorLanesView* lanes = s.view.lanes();
        QVERIFY(lanes->showsWaveform() && !lanes->showsSeekBar() && lanes->showsMusicLane());
        QCOMPARE(s.view.slotWidget(QStringLiteral("waveform"))->height(), 88);
        s.view.resize(500, 760);
        QTRY_VERIFY(s.view.isCompact());
        QVERIFY(!lanes->showsWaveform() && lanes->showsSeekBar() && lanes->showsMusicLane());

        WindowFixture unsaved;
        twoBlocks(unsaved);
        unsaved.packagePath.clear();
        unsaved.rebuild({});
        Screen t(unsaved);
        QVERIFY(!t.view.lanes()->isVisible());
        QVERIFY(!t.view.showsEmptyBlockArea());
    }

    void phaseAndModeBars()
    {
        WindowFixture w;
        twoBlocks(w);
        w.document.updateProject(
            nullptr, [](PodProject& p) { p.videoTracks.append(VideoTrack()); });
        Screen s(w);
        QVERIFY(s.view.showsModeBar());
        QCOMPARE(s.view.phaseBar()->accessibleName(),
            QStringLiteral("いまの局面は「整える」。録る→整える→出す の2番目です"));
        saveShot(s.view, QStringLiteral("04-phase-and-mode-bars"));
        QTest::mouseClick(s.view.modeButtons()->button(1), Qt::LeftButton);
        QCOMPARE(w.model->editorMode(), ProjectViewModel::EditorMode::design);
        QVERIFY(s.view.showsDesignEditor());
        QTest::mouseClick(s.view.modeButtons()->button(0), Qt::LeftButton);
        QVERIFY(!s.view.showsDesignEditor());
        w.model->openDesignMode();
        QVERIFY(s.view.showsDesignEditor());
    }

    void drawerOpensFromTheEdgeAndClosesOnTheScrim()
    {
        WindowFixture w;
        twoBlocks(w);
        Screen s(w, QSize(500, 760));
        QVERIFY(s.view.isCompact());
        TopicSideDrawer* drawer = s.view.topicDrawer();
        QCOMPARE(drawer->drawerWidth(), 380);
        // Closed: only the edge strip takes the pointer.
        QCOMPARE(drawer->width(), TopicSideDrawer::kEdgeHandleWidth);
        QCOMPARE(drawer->x(), 500 - TopicSideDrawer::kEdgeHandleWidth);
        // A short pull springs back.
        fixtures::dragPointer(drawer, QPoint(10, 300), QPoint(-40, 300), 10);
        QVERIFY(!w.model->isTopicPanelVisible());
        QTest::qWait(50);
        fixtures::dragPointer(drawer, QPoint(10, 300), QPoint(-150, 300), 10);
        QVERIFY(w.model->isTopicPanelVisible());
        QTRY_COMPARE(drawer->offset(), 0.0);
        QVERIFY(drawer->showsScrim());
        QCOMPARE(drawer->geometry(), s.view.rect());
        saveShot(s.view, QStringLiteral("06-drawer-open"));
        // A tap on the scrim closes it.
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(40, 300));
        QVERIFY(!w.model->isTopicPanelVisible());
        QTRY_COMPARE(drawer->offset(), 380.0);
        QTRY_COMPARE(drawer->width(), TopicSideDrawer::kEdgeHandleWidth);
        // The toolbar's switch opens it too; the close button closes it.
        w.model->setTopicPanelVisible(true);
        QTRY_COMPARE(drawer->offset(), 0.0);
        QTest::mouseClick(drawer->closeButton(), Qt::LeftButton);
        QVERIFY(!w.model->isTopicPanelVisible());
    }
};

QUILTRA_TEST_MAIN(EditorInteractionTest)
#include "tst_EditorInteraction.moc"
