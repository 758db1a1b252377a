/*
 * Draws the editor's toolbar and opens the dialogs and sheets that its commands need. The view
 * owns a TransportBar that holds the state and does the work: clicks call into it, its
 * stateChanged signal brings refresh() back to read everything anew, and its request signals each
 * open one surface, whose answer goes back to the bar. The tools menu is filled when it is about
 * to show and compared again on state changes while open. Colours live in style sheets and icons,
 * so a palette change runs restyle() and then refresh(). In a compact window the topic toggle
 * moves out of the scrolling row to a pinned place beside it.
 */
#include "editor/toolbar/TransportBarView.h"

#include "assist/EditShortcutsSheet.h"
#include "assist/ShortsSheet.h"
#include "assist/ShowNotesSheet.h"
#include "audio/ChannelDenoiseSheet.h"
#include "audio/PlaybackEngine.h"
#include "editor/ProjectViewModel.h"
#include "editor/toolbar/PendingEpisodeBuilder.h"
#include "editor/toolbar/SoundPresetPickerSheet.h"
#include "editor/toolbar/ToolsPanel.h"
#include "editor/toolbar/TransportTimeText.h"
#include "editor/toolbar/UndoRedoButtons.h"
#include "editor/toolbar/VideoExportOptionsSheet.h"
#include "model/QuiltraDocument.h"
#include "ui/AlertDialog.h"
#include "ui/AppTheme.h"
#include "ui/SizeClass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>

namespace
{

constexpr int kFadeWidth = 22;

QColor bgBottomSoft()
{
    return withOpacity(AppTheme::current().bgBottom, 30);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(22);
    // restyle() finds the dividers by this name, since no pointers to them are kept.
    line->setObjectName(QStringLiteral("barDivider"));
    return line;
}

// The gradient over the scrolling row's trailing edge; clicks go through it.
class FadeEdge final : public QWidget
{
public:
    explicit FadeEdge(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        QColor clear = bgBottomSoft();
        // Both stops use the same colour and differ only in alpha, so the row fades from fully
        // visible on the left into the bar's tint on the right.
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(1, bgBottomSoft());
        p.fillRect(rect(), g);
    }
};

QString saveFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation() can return an empty string; the home folder then stands in, so a dialog
    // always gets a starting folder.
    return music.isEmpty() ? QDir::homePath() : music;
}

} // namespace

