/*
 * Shows the library's projects as a column of cards and turns clicks, menu choices and import
 * results into store calls. The store is the source of the list: its itemsChanged signal runs
 * rebuildRows, and the rows made there send their requests back to this view by signal. Opening a
 * package, choosing a file and the step before a delete go through callbacks handed in from
 * outside. Import state arrives by signal from the LibraryImport object in use and locks the
 * primary buttons.
 */
#include "app/ProjectLibraryView.h"

#include "app/FutureErrors.h"
#include "app/LibraryImport.h"
#include "app/ProjectRowView.h"
#include "ui/AlertDialog.h"
#include "ui/CentredToolButton.h"
#include "ui/Glass.h"
#include "ui/GuideFlags.h"
#include "ui/PhraseLabel.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/WhatsNew.h"
#include "ui/WhatsNewView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kAppTitle = QStringLiteral("Orvanta Studio");

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new PhraseLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The two primary actions share one shape: height, radius and centred label.
constexpr int kActionHeight = 44;

// The type is used as the selector of all three rules. The values go in with a single arg() call,
// so text in one value is not taken for a later placeholder. HexArgb is needed because plain
// name() drops the alpha.
QString actionButtonStyle(
    const QString& type, const QColor& fill, const QColor& text, const QColor& stroke)
{
    const int radius = qRound(glass::scaledRadius(12));
    return QStringLiteral(
        "%1 { color: %2; background: %3; border: 1px solid %4; border-radius: %5px;"
        " padding: 0px 16px; } %1:disabled { color: %6; }"
        " %1::menu-indicator { image: none; width: 0px; }")
        .arg(type, text.name(QColor::HexArgb), fill.name(QColor::HexArgb),
            stroke.name(QColor::HexArgb), QString::number(radius),
            colors::themeInk(40).name(QColor::HexArgb));
}

QString tintedButtonStyle(const QColor& tint)
{
    return QStringLiteral("QPushButton { color: white; background: %1; border-radius: 8px; "
                          "padding: 6px 20px; } QPushButton:disabled { background: %2; }")
        .arg(tint.name(), colors::themeInk(25).name(QColor::HexArgb));
}

struct EmptyText {
    QString symbol, title, subtitle;
    bool hasButton;
};

// The all phase breaks out to the return below the switch. Without a default label, a compiler can
// warn when a phase is added and not handled here.
EmptyText emptyText(LibraryPhase phase)
{
    switch (phase) {
    case LibraryPhase::record:
        return {QStringLiteral("tray"), QStringLiteral("下書きはありません"),
                QStringLiteral("「新規収録」または取り込みで、まず素材を用意しましょう"), false};
    case LibraryPhase::refine:
        return {QStringLiteral("text.bubble"), QStringLiteral("整える収録はまだありません"),
                QStringLiteral("収録して文字起こしをすると、ここで編集できます"), true};
    case LibraryPhase::all:
        break;
    }
    return {QStringLiteral("tray"), QStringLiteral("さあ、はじめましょう"),
            QStringLiteral("録って、文字で整えて、書き出す。まずは収録から。"), true};
}

QString failureText(std::exception_ptr error)
{
    return futureerrors::unwrap(error).message();
}
} // namespace

