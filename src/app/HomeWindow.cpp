#include "app/HomeWindow.h"

#include "app/AppActionRouter.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/FutureErrors.h"
#include "app/InAppBrowser.h"
#include "app/LibraryStore.h"
#include "app/SharedInbox.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "ui/AlertDialog.h"
#include "ui/Backgrounds.h"
#include "ui/GuideFlags.h"
#include "ui/OnboardingView.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"
#include "ui/ThemePickerView.h"
#include "ui/ThemeRoot.h"
#include "ui/WhatsNewView.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDidOnboard = QStringLiteral("didOnboard");

// One project counts as waiting for its recording while it has no tracks.
bool isEmptyRecording(DocumentWindow* window)
{
    return window && window->document().project().tracks.isEmpty();
}

} // namespace

HomeWindow::HomeWindow(Defaults& defaults, ThemeManager& themes, LibraryStore& library,
                       DocumentController& documents, AppActionRouter& router, QWidget* parent)
    : QMainWindow(parent), m_defaults(defaults), m_themes(themes), m_library(library),
      m_documents(documents), m_router(router)
{
    setObjectName(QStringLiteral("home"));
    setWindowTitle(QStringLiteral("Orvanta Studio"));
    resize(1000, 700);

    auto* central = new QWidget(this);
    central->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    m_tabs = new SegmentedControl({QStringLiteral("収録"), QStringLiteral("整える"), QStringLiteral("公開")}, central);
    m_tabs->setMaximumWidth(420);
    column->addWidget(m_tabs, 0, Qt::AlignHCenter);

    auto* actions = new QHBoxLayout;
    m_newRecording = new QPushButton(QStringLiteral("新規収録"), central);
    m_import = new QPushButton(QStringLiteral("取り込み…"), central);
    for (QPushButton* b : {m_newRecording, m_import}) {
        b->setFont(textFont(TextStyle::headline));
        b->setMinimumHeight(36);
        actions->addWidget(b);
    }
    actions->addStretch(1);
    column->addLayout(actions);

    m_emptyTitle = new ThemeLabel(QString(), central);
    static_cast<ThemeLabel*>(m_emptyTitle)->setTextStyle(TextStyle::title2, QFont::Bold);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText = new ThemeLabel(QString(), central, 70);
    static_cast<ThemeLabel*>(m_emptyText)->setTextStyle(TextStyle::callout);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_list = new QListWidget(central);
    m_list->setFont(textFont(TextStyle::body));
    column->addWidget(m_emptyTitle);
    column->addWidget(m_emptyText);
    column->addWidget(m_list, 1);
    setCentralWidget(central);

    QMenu* app = menuBar()->addMenu(QStringLiteral("Orvanta Studio"));
    QAction* update = app->addAction(QStringLiteral("アップデートを確認…"));
    connect(update, &QAction::triggered, this, [this] {
        if (m_checkForUpdates)
            m_checkForUpdates();
    });
    app->addSeparator();
    connect(app->addAction(QStringLiteral("アップデート情報を見る")), &QAction::triggered, this,
            [this] { presentWhatsNew(true); });
    connect(app->addAction(QStringLiteral("使い方ガイドをもう一度")), &QAction::triggered, this,
            [this] { guide::resetOrientation(m_defaults); });
    connect(app->addAction(QStringLiteral("UIデザイン…")), &QAction::triggered, this, [this] {
        auto* page = new ThemeSettingsView(m_themes);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setWindowFlag(Qt::Window);
        page->resize(600, 560);
        new OrvantaThemeRoot(page, m_themes);
        page->show();
    });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("終了"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    connect(m_tabs, &SegmentedControl::currentIndexChanged, this, [this] { refreshEmptyState(); });
    connect(m_newRecording, &QPushButton::clicked, this, &HomeWindow::startRecording);
    connect(m_import, &QPushButton::clicked, this, &HomeWindow::importFromDialog);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        openPackage(item->data(Qt::UserRole).toString());
    });
    connect(&m_library, &LibraryStore::itemsChanged, this, [this] {
        m_list->clear();
        for (const LibraryItem& item : m_library.items()) {
            auto* row = new QListWidgetItem(item.name, m_list);
            row->setData(Qt::UserRole, item.id);
        }
        refreshEmptyState();
    });
    connect(&m_router, &AppActionRouter::startRecordingRequestedChanged, this, [this](bool on) {
        if (on)
            scheduleRequests();
    });
    connect(&m_router, &AppActionRouter::openLibraryRequestedChanged, this, [this](bool on) {
        if (on)
            scheduleRequests();
    });
    new OrvantaThemeRoot(this, themes);
    refreshEmptyState();
}

HomeWindow::~HomeWindow() = default;

int HomeWindow::selectedTab() const { return m_tabs->currentIndex(); }
void HomeWindow::setSelectedTab(int tab) { m_tabs->setCurrentIndex(tab); }

void HomeWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ForestBackground::paint(p, QRectF(rect()), AppTheme::current());
}

void HomeWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The start task: requests first, then waiting inbox files, then the guides.
    QTimer::singleShot(0, this, [this] {
        handleRequests();
        importInbox();
        refreshLibrary();
        presentOnboardingIfNeeded();
    });
}

void HomeWindow::refreshLibrary()
{
    m_library.refresh();
    if (!m_onboarding && !m_whatsNew && !pendingWhatsNewEntries(m_defaults).isEmpty())
        presentWhatsNew(false);
}