TransportBarView::TransportBarView(
    ProjectViewModel& model, TransportBar::Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_bar(new TransportBar(model, std::move(hooks), this))
{
    setObjectName(QStringLiteral("transportBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the viewport, which gives the stretch inside it room to push the
    // right-hand items to the edge. When the viewport is narrower than the row's minimum, the row
    // keeps that minimum and scrolls, with both scroll bars hidden.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // buildRow() takes the model and hooks from m_bar, which the initializer list has already
    // created.
    m_row = buildRow();
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    // Not part of the layout: applyLayout() places it by hand over the scroll area.
    m_fade = new FadeEdge(this);

    // A child of the bar, not of the row, so it stays in reach however far the row is scrolled.
    m_pinnedToggle = makeTopicToggle(this, true);
    layout->addWidget(m_pinnedToggle);

    connect(m_bar, &TransportBar::stateChanged, this, [this] {
        refresh();
        // Queued: the change may come from a row of the menu, still inside its signal.
        if (m_toolsMenu->isVisible())
            QMetaObject::invokeMethod(
                this, &TransportBarView::followOpenToolsMenu, Qt::QueuedConnection);
    });
    connect(m_bar, &TransportBar::exportFormatRequested, this, [this] { presentExportFormat(); });
    connect(m_bar, &TransportBar::exportCompleted, this, [this] { presentExportCompleted(); });
    connect(m_bar, &TransportBar::subtitleSaveRequested, this, [this] { presentSubtitleSave(); });
    connect(m_bar, &TransportBar::presetKindRequested, this, [this] { presentPresetKind(); });
    connect(m_bar, &TransportBar::videoImportRequested, this, [this] { presentVideoImporter(); });
    connect(m_bar, &TransportBar::videoExportOptionsRequested, this,
        [this] { presentVideoExportOptions(); });
    connect(m_bar, &TransportBar::exportedVideoSaveRequested, this,
        [this] { presentExportedVideoSave(); });
    connect(m_bar, &TransportBar::editShortcutsRequested, this, [this] { presentEditShortcuts(); });
    connect(m_bar, &TransportBar::showNotesRequested, this, [this] { presentShowNotes(); });
    connect(m_bar, &TransportBar::shortsRequested, this, [this] { presentShorts(); });
    // These three touch widgets made above, so they come last. restyle() sets the theme's look and
    // refresh() fills in texts, icons and enabled states for the first time.
    applyLayout();
    restyle();
    refresh();
}

// Writes the current theme's colours into style sheets and icons as fixed values. Nothing here
// follows the theme by itself, so the method must run again after each theme change. Colours that
// also depend on playback or status are left to refresh().
void TransportBarView::restyle()
{
    const AppTheme theme = AppTheme::current();
    // The bar's bordered buttons; the play button sets its own look.
    m_row->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 7px;"
                       " padding: 4px 8px; color: %3; }"
                       "QToolButton:hover { border-color: %4; }"
                       "QToolButton:disabled { color: %5; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(withOpacity(theme.cardFill, 70).name(QColor::HexArgb),
                withOpacity(theme.ink, 18).name(QColor::HexArgb), theme.ink.name(),
                theme.accentLight.name(), withOpacity(theme.ink, 35).name(QColor::HexArgb)));
    // Covers the dividers inside the row, including the one beside the close button when that
    // exists.
    for (QFrame* line : m_row->findChildren<QFrame*>(QStringLiteral("barDivider")))
        line->setStyleSheet(
            QStringLiteral("color: %1;").arg(withOpacity(theme.ink, 18).name(QColor::HexArgb)));
    // m_close is set only when the model has an onClose handler; the cast of a null pointer gives
    // null and the icon is skipped.
    if (auto* close = qobject_cast<QToolButton*>(m_close))
        close->setIcon(symbols::icon(QStringLiteral("xmark"), theme.accentLight, 16));
    // A widget's own style sheet takes precedence over the row's. The radius of 17 is half the
    // button's fixed 34, which makes it round.
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2;"
                                         " border-radius: 17px; }"
                                         "QToolButton:disabled { background: %3; }")
                              .arg(theme.cardFill.name(QColor::HexArgb),
                                  withOpacity(theme.ink, 18).name(QColor::HexArgb),
                                  withOpacity(theme.cardFill, 50).name(QColor::HexArgb)));
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(theme.ink.name()));
    m_total->setStyleSheet(
        QStringLiteral("color: %1;").arg(withOpacity(theme.ink, 45).name(QColor::HexArgb)));
    m_tools->setIcon(symbols::icon(QStringLiteral("slider.horizontal.3"), theme.accentLight, 18));
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: %1; }").arg(theme.accentBright.name()));
    m_statusCaption->setStyleSheet(
        QStringLiteral("color: %1;").arg(withOpacity(theme.ink, 45).name(QColor::HexArgb)));
    // Null when the model offers no undo controller, as buildRow() then makes no buttons.
    if (auto* undo = qobject_cast<UndoRedoButtons*>(m_undoButtons))
        undo->retint();
    m_hosting->setIcon(
        symbols::icon(QStringLiteral("antenna.radiowaves.left.and.right"), theme.accentLight, 16));
    m_topicToggle->setIcon(symbols::icon(QStringLiteral("sidebar.right"), theme.accentLight, 16));
    m_pinnedToggle->setIcon(symbols::icon(QStringLiteral("sidebar.right"), theme.accentLight, 15));
    // This toggle sits outside m_row, so the row's style sheet does not reach it and it needs its
    // own.
    m_pinnedToggle->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                                 " border-left: 1px solid %2; }")
                                      .arg(bgBottomSoft().name(QColor::HexArgb),
                                          withOpacity(theme.ink, 12).name(QColor::HexArgb)));
}

