#pragma once

#include "ui/OnboardingView.h"
#include "ui/WhatsNewView.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppActionRouter;
class AppHomeView;
class Defaults;
class DocumentController;
class LiveStore;
class ThemeManager;

// The home window ("Orvanta Studio", 1000 × 700) hosting AppHomeView: its menu,
// first-run onboarding and release notes. Projects handed to the home view open
// in document windows. Main thread.
class HomeWindow final : public QMainWindow {
    Q_OBJECT
public:
    HomeWindow(Defaults& defaults, ThemeManager& themes, DocumentController& documents,
               AppActionRouter& router, LiveStore* liveStore = nullptr, QWidget* parent = nullptr);
    ~HomeWindow() override;

    AppHomeView* homeView() const { return m_home; }
    int selectedTab() const;
    void setSelectedTab(int tab);
    // The menu command "アップデートを確認…" calls this.
    void setCheckForUpdates(std::function<void()> check) { m_checkForUpdates = std::move(check); }
    // The menu command "終了" (Ctrl+Q) calls this; unset: the application quits at once.
    void setQuitCommand(std::function<void()> quit) { m_quitCommand = std::move(quit); }

    OnboardingView* onboarding() const { return m_onboarding; }
    WhatsNewView* whatsNew() const { return m_whatsNew; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void presentOnboardingIfNeeded();
    void presentWhatsNew(bool all);
    void presentPendingWhatsNew();

    Defaults& m_defaults;
    ThemeManager& m_themes;
    DocumentController& m_documents;
    std::function<void()> m_checkForUpdates;
    std::function<void()> m_quitCommand;

    AppHomeView* m_home = nullptr;
    QPointer<OnboardingView> m_onboarding;
    QPointer<WhatsNewView> m_whatsNew;
    bool m_started = false;
};
