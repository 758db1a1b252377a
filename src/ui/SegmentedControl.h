#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QColor;
class QToolButton;

// A segmented control: checkable buttons side by side, at most one selected.
class SegmentedControl final : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    // No segment selected (a value none of them stands for); currentIndex reads -1.
    void clearSelection();
    QToolButton* segment(int index) const;
    int count() const;
    // The selected segment's label colour (see CentredToolButton).
    void setCheckedTextColor(const QColor& color);

Q_SIGNALS:
    // Only for the user's own choices and setCurrentIndex with a new index.
    void currentIndexChanged(int index);

private:
    QButtonGroup* m_group = nullptr;
};
