#pragma once

#include "ui/OnboardingView.h"
#include "ui/WhatsNewView.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppActionRouter;
class Defaults;
class DocumentController;
class LibraryStore;
class QLabel;
class QListWidget;
class QPushButton;
class SegmentedControl;
class ThemeManager;

// The home window ("Orvanta Studio", 1000 × 700): the record / refine / publish
// tabs over the project library, first-run onboarding, release notes, and the
// requests of the desktop actions. Its full content comes later; this one lists
// the library and carries out every request. Main thread.
class HomeWindow final : public QMainWindow {
    Q_OBJECT
public:
    HomeWindow(Defaults& defaults, ThemeManager& themes, LibraryStore& library,
               DocumentController& documents, AppActionRouter& router, QWidget* parent = nullptr);
    ~HomeWindow() override;

    int selectedTab() const;
    void setSelectedTab(int tab);
    // The menu command "アップデートを確認…" calls this.
    void setCheckForUpdates(std::function<void()> check) { m_checkForUpdates = std::move(check); }

    OnboardingView* onboarding() const { return m_onboarding; }
    WhatsNewView* whatsNew() const { return m_whatsNew; }
    QPushButton* newRecordingButton() const { return m_newRecording; }
    QListWidget* list() const { return m_list; }

    // Carries out raised request flags, start recording first.
    void handleRequests();
    // Imports waiting files of the shared inbox, one batch at a time.
    void importInbox();
    void refreshLibrary();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startRecording();
    void importFromDialog();
    void openPackage(const QString& path);
    void showError(const QString& message);
    void presentOnboardingIfNeeded();
    void presentWhatsNew(bool all);
    void scheduleRequests();
    void refreshEmptyState();

    Defaults& m_defaults;
    ThemeManager& m_themes;
    LibraryStore& m_library;
    DocumentController& m_documents;
    AppActionRouter& m_router;
    std::function<void()> m_checkForUpdates;

    SegmentedControl* m_tabs = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_newRecording = nullptr;
    QPushButton* m_import = nullptr;
    QPointer<OnboardingView> m_onboarding;
    QPointer<WhatsNewView> m_whatsNew;
    QString m_lastRequestedRecording; // the project a start-recording request made
    bool m_started = false;
    bool m_requestsScheduled = false;
    bool m_importingInbox = false;
};