// Palette events can arrive while the constructor is still building. The pinned toggle is the last
// widget that restyle() needs, so its presence shows that the others exist too.
void TransportBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange && m_pinnedToggle) {
        restyle();
        // The play icon and the status text colour are set there, not in restyle().
        refresh();
    }
}

// Builds the scrolling row from left to right and stores the widgets that restyle() and refresh()
// update later. The row starts without a parent; the scroll area takes ownership in setWidget().
QWidget* TransportBarView::buildRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("toolRow"));
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(14, 6, 14, 6);
    items->setSpacing(12);
    ProjectViewModel& model = m_bar->model();

    // The handler is tested here to decide whether the button exists, and again on each click,
    // because it may have been cleared since. The click handler holds the model by reference, so
    // the model has to outlive this view.
    if (model.onClose) {
        auto* close = new QToolButton(row);
        close->setText(QStringLiteral("閉じる"));
        close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        close->setToolTip(QStringLiteral("閉じる"));
        connect(close, &QToolButton::clicked, this, [&model] {
            if (model.onClose)
                model.onClose();
        });
        items->addWidget(close);
        items->addWidget(divider(row));
        m_close = close;
    }

    // Transport: the round play button and the time readout.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(12);
    m_play = new QToolButton(row);
    m_play->setFixedSize(34, 34);
    m_play->setIconSize(QSize(13, 13));
    connect(m_play, &QToolButton::clicked, this, [this] { m_bar->togglePlayback(); });
    transport->addWidget(m_play);
    auto* readout = new QHBoxLayout;
    readout->setSpacing(6);
    // Gets the player's clock directly. refresh() updates the total beside it but never this
    // readout.
    m_time = new TransportTimeText(model.player().clock(), row);
    QFont timeFont = textFont(TextStyle::title3, QFont::Bold);
    m_time->setFont(timeFont);
    readout->addWidget(m_time, 0, Qt::AlignBaseline);
    m_total = new QLabel(row);
    QFont totalFont = textFont(TextStyle::caption);
    m_total->setFont(totalFont);
    readout->addWidget(m_total, 0, Qt::AlignBaseline);
    transport->addLayout(readout);
    items->addLayout(transport);
    items->addWidget(divider(row));

    m_tools = new QToolButton(row);
    m_tools->setObjectName(QStringLiteral("tourTools"));
    m_tools->setToolTip(QStringLiteral("取り込み・文字起こし・マーカー・ノイズ除去・書き出しなど"));
    m_tools->setAccessibleName(QStringLiteral("ツール"));
    // A plain click opens the menu, with no separate arrow or long press.
    m_tools->setPopupMode(QToolButton::InstantPopup);
    m_toolsMenu = new QMenu(m_tools);
    m_tools->setMenu(m_toolsMenu);
    // Rows are rebuilt at each opening so they match the current state. Presets are reloaded
    // first, so that the rows are built from the fresh list.
    connect(m_toolsMenu, &QMenu::aboutToShow, this, [this] {
        m_bar->reloadSoundPresets();
        populateToolsMenu();
    });
    items->addWidget(m_tools);
    // Takes up the spare width, so the tools button stays left and the status, undo, hosting and
    // topic items gather at the right.
    items->addStretch(1);
    items->addSpacing(6);

    items->addWidget(buildStatusArea(row));
    if (SessionUndoController* undo = model.undo()) {
        m_undoButtons = new UndoRedoButtons(*undo, row);
        items->addWidget(m_undoButtons);
    }
    m_hosting = new QToolButton(row);
    m_hosting->setText(QStringLiteral("ホスティング"));
    m_hosting->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_hosting->setToolTip(QStringLiteral("Orvanta Studio ホスティング(番組の公開・管理)"));
    // The publishing panel comes with its own work; until then the button rests.
    m_hosting->setEnabled(bool(m_bar->hooks().presentHosting));
    connect(m_hosting, &QToolButton::clicked, this, [this] { m_bar->openHosting(); });
    items->addWidget(m_hosting);
    m_topicToggle = makeTopicToggle(row, false);
    items->addWidget(m_topicToggle);
    return row;
}

