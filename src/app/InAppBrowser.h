#pragma once

#include <QDialog>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

// A sheet that shows one web page, titled with the page's host, with "閉じる".
// Pages load in a private, memory-only profile; only http(s) addresses load.
class InAppBrowser final : public QDialog {
    Q_OBJECT
public:
    explicit InAppBrowser(const QUrl& url, QWidget* parent = nullptr);
    ~InAppBrowser() override;

    // The host of url, or empty.
    static QString titleFor(const QUrl& url);
    QWebEngineView* view() const { return m_view; }

    // Window-modal browser for url over parent; deleted when closed.
    static InAppBrowser* present(const QUrl& url, QWidget* parent);

private:
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
};
