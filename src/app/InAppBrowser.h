#pragma once

#include <QDialog>
#include <QUrl>

class QStackedWidget;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

// A sheet that shows one web page, titled with the page's host, with "閉じる".
// Pages load in a private, memory-only profile; only http(s) addresses load. A page
// that cannot load (offline, no server) shows a Japanese message in its place
// instead of the engine's own error page.
class InAppBrowser final : public QDialog {
    Q_OBJECT
public:
    explicit InAppBrowser(const QUrl& url, QWidget* parent = nullptr);
    ~InAppBrowser() override;

    // The host of url, or empty.
    static QString titleFor(const QUrl& url);
    QWebEngineView* view() const { return m_view; }
    // The message shown in place of a page that could not load.
    QWidget* loadFailure() const { return m_failure; }

    // Window-modal browser for url over parent; deleted when closed.
    static InAppBrowser* present(const QUrl& url, QWidget* parent);

private:
    void handleLoading(const QWebEngineLoadingInfo& info);

    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_failure = nullptr;
};
