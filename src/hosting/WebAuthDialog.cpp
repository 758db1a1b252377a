#include "hosting/WebAuthDialog.h"

#include "hosting/WebLoadFailureView.h"

#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <functional>

namespace
{

// Keeps the callback scheme inside this profile: its navigations are stopped by the
// page below, and anything that still reaches the handler gets nothing.
class RefusingSchemeHandler final : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

class CallbackPage final : public QWebEnginePage
{
public:
    CallbackPage(QWebEngineProfile* profile, QString scheme,
        std::function<void(const QUrl&)> onCallback, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_scheme(std::move(scheme))
        , m_onCallback(std::move(onCallback))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (url.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0)
            return true;
        m_onCallback(url);
        return false;
    }

private:
    QString m_scheme;
    std::function<void(const QUrl&)> m_onCallback;
};

} // namespace

void WebAuthDialog::registerScheme(const QString& scheme)
{
    const QByteArray name = scheme.toLatin1();
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme definition(name);
    definition.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(definition);
}

WebAuthDialog::WebAuthDialog(const QUrl& url, const QString& callbackScheme, QWidget* parent)
    : QDialog(parent)
    , m_scheme(callbackScheme)
{
    setWindowTitle(QStringLiteral("サインイン"));
    resize(520, 680);
    m_profile = new QWebEngineProfile(this); // no storage name: off the record
    m_profile->installUrlSchemeHandler(m_scheme.toLatin1(), new RefusingSchemeHandler(m_profile));
    m_view = new QWebEngineView(this);
    auto* page = new CallbackPage(
        m_profile, m_scheme,
        [this](const QUrl& callback) {
            if (m_done)
                return;
            m_done = true;
            Q_EMIT callbackReached(callback);
        },
        m_view);
    m_view->setPage(page);
    // Offline, the engine's English error page would show; ours takes its place.
    m_view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_failure = new WebLoadFailureView(this);
    auto* pages = new QStackedWidget(this);
    pages->addWidget(m_view);
    pages->addWidget(m_failure);
    connect(page, &QWebEnginePage::loadingChanged, this,
        [pages, this](const QWebEngineLoadingInfo& info) {
            if (WebLoadFailureView::isFailure(info))
                pages->setCurrentWidget(m_failure);
            else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                pages->setCurrentWidget(m_view);
        });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    m_view->load(url);
}

WebAuthDialog::~WebAuthDialog()
{
    // A page must go before its profile.
    delete m_view;
    m_view = nullptr;
}