// The order matters: rebuildRows uses m_rowsLayout, m_emptyState and m_scroll without a check, so
// they are built before it runs. setImports comes last because it sets the state of the two
// buttons. The openDocument argument has been moved from, so the body must use m_openDocument.
ProjectLibraryView::ProjectLibraryView(LibraryPhase phaseFilter, bool showsPrimaryActions,
                                       OpenDocument openDocument, QWidget* parent)
    : QWidget(parent), m_phaseFilter(phaseFilter), m_showsPrimaryActions(showsPrimaryActions),
      m_openDocument(std::move(openDocument)), m_chooseFile(&ProjectLibraryView::defaultChooseFile)
{
    setMinimumSize(420, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    if (m_showsPrimaryActions)
        buildPrimaryActions(layout);

    buildEmptyState();
    layout->addWidget(m_emptyState, 1);

    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    // Each row keeps its card's shadow inside itself: the margins and gaps give back
    // what the shadow took.
    const QMargins shadow = ProjectRowView::shadowMargins();
    // With a shadow of 8 on the left the margin is 12, and the card's edge still lands at 20. A
    // shadow wider than 20 gives 0, not a negative margin.
    m_rowsLayout->setContentsMargins(std::max(0, 20 - shadow.left()),
        std::max(0, 20 - shadow.top()), std::max(0, 20 - shadow.right()),
        std::max(0, 20 - shadow.bottom()));
    // Neighbouring cards are parted by one row's bottom shadow, this gap and the next row's top
    // shadow: with 5 below and 3 above the gap is 2, which makes 10 in all.
    m_rowsLayout->setSpacing(std::max(0, 10 - shadow.top() - shadow.bottom()));
    QScrollArea* scroll = makeClearScrollArea(m_rows, this);
    m_rows->setAutoFillBackground(false); // setWidget turned it on
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll = scroll;
    layout->addWidget(m_scroll, 1);

    connect(&m_store, &LibraryStore::itemsChanged, this, &ProjectLibraryView::rebuildRows);
    rebuildRows();
    setImports(new LibraryImport(m_openDocument, this));
}

// Switches the view to another runner, which must not be null; signals of the previous one are no
// longer heard.
void ProjectLibraryView::setImports(LibraryImport* imports)
{
    if (m_imports) {
        disconnect(m_imports, nullptr, this, nullptr);
        // Only a runner this view owns is deleted, and only when idle. One still at work is left
        // alone and, as a child, goes with the view.
        if (m_imports->parent() == this && !m_imports->isRunning())
            m_imports->deleteLater();
    }
    m_imports = imports;
    connect(m_imports, &LibraryImport::runningChanged, this, &ProjectLibraryView::setImporting);
    // Import failures are passed on as a signal only; showError and its dialog are not involved.
    connect(m_imports, &LibraryImport::failed, this, &ProjectLibraryView::errorShown);
    connect(m_imports, &LibraryImport::finished, this, [this] { m_store.refresh(); });
    // runningChanged reports changes, so the present state of a runner that is already busy has to
    // be read once here.
    setImporting(m_imports->isRunning());
}

// The menu actions read m_onOpenStickerStudio and m_defaults when chosen, so the setters may be
// called after construction. m_defaults is a raw pointer and must stay valid while it is set.
void ProjectLibraryView::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 8, 20, 0);
    header->setSpacing(8);
    header->addStretch(1);
    auto* more = new CentredToolButton(this);
    more->setAutoRaise(true);
    more->setIcon(symbols::icon(QStringLiteral("ellipsis.circle"), colors::themeInk(60), 22));
    more->setIconSize(QSize(22, 22));
    more->setAccessibleName(QStringLiteral("その他のメニュー"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("サウンドステッカーを作る"), this, [this] {
        if (m_onOpenStickerStudio)
            m_onOpenStickerStudio();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("使い方ガイドをもう一度"), this, [this] {
        if (m_defaults)
            guide::resetOrientation(*m_defaults);
        AlertDialog::present(
            this, QStringLiteral("使い方ガイドを再表示します"),
            QStringLiteral("次に収録・編集画面を開いたときに、使い方ガイド(コーチマーク)が表示されます。"),
            {{QStringLiteral("OK"), AlertDialog::Role::normal, {}}});
    });
    menu->addAction(QStringLiteral("アップデート情報を見る"), this, [this] {
        auto* sheet = new WhatsNewView(WhatsNewEntry::all(), {}, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // finished is sent for accept and reject alike, so either way of closing the sheet counts
        // as seen.
        connect(sheet, &QDialog::finished, this, [this] {
            if (m_defaults)
                markWhatsNewSeen(*m_defaults);
        });
        sheet->open();
    });
    more->setMenu(menu);
    header->addWidget(more);
    layout->addLayout(header);
}

void ProjectLibraryView::buildPrimaryActions(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 0);
    row->setSpacing(10);

    m_newRecording = new QPushButton(
        symbols::icon(QStringLiteral("record.circle.fill"), Qt::white, 18),
        QStringLiteral("新規収録"), this);
    m_newRecording->setFont(textFont(TextStyle::headline));
    const QColor red(255, 59, 48);
    m_newRecording->setStyleSheet(
        actionButtonStyle(QStringLiteral("QPushButton"), red, Qt::white, red));
    m_newRecording->setIconSize(QSize(18, 18));
    m_newRecording->setFixedHeight(kActionHeight);
    m_newRecording->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_newRecording, &QPushButton::clicked, this, &ProjectLibraryView::startNewRecording);
    row->addWidget(m_newRecording, 1);

    m_importMenu = new CentredToolButton(this);
    m_importMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_importMenu->setPopupMode(QToolButton::InstantPopup);
    m_importMenu->setFont(textFont(TextStyle::headline));
    // A type selector in a Qt style sheet also matches subclasses, so QToolButton reaches the
    // CentredToolButton made above.
    m_importMenu->setStyleSheet(actionButtonStyle(QStringLiteral("QToolButton"),
        colors::themeCardFill(), colors::themeInk(), colors::themeCardStroke()));
    m_importMenu->setIconSize(QSize(18, 18));
    m_importMenu->setFixedHeight(kActionHeight);
    m_importMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* menu = new QMenu(m_importMenu);
    menu->addAction(symbols::icon(QStringLiteral("folder"), colors::themeInk(), 16),
                    QStringLiteral("ファイルから選ぶ"), this, [this] { chooseAndImport(false); });
    menu->addAction(symbols::icon(QStringLiteral("photo.on.rectangle.angled"), colors::themeInk(), 16),
                    QStringLiteral("ビデオフォルダから選ぶ(動画)"), this,
                    [this] { chooseAndImport(true); });
    m_importMenu->setMenu(menu);
    row->addWidget(m_importMenu, 1);
    layout->addLayout(row);
    setImporting(false);
}

