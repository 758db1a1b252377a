#include "app/InAppBrowser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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
    column->addWidget(m_view, 1);
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        m_view->load(url);
}

InAppBrowser::~InAppBrowser()
{
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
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