// Puts the spinner, progress bar, caption and text side by side. refresh() shows the spinner, the
// progress bar or the caption according to the status kind, while the text stays in place for all
// of them.
QWidget* TransportBarView::buildStatusArea(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new QProgressBar(area);
    // An equal minimum and maximum makes QProgressBar show a busy animation instead of a value.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(28, 6);
    m_spinner->setTextVisible(false);
    row->addWidget(m_spinner);
    m_progress = new QProgressBar(area);
    // Thousandths, because the bar takes whole numbers and the status gives a fraction.
    m_progress->setRange(0, 1000);
    m_progress->setFixedSize(70, 6);
    m_progress->setTextVisible(false);
    row->addWidget(m_progress);
    m_statusCaption = new QLabel(QStringLiteral("編集後の尺"), area);
    m_statusCaption->setFont(textFont(TextStyle::caption2));
    row->addWidget(m_statusCaption);
    m_statusText = new QLabel(area);
    // Keeps QLabel from reading a status text that contains markup as rich text.
    m_statusText->setTextFormat(Qt::PlainText);
    row->addWidget(m_statusText);
    return area;
}

// Makes either form of the topic button. Both call the same toggle on the bar; they differ in
// label, and the pinned one also gets a fixed size and a flat look. applyLayout() shows one of
// them at a time.
QToolButton* TransportBarView::makeTopicToggle(QWidget* parent, bool pinned)
{
    auto* toggle = new QToolButton(parent);
    const QString label = pinned ? QStringLiteral("トピックパネルを開閉")
                                 : QStringLiteral("トピックプランナーを開閉");
    toggle->setToolTip(pinned ? label : QStringLiteral("トピックプランナー"));
    toggle->setAccessibleName(label);
    if (pinned) {
        toggle->setFixedSize(44, 40);
        toggle->setAutoRaise(true);
    }
    connect(toggle, &QToolButton::clicked, this, [this] { m_bar->toggleTopicPanel(); });
    return toggle;
}

void TransportBarView::populateToolsMenu()
{
    // The menu's actions run on the bar, but these four need a dialog or sheet with this view as
    // parent, so they are handed over as callbacks.
    ToolsPanel::Presenters presenters;
    presenters.transcriptionChoice = [this] { presentTranscriptionChoice(); };
    presenters.channelDenoise = [this] { presentChannelDenoise(); };
    presenters.soundPicker = [this] { presentSoundPicker(); };
    presenters.presetImporter = [this] { presentPresetImporter(); };
    ToolsPanel::populate(*m_toolsMenu, *m_bar, presenters);
}

namespace
{

// What a menu shows: its rows, their states and their submenus.
QStringList menuRows(const QMenu& menu)
{
    // One string per action, in menu order. An enabled, unchecked row called Export becomes
    // "Export|0|1|0": not a separator, enabled, not checked. Comparing two such lists tells
    // whether the menus would look the same in these respects.
    QStringList rows;
    for (const QAction* a : menu.actions()) {
        rows.append(QStringLiteral("%1|%2|%3|%4")
                        .arg(a->text())
                        .arg(a->isSeparator())
                        .arg(a->isEnabled())
                        .arg(a->isChecked()));
        // Submenu rows follow directly after their parent, so a change deep inside also makes the
        // lists differ.
        if (a->menu())
            rows += menuRows(*a->menu());
    }
    return rows;
}

} // namespace

void TransportBarView::followOpenToolsMenu()
{
    // The call was queued, so the menu may have closed in the meantime. Its next opening fills it
    // anyway.
    if (!m_toolsMenu->isVisible())
        return;
    // A throwaway menu built from the current state for comparison only. It is never shown, so it
    // can do without the presenters.
    QMenu drawn;
    ToolsPanel::populate(drawn, *m_bar, {});
    // Rebuilt only on a change, so an open submenu stays while a status text ticks.
    if (menuRows(drawn) != menuRows(*m_toolsMenu))
        populateToolsMenu();
}

