#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

// The embedded browser window of a web sign-in: a private, off-the-record profile
// whose page stops at the first navigation to the callback scheme and reports it,
// instead of handing the address to any program registered for that scheme.
// Closing the window rejects the dialog. Lives on the main thread.
class WebAuthDialog final : public QDialog
{
    Q_OBJECT
public:
    WebAuthDialog(const QUrl& url, const QString& callbackScheme, QWidget* parent = nullptr);
    ~WebAuthDialog() override;

    const QString& callbackScheme() const { return m_scheme; }
    // The message shown in place of a page that could not load.
    QWidget* loadFailure() const { return m_failure; }

    // Registers the callback scheme with the web engine; call before the application
    // object is made (the engine ignores later registrations).
    static void registerScheme(const QString& scheme);

Q_SIGNALS:
    // The page navigated to an address with the callback scheme; emitted once.
    void callbackReached(const QUrl& url);

private:
    QString m_scheme;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_failure = nullptr;
    bool m_done = false;
};
