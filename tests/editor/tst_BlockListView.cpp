#include "BlockListFixture.h"
#include "editor/blocks/BlockChannelGainsView.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "editor/blocks/CaptionEditSheet.h"
#include "editor/common/AnchoredPopover.h"
#include "library/SoundPresetLibrary.h"
#include "support/AudioDeviceFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToastOverlay.h"
#include "ui/TourAnchors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// settle: lets the toast finish fading in (only when pictures are asked for).
void saveShot(QWidget& w, const QString& name, bool settle = false)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    if (settle)
        QTest::qWait(700);
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The list in a window of its own, with the toast over it.
struct Screen {
    BlockListFixture f { blockListShowcase() };
    TourAnchors anchors;
    ThemeManager themes { f.defaults };
    QWidget window;
    QLineEdit* other = nullptr;
    BlockListView* view = nullptr;

    Screen()
    {
        f.primary = f.dir.filePath(QStringLiteral("main.wav"));
        fixtures::tone(*f.primary, 30, 220, 48000, 1, 0.2);
        window.resize(900, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        view = new BlockListView(*f.list, &anchors, &window);
        layout->addWidget(view, 1);
        new ToastOverlay(f.toast, &window, 24);
        new OrvantaThemeRoot(&window, themes);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("window not active");
    }
    BlockListModel& model() const { return view->listModel(); }
    int row(int block) const { return model().rowOfBlock(f.block(block).id); }
    BlockRowGeometry geometry(int row) const
    {
        return view->delegate().geometry(view->rowRect(row), model().rowValues(row));
    }
    void click(const QPoint& at) const
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

QStringList titles(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class BlockListViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(QDir::temp().filePath(QStringLiteral("unused.raw")));
    }

    // Controls floating over the list: the rows give up the band along one edge that
    // holds them, the cheapest that leaves rows to read, and none when nothing is over
    // the list.
    void bandKeepsRowsClearOfFloatingControls_data()
    {
        QTest::addColumn<QRect>("floating"); // in the list's coordinates
        QTest::addColumn<QString>("edge");
        // The list is 900 wide; the cluster is about 230 x 200.
        QTest::newRow("nothing") << QRect() << QString();
        QTest::newRow("outside the list") << QRect(-400, -400, 100, 100) << QString();
        QTest::newRow("bottom leading corner")
            << QRect(18, 420, 230, 202) << QStringLiteral("left");
        QTest::newRow("trailing side") << QRect(640, 200, 230, 202) << QStringLiteral("right");
        QTest::newRow("a wide strip at the top")
            << QRect(100, 40, 700, 60) << QStringLiteral("top");
        QTest::newRow("a wide strip at the foot")
            << QRect(100, 560, 700, 60) << QStringLiteral("bottom");
    }
    void bandKeepsRowsClearOfFloatingControls()
    {
        QFETCH(QRect, floating);
        QFETCH(QString, edge);
        Screen s;
        QCOMPARE(s.view->width(), 900);
        QVERIFY(s.view->height() > 640);
        s.view->keepClearOf(floating);
        const QMargins band = s.view->clearBand();
        const QMap<QString, int> sides { { QStringLiteral("left"), band.left() },
            { QStringLiteral("right"), band.right() }, { QStringLiteral("top"), band.top() },
            { QStringLiteral("bottom"), band.bottom() } };
        for (auto it = sides.cbegin(); it != sides.cend(); ++it)
            QVERIFY2((it.value() > 0) == (it.key() == edge), qPrintable(it.key()));
        const QRect viewport = s.view->viewport()->geometry();
        if (!edge.isEmpty()) {
            QVERIFY(!viewport.intersects(floating));
            // The rest of the list stays for the rows.
            QVERIFY(viewport.width() >= BlockListView::kMinBandedRowWidth);
            QVERIFY(viewport.height() >= BlockListView::kMinBandedListHeight);
        }
        // Taken back, the rows get their room again.
        s.view->keepClearOf(QRect());
        QVERIFY(s.view->clearBand().isNull());
        QVERIFY(s.view->viewport()->geometry().contains(viewport));
    }

    // The waveform strip gives way on a narrow row: the text keeps about half the card.
    void narrowRowsKeepRoomForTheText_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest window") << 320;
        QTest::newRow("beside the play controls") << 480;
        QTest::newRow("usual") << 900;
    }
    void narrowRowsKeepRoomForTheText()
    {
        QFETCH(int, width);
        Screen s;
        s.window.resize(width, 760);
        QTRY_COMPARE(s.view->width(), width);
        QTRY_COMPARE(s.view->delegate()
                         .geometry(s.view->rowRect(s.row(0)), s.model().rowValues(s.row(0)))
                         .card.width(),
            s.view->viewport()->width() - 2 * BlockRowDelegate::kOuterPadding);
        const BlockRowGeometry g = s.geometry(s.row(0));
        QVERIFY(!g.strip.isEmpty());
        QVERIFY(g.card.contains(g.strip));
        QVERIFY(g.text.right() < g.strip.left());
        QVERIFY2(g.text.width() >= g.strip.width() - 12,
            qPrintable(
                QStringLiteral("text %1, strip %2").arg(g.text.width()).arg(g.strip.width())));
        if (width >= 900)
            QCOMPARE(g.strip.width(), BlockRowDelegate::kStripWidth);
        // The row is tall enough for its text at that width.
        QVERIFY(g.text.bottom() <= g.card.bottom());
        saveShot(s.window, QStringLiteral("narrow-row-%1").arg(width));
    }

