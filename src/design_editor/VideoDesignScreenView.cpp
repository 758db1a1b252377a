/*
 * Lays out the design screen in one of two arrangements chosen by width, and shows the dialogs
 * that the screen's state asks for. That state lives in VideoDesignView: its change signals
 * rebuild the bar by the canvas, open a file dialog or show an alert, and the end of a dialog
 * writes the matching state back. Crossing the width threshold builds a new canvas, bar and
 * properties panel, so pointers to the old ones must not be kept.
 */
#include "design_editor/VideoDesignScreenView.h"

#include "design_editor/DesignImageFiles.h"
#include "design_editor/DesignPropertiesView.h"
#include "design_editor/DesignScreenActions.h"
#include "design_editor/DesignTemplateActions.h"
#include "design_editor/LayerEditControlsView.h"
#include "design_editor/VideoDesignView.h"
#include "ui/AlertDialog.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/SizeClass.h"
#include "ui/ThemeColors.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

using Role = AlertDialog::Role;

} // namespace

QStringList VideoDesignScreenView::imageFilters()
{
    return { designimagefiles::nameFilter() };
}

QStringList VideoDesignScreenView::movieFilters()
{
    return { QStringLiteral(
        "ムービー (*.mov *.mp4 *.m4v *.mkv *.avi *.webm *.mpg *.mpeg *.mts *.m2ts *.3gp)") };
}

QStringList VideoDesignScreenView::templateFilters()
{
    // The dialog starts with the first filter, so that one covers both file kinds.
    return { QStringLiteral("番組テンプレート (*.ovtemplate *.json)"),
        QStringLiteral("番組テンプレート (*.ovtemplate)"), QStringLiteral("JSON (*.json)") };
}

VideoDesignScreenView::VideoDesignScreenView(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("videoDesignScreen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The wide arrangement is wider than the narrow threshold: without a minimum of
    // our own its minimum would keep the window from ever reaching the narrow one.
    setMinimumSize(280, 240);
    arrange(isCompactWidth(width()));

    // These four states decide what refreshCanvasBar() puts into the bar, so a change in one of
    // them rebuilds its content.
    connect(&m_screen, &VideoDesignView::editingTextTargetChanged, this,
        &VideoDesignScreenView::refreshCanvasBar);
    connect(&m_screen, &VideoDesignView::editingOverlayIDChanged, this,
        &VideoDesignScreenView::refreshCanvasBar);
    connect(&m_screen, &VideoDesignView::editingFocusIDChanged, this,
        &VideoDesignScreenView::refreshCanvasBar);
    connect(&m_screen, &VideoDesignView::editingItemIDChanged, this,
        &VideoDesignScreenView::refreshCanvasBar);

    // The same signals also report a flag going back to false once a dialog has ended; only a flag
    // that is set opens an importer.
    const auto whenSet = [this](bool set, Importer importer) {
        if (set)
            openImporter(importer);
    };
    connect(&m_screen, &VideoDesignView::importerPresentedChanged, this,
        [this, whenSet] { whenSet(m_screen.isImporterPresented(), Importer::image); });
    connect(&m_screen, &VideoDesignView::itemImporterPresentedChanged, this,
        [this, whenSet] { whenSet(m_screen.isItemImporterPresented(), Importer::item); });
    connect(&m_screen, &VideoDesignView::videoImporterPresentedChanged, this,
        [this, whenSet] { whenSet(m_screen.isVideoImporterPresented(), Importer::video); });
    connect(&m_screen, &VideoDesignView::templateImporterPresentedChanged, this, [this, whenSet] {
        whenSet(m_screen.isTemplateImporterPresented(), Importer::showTemplate);
    });

    // The six requests share one slot that reads the state and not the signal. A request made
    // while another alert is open is therefore kept: showNextAlert() looks again after that alert
    // closes.
    for (auto signal : { &VideoDesignView::savePromptPresentedChanged,
             &VideoDesignView::importErrorChanged, &VideoDesignView::itemPendingDeleteChanged,
             &VideoDesignView::overlayPendingDeleteChanged,
             &VideoDesignView::focusPendingDeleteChanged,
             &VideoDesignView::topicPendingDeleteChanged })
        connect(&m_screen, signal, this, &VideoDesignScreenView::showNextAlert);
}

VideoDesignScreenView::~VideoDesignScreenView()
{
    // Dialogs still open must not call back into a screen that is going.
    if (m_alert)
        m_alert->disconnect(this);
    delete m_alert;
    delete m_fileDialog;
}

DesignPropertiesView* VideoDesignScreenView::properties() const
{
    return m_properties;
}

// Null as soon as the dialog has finished, although the widget itself lives on until its delayed
// deletion.
QFileDialog* VideoDesignScreenView::fileDialog() const
{
    return m_fileDialog;
}

AlertDialog* VideoDesignScreenView::alert() const
{
    return m_alert;
}

void VideoDesignScreenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = isCompactWidth(event->size().width());
    // A resize on the same side of the threshold is left to the layouts; only crossing it replaces
    // the body.
    if (compact != m_compact)
        arrange(compact);
}

