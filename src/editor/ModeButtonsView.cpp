#include "editor/ModeButtonsView.h"

#include "editor/EditorLayout.h"
#include "editor/ProjectViewModel.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace
{

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 7;
constexpr int kSymbolSize = 12;
constexpr int kLabelSpacing = 6;

// One capsule: symbol and title, filled with the accent when selected.
class ModeButton final : public QAbstractButton
{
public:
    ModeButton(const QString& symbol, const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(textFont(TextStyle::subheadline, QFont::DemiBold));
        return { kPaddingH * 2 + kSymbolSize + kLabelSpacing + metrics.horizontalAdvance(text()),
            kPaddingV * 2 + std::max(metrics.height(), kSymbolSize) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor foreground;
        if (m_selected) {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, theme.accentBright);
            fill.setColorAt(1, theme.accentLight);
            p.fillPath(capsule, fill);
            foreground = theme.bgBottom;
        } else {
            p.fillPath(capsule, withOpacity(theme.ink, 6));
            p.setPen(QPen(withOpacity(theme.ink, 12), 1));
            p.drawPath(capsule);
            foreground = withOpacity(theme.ink, 70);
        }
        const QPixmap symbol
            = symbols::pixmap(m_symbol, foreground, kSymbolSize, devicePixelRatioF());
        p.drawPixmap(QPointF(kPaddingH, (height() - kSymbolSize) / 2.0), symbol);
        p.setPen(foreground);
        p.setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
        p.drawText(QRect(kPaddingH + kSymbolSize + kLabelSpacing, 0, width(), height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    bool m_selected = false;
};

} // namespace

ModeButtonsView::ModeButtonsView(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(EditorLayout::kModeBarSpacing);
    for (ProjectViewModel::EditorMode mode : ProjectViewModel::allEditorModes()) {
        const bool blocks = mode == ProjectViewModel::EditorMode::blocks;
        auto* button = new ModeButton(
            blocks ? QStringLiteral("text.alignleft") : QStringLiteral("wand.and.stars"),
            blocks ? QStringLiteral("ブロック編集") : QStringLiteral("ビデオ・デザイン"), this);
        connect(
            button, &QAbstractButton::clicked, this, [this, mode] { m_model.setEditorMode(mode); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    connect(&m_model, &ProjectViewModel::editorModeChanged, this, [this] { refresh(); });
    refresh();
}

QAbstractButton* ModeButtonsView::button(int mode) const
{
    return m_buttons.value(mode);
}

void ModeButtonsView::refresh()
{
    const QList<ProjectViewModel::EditorMode> modes = ProjectViewModel::allEditorModes();
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        static_cast<ModeButton*>(m_buttons[i])->setSelected(modes[i] == m_model.editorMode());
}
