#include "app/InAppBrowser.h"

#include "hosting/WebLoadFailureView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

InAppBrowser::InAppBrowser(const QUrl& url, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(titleFor(url));
    setMinimumSize(680, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    bar->addStretch(1);
    column->addLayout(bar);

    // Off the record: nothing of the page is kept on disk.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    // The engine's own error page is English; ours takes its place.
    m_view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this, &InAppBrowser::handleLoading);
    m_failure = new WebLoadFailureView(this);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_view);
    m_pages->addWidget(m_failure);
    column->addWidget(m_pages, 1);
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        m_view->load(url);
}

InAppBrowser::~InAppBrowser()
{
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
}

void InAppBrowser::handleLoading(const QWebEngineLoadingInfo& info)
{
    const bool failed = WebLoadFailureView::isFailure(info);
    if (failed)
        m_pages->setCurrentWidget(m_failure);
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        m_pages->setCurrentWidget(m_view);
}

QString InAppBrowser::titleFor(const QUrl& url) { return url.host(); }

InAppBrowser* InAppBrowser::present(const QUrl& url, QWidget* parent)
{
    auto* browser = new InAppBrowser(url, parent);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowModality(Qt::WindowModal);
    browser->open();
    return browser;
}