// Switches between the wide and the compact arrangement from m_compact. It must run again whenever
// the scroll area moves or changes size, since the fade is placed from that geometry.
void TransportBarView::applyLayout()
{
    m_topicToggle->setVisible(!m_compact);
    m_pinnedToggle->setVisible(m_compact);
    m_fade->setVisible(m_compact);
    if (m_compact) {
        const QRect area = m_scroll->geometry();
        // QRect::right() is the last pixel inside, hence the + 1. For an area from x 0 with width
        // 300, right() is 299 and the fade starts at 278, covering 278 to 299.
        m_fade->setGeometry(area.right() - kFadeWidth + 1, area.top(), kFadeWidth, area.height());
        m_fade->raise();
    }
}

void TransportBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window's width decides, not the bar's own.
    const bool compact = isCompactWidth(window()->width());
    if (compact != m_compact) {
        m_compact = compact;
        // The row's own size changes with the toggle: let the layout settle first.
        applyLayout();
        // Applies the pending layout at once. Without it the applyLayout() below would place the
        // fade from the scroll area's geometry before the toggle appeared or went away.
        layout()->activate();
    }
    // Runs on every resize, even when the mode stays the same, to keep the fade on the moving
    // edge.
    applyLayout();
}

void TransportBarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), bgBottomSoft());
    // A hairline along the bottom. The layout's bottom margin of 1 keeps child widgets from
    // covering it.
    p.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(AppTheme::current().ink, 9));
}

// Pulls the whole visible state from the bar instead of tracking what changed, so it can be called
// at any time after construction.
void TransportBarView::refresh()
{
    const AppTheme theme = AppTheme::current();
    const bool playing = m_bar->model().player().isPlaying();
    m_play->setIcon(symbols::icon(
        playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), theme.ink, 13));
    m_play->setAccessibleName(playing ? QStringLiteral("停止") : QStringLiteral("再生"));
    // The tooltip repeats the accessible name, so both switch together between play and stop.
    m_play->setToolTip(m_play->accessibleName());
    m_play->setEnabled(m_bar->canPlay());
    m_total->setText(QStringLiteral("/ ") + formatHMS(m_bar->sourceLength()));

    const TransportBar::Status status = m_bar->status();
    const bool idle = status.kind == TransportBar::Status::Kind::idle;
    m_spinner->setVisible(status.kind == TransportBar::Status::Kind::spinner);
    m_progress->setVisible(status.kind == TransportBar::Status::Kind::progress);
    // A progress of 0.437 becomes 437 of 1000; the conversion drops any remaining fraction.
    m_progress->setValue(int(status.progress * 1000));
    m_statusCaption->setVisible(idle);
    m_statusText->setText(status.text);
    // The idle text is bold and accented, next to its caption; for other kinds it is plain and
    // dimmed.
    QFont font = idle ? textFont(TextStyle::caption, QFont::Bold) : textFont(TextStyle::caption);
    m_statusText->setFont(font);
    m_statusText->setStyleSheet(QStringLiteral("color: %1;")
                                    .arg(idle ? theme.accentBright.name()
                                              : withOpacity(theme.ink, 60).name(QColor::HexArgb)));
}

// Surfaces

void TransportBarView::presentExportFormat()
{
    // Either format goes straight to exportAudio(); cancelling has no action attached.
    QList<AlertDialog::Button> buttons {
        { QStringLiteral("WAV(無圧縮 24bit)"), AlertDialog::Role::normal,
            [this] { m_bar->exportAudio(ExportFormat::Wav); } },
        { QStringLiteral("M4A(AAC 192kbps)"), AlertDialog::Role::normal,
            [this] { m_bar->exportAudio(ExportFormat::M4a); } },
        { QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} },
    };
    AlertDialog::present(
        this, QStringLiteral("書き出し形式"), m_bar->exportFormatMessage(), std::move(buttons));
}

