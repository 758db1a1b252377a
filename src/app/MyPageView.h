#pragma once

#include "app/InAppBrowser.h"
#include "hosting/HostingRecords.h"
#include "ui/AppTheme.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AnalyticsQueue;
class CloudUsageStore;
class Defaults;
class EditReminderSettings;
class HostingStore;

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ThemeManager;
class ToggleSwitch;

// The texts and measures of the account page, apart from its widgets.
namespace mypage
{

// "今月 <used> / <limit> 分 使用" while both are known.
std::optional<QString> cloudUsageLine(std::optional<qint64> used, std::optional<qint64> limit);
// "残 <n> 分", or "月360分" while unknown.
QString cloudRemainingBadge(std::optional<qint64> remaining);
// Both counts in 1000-based units, "<used> / <limit>".
QString storageText(qint64 used, qint64 limit);
// The used share, truncated and not capped ("150%"); nothing without a limit.
std::optional<QString> storagePercentText(qint64 used, qint64 limit);
// The bar's fill, capped at 1; nothing without a limit.
std::optional<double> storageFillFraction(qint64 used, qint64 limit);
// At least 8 px of the track, so a little use still shows.
double storageFillWidth(double fraction, double trackWidth);
// Orange to red above 0.9, the accent colours up to it.
bool isStorageWarning(double fraction);
// "<short> (<build>)"; missing parts read "1.0" and "-".
QString appVersionText(const QString& shortVersion, const QString& build);
QString appVersionText();
// "GREEN ・ 深い森のクールな余白".
QString themeCaption(ThemeID id);

} // namespace mypage

// The account page ("マイページ"): sign-in state, cloud transcription quota, hosting
// storage, live broadcasting, design theme, edit reminders, terms, privacy, the usage
// statistics switch and sign-out. Rows push their pages over the page with a back
// control. Never signs in; signing out closes the page. Main thread.
class MyPageView final : public QWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    // queue: the usage-event queue cleared when statistics are turned off.
    MyPageView(HostingStore& store, CloudUsageStore& cloudUsage, ThemeManager& themes,
        EditReminderSettings& reminders, Defaults& defaults, AnalyticsQueue* queue,
        QWidget* parent = nullptr);
    ~MyPageView() override;

    // The live reservation page, until the live screens take its place.
    void setLiveReservationFactory(PageFactory factory) { m_makeLivePage = std::move(factory); }

    void loadUserInfo();
    const std::optional<RemoteUserInfo>& userInfo() const { return m_userInfo; }
    void setUserInfo(const std::optional<RemoteUserInfo>& info);
    void analyticsChanged(bool isOn);
    void signOutAndClose();
    void openLink(const QUrl& url);
    void pushPage(QWidget* page, const QString& title);
    void popPage();

    bool isAnalyticsEnabled() const { return m_analyticsEnabled; }
    QWidget* currentPage() const;
    QWidget* liveRow() const { return m_liveRow; }
    QWidget* storageCard() const { return m_storageCard; }
    QWidget* signOutRow() const { return m_signOutRow; }
    QWidget* themeRow() const { return m_themeRow; }
    QWidget* remindersRow() const { return m_remindersRow; }
    QWidget* termsRow() const { return m_termsRow; }
    QWidget* privacyRow() const { return m_privacyRow; }
    ToggleSwitch* analyticsSwitch() const { return m_analyticsSwitch; }
    QLabel* accountState() const { return m_accountState; }
    QLabel* cloudLine() const { return m_cloudLine; }
    QLabel* cloudBadge() const { return m_cloudBadge; }
    QLabel* storageValue() const { return m_storageValue; }
    QLabel* storagePercent() const { return m_storagePercent; }
    QWidget* storageBar() const { return m_storageBar; }
    QLabel* versionFooter() const { return m_footer; }
    InAppBrowser* browser() const { return m_browser; }

Q_SIGNALS:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildRoot();
    QWidget* buildHeaderCard(QWidget* parent);
    QWidget* buildCloudCard(QWidget* parent);
    QWidget* buildStorageCard(QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* navigationRow(
        QWidget* tile, QWidget* texts, std::function<void()> open, QWidget* parent);
    void rebuildForTheme();
    void refreshSession();
    void refreshCloud();
    void refreshStorage();

    HostingStore& m_store;
    CloudUsageStore& m_cloudUsage;
    ThemeManager& m_themes;
    EditReminderSettings& m_reminders;
    Defaults& m_defaults;
    AnalyticsQueue* m_queue;
    PageFactory m_makeLivePage;

    std::optional<RemoteUserInfo> m_userInfo;
    QFuture<void> m_userInfoTask;
    bool m_loadedOnce = false;
    bool m_analyticsEnabled;
    QPointer<InAppBrowser> m_browser;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_pushed = nullptr;
    QLabel* m_pushedTitle = nullptr;
    QToolButton* m_back = nullptr;
    QVBoxLayout* m_pushedLayout = nullptr;
    QWidget* m_liveRow = nullptr;
    QWidget* m_storageCard = nullptr;
    QWidget* m_signOutRow = nullptr;
    QWidget* m_signOutDivider = nullptr;
    QWidget* m_themeRow = nullptr;
    QWidget* m_remindersRow = nullptr;
    QWidget* m_termsRow = nullptr;
    QWidget* m_privacyRow = nullptr;
    ToggleSwitch* m_analyticsSwitch = nullptr;
    QLabel* m_accountState = nullptr;
    QLabel* m_accountIcon = nullptr;
    QLabel* m_cloudLine = nullptr;
    QLabel* m_cloudBadge = nullptr;
    QLabel* m_storageValue = nullptr;
    QLabel* m_storagePercent = nullptr;
    QWidget* m_storageBar = nullptr;
    QLabel* m_footer = nullptr;
};