    void rowsUnderTopics()
    {
        Screen s;
        QCOMPARE(s.model().rowCount(), 10);
        QVERIFY(s.view->headerBar()->isHidden());
        const QHash<QString, QRectF> frames = s.anchors.frames(&s.window);
        QVERIFY(frames.contains(QStringLiteral("blockTrim")));
        QVERIFY(frames.contains(QStringLiteral("blockTrash")));
        // The anchors sit on the first speech row's strip and trash.
        const BlockRowGeometry g = s.geometry(s.row(0));
        QCOMPARE(frames.value(QStringLiteral("blockTrash")).toRect(),
            QRect(s.view->viewport()->mapTo(&s.window, g.trash.topLeft()), g.trash.size()));
        saveShot(s.window, QStringLiteral("01-list"));
    }

    // Another theme picked while deleted blocks are hidden: the bar's button takes its ink
    // at once, not at the next edit.
    void anotherThemeTintsTheDeletedButton_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeTintsTheDeletedButton()
    {
        QFETCH(ThemeID, theme);
        Screen s;
        s.click(s.geometry(s.row(2)).trash.center());
        QToolButton* button = s.view->showDeletedButton();
        QVERIFY(!s.view->headerBar()->isHidden());
        s.themes.setThemeID(theme);
        const QColor ink = withOpacity(AppTheme::forID(theme).ink, 60);
        QVERIFY2(button->styleSheet().contains(ink.name(QColor::HexArgb)),
            qPrintable(button->styleSheet()));
        s.themes.setThemeID(ThemeID::green);
    }

    void trashStrikesAndRestores()
    {
        Screen s;
        QSignalSpy resets(&s.model(), &QAbstractItemModel::modelReset);
        s.click(s.geometry(s.row(2)).trash.center());
        QVERIFY(s.f.block(2).isDeleted);
        QCOMPARE(s.f.toast.current()->text, QStringLiteral("ブロックを削除しました"));
        QCOMPARE(s.f.toast.current()->actionLabel, QStringLiteral("取り消す"));
        QCOMPARE(s.model().rowOfBlock(s.f.block(2).id), -1);
        QVERIFY(!s.view->headerBar()->isHidden());
        QCOMPARE(s.view->showDeletedButton()->text(), QStringLiteral("削除済みを表示(1)"));
        s.view->showDeletedButton()->click();
        QCOMPARE(s.view->showDeletedButton()->text(), QStringLiteral("削除済みを隠す"));
        QVERIFY(s.row(2) >= 0);
        QVERIFY(s.model().rowValues(s.row(2)).item.block.isDeleted);
        saveShot(s.window, QStringLiteral("02-deleted-struck"), true);
        s.f.toast.triggerAction();
        QVERIFY(!s.f.block(2).isDeleted);
        QVERIFY(s.view->headerBar()->isHidden());
        QCOMPARE(resets.size(), 0);
        saveShot(s.window, QStringLiteral("03-restored"));
    }

