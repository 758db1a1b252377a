#include "app/HomeWindow.h"

#include "app/AppHomeView.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/InAppBrowser.h"
#include "library/StickerStudioView.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "ui/GuideFlags.h"
#include "ui/OnboardingView.h"
#include "ui/ThemeManager.h"
#include "ui/ThemePickerView.h"
#include "ui/ThemeRoot.h"
#include "ui/WhatsNewView.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

namespace {

const QString kDidOnboard = QStringLiteral("didOnboard");

} // namespace

HomeWindow::HomeWindow(Defaults& defaults, ThemeManager& themes, DocumentController& documents,
                       AppActionRouter& router, LiveStore* liveStore, QWidget* parent)
    : QMainWindow(parent), m_defaults(defaults), m_themes(themes), m_documents(documents)
{
    setObjectName(QStringLiteral("home"));
    setWindowTitle(QStringLiteral("Orvanta Studio"));
    resize(1000, 700);

    m_home = new AppHomeView(
        liveStore, [this](const QString& path) { m_documents.openPackage(path); }, router, this);
    m_home->setDefaults(&m_defaults);
    // A project waits for its recording while its window is open and it has no tracks.
    m_home->setAwaitingRecordingCheck([this](const QString& path) {
        DocumentWindow* window = m_documents.windowFor(path);
        return window && window->document().project().tracks.isEmpty();
    });
    m_home->setBeforeDelete([this](const QString& path) {
        if (DocumentWindow* window = m_documents.windowFor(path))
            window->discard();
    });
    setCentralWidget(m_home);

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
    connect(app->addAction(QStringLiteral("UIデザイン…")), &QAction::triggered, this,
        [this] { ThemeSettingsView::present(m_themes, this); });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("終了"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // whatever the platform theme
    connect(quit, &QAction::triggered, this, [this] {
        if (m_quitCommand)
            m_quitCommand();
        else
            QCoreApplication::quit();
    });
    // Packages kept outside the library open here, as with any document program.
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル"));
    QAction* open = file->addAction(QStringLiteral("開く…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { m_documents.choosePackageAndOpen(this); });

    // Every opening of the sticker studio starts a new, empty sticker.
    connect(m_home, &AppHomeView::stickerStudioRequested, this, [this] {
        auto* studio = new StickerStudioView(m_defaults, {}, this);
        studio->setAttribute(Qt::WA_DeleteOnClose);
        studio->open();
    });
    // A closed window may have changed its project's phase or name.
    connect(&m_documents, &DocumentController::windowClosed, m_home, &AppHomeView::refreshLibrary);
    connect(&m_themes, &ThemeManager::themeIDChanged, m_home, &AppHomeView::rebuildForTheme);
    new OrvantaThemeRoot(this, themes);
}

HomeWindow::~HomeWindow() = default;

int HomeWindow::selectedTab() const { return m_home->selectedTab(); }
void HomeWindow::setSelectedTab(int tab) { m_home->setSelectedTab(tab); }

void HomeWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The onboarding is due from the first frame, over the splash.
    QTimer::singleShot(0, this, [this] { presentOnboardingIfNeeded(); });
}

void HomeWindow::presentPendingWhatsNew()
{
    const bool onboarding = m_onboarding && m_onboarding->isVisible();
    if (!onboarding && !m_whatsNew && !pendingWhatsNewEntries(m_defaults).isEmpty())
        presentWhatsNew(false);
}

void HomeWindow::presentOnboardingIfNeeded()
{
    const bool didOnboard = m_defaults.boolValue(kDidOnboard, false);
    const bool agreed = guide::hasAgreedToCurrentTerms(m_defaults);
    if (didOnboard && agreed) {
        presentPendingWhatsNew();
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
    connect(sheet, &QDialog::finished, this,
            [this] { QTimer::singleShot(0, this, [this] { presentPendingWhatsNew(); }); });
    // Nothing may be used before the consent: leaving onboarding ends the program
    // instead of leaving a window that waits for a sheet that is gone.
    connect(
        sheet, &OnboardingView::quitRequested, this, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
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