void ProjectLibraryView::buildEmptyState()
{
    const EmptyText text = emptyText(m_phaseFilter);
    m_emptyState = new QWidget(this);
    auto* column = new QVBoxLayout(m_emptyState);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(m_emptyState);
    icon->setObjectName(QStringLiteral("emptyIcon"));
    icon->setProperty("symbol", text.symbol);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbols::pixmap(text.symbol, colors::themeInk(35), 36, devicePixelRatioF()));
    column->addWidget(icon);
    auto* title = plainLabel(text.title, m_emptyState);
    title->setObjectName(QStringLiteral("emptyTitle"));
    setTextColor(title, colors::themeInk(60));
    column->addWidget(title);
    auto* subtitle = plainLabel(text.subtitle, m_emptyState);
    subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    subtitle->setFont(textFont(TextStyle::caption));
    setTextColor(subtitle, colors::themeInk(35));
    column->addWidget(subtitle);
    // The record phase has no button: m_emptyButton stays null, and emptyStateButton() returns
    // null.
    if (text.hasButton) {
        column->addSpacing(6);
        m_emptyButton = new QPushButton(
            symbols::icon(QStringLiteral("record.circle.fill"), Qt::white, 16),
            QStringLiteral("新規収録"), m_emptyState);
        m_emptyButton->setFont(textFont(TextStyle::subheadline, QFont::Bold));
        m_emptyButton->setStyleSheet(tintedButtonStyle(colors::themeAccent()));
        connect(m_emptyButton, &QPushButton::clicked, this, &ProjectLibraryView::startNewRecording);
        column->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// Keeps the order of the items. Record and refine split them by blockCount alone: counts of 0, 4
// and 0 give two items for record, one for refine and three for all. An unreadable item with a
// count of 0 is therefore listed under record.
QList<LibraryItem> ProjectLibraryView::filteredItems(const QList<LibraryItem>& items,
                                                     LibraryPhase phase)
{
    QList<LibraryItem> shown;
    for (const LibraryItem& item : items) {
        const bool keep = phase == LibraryPhase::all
            || (phase == LibraryPhase::record && item.blockCount == 0)
            || (phase == LibraryPhase::refine && item.blockCount > 0);
        if (keep)
            shown.append(item);
    }
    return shown;
}

QList<LibraryItem> ProjectLibraryView::filteredItems() const
{
    return filteredItems(m_store.items(), m_phaseFilter);
}

// Replaces every row instead of updating it, so nothing may keep a ProjectRowView pointer past an
// itemsChanged, and state such as keyboard focus is lost.
void ProjectLibraryView::rebuildRows()
{
    // takeAt hands over only the layout item, so the widget is deleted separately. For the stretch
    // at the end widget() is null, and deleting null does nothing.
    while (QLayoutItem* old = m_rowsLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const QList<LibraryItem> items = filteredItems();
    for (const LibraryItem& item : items) {
        auto* row = new ProjectRowView(item, m_rows);
        connect(row, &ProjectRowView::openRequested, this, &ProjectLibraryView::openProject);
        connect(row, &ProjectRowView::deleteRequested, this, &ProjectLibraryView::confirmDelete);
        connect(row, &ProjectRowView::revealRequested, this,
                &ProjectLibraryView::revealInFileManager);
        m_rowsLayout->addWidget(row);
        row->show();
    }
    m_rowsLayout->addStretch(1);
    m_emptyState->setVisible(items.isEmpty());
    m_scroll->setVisible(!items.isEmpty());
}

// Refreshes when the program itself shows the view. Spontaneous events come from the window
// system, as when a minimised window is restored, and do not reload the list.
void ProjectLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_store.refresh();
}

void ProjectLibraryView::startNewRecording()
{
    QString path;
    try {
        path = m_store.createRecordingProject();
    } catch (...) {
        showError(QStringLiteral("作成に失敗: ") + failureText(std::current_exception()));
        return;
    }
    // Queued, so the click handler has returned before the document is opened. With this as the
    // context object, the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this, path] { openProject(path); }, Qt::QueuedConnection);
}

// Catches everything because the call can come straight from the event loop, as after
// startNewRecording, and Qt does not support exceptions passing through it.
void ProjectLibraryView::openProject(const QString& packagePath)
{
    try {
        if (m_openDocument)
            m_openDocument(packagePath);
    } catch (...) {
        showError(QStringLiteral("開けませんでした: ") + failureText(std::current_exception()));
    }
    m_store.refresh();
}

// Nothing is deleted until the destructive button is chosen. The path is captured by value because
// item may belong to a row, which a rebuild deletes.
void ProjectLibraryView::confirmDelete(const LibraryItem& item)
{
    AlertDialog::present(
        this, QStringLiteral("「") + item.name + QStringLiteral("」を削除しますか?"),
        QStringLiteral("音声と文字起こしを含むプロジェクト全体が削除されます。"),
        {{QStringLiteral("削除"), AlertDialog::Role::destructive,
          [this, path = item.id] {
              // This has to run before the delete: an open window that saved afterwards would
              // write the package again.
              if (m_beforeDelete)
                  m_beforeDelete(path);
              m_store.deletePackage(path);
          }},
         {QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {}}});
}

// Asks the desktop's file manager over the session bus. The call is asynchronous, so a slow or
// absent one does not block the window.
void ProjectLibraryView::revealInFileManager(const QString& packagePath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(packagePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, packagePath] {
        // deleteLater and not delete, because this runs inside the watcher's own signal and
        // isError() is still read below.
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        // Nothing answered: say so, and where the package is.
        AlertDialog::present(this, QStringLiteral("ファイルマネージャで表示できませんでした"),
                             QStringLiteral("ファイルマネージャが応答しませんでした。プロジェクトの場所: ")
                                 + QDir::toNativeSeparators(packagePath),
                             {{QStringLiteral("OK"), AlertDialog::Role::cancel, {}}});
    });
}

