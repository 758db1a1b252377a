#include "editor/TranscribePromptView.h"

#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TranscribePromptView::TranscribePromptView(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("transcribePrompt"));
    const AppTheme theme = AppTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        symbols::pixmap(QStringLiteral("text.bubble"), theme.accentLight, 44, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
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
    m_button = new QPushButton(symbols::icon(QStringLiteral("text.bubble"), theme.onAccent, 16),
        QStringLiteral("文字起こしする"), this);
    QFont font = textFont(TextStyle::subheadline, QFont::Bold);
    m_button->setFont(font);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 10px 20px; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(theme.accent.name(), theme.onAccent.name(),
                withOpacity(theme.ink, 12).name(QColor::HexArgb),
                withOpacity(theme.ink, 40).name(QColor::HexArgb)));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, [this] { m_model.startPipeline(false); });
    connect(&m_model.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    refresh();
}

void TranscribePromptView::refresh()
{
    // Enabled whenever there is a file to point at; the start checks the rest.
    m_button->setEnabled(m_model.primaryAudioPath().has_value());
}
