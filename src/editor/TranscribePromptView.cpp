#include "editor/TranscribePromptView.h"

#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/speech/SpeechEndpoint.h"
#include "transcription/TranscriptionService.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TranscribePromptView::TranscribePromptView(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("transcribePrompt"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    auto* title = new ThemeLabel(QStringLiteral("話した内容を、文字にしましょう"), this);
    title->setTextStyle(TextStyle::headline);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = new ThemeLabel(
        QStringLiteral(
            "文字にすると、ブロックを消す・詰める・直すだけで\nポッドキャストが仕上がります"),
        this, 60);
    hint->setTextStyle(TextStyle::caption);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addSpacing(4);
    m_button = new QPushButton(QStringLiteral("文字起こしする"), this);
    QFont font = textFont(TextStyle::subheadline, QFont::Bold);
    m_button->setFont(font);
    m_button->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    m_ways = new ThemeLabel(QString(), this, 70);
    m_ways->setObjectName(QStringLiteral("transcribeWays"));
    m_ways->setTextStyle(TextStyle::caption);
    m_ways->setAlignment(Qt::AlignCenter);
    m_ways->setWordWrap(true);
    m_ways->setMaximumWidth(460);
    column->addWidget(m_ways, 0, Qt::AlignHCenter);
    m_setUp = new QPushButton(ProjectViewModel::kSetUpRecogniser, this);
    m_cloud = new QPushButton(ProjectViewModel::kSignInForCloud, this);
    for (QPushButton* b : { m_setUp, m_cloud }) {
        b->setCursor(Qt::PointingHandCursor);
        column->addWidget(b, 0, Qt::AlignHCenter);
    }
    retint();

    connect(m_button, &QPushButton::clicked, this, [this] { m_model.startPipeline(false); });
    connect(m_setUp, &QPushButton::clicked, this, [this] { m_model.openConnectionSettings(); });
    connect(m_cloud, &QPushButton::clicked, this, [this] {
        // Asked again: the session may have been stored since the prompt was drawn.
        m_model.readSignedIn([model = &m_model](bool signedIn) {
            if (signedIn)
                model->startPipeline(true);
            else
                model->signIn();
        });
    });
    connect(&m_model, &ProjectViewModel::signedInChanged, this, [this] { refresh(); });
    connect(&m_model.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    connect(&m_model.defaults(), &Defaults::valueChanged, this, [this] { refresh(); });
    if (SpeechEndpoint* endpoint = m_model.transcription().speechEndpoint()) {
        connect(endpoint, &LocalEndpoint::serverChanged, this, [this] { refresh(); });
        connect(endpoint, &LocalEndpoint::probingChanged, this, [this] { refresh(); });
    }
    refresh();
}

void TranscribePromptView::retint()
{
    const AppTheme theme = AppTheme::current();
    m_icon->setPixmap(
        symbols::pixmap(QStringLiteral("text.bubble"), theme.accentLight, 44, devicePixelRatioF()));
    m_button->setIcon(symbols::icon(QStringLiteral("text.bubble"), theme.onAccent, 16));
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 10px 20px; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(theme.accent.name(), theme.onAccent.name(),
                withOpacity(theme.ink, 12).name(QColor::HexArgb),
                withOpacity(theme.ink, 40).name(QColor::HexArgb)));
    const QString secondary
        = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                         " border-radius: 8px; padding: 8px 16px; }")
              .arg(withOpacity(theme.accent, 12).name(QColor::HexArgb), theme.ink.name(),
                  withOpacity(theme.accent, 45).name(QColor::HexArgb));
    m_setUp->setIcon(symbols::icon(QStringLiteral("gearshape"), theme.ink, 15));
    m_cloud->setIcon(symbols::icon(QStringLiteral("icloud"), theme.ink, 15));
    m_setUp->setStyleSheet(secondary);
    m_cloud->setStyleSheet(secondary);
}

void TranscribePromptView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Its symbol and buttons carry colours of their own; another theme repaints them.
    if (event->type() == QEvent::PaletteChange && m_cloud)
        retint();
}

QString TranscribePromptView::waysText() const
{
    return m_ways->isVisibleTo(const_cast<TranscribePromptView*>(this)) ? m_ways->text()
                                                                        : QString();
}

void TranscribePromptView::refresh()
{
    const bool hasAudio = m_model.primaryAudioPath().has_value();
    const bool device = m_model.deviceRouteAvailable();
    const std::optional<QUrl> silent = m_model.silentRecogniser();
    const bool signedIn = m_model.cloudRouteAvailable();
    // Enabled whenever there is a file to point at; the start checks the rest.
    m_button->setVisible(device);
    m_button->setEnabled(hasAudio);
    const bool showWays = !device || silent;
    m_ways->setVisible(showWays);
    m_setUp->setVisible(showWays);
    m_cloud->setVisible(showWays);
    m_cloud->setText(
        signedIn ? ProjectViewModel::kTranscribeInCloud : ProjectViewModel::kSignInForCloud);
    m_cloud->setEnabled(!signedIn || hasAudio);
    if (silent)
        m_ways->setText(QStringLiteral("この端末の音声認識サーバー(%1)が応答しませんでした。"
                                       "サーバーを起動してから「文字起こしする」を押すか、"
                                       "次のどちらかを選んでください。")
                            .arg(silent->toString()));
    else if (!device)
        m_ways->setText(
            QStringLiteral("この番組の言語(%1)を文字起こしできる音声認識が、この端末にありません。"
                           "この端末で動かす音声認識サーバーを接続する(外部送信なし)か、"
                           "サインインしてクラウドで文字起こしできます。")
                .arg(m_model.document().project().transcriptionLanguage));
}