void TransportBarView::presentExportCompleted()
{
    // The file is optional. Without one the dialog still opens, with an empty message.
    const std::optional<QString>& file = m_bar->exportedFile();
    QList<AlertDialog::Button> buttons;
    // Publishing is offered only when a hosting hook is present, the same condition that enables
    // the hosting button.
    if (m_bar->hooks().presentHosting)
        buttons.append({ QStringLiteral("Orvanta Studio で公開"), AlertDialog::Role::normal,
            [this] { m_bar->publishExportedEpisode(); } });
    buttons.append({ QStringLiteral("ファイルに保存"), AlertDialog::Role::defaultAction,
        [this] { presentExportedFileSave(); } });
    buttons.append({ QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} });
    AlertDialog::present(this, QStringLiteral("書き出しが完了しました"),
        file ? QFileInfo(*file).fileName() : QString(), std::move(buttons));
}

// Shared by the audio, subtitle and video exports. It suggests the waiting file's name and reports
// through done: the chosen path when accepted, or an empty value when dismissed. This method moves
// no file itself. If there is no file, no dialog opens and done is not called.
void TransportBarView::presentSaveDialog(
    const std::optional<QString>& file, std::function<void(const std::optional<QString>&)> done)
{
    if (!file)
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("ファイルに保存"),
        saveFolder() + QLatin1Char('/') + QFileInfo(*file).fileName());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension keeps the export's, so players still know the file.
    dialog->setDefaultSuffix(QFileInfo(*file).suffix());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("fileMover"));
    connect(
        dialog, &QFileDialog::fileSelected, this, [done](const QString& target) { done(target); });
    // Dismissal is reported as well, so the bar learns that the waiting file will not be saved.
    connect(dialog, &QFileDialog::rejected, this, [done] { done(std::nullopt); });
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing; done
    // runs later from its signals.
    dialog->open();
}

void TransportBarView::presentExportedFileSave()
{
    // The two outcomes map to separate calls on the bar. The subtitle and video variants follow
    // the same pattern.
    presentSaveDialog(m_bar->exportedFile(), [this](const std::optional<QString>& target) {
        if (target)
            m_bar->saveExportedFileTo(*target);
        else
            m_bar->cancelExportedFileSave();
    });
}

void TransportBarView::presentSubtitleSave()
{
    presentSaveDialog(m_bar->subtitleFile(), [this](const std::optional<QString>& target) {
        if (target)
            m_bar->saveSubtitleTo(*target);
        else
            m_bar->cancelSubtitleSave();
    });
}

void TransportBarView::presentVideoImporter()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("動画を取り込み"), saveFolder(),
        QStringLiteral(
            "動画 (*.mov *.mp4 *.m4v *.mkv *.avi *.webm *.mpg *.mpeg *.mts *.m2ts *.3gp)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("videoImporter"));
    // Only a chosen file is passed on; dismissing the dialog leaves the bar untouched.
    connect(dialog, &QFileDialog::fileSelected, this,
        [this](const QString& path) { m_bar->importVideoFile(path); });
    dialog->open();
}

void TransportBarView::presentVideoExportOptions()
{
    // The edited length is worked out once, when the sheet opens, from the project's blocks at
    // that moment.
    auto* sheet = new VideoExportOptionsSheet(
        *m_bar, editedDuration(m_bar->document().project().blocks), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("videoExportOptions"));
    sheet->open();
}

void TransportBarView::presentExportedVideoSave()
{
    // Opened by finishVideoExport(), which stores the path before it emits the signal that leads
    // here.
    presentSaveDialog(m_bar->exportedVideoFile(), [this](const std::optional<QString>& target) {
        if (target)
            m_bar->saveExportedVideoTo(*target);
        else
            m_bar->cancelExportedVideoSave();
    });
}

