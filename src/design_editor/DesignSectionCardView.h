#pragma once

#include "ui/TextStyle.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The header line of a settings panel card: symbol and title, then a chevron pointing
// down when the card is collapsed and up when it is open. The whole row clicks.
class DesignSectionHeaderView final : public QAbstractButton
{
    Q_OBJECT
public:
    DesignSectionHeaderView(
        const QString& title, const QString& symbol, bool collapsed, QWidget* parent = nullptr);
    bool isCollapsedHeader() const { return m_collapsed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_collapsed;
};

// One card of the design settings panel on the theme's glass panel (radius 14, stroke
// 0.13): its header, then, while open, its rows 10 pt apart. Main thread.
class DesignSectionCardView final : public QWidget
{
    Q_OBJECT
public:
    DesignSectionCardView(
        const QString& title, const QString& symbol, bool collapsed, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    DesignSectionHeaderView* header() const { return m_header; }
    // Rows of the content (none are shown while collapsed).
    void addRow(QWidget* row);
    // Grows or shrinks from the height the card had before it was rebuilt to its own
    // height, over 0.18 s with an ease-in-out curve; then its height is free again.
    void animateFrom(int startHeight);
    bool isAnimating() const { return m_animation != nullptr; }

Q_SIGNALS:
    void headerClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    DesignSectionHeaderView* m_header = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

// Controls the design screen's views share.
namespace designscreen
{

// Plain text (outside texts never become markup) in a style and the ink at a percentage.
QLabel* inkLabel(const QString& text, TextStyle style, double inkPercent, QWidget* parent,
    int weight = -1, bool wrap = false);
// A filled button in the theme's accent (small, or mini for row buttons).
QPushButton* prominentButton(
    const QString& title, const QString& symbol, QWidget* parent, bool mini = false);
// An outlined button in the ink colour.
QPushButton* borderedButton(const QString& title, const QString& symbol, QWidget* parent);

} // namespace designscreen