void HomeWindow::refreshEmptyState()
{
    const int tab = std::max(0, selectedTab());
    const bool empty = m_library.items().isEmpty();
    QString title;
    QString text;
    if (tab == 0) {
        title = QStringLiteral("下書きはありません");
        text = QStringLiteral("「新規収録」または取り込みで、まず素材を用意しましょう");
    } else {
        title = QStringLiteral("さあ、はじめましょう");
        text = QStringLiteral("録って、文字で整えて、書き出す。まずは収録から。");
    }
    m_emptyTitle->setText(title);
    m_emptyText->setText(text);
    m_emptyTitle->setVisible(empty);
    m_emptyText->setVisible(empty);
    m_list->setVisible(!empty);
    m_newRecording->setVisible(tab == 0);
    m_import->setVisible(tab == 0);
}

void HomeWindow::scheduleRequests()
{
    if (m_requestsScheduled)
        return;
    m_requestsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_requestsScheduled = false;
        handleRequests();
    });
}

void HomeWindow::handleRequests()
{
    if (m_router.startRecordingRequested()) {
        m_router.setStartRecordingRequested(false);
        // A project made by an earlier request that is still open and empty is
        // the one to record into; another request does not make a second one.
        DocumentWindow* earlier = m_lastRequestedRecording.isEmpty()
            ? nullptr
            : m_documents.windowFor(m_lastRequestedRecording);
        if (isEmptyRecording(earlier)) {
            earlier->show();
            earlier->raise();
            earlier->activateWindow();
        } else {
            try {
                LibraryStore store;
                const QString path = store.createRecordingProject();
                m_lastRequestedRecording = path;
                m_documents.openPackage(path);
            } catch (...) {
                // A failed request is dropped without a word.
            }
            m_library.refresh();
        }
    }
    if (m_router.openLibraryRequested()) {
        m_router.setOpenLibraryRequested(false);
        setSelectedTab(1);
    }
}

void HomeWindow::startRecording()
{
    try {
        const QString path = m_library.createRecordingProject();
        openPackage(path);
    } catch (const QuiltraError& e) {
        showError(e.message());
    }
}

void HomeWindow::importFromDialog()
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("取り込むファイルを選択"), start,
        QStringLiteral("音声・動画 (*.wav *.m4a *.mp3 *.aif *.aiff *.caf *.mov *.mp4 *.m4v);;すべてのファイル (*)"));
    if (path.isEmpty())
        return;
    m_import->setEnabled(false);
    m_library.importMedia(path)
        .then(this, [this](const QString& package) {
            m_import->setEnabled(true);
            openPackage(package);
        })
        .onFailed(this, [this] {
            m_import->setEnabled(true);
            showError(futureerrors::unwrap(std::current_exception()).message());
        });
}

void HomeWindow::importInbox()
{
    if (m_importingInbox)
        return;
    const QStringList files = sharedinbox::inboxFileURLs();
    if (files.isEmpty())
        return;
    m_importingInbox = true;
    // One file after another, in list order; the last project made opens.
    auto store = std::make_shared<LibraryStore>();
    auto last = std::make_shared<QString>();
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [this, files, store, last, next](int index) {
        if (index >= files.size()) {
            m_importingInbox = false;
            m_library.refresh();
            if (!last->isEmpty())
                openPackage(*last);
            *next = nullptr; // break the cycle
            return;
        }
        const QString file = files.at(index);
        store->importMedia(file)
            .then(this, [file, last, next, index](const QString& package) {
                *last = package;
                QFile::remove(file);
                (*next)(index + 1);
            })
            .onFailed(this, [next, index] { (*next)(index + 1); });
    };
    (*next)(0);
}

void HomeWindow::openPackage(const QString& path)
{
    try {
        m_documents.openPackage(path);
    } catch (const QuiltraError& e) {
        showError(e.message());
    } catch (const std::exception&) {
        showError(QStringLiteral("プロジェクトを開けませんでした。"));
    }
    m_library.refresh();
}

void HomeWindow::showError(const QString& message)
{
    AlertDialog::present(this, QStringLiteral("エラー"), message,
                         {{QStringLiteral("OK"), AlertDialog::Role::defaultAction, {}}});
}

void HomeWindow::presentOnboardingIfNeeded()
{
    const bool didOnboard = m_defaults.boolValue(kDidOnboard, false);
    const bool agreed = guide::hasAgreedToCurrentTerms(m_defaults);
    if (didOnboard && agreed) {
        refreshLibrary();
        return;
    }
    auto* sheet = new OnboardingView(
        m_themes, m_defaults, didOnboard && !agreed,
        [this] {
            m_defaults.setBool(kDidOnboard, true);
            if (m_onboarding)
                m_onboarding->accept();
        },
        [this](const QUrl& url) { InAppBrowser::present(url, m_onboarding ? static_cast<QWidget*>(m_onboarding.data()) : this); },
        this);
    m_onboarding = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    new OrvantaThemeRoot(sheet, m_themes);
    connect(sheet, &QDialog::finished, this, [this] { QTimer::singleShot(0, this, [this] { refreshLibrary(); }); });
    sheet->open();
}

void HomeWindow::presentWhatsNew(bool all)
{
    if (m_whatsNew)
        return;
    const QList<WhatsNewEntry> entries = all ? WhatsNewEntry::all() : pendingWhatsNewEntries(m_defaults);
    if (entries.isEmpty())
        return;
    auto* sheet = new WhatsNewView(entries, {}, this);
    m_whatsNew = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    new OrvantaThemeRoot(sheet, m_themes);
    // However the sheet goes away, the running build counts as seen.
    connect(sheet, &QDialog::finished, this, [this] { markWhatsNewSeen(m_defaults); });
    sheet->open();
}