void TransportBarView::presentTranscriptionChoice()
{
    QList<AlertDialog::Button> buttons;
    // The bar supplies both the titles and the actions, so a new method of transcription needs no
    // change here.
    for (const TransportBar::Choice& choice : m_bar->transcriptionChoices())
        buttons.append({ choice.title, AlertDialog::Role::normal, choice.action });
    buttons.append({ QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} });
    AlertDialog::present(this, QStringLiteral("文字起こしの方法"),
        m_bar->transcriptionChoiceMessage(), std::move(buttons));
}

void TransportBarView::presentPresetImporter()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("プリセットを登録"), saveFolder(),
        QStringLiteral("音声ファイル (*.wav *.mp3 *.m4a *.aif *.aiff)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("presetImporter"));
    // The chosen path is only handed to the bar. The kind is asked separately in
    // presentPresetKind(), when the bar emits presetKindRequested.
    connect(dialog, &QFileDialog::fileSelected, this,
        [this](const QString& path) { m_bar->choosePresetFile(path); });
    dialog->open();
}

void TransportBarView::presentPresetKind()
{
    const std::optional<QString>& pending = m_bar->pendingPresetPath();
    // completeBaseName() strips only the last suffix: "intro.v2.wav" is shown as "intro.v2".
    const QString base = pending ? QFileInfo(*pending).completeBaseName() : QString();
    QList<AlertDialog::Button> buttons {
        { QStringLiteral("SE/ジングル"), AlertDialog::Role::normal,
            [this] { m_bar->registerPendingPreset(SoundPresetKind::SoundEffect); } },
        { QStringLiteral("BGM"), AlertDialog::Role::normal,
            [this] { m_bar->registerPendingPreset(SoundPresetKind::Bgm); } },
        { QStringLiteral("キャンセル"), AlertDialog::Role::cancel,
            [this] { m_bar->cancelPresetKind(); } },
    };
    AlertDialog::present(this, QStringLiteral("プリセットの種類"),
        QStringLiteral("「") + base + QStringLiteral("」を番組プリセットとして登録します。"),
        std::move(buttons));
}

void TransportBarView::presentChannelDenoise()
{
    QStringList names;
    QList<double> initial;
    // Names and amounts are filled in the same pass, so an index means the same channel in both
    // lists.
    for (const ChannelStrip& strip : m_bar->denoiseChannelList()) {
        names.append(strip.name);
        // A channel with no stored amount starts at 0.55; a stored 0 is kept, since value_or()
        // only replaces a missing value.
        initial.append(strip.denoiseAmount.value_or(0.55));
    }
    auto* sheet = new ChannelDenoiseSheet(
        names, initial, m_bar->isDenoising(),
        [this](const QList<double>& amounts) { m_bar->applyChannelDenoise(amounts); }, this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void TransportBarView::presentEditShortcuts()
{
    auto* sheet = new EditShortcutsSheet(m_bar->document(), m_bar->undoStack(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void TransportBarView::presentShowNotes()
{
    // get() passes a plain pointer, so ownership of the language model stays with the services.
    auto* sheet = new ShowNotesSheet(
        m_bar->document(), m_bar->model().services().languageModel.get(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void TransportBarView::presentShorts()
{
    const QString& path = m_bar->model().documentPath();
    // The export may end after this window is gone; then there is nobody to tell.
    const QPointer<ProjectViewModel> model(&m_bar->model());
    auto* sheet = new ShortsSheet(m_bar->document(),
        path.isEmpty() ? std::nullopt : std::optional<QString>(path), m_bar->primaryAudioPath(),
        [model](const QString& message) {
            if (model)
                model->showError(message);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("shortsSheet"));
    sheet->open();
}

void TransportBarView::presentSoundPicker()
{
    // The sheet receives the presets as the bar has them now, and a chosen preset goes back to
    // insertSound().
    auto* sheet = new SoundPresetPickerSheet(
        m_bar->soundPresets(), [this](const SoundPreset& preset) { m_bar->insertSound(preset); },
        nullptr, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