void VideoDesignScreenView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and do not reload anything.
    if (event->spontaneous())
        return;
    designtemplates::reloadTemplates(m_screen);
    designtemplates::refreshShowsIfSignedIn(m_screen);
}

void VideoDesignScreenView::arrange(bool compact)
{
    // The first call has to build even when compact already equals m_compact, which is what
    // m_arranged is for.
    if (m_arranged && compact == m_compact)
        return;
    m_arranged = true;
    m_compact = compact;
    if (m_body) {
        // The old body leaves the layout and the screen at once, but its deletion waits for the
        // event loop, so code of its widgets that is still running keeps a valid object. The old
        // canvas, bar and properties panel are its children and go with it.
        m_root->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }

    const DesignEditorParts& parts = m_screen.parts();
    const auto makeCanvas = [&](QWidget* parent) {
        // Without a canvas factory a plain widget takes the place, so the code below can name and
        // size it either way.
        QWidget* canvas = parts.canvas ? parts.canvas(m_screen, parent) : new QWidget(parent);
        canvas->setObjectName(QStringLiteral("designCanvas"));
        return canvas;
    };
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("canvasBar"));
    m_barRow = new QHBoxLayout(m_bar);
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(8);
    // The former content belongs to the former bar and is deleted with it. Left set, this pointer
    // would make refreshCanvasBar() treat it as part of the new row.
    m_barContent = nullptr;

    if (compact) {
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(14, 14, 14, 14);
        stack->setSpacing(12);
        m_canvas = makeCanvas(column);
        // A scrolling column offers no window height to fill, so the canvas gets a fixed one here.
        m_canvas->setFixedHeight(kCompactCanvasHeight);
        stack->addWidget(m_canvas);
        stack->addWidget(m_bar);
        m_properties = new DesignPropertiesView(m_screen, column);
        stack->addWidget(m_properties);
        stack->addStretch(1);
        QScrollArea* scroll = makeClearScrollArea(column, this);
        scroll->setObjectName(QStringLiteral("compactColumn"));
        // With the bar permanently there, the width left for the panels does not jump when one of
        // them grows past the visible height.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_body = scroll;
    } else {
        auto* columns = new QWidget(this);
        columns->setObjectName(QStringLiteral("regularColumns"));
        auto* row = new QHBoxLayout(columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto* canvasColumn = new QWidget(columns);
        canvasColumn->setObjectName(QStringLiteral("canvasColumn"));
        auto* stack = new QVBoxLayout(canvasColumn);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(10);
        m_canvas = makeCanvas(canvasColumn);
        m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The stretch gives the canvas the height that the bar leaves over; the stretch on its
        // column below does the same for the width beside the divider and the properties.
        stack->addWidget(m_canvas, 1);
        m_bar->setParent(canvasColumn);
        stack->addWidget(m_bar);
        row->addWidget(canvasColumn, 1);

        auto* divider = new QWidget(columns);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background: %1;")
                                   .arg(cardwidgets::styleColor(colors::themeInk(), 0.1)));
        row->addWidget(divider);

        auto* propertiesColumn = new QWidget;
        propertiesColumn->setObjectName(QStringLiteral("propertiesColumn"));
        auto* propertiesStack = new QVBoxLayout(propertiesColumn);
        propertiesStack->setContentsMargins(16, 16, 16, 16);
        propertiesStack->setSpacing(14);
        m_properties = new DesignPropertiesView(m_screen, propertiesColumn);
        propertiesStack->addWidget(m_properties);
        propertiesStack->addStretch(1);
        QScrollArea* scroll = makeClearScrollArea(propertiesColumn, columns);
        scroll->setObjectName(QStringLiteral("propertiesScroll"));
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // With a fixed width and no horizontal bar, the panels must fit into kPropertiesWidth less
        // the 16 of margin on both sides and the vertical bar; whatever is wider is cut off.
        scroll->setFixedWidth(kPropertiesWidth);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->addWidget(scroll);
        m_body = columns;
    }
    m_root->addWidget(m_body);
    // Comes last because it reads the new m_compact and fills the new m_bar through m_barRow.
    refreshCanvasBar();
}

