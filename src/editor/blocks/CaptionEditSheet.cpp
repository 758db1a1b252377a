/*
 * Builds the caption dialog in code and hands the edited text to the caller through a callback.
 * Cancel goes straight to reject and leaves the callback unused; save takes the callback, passes
 * it the text and then accepts.
 */
#include "editor/blocks/CaptionEditSheet.h"

#include "editor/blocks/BlockEdits.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CaptionEditSheet::CaptionEditSheet(
    const QString& initialText, std::function<void(const QString&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_onSave(std::move(onSave))
{
    setWindowTitle(QStringLiteral("テロップを編集"));
    setWindowModality(Qt::WindowModal);
    resize(460, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* bar = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* title = new QLabel(QStringLiteral("テロップを編集"), this);
    title->setFont(textFont(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);
    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    // Enter triggers this button from elsewhere in the dialog; inside the editor it starts a new
    // line.
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &CaptionEditSheet::save);
    bar->addWidget(cancel);
    bar->addWidget(title, 1);
    bar->addWidget(saveButton);
    layout->addLayout(bar);
    auto* help = new QLabel(QStringLiteral("このブロックの文字起こし = 書き出しのテロップです。"
                                           "ここで直すと字幕にも反映されます。"),
        this);
    help->setWordWrap(true);
    help->setFont(textFont(TextStyle::caption));
    layout->addWidget(help);
    m_editor = new QPlainTextEdit(this);
    m_editor->setPlainText(initialText);
    m_editor->setFont(textFont(TextStyle::body));
    m_editor->setMinimumHeight(160);
    QColor border = colors::themeInk();
    border.setAlphaF(0.12f);
    // Both colours are written as #AARRGGBB, because the default name() would drop their alpha.
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                       " padding: 8px; }")
            .arg(colors::themeInsetFill().name(QColor::HexArgb), border.name(QColor::HexArgb)));
    layout->addWidget(m_editor, 1);
}

void CaptionEditSheet::save()
{
    // Emptied before the call, so a second save, even from within the callback, cannot deliver the
    // text twice.
    const auto onSave = std::exchange(m_onSave, nullptr);
    if (onSave)
        onSave(savedCaptionText(m_editor->toPlainText()));
    // Closes after the callback, so the editor's text is read and delivered while the dialog is
    // still open.
    accept();
}