    // Every edit relays the list from cached heights: after each, the rows stack
    // without gaps at the heights their current values ask for.
    void rowsKeepTheirHeightsThroughEdits()
    {
        Screen s;
        const auto rowsFit = [&s] {
            QApplication::processEvents();
            for (int row = 0; row < s.model().rowCount(); ++row) {
                const QRect rect = s.view->rowRect(row);
                if (rect.height() != s.view->delegate().rowHeight(s.model().heightInputs(row)))
                    return false;
                if (row > 0 && rect.top() != s.view->rowRect(row - 1).bottom() + 1)
                    return false;
            }
            return true;
        };
        QVERIFY(rowsFit());
        s.f.list->toggleDelete(s.f.block(2));
        QVERIFY(rowsFit());
        s.f.list->selectAndPlay(s.f.block(3)); // the action bar opens under the row
        QVERIFY(rowsFit());
        s.f.list->setShowDeleted(true);
        QVERIFY(rowsFit());
        s.f.list->setShowDeleted(false);
        s.f.undo.undo();
        QVERIFY(rowsFit());
        s.f.list->toggleDelete(s.f.block(0));
        QVERIFY(rowsFit());
        s.f.undo.undo();
        QVERIFY(rowsFit());
        // A narrower window wraps the texts anew; a lower one moves no row but still
        // lets the last row scroll into view.
        const int wideHeight = s.view->rowRect(s.model().rowCount() - 1).bottom();
        s.window.resize(420, 760);
        QVERIFY(rowsFit());
        QVERIFY(s.view->rowRect(s.model().rowCount() - 1).bottom() > wideHeight);
        s.window.resize(420, 300);
        QVERIFY(rowsFit());
        // The rows and the scroll range may settle on a later pass of the event loop
        // (it failed once on a loaded machine): scroll again until the last row shows.
        QTRY_VERIFY([&] {
            s.view->verticalScrollBar()->setValue(s.view->verticalScrollBar()->maximum());
            return s.view->rowRect(s.model().rowCount() - 1).bottom()
                < s.view->viewport()->height();
        }());
    }

    void foldingTopic()
    {
        Screen s;
        const int header = 0;
        QCOMPARE(s.model().item(header).kind, DisplayItem::Kind::header);
        s.click(s.geometry(header).fold.center());
        const BlockRowValues v = s.model().rowValues(header);
        QVERIFY(v.isFolded);
        QCOMPARE(BlockRowDelegate::topicCountText(v.item.group, v.isFolded),
            QStringLiteral("5 ブロックを畳み中"));
        QCOMPARE(s.model().rowCount(), 5); // A, B and B's three blocks
        saveShot(s.window, QStringLiteral("04-folded"));
        s.click(s.geometry(header).fold.center());
        QCOMPARE(s.model().rowCount(), 10);
    }

