#include "live/AdaptiveGridView.h"

#include <QLayout>
#include <QWidgetItem>

#include <algorithm>

namespace
{

class AdaptiveGridLayout final : public QLayout
{
public:
    AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
        : QLayout(parent)
        , m_minimum(minimumColumnWidth)
        , m_columnSpacing(columnSpacing)
        , m_rowSpacing(rowSpacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~AdaptiveGridLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    int columnsFor(int width) const
    {
        return std::max(1, (width + m_columnSpacing) / (m_minimum + m_columnSpacing));
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return QSize(m_minimum, heightForWidth(m_minimum)); }
    QSize minimumSize() const override { return QSize(m_minimum, heightForWidth(m_minimum)); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Lays the tiles out in rect (when apply) and gives the height they take.
    int arrange(const QRect& rect, bool apply) const
    {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : m_items) {
            if (!item->isEmpty())
                shown.append(item);
        }
        if (shown.isEmpty())
            return 0;
        const int columns = columnsFor(rect.width());
        const double width = double(rect.width() - (columns - 1) * m_columnSpacing) / columns;
        int y = rect.y();
        for (qsizetype row = 0; row < shown.size(); row += columns) {
            int height = 0;
            for (qsizetype i = row; i < std::min(shown.size(), row + columns); ++i)
                height = std::max(height, shown[i]->sizeHint().height());
            for (qsizetype i = row; apply && i < std::min(shown.size(), row + columns); ++i) {
                const int c = int(i - row);
                const int x = rect.x() + int(c * (width + m_columnSpacing));
                const int next = rect.x() + int((c + 1) * (width + m_columnSpacing));
                shown[i]->setGeometry(QRect(x, y, next - x - m_columnSpacing, height));
            }
            y += height + m_rowSpacing;
        }
        return y - m_rowSpacing - rect.y();
    }

    QList<QLayoutItem*> m_items;
    int m_minimum;
    int m_columnSpacing;
    int m_rowSpacing;
};

} // namespace

AdaptiveGridView::AdaptiveGridView(
    int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent)
    : QWidget(parent)
{
    new AdaptiveGridLayout(minimumColumnWidth, columnSpacing, rowSpacing, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGridView::addTile(QWidget* tile)
{
    tile->setParent(this);
    layout()->addWidget(tile);
    tile->show();
}

void AdaptiveGridView::clear()
{
    while (QLayoutItem* item = layout()->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
}

int AdaptiveGridView::tileCount() const
{
    return layout()->count();
}

QWidget* AdaptiveGridView::tile(int index) const
{
    QLayoutItem* item = layout()->itemAt(index);
    return item ? item->widget() : nullptr;
}

int AdaptiveGridView::columnsFor(int width) const
{
    return static_cast<const AdaptiveGridLayout*>(layout())->columnsFor(width);
}
