#include "ui/WhatsNewView.h"

#include "ui/Backgrounds.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// An icon label that re-tints itself when the theme changes.
class SymbolLabel final : public QLabel {
public:
    SymbolLabel(QString symbol, int size, std::function<QColor()> color, QWidget* parent)
        : QLabel(parent), m_symbol(std::move(symbol)), m_size(size), m_color(std::move(color))
    {
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        refresh();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            refresh();
    }

private:
    void refresh() { setPixmap(symbols::pixmap(m_symbol, m_color(), m_size, devicePixelRatioF())); }

    QString m_symbol;
    int m_size;
    std::function<QColor()> m_color;
};

class EntryCard final : public QWidget {
public:
    explicit EntryCard(const WhatsNewEntry& entry, QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto* title = new ThemeLabel(entry.title, this);
        title->setTextStyle(TextStyle::subheadline, QFont::Bold);
        title->setColorSource([] { return colors::themeAccentBright(); });
        title->setWordWrap(true);
        column->addWidget(title);
        for (const WhatsNewEntry::Item& item : entry.items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* icon = new SymbolLabel(item.icon, 14, [] { return colors::themeAccentLight(); }, this);
            icon->setFixedWidth(22);
            auto* text = new ThemeLabel(item.text, this, 85);
            text->setTextStyle(TextStyle::subheadline);
            text->setWordWrap(true);
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            column->addLayout(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, colors::themeInk(4.5));
    }
};

} // namespace

WhatsNewView::WhatsNewView(const QList<WhatsNewEntry>& entries, std::function<void()> onClose,
                           QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("アップデートのお知らせ"));
    setFixedSize(440, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 26, 0, 16);
    header->setSpacing(8);
    auto* sparkle = new SymbolLabel(QStringLiteral("sparkles"), 30,
                                    [] { return colors::themeAccentBright(); }, this);
    auto* title = new ThemeLabel(QStringLiteral("アップデートのお知らせ"), this);
    title->setTextStyle(TextStyle::title3, QFont::Bold);
    auto* version = new ThemeLabel(versionLabel(), this, 50);
    version->setTextStyle(TextStyle::caption);
    for (QLabel* l : {static_cast<QLabel*>(sparkle), static_cast<QLabel*>(title),
                      static_cast<QLabel*>(version)}) {
        l->setAlignment(Qt::AlignCenter);
        header->addWidget(l);
    }
    column->addLayout(header);

    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(20, 0, 20, 8);
    cards->setSpacing(14);
    for (const WhatsNewEntry& e : entries)
        cards->addWidget(new EntryCard(e, list));
    cards->addStretch(1);
    column->addWidget(makeClearScrollArea(list, this), 1);

    m_close = new QPushButton(QStringLiteral("はじめる"), this);
    m_close->setFont(textFont(TextStyle::headline));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setDefault(true);
    m_close->setMinimumHeight(44);
    m_close->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 10px; }")
                               .arg(colors::themeAccent().name()));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 14, 20, 14);
    buttonRow->addWidget(m_close);
    column->addLayout(buttonRow);
    connect(m_close, &QPushButton::clicked, this, [this, onClose] {
        if (onClose)
            onClose();
        accept();
    });
}

void WhatsNewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ForestBackground::paint(p, QRectF(rect()), AppTheme::current());
}