void ProjectLibraryView::setImporting(bool importing)
{
    // Set before the early return, so isImporting() is right for a view without the buttons too;
    // there m_newRecording and m_importMenu are null.
    m_isImporting = importing;
    if (!m_showsPrimaryActions)
        return;
    m_newRecording->setEnabled(!importing);
    m_importMenu->setEnabled(!importing);
    if (importing) {
        m_importMenu->setIcon(symbols::icon(QStringLiteral("progress"), colors::themeInk(), 18));
        m_importMenu->setText(QStringLiteral("取り込み中…"));
    } else {
        m_importMenu->setIcon(
            symbols::icon(QStringLiteral("square.and.arrow.down"), colors::themeInk(), 18));
        m_importMenu->setText(QStringLiteral("音声・動画を取り込む"));
    }
}

// Serves both entries of the import menu; an empty path means the dialog was cancelled. The flag
// also picks the import call, so a file from the video entry goes to importPickedVideo even if it
// was found through the filter for all files.
void ProjectLibraryView::chooseAndImport(bool videosOnly)
{
    const QString path = m_chooseFile(this, videosOnly);
    if (path.isEmpty())
        return;
    if (videosOnly)
        importPickedVideo(path);
    else
        importFile(path);
}

QString ProjectLibraryView::defaultChooseFile(QWidget* parent, bool videosOnly)
{
    QFileDialog dialog(parent, videosOnly ? QStringLiteral("動画を選択") : QStringLiteral("取り込むファイルを選択"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList videoTypes{QStringLiteral("video/mp4"), QStringLiteral("video/quicktime"),
                                 QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
                                 QStringLiteral("video/mpeg")};
    const QStringList audioTypes{QStringLiteral("audio/x-wav"), QStringLiteral("audio/mpeg"),
                                 QStringLiteral("audio/mp4"), QStringLiteral("audio/x-aiff"),
                                 QStringLiteral("audio/flac")};
    const QStringList types = videosOnly ? videoTypes : audioTypes + videoTypes;
    // One filter for every type first, then each type, then any file: the store
    // decides what it can import.
    const QMimeDatabase mimes;
    QStringList globs;
    QStringList filters;
    for (const QString& name : types) {
        // Patterns come from the system's MIME database; a type it does not know is left out
        // instead of adding an empty filter.
        const QMimeType type = mimes.mimeTypeForName(name);
        if (!type.isValid())
            continue;
        globs += type.globPatterns();
        filters.append(type.filterString());
    }
    globs.removeDuplicates();
    // Put in front because the dialog starts with the first filter. The patterns *.mp4 and *.webm,
    // for example, give 動画 (*.mp4 *.webm), and QFileDialog reads the globs from the brackets.
    filters.prepend((videosOnly ? QStringLiteral("動画") : QStringLiteral("音声・動画")) + QStringLiteral(" (")
                    + globs.join(QLatin1Char(' ')) + QLatin1Char(')'));
    filters.append(QStringLiteral("すべてのファイル (*)"));
    dialog.setNameFilters(filters);
    const QString folder = QStandardPaths::writableLocation(
        videosOnly ? QStandardPaths::MoviesLocation : QStandardPaths::MusicLocation);
    // The standard folder may be undefined or may not exist; isDir() is false in both cases, and
    // the dialog starts in the home folder.
    dialog.setDirectory(QFileInfo(folder).isDir() ? folder : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ProjectLibraryView::importFile(const QString& path)
{
    m_imports->importFile(path);
}

void ProjectLibraryView::importPickedVideo(const QString& path)
{
    m_imports->importPickedVideo(path);
}

void ProjectLibraryView::showError(const QString& message)
{
    Q_EMIT errorShown(message);
    AlertDialog::present(this, kAppTitle, message,
                         {{QStringLiteral("OK"), AlertDialog::Role::cancel, {}}});
}
