#include "assist/ShowNotesSheet.h"

#include "model/QuiltraDocument.h"
#include "platform/WorkerRun.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace
{

constexpr double kSecondaryInk = 60;

QWidget* centredColumn(int spacing)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    column->addStretch();
    return page;
}

} // namespace

QString ShowNotesSheet::showName(const QString& projectName)
{
    return projectName == QStringLiteral("New Project") ? QStringLiteral("エピソード")
                                                        : projectName;
}

ShowNotesSheet::ShowNotesSheet(
    QuiltraDocument& document, const LanguageModel* model, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_model(model)
{
    setWindowTitle(QStringLiteral("ショーノート"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    auto* root = new QVBoxLayout(this);
    m_pages = new QStackedLayout;
    root->addLayout(m_pages, 1);

    QWidget* idle = centredColumn(14);
    auto* idleColumn = static_cast<QVBoxLayout*>(idle->layout());
    auto* explanation = new ThemeLabel(
        QStringLiteral("文字起こしと章から、タイトル案・概要・チャプターを作ります。"), nullptr,
        kSecondaryInk);
    explanation->setTextStyle(TextStyle::subheadline);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setContentsMargins(24, 0, 24, 0);
    m_symbol = new QLabel;
    m_generate = new QPushButton(QStringLiteral("ショーノートを作る"));
    m_generate->setFont(textFont(TextStyle::headline));
    m_generate->setDefault(true);
    idleColumn->addWidget(m_symbol, 0, Qt::AlignHCenter);
    idleColumn->addWidget(explanation);
    idleColumn->addWidget(m_generate, 0, Qt::AlignHCenter);
    idleColumn->addStretch();
    m_pages->addWidget(idle);

    QWidget* busy = centredColumn(12);
    auto* busyColumn = static_cast<QVBoxLayout*>(busy->layout());
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setMaximumWidth(240);
    auto* busyText
        = new ThemeLabel(QStringLiteral("ショーノートを作成中…"), nullptr, kSecondaryInk);
    busyText->setTextStyle(TextStyle::subheadline);
    busyColumn->addWidget(progress, 0, Qt::AlignHCenter);
    busyColumn->addWidget(busyText, 0, Qt::AlignHCenter);
    busyColumn->addStretch();
    m_pages->addWidget(busy);

    m_editor = new QPlainTextEdit;
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* editorPage = new QWidget;
    auto* editorLayout = new QVBoxLayout(editorPage);
    editorLayout->setContentsMargins(8, 8, 8, 8);
    editorLayout->addWidget(m_editor);
    m_pages->addWidget(editorPage);

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("閉じる"));
    m_copy = new QPushButton(symbols::icon(QStringLiteral("doc.on.doc"), QColor(Qt::gray), 16),
        QStringLiteral("コピー"));
    m_copy->setVisible(false);
    buttons->addWidget(m_close);
    buttons->addStretch();
    buttons->addWidget(m_copy);
    root->addLayout(buttons);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_generate, &QPushButton::clicked, this, &ShowNotesSheet::generate);
    connect(m_copy, &QPushButton::clicked, this, &ShowNotesSheet::copyText);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        const ShowNotesContent content = m_watcher.result();
        // Headed with the name the model was given, not one renamed meanwhile.
        m_editor->setPlainText(
            showNotesMarkdown(m_showName, content.titles, content.summary, content.chapters));
        m_isGenerating = false;
        m_didGenerate = true;
        m_pages->setCurrentIndex(2);
        m_copy->setVisible(true);
    });
    restyle();
}

void ShowNotesSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ShowNotesSheet::restyle()
{
    if (!m_generate)
        return; // still being built
    const AppTheme theme = AppTheme::current();
    m_symbol->setPixmap(symbols::pixmap(
        QStringLiteral("doc.text.magnifyingglass"), theme.accentLight, 40, devicePixelRatioF()));
    // Filled with the accent, so its white text and symbol show in light themes too.
    m_generate->setIcon(symbols::icon(QStringLiteral("sparkles"), theme.onAccent, 16));
    m_generate->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                       "border-radius: 8px; padding: 6px 14px; }")
            .arg(theme.onAccent.name(), theme.accent.name()));
}

void ShowNotesSheet::generate()
{
    if (m_isGenerating || m_didGenerate)
        return;
    m_isGenerating = true;
    m_pages->setCurrentIndex(1);
    const PodProject& project = m_document.project();
    const QString name = showName(project.name);
    m_showName = name;
    if (m_model) {
        m_watcher.setFuture(buildShowNotes(*m_model, project.blocks, project.groups, name));
    } else {
        m_watcher.setFuture(
            runOnWorker<ShowNotesContent>([blocks = project.blocks, groups = project.groups, name] {
                return buildShowNotes(std::nullopt, blocks, groups, name);
            }));
    }
}

void ShowNotesSheet::copyText()
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(m_editor->toPlainText());
}

ShowNotesSheet::State ShowNotesSheet::state() const
{
    if (m_isGenerating)
        return State::generating;
    return m_didGenerate ? State::generated : State::idle;
}

QString ShowNotesSheet::text() const
{
    return m_editor->toPlainText();
}