    void silenceHandleDrag()
    {
        Screen s;
        const int row = s.row(1);
        const double end = s.f.block(1).end;
        const QPoint start = s.geometry(row).trailingHandle.center();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, {}, start);
        for (int dx = 5; dx <= 30; dx += 5)
            QTest::mouseMove(s.view->viewport(), start + QPoint(dx, 0));
        const BlockRowValues v = s.model().rowValues(row);
        QCOMPARE(v.dragEndOffset, 0.6);
        QCOMPARE(
            BlockRowDelegate::silenceDurationText(v.item.block, v.dragStartOffset, v.dragEndOffset),
            QStringLiteral("無音 2.9 秒"));
        saveShot(s.window, QStringLiteral("05-silence-drag"));
        QCOMPARE(s.f.block(1).end, end); // stored only on release
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, {}, start + QPoint(30, 0));
        QCOMPARE(s.f.block(1).end, end + 0.6);
        QCOMPARE(s.model().rowValues(row).dragEndOffset, 0.0);
        QCOMPARE(s.f.undo.count(), 1);
        // Under 10 points is no drag.
        const QPoint again = s.geometry(row).leadingHandle.center();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, {}, again);
        QTest::mouseMove(s.view->viewport(), again + QPoint(-9, 0));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, {}, again + QPoint(-9, 0));
        QCOMPARE(s.f.undo.count(), 1);
    }

    void menusByKind()
    {
        Screen s;
        // Playing: the menu stops it when it opens.
        s.click(s.geometry(s.row(0)).card.center());
        QVERIFY(s.f.errors.isEmpty());
        QVERIFY(s.f.player.isPlaying());
        QVERIFY(s.model().rowValues(s.row(0)).showsActionBar);
        QTRY_COMPARE(s.f.player.currentBlockID(), s.f.block(0).id);
        QVERIFY(s.model().rowValues(s.row(0)).isCurrent);
        saveShot(s.window, QStringLiteral("06-selected-playing"));
        QMenu* speechMenu = s.view->showContextMenu(s.geometry(s.row(0)).text.center());
        QVERIFY(QTest::qWaitForWindowExposed(speechMenu));
        QVERIFY(!s.f.player.isPlaying());
        QCOMPARE(titles(speechMenu),
            (QStringList { "テロップ(テキスト)を編集", "人物 / カメラを切り替え", "-",
                "再生位置で分割", "中央で分割", "-", "サウンドを挿入(この後ろに)", "-", "削除" }));
        saveShot(*speechMenu, QStringLiteral("07-menu-speech"));
        speechMenu->close();

        QMenu* silenceMenu = s.view->showContextMenu(s.geometry(s.row(1)).card.center());
        QVERIFY(QTest::qWaitForWindowExposed(silenceMenu));
        QCOMPARE(titles(silenceMenu),
            (QStringList { "再生位置で分割", "中央で分割", "-", "サウンドを挿入(この後ろに)", "-",
                "削除", "-", "この区間を文字起こし", "すべての無音ブロックを削除" }));
        saveShot(*silenceMenu, QStringLiteral("08-menu-silence"));
        silenceMenu->close();

        QMenu* soundMenu = s.view->showContextMenu(s.geometry(s.row(3)).card.center());
        QVERIFY(QTest::qWaitForWindowExposed(soundMenu));
        QCOMPARE(titles(soundMenu), (QStringList { "サウンドを挿入(この後ろに)", "-", "削除" }));
        QCOMPARE(titles(soundMenu->actions().at(0)->menu()),
            QStringList { "プリセットなし(ツールバー「サウンド」で登録)" });
        saveShot(*soundMenu, QStringLiteral("09-menu-sound"));
        soundMenu->close();

        // A preset's name reads as typed, "&" included.
        saveSoundPresets(s.f.defaults,
            { SoundPreset { QStringLiteral("0F2C4B1E-3D5A-4E6F-8A9B-0C1D2E3F4A5B"),
                QStringLiteral("Q&A"), SoundPresetKind::SoundEffect, QStringLiteral("qa.wav") } });
        soundMenu = s.view->showContextMenu(s.geometry(s.row(3)).card.center());
        QVERIFY(QTest::qWaitForWindowExposed(soundMenu));
        QCOMPARE(soundMenu->actions().at(0)->menu()->actions().first()->iconText(),
            QStringLiteral("Q&A"));
        soundMenu->close();

        QMenu* topicMenu = s.view->showContextMenu(s.geometry(0).card.center());
        QVERIFY(QTest::qWaitForWindowExposed(topicMenu));
        QCOMPARE(titles(topicMenu),
            (QStringList { "このトピックから再生", "トピック内のブロックを削除",
                "トピック内のブロックを復元", "-", "グループ解除" }));
        saveShot(*topicMenu, QStringLiteral("10-menu-topic"));
        topicMenu->close();

        // The silence menu hands the block to the window's re-transcription.
        QMenu* again = s.view->showContextMenu(s.geometry(s.row(1)).card.center());
        again->actions().at(7)->trigger();
        QCOMPARE(s.f.transcribed.size(), 1);
        QCOMPARE(s.f.transcribed.at(0).id, s.f.block(1).id);
    }

    void aFieldKeepsBackspaceTheListDeletes()
    {
        Screen s;
        s.f.list->setSelectedID(s.f.block(0).id);
        s.other->setFocus();
        QTRY_VERIFY(s.other->hasFocus());
        QTest::keyClick(s.other, Qt::Key_Backspace);
        QTest::keyClick(s.other, Qt::Key_Delete);
        QVERIFY(!s.f.block(0).isDeleted);
        s.view->setFocus();
        QTRY_VERIFY(s.view->hasFocus());
        QTest::keyClick(s.view, Qt::Key_Backspace);
        QVERIFY(s.f.block(0).isDeleted);
        QTest::keyClick(s.view, Qt::Key_Down);
        QCOMPARE(s.f.list->selectedID(), s.f.block(1).id);
    }

    void channelGainsPopover()
    {
        Screen s;
        const int row = s.row(0);
        s.click(s.geometry(row).gains.center());
        AnchoredPopover* popover = s.view->openPopover();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        auto* gains = qobject_cast<BlockChannelGainsView*>(popover->content());
        QVERIFY(gains);
        QCOMPARE(gains->gains(), (QList<double> { 1, 1 }));
        QVERIFY(!gains->resetButton()->isEnabled());
        QCOMPARE(gains->percentLabel(0)->text(), QStringLiteral("100%"));
        gains->setGain(0, 0.29);
        QCOMPARE(gains->percentLabel(0)->text(), QStringLiteral("28%"));
        QCOMPARE(s.f.block(0).channelGains, (QList<double> { 0.29, 1, 1, 1 }));
        QCOMPARE(s.f.undo.count(), 0);
        saveShot(*popover, QStringLiteral("11-gains-popover"));
        gains->toggleMute(1);
        QCOMPARE(s.f.block(0).channelGains, (QList<double> { 0.29, 0, 1, 1 }));
        QCOMPARE(s.f.undo.count(), 1);
        popover->close();
        QCOMPARE(s.f.undo.count(), 1);
        s.f.undo.undo();
        QCOMPARE(s.f.block(0).channelGains, std::nullopt);
    }

    void captionSheet()
    {
        Screen s;
        s.f.list->setEditingBlock(s.f.block(0));
        CaptionEditSheet* sheet = s.view->openSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->editor()->toPlainText(), s.f.block(0).text);
        sheet->editor()->setPlainText(QStringLiteral("  新しいテロップ\n"));
        saveShot(*sheet, QStringLiteral("12-caption-sheet"));
        sheet->save();
        QCOMPARE(s.f.block(0).text, QStringLiteral("新しいテロップ"));
        QTRY_VERIFY(!s.f.list->editingBlock());
    }

    void inlineBarSplits()
    {
        Screen s;
        s.f.list->setSelectedID(s.f.block(5).id);
        const BlockRowGeometry g = s.geometry(s.row(5));
        QCOMPARE(g.pills.size(), 3);
        s.click(g.pills.at(1).first.center());
        QCOMPARE(s.f.project().blocks.size(), 9);
        QCOMPARE(s.f.toast.current()->text, QStringLiteral("ブロックを分割しました"));
        saveShot(s.window, QStringLiteral("13-split"), true);
    }
};

QUILTRA_TEST_MAIN(BlockListViewTest)
#include "tst_BlockListView.moc"
