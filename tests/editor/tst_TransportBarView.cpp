/*
 * Drives the editor's transport bar through its real widgets: a case clicks buttons or triggers
 * menu rows, then checks labels, toasts, model state and written files. Most cases build an
 * Editor, which places the bar in a ProjectView on a six-second recording; a few construct the bar
 * on a bare WindowFixture to control what the model offers. Menu rows are found by their Japanese
 * text once the menu is populated, and dialogs are found among the open windows by title or object
 * name. One temporary folder serves the whole class, so the file names used in it must not clash.
 */
#include "EditorFixture.h"
#include "PictureColors.h"
#include "WindowFinders.h"
#include "assist/ShortsSheet.h"
#include "audio/PlaybackEngine.h"
#include "editor/ProjectView.h"
#include "editor/SessionUndoController.h"
#include "editor/toolbar/SoundPresetPickerSheet.h"
#include "editor/toolbar/SoundPreviewPlayer.h"
#include "editor/toolbar/TransportBarView.h"
#include "editor/toolbar/TransportTimeText.h"
#include "editor/toolbar/UndoRedoButtons.h"
#include "library/SoundPresetLibrary.h"
#include "platform/AppPaths.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace
{

// Matches on the exact window title; callers check the result, since no match comes back as null.
AlertDialog* alert(const QString& title)
{
    return openWindow<AlertDialog>([&](AlertDialog* d) { return d->windowTitle() == title; });
}

QFileDialog* fileDialog(const QString& name)
{
    return openWindow<QFileDialog>([&](QFileDialog* d) { return d->objectName() == name; });
}

// Clicks the first button with exactly this text. A null dialog and a missing button both give
// false, so wrapping the call in QVERIFY reports a failure instead of dereferencing null. It
// returns right after the click, because the click runs its handlers synchronously and may close
// the dialog.
bool press(AlertDialog* dialog, const QString& title)
{
    if (!dialog)
        return false;
    for (QPushButton* b : dialog->buttons())
        if (b->text() == title) {
            b->click();
            return true;
        }
    return false;
}

// Compares each label's whole text, at any depth below the widget; a label that merely contains
// the text does not count.
bool hasText(QWidget* w, const QString& text)
{
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

// Keeps the order of the buttons, so comparing the list checks their sequence as well as their
// wording.
QStringList titles(AlertDialog* dialog)
{
    QStringList out;
    for (QPushButton* b : dialog->buttons())
        out.append(b->text());
    return out;
}

// The editor window with the toolbar in its slot, on a package whose recording is a
// 6 s tone with two blocks.
struct Editor {
    explicit Editor(QSize size = QSize(1100, 700), TransportBar::Hooks hooks = {})
    {
        // Both blocks together span 0 to 6 s, the length of this tone, which is why the cases
        // expect time readouts of 00:00:06.
        fixtures::tone(
            w.packagePath + QStringLiteral("/Audio/take.wav"), 6.0, 440.0, 48000, 1, 0.2);
        // The null first argument keeps this setup edit out of any undo history; a case that needs
        // undo passes the fixture's undo object instead.
        w.document.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("第12回");
            p.blocks = { speechBlock(0, 3, QStringLiteral("はじめまして")),
                speechBlock(3, 6, QStringLiteral("よろしくお願いします")) };
        });
        ProjectView::Slots slots;
        // The view calls this factory to fill its toolbar slot, and that call is what sets bar.
        // Hooks are captured by value because the constructor's parameter is gone once the
        // constructor returns.
        slots.toolbar = [this, hooks](ProjectViewModel& model, QWidget* parent) -> QWidget* {
            bar = new TransportBarView(model, hooks, parent);
            return bar;
        };
        view = std::make_unique<ProjectView>(*w.model, anchors, slots);
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Repopulates the menu before searching, so the row reflects the current project. The search
    // reaches into submenus and gives null when nothing matches. Look a row up again after a state
    // change instead of keeping the old pointer.
    QAction* row(const QString& text)
    {
        bar->populateToolsMenu();
        return findAction(bar->toolsMenu(), text);
    }
    // The tools menu's sound submenu with one sound effect of that name in the library.
    QMenu* soundMenuWithPreset(const QString& name)
    {
        // The named sound file is not created here; the menu rows need only the library entry.
        const SoundPreset preset { QStringLiteral("0F2C4B1E-3D5A-4E6F-8A9B-0C1D2E3F4A5B"), name,
            SoundPresetKind::SoundEffect, QStringLiteral("none.wav") };
        // The preset is written straight to the stored library, so the bar has to reload it and
        // then rebuild the menu, in that order, before a row for it can appear.
        saveSoundPresets(*w.defaults, { preset });
        bar->bar().reloadSoundPresets();
        bar->populateToolsMenu();
        return findAction(bar->toolsMenu(), QStringLiteral("サウンド"))->menu();
    }
    void shotWithMenu(const QString& name, QMenu* menu)
    {
        // popup() returns at once, where exec() would block the test; the short wait lets the
        // event loop paint the menu before it is captured.
        menu->popup(bar->mapToGlobal(bar->toolsButton()->geometry().bottomLeft()));
        QTest::qWait(50);
        saveShot(*menu, name);
        menu->hide();
    }

    // Members are destroyed in reverse order, so the view goes first, while the model and anchors
    // it was built on still exist. Keep view declared last.
    WindowFixture w;
    TourAnchors anchors;
    // Set by the toolbar factory during construction and not deleted here, as the widget is
    // created with a parent.
    TransportBarView* bar = nullptr;
    std::unique_ptr<ProjectView> view;
};

// Stands in for the sound device: remembers what it was asked.
struct FakeOutput final : SoundPreviewOutput {
    // Throws for a missing file before logging anything, so a failed preview leaves no "play"
    // entry. The result is the sound's length in seconds, from which the player knows when the
    // sound has run out.
    double play(const QString& path) override
    {
        if (!QFileInfo::exists(path))
            throw QuiltraError(1, QStringLiteral("no file"));
        log->append(QStringLiteral("play ") + QFileInfo(path).fileName());
        return seconds;
    }
    void stop() override { log->append(QStringLiteral("stop")); }
    // Shared with the test, so the entries stay readable after the player has destroyed this
    // output. It must be set before the first play or stop, both of which dereference it.
    std::shared_ptr<QStringList> log;
    // Long enough by default that a preview does not end by itself in the middle of a case; a case
    // wanting a quick end lowers it.
    double seconds = 30;
};

} // namespace

class TransportBarViewTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the cases. The two-second raw recording that backs the test audio devices
    // lives in m_dir, so it lasts as long as the test object.
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 2.0));
        fixtures::useTestAudioDevices(raw);
    }

    void rowFollowsTheWindow()
    {
        Editor e;
        // The model has neither a close callback nor an undo controller here, so the bar leaves
        // both controls out instead of disabling them.
        QVERIFY(!e.bar->closeButton());
        QVERIFY(!e.bar->undoButtons());
        QVERIFY(!e.bar->isCompactLayout());
        QVERIFY(e.bar->topicToggle()->isVisible());
        QVERIFY(!e.bar->pinnedTopicToggle()->isVisible());
        QCOMPARE(e.bar->totalLabel()->text(), QStringLiteral("/ 00:00:06"));
        QCOMPARE(e.bar->statusLabel()->text(), QStringLiteral("00:00:06"));
        // Two clicks must bring the panel back to where it began, whichever state that was; the
        // single click in the compact layout further down must then flip it.
        const bool shown = e.w.model->isTopicPanelVisible();
        e.bar->topicToggle()->click();
        e.bar->topicToggle()->click();
        QCOMPARE(e.w.model->isTopicPanelVisible(), shown);
        // The export and transcribe anchors share one frame, over 500 px wide in the 1100 px
        // window, while the tools anchor covers less than 60 px.
        const QHash<QString, QRectF> anchors = e.anchors.frames(e.view.get());
        QCOMPARE(
            anchors.value(QStringLiteral("export")), anchors.value(QStringLiteral("transcribe")));
        QVERIFY(anchors.value(QStringLiteral("export")).width() > 500);
        QVERIFY(anchors.value(QStringLiteral("tools")).width() < 60);
        saveShot(*e.view, QStringLiteral("01-editor-regular"));

        // At 420 px the bar must go compact and swap the regular topic toggle for the pinned one.
        // The check polls because the layout may only follow once events are processed.
        e.view->resize(420, 700);
        QTRY_VERIFY(e.bar->isCompactLayout());
        QVERIFY(!e.bar->topicToggle()->isVisible());
        QVERIFY(e.bar->pinnedTopicToggle()->isVisible());
        e.bar->pinnedTopicToggle()->click();
        QCOMPARE(e.w.model->isTopicPanelVisible(), !shown);
        saveShot(*e.bar, QStringLiteral("02-compact-bar"));
    }

    void closeAndUndoWhenGiven()
    {
        WindowFixture w;
        int closed = 0;
        // The close callback and the undo controller are both set before the bar is constructed,
        // since the bar is expected to have their buttons straight away.
        w.model->onClose = [&] { ++closed; };
        SessionUndoController undo(w.undo);
        w.model->setUndo(&undo);
        TransportBarView bar(*w.model);
        QVERIFY(bar.closeButton());
        auto* buttons = qobject_cast<UndoRedoButtons*>(bar.undoButtons());
        QVERIFY(buttons);
        QVERIFY(!buttons->undoButton()->isEnabled());
        // Passing the undo object records this edit. One click on undo must then leave showTheme
        // empty again and make redo available.
        w.document.updateProject(&w.undo, [](PodProject& p) { p.showTheme = QStringLiteral("x"); });
        QTRY_VERIFY(buttons->undoButton()->isEnabled());
        buttons->undoButton()->click();
        QVERIFY(w.document.project().showTheme.isEmpty());
        QVERIFY(buttons->redoButton()->isEnabled());
        qobject_cast<QToolButton*>(bar.closeButton())->click();
        QCOMPARE(closed, 1);
    }

    void menuOfAnUnsavedEmptyProject()
    {
        // Without blocks the transcribe row is present but disabled, and the row for redoing the
        // AI steps is absent altogether.
        WindowFixture w(false);
        TransportBarView bar(*w.model);
        bar.populateToolsMenu();
        QMenu* menu = bar.toolsMenu();
        QAction* transcribe = findAction(menu, QStringLiteral("文字起こし"));
        QVERIFY(transcribe && !transcribe->isEnabled());
        QVERIFY(!findAction(menu, QStringLiteral("AI処理をやり直す")));
        // These rows must exist yet be disabled. The raw UTF-8 text doubles as the failure
        // message, so a failing run names the row.
        for (const char* text :
            { "フィラー削除・間を詰める", "ショーノートを作る", "ショート動画を切り出す",
                "字幕ファイル(SRT)を書き出す", "番組として公開…", "ファイルに書き出し…" })
            QVERIFY2(!findAction(menu, QString::fromUtf8(text))->isEnabled(), text);
        // Loudness normalising stays available even here, while noise reduction does not.
        QVERIFY(findAction(menu, QStringLiteral("音量を標準化(−16 LUFS)"))->isEnabled());
        QVERIFY(!findAction(menu, QStringLiteral("ノイズ除去"))->isEnabled());
        QVERIFY(!bar.playButton()->isEnabled());
        QCOMPARE(bar.totalLabel()->text(), QStringLiteral("/ 00:00:00"));
        // An empty library.
        QVERIFY(!findAction(menu, QStringLiteral("プリセットがありません"))->isEnabled());
        QVERIFY(findAction(menu, QStringLiteral("プリセットを登録…")));
        QVERIFY(!findAction(menu, QStringLiteral("プリセットを削除")));
    }

    void transcriptionDialog()
    {
        WindowFixture w;
        TransportBarView bar(*w.model);
        bar.show();
        bar.populateToolsMenu();
        QAction* transcribe = findAction(bar.toolsMenu(), QStringLiteral("文字起こし"));
        QVERIFY(transcribe && transcribe->isEnabled());
        // Triggering the row only opens the choice of method. Cancelling it must start nothing,
        // which the zero count of file calls in the fakes confirms.
        transcribe->trigger();
        AlertDialog* dialog = alert(QStringLiteral("文字起こしの方法"));
        QVERIFY(dialog);
        QCOMPARE(titles(dialog),
            (QStringList { QStringLiteral("サインインしてクラウドで文字起こし"),
                QStringLiteral("この端末で文字起こし(外部送信なし)"),
                QStringLiteral("キャンセル") }));
        saveShot(*dialog, QStringLiteral("03-transcription-choice"));
        QVERIFY(press(dialog, QStringLiteral("キャンセル")));
        QCOMPARE(w.fakes.fileCalls, 0);
    }

    void anOpenToolsMenuFollowsTheProject()
    {
        WindowFixture w;
        TransportBarView bar(*w.model);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QMenu* menu = bar.toolsMenu();
        // Shown with popup() so the test keeps running and can edit the project while the menu is
        // open.
        menu->popup(bar.mapToGlobal(QPoint(0, bar.height())));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(findAction(menu, QStringLiteral("文字起こし")));
        QVERIFY(!findAction(menu, QStringLiteral("フィラー削除・間を詰める"))->isEnabled());
        // A transcription ends while the menu is open.
        w.document.updateProject(nullptr, [](PodProject& p) {
            p.blocks = { speechBlock(0, 3, QStringLiteral("はじめまして")) };
        });
        // populateToolsMenu is not called in this case: the bar itself has to refresh the open
        // menu when blocks arrive, and must not close it while doing so.
        QTRY_VERIFY(findAction(menu, QStringLiteral("AI処理をやり直す")));
        QVERIFY(!findAction(menu, QStringLiteral("文字起こし")));
        QVERIFY(findAction(menu, QStringLiteral("フィラー削除・間を詰める"))->isEnabled());
        QVERIFY(menu->isVisible());
        // A change the menu does not show leaves its rows as they are.
        QAction* tidy = findAction(menu, QStringLiteral("フィラー削除・間を詰める"));
        // The project name appears in no row, so the same QAction object must still be there
        // afterwards. Nothing visible can be polled for "no change", hence the fixed 20 ms for any
        // queued refresh to run.
        w.document.updateProject(nullptr, [](PodProject& p) { p.name = QStringLiteral("別名"); });
        QTest::qWait(20);
        QCOMPARE(findAction(menu, QStringLiteral("フィラー削除・間を詰める")), tidy);
        menu->hide();
    }

    void playStopExportAndSave()
    {
        Editor e;
        e.bar->playButton()->click();
        QVERIFY(e.w.model->player().isPlaying());
        QCOMPARE(e.bar->playButton()->accessibleName(), QStringLiteral("停止"));
        // Playing is reported at once, but the clock moves on only as audio runs, so its position
        // is polled.
        QTRY_VERIFY(e.w.model->player().clock().sourceTime() > 0);
        saveShot(*e.bar, QStringLiteral("04-playing"));
        e.bar->playButton()->click();
        QVERIFY(!e.w.model->player().isPlaying());
        QCOMPARE(e.bar->playButton()->accessibleName(), QStringLiteral("再生"));

        e.bar->populateToolsMenu();
        e.shotWithMenu(QStringLiteral("05-tools-menu"), e.bar->toolsMenu());
        e.row(QStringLiteral("ファイルに書き出し…"))->trigger();
        AlertDialog* format = alert(QStringLiteral("書き出し形式"));
        QVERIFY(format);
        saveShot(*format, QStringLiteral("06-export-format"));
        QVERIFY(press(format, QStringLiteral("WAV(無圧縮 24bit)")));
        AlertDialog* done = alert(QStringLiteral("書き出しが完了しました"));
        // If the finished dialog is missing, the model's error cause becomes the failure message.
        QVERIFY2(
            done, qPrintable(e.w.model->appError() ? e.w.model->appError()->cause : QString()));
        // Publishing waits for its panel: the dialog offers saving only.
        QCOMPARE(titles(done),
            (QStringList { QStringLiteral("ファイルに保存"), QStringLiteral("キャンセル") }));
        saveShot(*done, QStringLiteral("07-export-done"));
        QVERIFY(press(done, QStringLiteral("ファイルに保存")));
        QFileDialog* mover = fileDialog(QStringLiteral("fileMover"));
        QVERIFY(mover);
        const QString target = m_dir.filePath(QStringLiteral("第12回.wav"));
        mover->selectFile(target);
        // QFileDialog::accept is a protected slot, so it is invoked by name through the
        // meta-object. selectFile alone only fills in the name and saves nothing.
        QMetaObject::invokeMethod(mover, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 30000);
        QTRY_COMPARE(e.w.toast.current()->text, QStringLiteral("書き出しました: 第12回.wav"));
        // Gives the toast time to be drawn before the screenshot.
        QTest::qWait(100);
        saveShot(*e.view, QStringLiteral("08-saved-toast"));

        // Subtitles go through a save dialog with the same object name as the audio export, so the
        // earlier dialog has to be finished before this lookup.
        e.row(QStringLiteral("字幕ファイル(SRT)を書き出す"))->trigger();
        QFileDialog* srt = fileDialog(QStringLiteral("fileMover"));
        QVERIFY(srt);
        const QString srtTarget = m_dir.filePath(QStringLiteral("第12回.srt"));
        srt->selectFile(srtTarget);
        QMetaObject::invokeMethod(srt, "accept");
        QTRY_COMPARE(e.w.toast.current()->text, QStringLiteral("字幕を書き出しました: 第12回.srt"));
        QVERIFY(QFileInfo(srtTarget).size() > 0);
        saveShot(*e.view, QStringLiteral("09-subtitles-saved"));
    }

    // A name typed without an extension gains ".srt", so "字幕メモ" is saved as "字幕メモ.srt"; a name
    // that already has one, such as "字幕メモ.txt", is kept as typed.
    void savedNameKeepsTheExportsExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("typed without one")
            << QStringLiteral("字幕メモ") << QStringLiteral("字幕メモ.srt");
        QTest::newRow("typed with its own")
            << QStringLiteral("字幕メモ.txt") << QStringLiteral("字幕メモ.txt");
    }
    void savedNameKeepsTheExportsExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        Editor e;
        e.row(QStringLiteral("字幕ファイル(SRT)を書き出す"))->trigger();
        QFileDialog* mover = fileDialog(QStringLiteral("fileMover"));
        QVERIFY(mover);
        mover->selectFile(m_dir.filePath(typed));
        QMetaObject::invokeMethod(mover, "accept");
        // There may be no toast yet on the first polls, so the expression falls back to an empty
        // string rather than dereferencing null.
        QTRY_COMPARE(e.w.toast.current() ? e.w.toast.current()->text : QString(),
            QStringLiteral("字幕を書き出しました: ") + saved);
        QVERIFY(QFileInfo(m_dir.filePath(saved)).size() > 0);
        // The folder is shared by every case, so the file is removed to keep a later save from
        // meeting it.
        QFile::remove(m_dir.filePath(saved));
    }

    void noiseReductionAndClaps()
    {
        Editor e;
        // Picks the middle strength. The status text must change as soon as the row is triggered,
        // while the processed track turns up later and gets up to 60 s.
        e.row(QStringLiteral("中(おすすめ)"))->trigger();
        QCOMPARE(e.bar->statusLabel()->text(), QStringLiteral("ノイズ除去中…"));
        saveShot(*e.bar, QStringLiteral("10-denoising"));
        QTRY_VERIFY_WITH_TIMEOUT(e.bar->bar().hasDenoisedTrack(), 60000);
        // The check mark in the submenu's title follows the existence of a denoised track: it
        // appears with the track and goes again after the revert row is triggered.
        QVERIFY(e.row(QStringLiteral("ノイズ除去 ✓")));
        QAction* revert = e.row(QStringLiteral("元に戻す"));
        QVERIFY(revert);
        e.shotWithMenu(QStringLiteral("11-noise-menu"),
            findAction(e.bar->toolsMenu(), QStringLiteral("ノイズ除去 ✓"))->menu());
        revert->trigger();
        QVERIFY(!e.bar->bar().hasDenoisedTrack());
        QVERIFY(e.row(QStringLiteral("ノイズ除去")));

        // The fake result has to be in place before the row is triggered. Its two clap times are
        // what the toast counts as "2 箇所".
        e.w.fakes.claps = { 1.2, 4.5 };
        e.row(QStringLiteral("拍手を目印にする"))->trigger();
        QTRY_COMPARE(e.w.toast.current()->text, QStringLiteral("2 箇所のクラップを検出しました"));
        QTest::qWait(100);
        saveShot(*e.view, QStringLiteral("12-claps"));
    }

    void soundPresetRegisteredPreviewedInserted()
    {
        Editor e;
        const QString intro = m_dir.filePath(QStringLiteral("intro.mp3"));
        // Makes a one-second 880 Hz MP3, so the case needs ffmpeg with MP3 encoding on the
        // machine. That one second is what later lengthens the edited time.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=880:duration=1:sample_rate=44100"), intro }));
        e.row(QStringLiteral("プリセットを登録…"))->trigger();
        QFileDialog* importer = fileDialog(QStringLiteral("presetImporter"));
        QVERIFY(importer);
        importer->selectFile(intro);
        QMetaObject::invokeMethod(importer, "accept");
        AlertDialog* kind = alert(QStringLiteral("プリセットの種類"));
        QVERIFY(kind);
        // The suggested preset name is the file's name without its extension: "intro.mp3" becomes
        // "intro".
        QVERIFY(hasText(kind, QStringLiteral("「intro」を番組プリセットとして登録します。")));
        saveShot(*kind, QStringLiteral("13-preset-kind"));
        QVERIFY(press(kind, QStringLiteral("SE/ジングル")));
        QTRY_COMPARE(
            e.w.toast.current()->text, QStringLiteral("プリセット「intro」を登録しました"));
        e.bar->populateToolsMenu();
        QVERIFY(findAction(e.bar->toolsMenu(), QStringLiteral("プリセットを削除")));
        e.shotWithMenu(QStringLiteral("14-sound-menu"),
            findAction(e.bar->toolsMenu(), QStringLiteral("サウンド"))->menu());

        // The picker with a stand-in device.
        auto log = std::make_shared<QStringList>();
        auto* output = new FakeOutput;
        output->log = log;
        const QList<SoundPreset> presets = e.bar->bar().soundPresets();
        int inserted = 0;
        auto* sheet = new SoundPresetPickerSheet(
            presets,
            [&](const SoundPreset& p) {
                // Logged before the actual insertion, so this entry's place in the log shows what
                // the player had been asked to do by then.
                log->append(QStringLiteral("insert"));
                ++inserted;
                e.bar->bar().insertSound(p);
            },
            new SoundPreviewPlayer(std::unique_ptr<SoundPreviewOutput>(output)), e.view.get());
        // Closing the sheet deletes it, which the QPointer below turns into a null that can be
        // polled.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        sheet->previewButton(0)->click();
        QCOMPARE(sheet->previewButton(0)->accessibleName(), QStringLiteral("intro の試聴を停止"));
        saveShot(*sheet, QStringLiteral("15-picker-previewing"));
        QPointer<SoundPresetPickerSheet> alive(sheet);
        sheet->insertButton(0)->click();
        // Silenced before the sound is appended.
        const qsizetype at = log->indexOf(QStringLiteral("insert"));
        // Above zero rules out both "not found" (-1) and "nothing before it" (0), so reading at -
        // 1 is valid. With a log of play, "stop", "insert", at is 2 and entry 1 must be "stop".
        QVERIFY(at > 0);
        QCOMPARE(log->at(at - 1), QStringLiteral("stop"));
        QTRY_VERIFY(!alive);
        // The two speech blocks become three once the sound has been converted and appended.
        QTRY_COMPARE_WITH_TIMEOUT(e.w.document.project().blocks.size(), 3, 30000);
        QCOMPARE(e.w.document.project().blocks.last().sourceFileName,
            std::optional<QString>(QStringLiteral("sound-intro.wav")));
        // The total still reads the 6 s of the recording, while the status counts the edited
        // result: 6 s plus the one-second sound gives 7.
        QCOMPARE(e.bar->totalLabel()->text(), QStringLiteral("/ 00:00:06"));
        QCOMPARE(e.bar->statusLabel()->text(), QStringLiteral("00:00:07"));
        saveShot(*e.view, QStringLiteral("16-sound-inserted"));
    }

    // One long name must not push any row's 挿入 out of the sheet.
    void pickerKeepsEveryInsertButtonInSight_data()
    {
        QTest::addColumn<QString>("longName");
        // Japanese text can wrap between characters, whereas the unbroken run of W offers no place
        // to wrap, so the two rows strain the layout differently.
        QTest::newRow("Japanese") << QString(200, QChar(0x3042));
        QTest::newRow("Latin without spaces") << QString(240, QLatin1Char('W'));
    }
    void pickerKeepsEveryInsertButtonInSight()
    {
        QFETCH(QString, longName);
        QList<SoundPreset> presets;
        for (const QString& name :
            { QStringLiteral("短い"), longName, QStringLiteral("<b>太字</b>") })
            presets.append(SoundPreset { .id = AppPaths::newUuidString(),
                .name = name,
                .kind = SoundPresetKind::SoundEffect,
                .fileName = QStringLiteral("x.wav") });
        // No insert callback and no player are given, as this case only measures the layout and
        // presses nothing.
        SoundPresetPickerSheet sheet(presets, nullptr, nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        saveShot(sheet, QStringLiteral("15b-picker-long-name"));
        for (int row = 0; row < presets.size(); ++row) {
            QPushButton* insert = sheet.insertButton(row);
            // The button's position is relative to its own parent, so it is mapped to the sheet
            // before comparing. Lying within the sheet's bounds is not enough: a parent could
            // still clip the button away, which the visible region check catches.
            const QRect inSheet(insert->mapTo(&sheet, QPoint(0, 0)), insert->size());
            QVERIFY2(sheet.rect().contains(inSheet), qPrintable(QString::number(row)));
            QVERIFY(!insert->visibleRegion().isEmpty());
        }
        // The label must keep the whole name as its text and tooltip, so any shortening may only
        // happen when it is drawn.
        const auto labels = sheet.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
            [&](const QLabel* l) { return l->text() == longName && l->toolTip() == longName; }));
    }

    // A file named "Q&A.mp3" registers as "Q&A"; every menu row of it reads so.
    void presetNamesShowAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand") << QStringLiteral("Q&A");
        QTest::newRow("spaced") << QStringLiteral("トーク & ジングル");
        QTest::newRow("doubled") << QStringLiteral("A&&B");
        QTest::newRow("trailing") << QStringLiteral("R&");
    }

    void presetNamesShowAsTyped()
    {
        QFETCH(QString, name);
        Editor e;
        QMenu* sound = e.soundMenuWithPreset(name);
        QVERIFY(sound);
        QAction* remove = findAction(sound, QStringLiteral("プリセットを削除"));
        QVERIFY(remove && remove->menu());
        // The text a menu draws is the action's text read for its shortcut mark.
        QStringList shown;
        // iconText() is the action's text with the shortcut mark removed. Unescaped, "Q&A" would
        // come back as "QA"; the text has to hold "Q&&A" to read "Q&A", and "A&&B" needs four
        // ampersands. Separators and submenus are no preset rows and are skipped.
        for (QAction* a : sound->actions())
            if (!a->isSeparator() && !a->menu())
                shown.append(a->iconText());
        QVERIFY2(shown.contains(name), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(remove->menu()->actions().size(), 1);
        QCOMPARE(remove->menu()->actions().first()->iconText(), name);
        // One picture is enough, and its fixed file name would be overwritten by the other data
        // rows.
        if (QTest::currentDataTag() == QLatin1String("ampersand"))
            e.shotWithMenu(QStringLiteral("17-sound-menu-ampersand"), sound);
    }

    // A long name ends in "…" in the sound menus; one row must not stretch them
    // across the screen. The whole name stays in the row's tooltip.
    void longPresetNameIsCutInMenus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Japanese") << QString(200, QChar(0x3042));
        // Four characters repeated 60 times give 240, so the cut has to cope with many ampersands
        // that are escaped in the action text.
        QTest::newRow("with ampersands") << QStringLiteral("Q&A ").repeated(60);
    }
    void longPresetNameIsCutInMenus()
    {
        QFETCH(QString, name);
        Editor e;
        QMenu* sound = e.soundMenuWithPreset(name);
        QVERIFY(sound);
        QMenu* remove = findAction(sound, QStringLiteral("プリセットを削除"))->menu();
        QVERIFY(remove);
        QList<QAction*> rows;
        // The rows are found by tooltip, because their visible text is cut and no longer equals
        // the name.
        for (QAction* a : sound->actions())
            if (a->toolTip() == name)
                rows.append(a);
        rows.append(remove->actions().first());
        // One row in the sound menu itself and one in its delete submenu.
        QCOMPARE(rows.size(), 2);
        for (QAction* row : rows) {
            QCOMPARE(row->toolTip(), name);
            QVERIFY(row->iconText().endsWith(QStringLiteral("…")));
            // Dropping the final "…" must leave an exact beginning of the name. Cutting through an
            // escaped pair of ampersands would break this.
            QVERIFY(name.startsWith(row->iconText().chopped(1)));
        }
        const int screen = e.view->screen()->availableGeometry().width();
        QVERIFY(sound->sizeHint().width() < screen);
        QVERIFY(remove->sizeHint().width() < screen);
    }

    // Return on any row's preview button neither inserts a sound nor picks a row.
    void pickerReturnInsertsNothing()
    {
        QList<SoundPreset> presets;
        for (const QString& name : { QStringLiteral("ポン"), QStringLiteral("チャイム") }) {
            SoundPreset p;
            p.name = name;
            p.fileName = QStringLiteral("none.wav");
            presets.append(p);
        }
        QStringList inserted;
        SoundPresetPickerSheet sheet(
            presets, [&](const SoundPreset& p) { inserted.append(p.name); }, nullptr);
        sheet.show();
        // Waits for the window to be active, not merely exposed, because keyboard focus depends on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // Uses the second row, so a Return that went to the first row's button or to a default
        // button would show up as an insertion or a closed sheet.
        sheet.previewButton(1)->setFocus();
        QTest::keyClick(sheet.previewButton(1), Qt::Key_Return);
        QVERIFY(inserted.isEmpty());
        QVERIFY(sheet.isVisible());
    }

    void previewMarks()
    {
        auto log = std::make_shared<QStringList>();
        // The player takes ownership below; the raw pointer is kept to shorten the sound later and
        // is valid only while the player lives.
        auto* output = new FakeOutput;
        output->log = log;
        SoundPreviewPlayer player { std::unique_ptr<SoundPreviewOutput>(output) };
        // The files go into the preset folder because presets carry only a file name, which is
        // resolved against it.
        const QString folder = soundPresetsDirectory();
        QVERIFY(fixtures::tone(folder + QStringLiteral("/a.wav"), 0.2));
        QVERIFY(fixtures::tone(folder + QStringLiteral("/b.wav"), 0.2));
        SoundPreset a { QStringLiteral("A-ID"), QStringLiteral("a"), SoundPresetKind::Bgm,
            QStringLiteral("a.wav") };
        SoundPreset b { QStringLiteral("B-ID"), QStringLiteral("b"), SoundPresetKind::Bgm,
            QStringLiteral("b.wav") };
        SoundPreset missing { QStringLiteral("C-ID"), QStringLiteral("c"), SoundPresetKind::Bgm,
            QStringLiteral("none.wav") };
        player.toggle(a);
        QCOMPARE(player.playingID(), std::optional<QString>(a.id));
        // B takes over; A's end-of-sound check then finds B and leaves it.
        player.toggle(b);
        QCOMPARE(player.playingID(), std::optional<QString>(b.id));
        // Toggling the preset that is already playing stops it and clears the mark.
        player.toggle(b);
        QVERIFY(!player.playingID());
        // The fake throws for this file; the player has to absorb that and end up with nothing
        // marked.
        player.toggle(missing);
        QVERIFY(!player.playingID());
        // A short sound clears its own mark once it has run out.
        output->seconds = 0.05;
        player.toggle(a);
        QCOMPARE(player.playingID(), std::optional<QString>(a.id));
        QTRY_VERIFY(!player.playingID());
        // The first entry being a play also shows that nothing was stopped before the first
        // preview.
        QCOMPARE(log->first(), QStringLiteral("play a.wav"));
    }

    // Another theme picked while the editor is open: the bar's time readout and icons
    // take its colours (the dark theme's pale ink vanishes on a light background).
    void anotherThemeRestylesTheBar_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeRestylesTheBar()
    {
        QFETCH(ThemeID, theme);
        Editor e;
        ThemeManager themes(*e.w.defaults);
        new OrvantaThemeRoot(e.view.get(), themes);
        auto* time = e.bar->findChild<TransportTimeText*>();
        QVERIFY(time);
        const AppTheme green = AppTheme::forID(ThemeID::green);
        // Confirms the starting theme's ink is really drawn, so finding the new colour below means
        // a change took place.
        QVERIFY(drawsIn(time->grab().toImage(), green.ink));
        themes.setThemeID(theme);
        const AppTheme t = AppTheme::forID(theme);
        saveShot(*e.view, QStringLiteral("bar-") + themeid::rawValue(theme));
        QVERIFY(drawsIn(time->grab().toImage(), t.ink));
        // Icons are pixmaps already painted in a colour, so they have to be made anew for the
        // theme; they are checked against accentLight, not ink.
        for (QToolButton* button : { e.bar->toolsButton(), e.bar->topicToggle() })
            QVERIFY(drawsIn(button->icon().pixmap(18).toImage(), t.accentLight));
        // Each data row expects green at its start, so it is put back.
        themes.setThemeID(ThemeID::green);
    }

    void shortsSheetOpensFromTheToolsMenu()
    {
        Editor e;
        QAction* shorts = e.row(QStringLiteral("ショート動画を切り出す"));
        QVERIFY(shorts && shorts->isEnabled());
        shorts->trigger();
        ShortsSheet* sheet = nullptr;
        // Assigns and tests on every poll, so sheet is set once the check passes. The sheet is
        // looked up below the bar by object name.
        QTRY_VERIFY((sheet = e.bar->findChild<ShortsSheet*>(QStringLiteral("shortsSheet"))));
        QVERIFY(sheet->isVisible());
        // Six seconds of speech offer no passage of 20 s or more.
        QVERIFY(sheet->candidates().isEmpty());
        saveShot(*sheet, QStringLiteral("shorts-from-tools-menu"));
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file
// rather than in a header.
QUILTRA_TEST_MAIN(TransportBarViewTest)
#include "tst_TransportBarView.moc"
