#include "app/InAppBrowser.h"

#include "ui/PhraseLabel.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace
{

// Chromium's code for a load cancelled by the next navigation: not a failure.
constexpr int kAborted = -3;

QWidget* makeLoadFailure(QWidget* parent)
{
    // Drawn in the window's own palette: the sheet wears the application's theme.
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(48, 0, 48, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto* title = new PhraseLabel(QStringLiteral("ページを表示できませんでした"), panel);
    title->setObjectName(QStringLiteral("loadFailureTitle"));
    title->setFont(textFont(TextStyle::headline, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    auto* text = new PhraseLabel(
        QStringLiteral("インターネットに接続されているか確認して、もう一度開いてください。"), panel);
    text->setObjectName(QStringLiteral("loadFailureText"));
    text->setFont(textFont(TextStyle::callout));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(text);
    column->addStretch(1);
    return panel;
}

} // namespace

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
    m_failure = makeLoadFailure(this);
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
    // A server's own error page (an HTTP status) is a page: it stays.
    const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
        && info.errorCode() != kAborted;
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