void VideoDesignScreenView::refreshCanvasBar()
{
    if (!m_bar)
        return;
    if (m_barContent) {
        // Hidden now and deleted later, since the click that led here may come from a button
        // inside this very content.
        m_barRow->removeWidget(m_barContent);
        m_barContent->hide();
        m_barContent->deleteLater();
    }
    const DesignEditorParts& parts = m_screen.parts();
    const auto build = [&](const DesignEditorParts::Panel& make) -> QWidget* {
        return make ? make(m_screen, m_bar) : nullptr;
    };
    QWidget* content = nullptr;
    // The order sets the precedence: a text target wins over an overlay, and both win over a
    // person frame or an item. A missing banner factory leaves the bar empty during that editing,
    // while missing compact controls fall back to LayerEditControlsView.
    if (m_screen.editingTextTarget())
        content = build(parts.textPlacementBanner);
    else if (m_screen.editingOverlayID())
        content = build(parts.overlayPlacementBanner);
    else if (m_screen.editingFocusID() || m_screen.editingItemID())
        content = build(parts.frameEditingBanner);
    else if (m_compact && parts.compactLayerEditControls)
        content = build(parts.compactLayerEditControls);
    else
        content = new LayerEditControlsView(m_screen, m_compact, m_bar);
    // Stored even when null, so that the next refresh finds nothing to remove.
    m_barContent = content;
    if (content)
        m_barRow->addWidget(content, 1);
}

void VideoDesignScreenView::openImporter(Importer importer)
{
    // A closed dialog waiting for its deletion does not hold the next importer back.
    if (m_fileDialog && m_fileDialog->isVisible())
        return;
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("designFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    switch (importer) {
    case Importer::image:
    case Importer::item:
        dialog->setNameFilters(imageFilters());
        break;
    case Importer::video:
        dialog->setNameFilters(movieFilters());
        break;
    case Importer::showTemplate:
        dialog->setNameFilters(templateFilters());
        break;
    }
    m_fileDialog = dialog;
    // The importer is captured with the dialog, so the result reaches the handler of the request
    // that opened it, whatever the screen's flags say by then.
    connect(dialog, &QFileDialog::finished, this, [this, dialog, importer](int code) {
        // It goes later; the next importer may open at once.
        m_fileDialog = nullptr;
        DesignImporterResult result;
        // At most one path is passed on. After a cancel the list stays empty and the handler below
        // still runs, so the handlers have to accept a result without paths.
        if (code == QDialog::Accepted)
            result.paths = dialog->selectedFiles().mid(0, 1);
        // In each case the flag falls before the handler runs. A handler that asks for an importer
        // again is then not overwritten, and with m_fileDialog already null the new dialog can
        // open.
        switch (importer) {
        case Importer::image:
            m_screen.setImporterPresented(false);
            designactions::handleImageImport(m_screen, result);
            break;
        case Importer::item:
            m_screen.setItemImporterPresented(false);
            designactions::handleItemImport(m_screen, result);
            break;
        case Importer::video:
            m_screen.setVideoImporterPresented(false);
            designactions::handleOverlayVideoImport(m_screen, result);
            break;
        case Importer::showTemplate:
            m_screen.setTemplateImporterPresented(false);
            designtemplates::handleTemplateImport(m_screen, result);
            break;
        }
    });
    // Returns at once with the dialog window-modal; the choice arrives through the finished
    // connection made above.
    dialog->open();
}

void VideoDesignScreenView::showNextAlert()
{
    // One alert at a time: a request that comes now stays in the screen's state and is found when
    // this one closes.
    if (m_alert)
        return;
    // The order is the priority among waiting requests: with an import error and a chapter
    // deletion both pending, the error shows first and the chapter question after it.
    if (m_screen.isSavePromptPresented())
        showSavePrompt();
    else if (m_screen.importError())
        showImportError();
    else if (m_screen.itemPendingDelete())
        showConfirmation(Pending::item);
    else if (m_screen.overlayPendingDelete())
        showConfirmation(Pending::overlay);
    else if (m_screen.focusPendingDelete())
        showConfirmation(Pending::focus);
    else if (m_screen.topicPendingDelete())
        showConfirmation(Pending::chapter);
    // Still null when nothing is pending, as when the signal reported a field being cleared.
    if (m_alert) {
        // Whatever closes it, the next request in line shows after it.
        connect(m_alert, &QDialog::finished, this, [this] {
            // The closed dialog deletes itself later; the next one need not wait for it.
            m_alert = nullptr;
            // The show functions connected their clearing of the state earlier, so it has already
            // run. If that clearing signalled a change, the slot returned early because m_alert
            // was still set, and this call makes up for it. Queued, it runs after the closing has
            // unwound.
            QMetaObject::invokeMethod(
                this, &VideoDesignScreenView::showNextAlert, Qt::QueuedConnection);
        });
    }
}

