#include "ui/ThemePickerView.h"

#include "ui/Backgrounds.h"
#include "ui/Glass.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace

ThemeSwatch::ThemeSwatch(const AppTheme& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setFixedSize(118, 84);
}

void ThemeSwatch::paint(QPainter& p, const QRectF& rect, const AppTheme& t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 14, 14);
    p.setClipPath(clip);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, t.bgTop);
    g.setColorAt(0.5, t.bgMid);
    g.setColorAt(1, t.bgBottom);
    p.fillRect(rect, g);

    const QRectF inner = rect.adjusted(10, 10, -10, -10);
    // Title bar.
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawEllipse(QRectF(inner.left(), inner.top(), 9, 9));
    fillRounded(p, QRectF(inner.left() + 14, inner.top() + 2, 40, 5), 2, withOpacity(t.ink, 85));
    fillRounded(p, QRectF(inner.right() - 16, inner.top() + 2, 16, 5), 2, withOpacity(t.ink, 40));
    // Card.
    const QRectF card(inner.left(), inner.bottom() - 34, inner.width(), 34);
    const double r = 8 * t.cornerScale;
    fillRounded(p, card, r, t.isDark ? withOpacity(t.ink, 8) : t.cardFill);
    glass::strokeInside(p, card, r, t.isDark ? withOpacity(t.ink, 14) : t.cardStroke, 1);
    const double cy = card.center().y();
    fillRounded(p, QRectF(card.left() + 8, cy - 6, 30, 12), 6, t.accent);
    fillRounded(p, QRectF(card.left() + 44, cy - 2.5, 44, 5), 2, withOpacity(t.ink, 60));
    p.setBrush(t.accentLight);
    p.drawEllipse(QRectF(card.right() - 8 - 12, cy - 6, 12, 12));
    p.setClipping(false);
    glass::strokeInside(p, rect, 14, QColor(255, 255, 255, 38), 1);
    p.restore();
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_theme);
}

ThemeRow::ThemeRow(ThemeID id, QWidget* parent) : QAbstractButton(parent), m_id(id)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(themeid::displayName(id));
    // A button's own policy keeps it as wide as its one-line label: in a narrow
    // page the row would be cut off instead of wrapping its tagline.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);
    auto* swatch = new ThemeSwatch(AppTheme::forID(id), this);
    swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new ThemeLabel(themeid::displayName(id), this);
    name->setTextStyle(TextStyle::headline, QFont::Bold);
    auto* tagline = new ThemeLabel(themeid::tagline(id), this, 65);
    tagline->setTextStyle(TextStyle::caption);
    tagline->setWordWrap(true);
    texts->addStretch(1);
    texts->addWidget(name);
    texts->addWidget(tagline);
    texts->addStretch(1);
    m_mark = new QLabel(this);
    m_mark->setFixedSize(22, 22);
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(tagline),
                       static_cast<QWidget*>(m_mark)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshMark();
}

QSize ThemeRow::sizeHint() const { return layout()->sizeHint(); }

int ThemeRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ThemeRow::setSelected(bool selected)
{
    m_selected = selected;
    refreshMark();
    update();
}

void ThemeRow::refreshMark()
{
    const QString symbol = m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QColor color = m_selected ? colors::themeAccent() : colors::themeInk(30);
    m_mark->setPixmap(symbols::pixmap(symbol, color, 22, devicePixelRatioF()));
}

void ThemeRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshMark();
}

void ThemeRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, 18, colors::themeCardFill());
    if (m_selected)
        glass::strokeInside(p, r, 18, colors::themeAccent(), 2);
    else
        glass::strokeInside(p, r, 18, colors::themeCardStroke(), 1);
}

ThemePickerView::ThemePickerView(ThemeManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (ThemeID id : themeid::allCases()) {
        auto* row = new ThemeRow(id, this);
        connect(row, &ThemeRow::clicked, this, [this, id] { select(id); });
        m_rows.insert(id, row);
        column->addWidget(row);
    }
    connect(&manager, &ThemeManager::themeIDChanged, this, &ThemePickerView::refresh);
    refresh();
}

void ThemePickerView::select(ThemeID id)
{
    // Choosing the selected row again still saves it; the guide flag is not touched.
    m_manager.setThemeID(id);
}

void ThemePickerView::refresh()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(it.key() == m_manager.themeID());
}

ThemeSettingsView::ThemeSettingsView(ThemeManager& manager, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("UIデザイン"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* intro = new ThemeLabel(QStringLiteral("アプリの見た目を選べます。いつでも切り替えできます。"),
                                 content, 70);
    intro->setTextStyle(TextStyle::callout);
    intro->setWordWrap(true);
    m_picker = new ThemePickerView(manager, content);
    column->addWidget(intro);
    column->addWidget(m_picker);
    column->addStretch(1);
    auto* holder = new QWidget(content);
    holder->setLayout(column);
    holder->setMaximumWidth(560);
    centre->addWidget(holder);
    QScrollArea* scroll = makeClearScrollArea(content, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 20, 16);
    bar->addStretch(1);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setAutoDefault(false);
    m_close->hide();
    bar->addWidget(m_close);
    outer->addLayout(bar);
    setMinimumSize(320, 300);
}

QDialog* ThemeSettingsView::present(ThemeManager& manager, QWidget* parent)
{
    // A dialog opens centred over its parent, where the command was given.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("UIデザイン"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new ThemeSettingsView(manager, dialog);
    page->m_close->show();
    connect(page->m_close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(page);
    dialog->resize(600, 560);
    new OrvantaThemeRoot(dialog, manager);
    dialog->show();
    return dialog;
}

void ThemeSettingsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ForestBackground::paint(p, QRectF(rect()), AppTheme::current());
}
