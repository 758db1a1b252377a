#include "hosting/WebLoadFailureView.h"

#include "ui/PhraseLabel.h"
#include "ui/TextStyle.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>

namespace
{
// Chromium's code for a load cancelled by the next navigation.
constexpr int kAborted = -3;
} // namespace

WebLoadFailureView::WebLoadFailureView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 0, 48, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto* title = new PhraseLabel(QStringLiteral("ページを表示できませんでした"), this);
    title->setObjectName(QStringLiteral("loadFailureTitle"));
    title->setFont(textFont(TextStyle::headline, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    auto* text = new PhraseLabel(
        QStringLiteral("インターネットに接続されているか確認して、もう一度開いてください。"), this);
    text->setObjectName(QStringLiteral("loadFailureText"));
    text->setFont(textFont(TextStyle::callout));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(text);
    column->addStretch(1);
}

bool WebLoadFailureView::isFailure(const QWebEngineLoadingInfo& info)
{
    return info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
        && info.errorCode() != kAborted;
}
