#include "design_editor/CanvasBannerView.h"

#include "design_editor/DesignCanvasRules.h"
#include "design_editor/VideoDesignView.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CanvasBannerView::CanvasBannerView(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colors::themeAccentBright());
    m_text->setPalette(palette);
    m_done = new QPushButton(QStringLiteral("完了"), this);
    m_done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: "
                                         "6px; padding: 3px 10px; font-weight: 600; }")
                              .arg(colors::themeAccent().name(), colors::themeBgBottom().name()));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(4);
    row->addWidget(m_done, 0, Qt::AlignVCenter);

    connect(m_done, &QPushButton::clicked, this, [this] {
        if (const std::optional<canvasrules::Banner> banner = canvasrules::banner(m_screen))
            canvasrules::finish(m_screen, banner->ends);
    });
    for (auto signal : { &VideoDesignView::editingFocusIDChanged,
             &VideoDesignView::editingItemIDChanged, &VideoDesignView::editingTextTargetChanged,
             &VideoDesignView::editingOverlayIDChanged })
        connect(&screen, signal, this, &CanvasBannerView::refresh);
    refresh();
}

QString CanvasBannerView::text() const
{
    return m_text->text();
}

void CanvasBannerView::refresh()
{
    const std::optional<canvasrules::Banner> banner = canvasrules::banner(m_screen);
    setVisible(banner.has_value());
    if (!banner)
        return;
    m_text->setText(banner->text);
    m_symbol->setPixmap(symbols::pixmap(banner->symbol, colors::themeAccentBright(), 14,
        devicePixelRatioF()));
}
