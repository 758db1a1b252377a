#include "editor/toolbar/SoundPresetPickerSheet.h"

#include "editor/toolbar/SoundPreviewPlayer.h"
#include "ui/AppTheme.h"
#include "ui/PhraseLabel.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

SoundPresetPickerSheet::SoundPresetPickerSheet(const QList<SoundPreset>& presets,
    std::function<void(const SoundPreset&)> onInsert, SoundPreviewPlayer* preview, QWidget* parent)
    : QDialog(parent)
    , m_presets(presets)
    , m_onInsert(std::move(onInsert))
    , m_preview(preview ? preview : new SoundPreviewPlayer)
{
    m_preview->setParent(this);
    setWindowTitle(QStringLiteral("試聴して挿入"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(380, 320);
    const AppTheme theme = AppTheme::current();

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("試聴して挿入"), this);
    title->setFont(textFont(TextStyle::headline));
    column->addWidget(title);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_presets.size(); ++i) {
        const SoundPreset preset = m_presets.at(i);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->setContentsMargins(0, 2, 0, 2);
        auto* play = new QToolButton(list);
        play->setAutoRaise(true);
        play->setIconSize(QSize(24, 24));
        connect(play, &QToolButton::clicked, this, [this, preset] { m_preview->toggle(preset); });
        row->addWidget(play);
        auto* icon = new QLabel(list);
        icon->setPixmap(
            symbols::pixmap(preset.kind == SoundPresetKind::Bgm ? QStringLiteral("music.note")
                                                                : QStringLiteral("bell"),
                palette().color(QPalette::WindowText), 14, devicePixelRatioF()));
        row->addWidget(icon);
        // A long name ends in "…" rather than pushing every row's 挿入 out of sight.
        auto* name = new PhraseLabel(preset.name, list);
        name->setElidesOnOneLine(true);
        name->setToolTip(preset.name);
        name->setFont(textFont(TextStyle::subheadline));
        row->addWidget(name);
        row->addStretch(1);
        auto* insert = new QPushButton(QStringLiteral("挿入"), list);
        // Return must not insert the first row's sound, whichever row has the focus.
        insert->setAutoDefault(false);
        insert->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 6px; padding: 4px 12px; }")
                .arg(theme.accent.name(), theme.onAccent.name()));
        connect(insert, &QPushButton::clicked, this, [this, preset] {
            m_preview->stop();
            if (m_onInsert)
                m_onInsert(preset);
            accept();
        });
        row->addWidget(insert);
        rows->addLayout(row);
        m_previewButtons.append(play);
        m_insertButtons.append(insert);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);

    connect(m_preview, &SoundPreviewPlayer::playingIDChanged, this, [this] { refresh(); });
    refresh();
}

void SoundPresetPickerSheet::done(int result)
{
    // Every way out, Escape and the window's close included, silences the preview.
    m_preview->stop();
    QDialog::done(result);
}

void SoundPresetPickerSheet::refresh()
{
    const QColor accent = AppTheme::current().accent;
    for (int i = 0; i < m_presets.size(); ++i) {
        const SoundPreset& preset = m_presets.at(i);
        const bool playing = m_preview->playingID() == preset.id;
        QToolButton* play = m_previewButtons.at(i);
        play->setIcon(symbols::icon(
            playing ? QStringLiteral("stop.circle.fill") : QStringLiteral("play.circle.fill"),
            accent, 24));
        play->setAccessibleName(
            preset.name + (playing ? QStringLiteral(" の試聴を停止") : QStringLiteral(" を試聴")));
        play->setToolTip(play->accessibleName());
    }
}