void VideoDesignScreenView::showImportError()
{
    VideoDesignView* screen = &m_screen;
    m_alert = AlertDialog::present(this, QStringLiteral("画像の取り込み"),
        m_screen.importError().value_or(QString()),
        { { QStringLiteral("OK"), Role::cancel, {} } });
    m_alert->setObjectName(QStringLiteral("importErrorAlert"));
    // If the error stayed set, showNextAlert() would bring the same message up again right after
    // it closed.
    connect(m_alert, &QDialog::finished, screen, [screen] { screen->setImportError(std::nullopt); });
}

void VideoDesignScreenView::showConfirmation(Pending pending)
{
    // The handlers below hold the screen object and not this view, and the finished connection
    // uses it as its context, so clearing the state does not depend on the view.
    VideoDesignView* screen = &m_screen;
    QString title;
    QString confirm = QStringLiteral("削除");
    std::function<void()> onConfirm;
    std::function<void()> clear;
    switch (pending) {
    case Pending::item:
        title = QStringLiteral("この前景アイテムを削除しますか?");
        onConfirm = [screen] { designactions::confirmDeleteItem(*screen); };
        clear = [screen] { designactions::cancelDeleteItem(*screen); };
        break;
    case Pending::overlay:
        title = QStringLiteral("このワイプ映像を外しますか?");
        confirm = QStringLiteral("外す");
        onConfirm = [screen] { designactions::confirmRemoveOverlay(*screen); };
        clear = [screen] { designactions::cancelRemoveOverlay(*screen); };
        break;
    case Pending::focus:
        title = QStringLiteral("この人物枠を削除しますか?");
        onConfirm = [screen] { designactions::confirmDeleteFocusRegion(*screen); };
        clear = [screen] { designactions::cancelDeleteFocusRegion(*screen); };
        break;
    case Pending::chapter:
        title = QStringLiteral("この章を削除しますか?");
        onConfirm = [screen] { designactions::confirmDeleteChapter(*screen); };
        clear = [screen] { designactions::cancelDeleteChapter(*screen); };
        break;
    }
    // Cancel needs no action of its own, because the clearing connected to finished covers it.
    m_alert = AlertDialog::present(this, title, QString(),
        { { confirm, Role::destructive, onConfirm },
            { QStringLiteral("キャンセル"), Role::cancel, {} } });
    m_alert->setObjectName(QStringLiteral("confirmation"));
    // Every way of closing clears the pending field (after the confirm ran).
    connect(m_alert, &QDialog::finished, screen, [clear] { clear(); });
}

void VideoDesignScreenView::showSavePrompt()
{
    VideoDesignView* screen = &m_screen;
    m_alert = AlertDialog::present(this, QStringLiteral("番組テンプレートとして保存"),
        QStringLiteral("いまの編集スタイル(書き出し設定・絵づくり・テロップ・章表示)を保存します"),
        { { QStringLiteral("保存"), Role::defaultAction,
              [screen] { designtemplates::saveCurrentAsTemplate(*screen); } },
            { QStringLiteral("キャンセル"), Role::cancel, {} } });
    m_alert->setObjectName(QStringLiteral("savePrompt"));
    // Starts with the name the screen already holds, and belongs to the alert, so it is deleted
    // with it.
    auto* field = new QLineEdit(m_screen.newTemplateName(), m_alert);
    field->setObjectName(QStringLiteral("templateNameField"));
    field->setPlaceholderText(QStringLiteral("テンプレート名"));
    field->setAccessibleName(QStringLiteral("テンプレート名"));
    // textEdited reports only the user's typing, and each edit goes straight into the screen. That
    // is how the save action gets the name, since it is handed nothing but the screen.
    connect(field, &QLineEdit::textEdited, screen, &VideoDesignView::setNewTemplateName);
    // Above the buttons: the dialog's column ends with a spacing and the button row.
    if (auto* column = qobject_cast<QVBoxLayout*>(m_alert->layout()))
        column->insertWidget(column->count() - 2, field);
    // With the field focused and its text selected, typing replaces the suggested name at once.
    field->setFocus();
    field->selectAll();
    // Saving, cancelling and closing all lower the flag here; otherwise the prompt would be first
    // in line again.
    connect(m_alert, &QDialog::finished, screen,
        [screen] { screen->setSavePromptPresented(false); });
}
