#pragma once

#include "design_editor/VideoDesignView.h"
#include "ui/AppTheme.h"

#include <QList>
#include <QWidget>

#include <optional>

class DesignSectionCardView;
class QToolButton;
class QVBoxLayout;

// The design screen's settings panel: a scrolling strip of the five tabs, then the cards of
// the selected tab, each collapsible by its title. Cards are built afresh when the tab,
// the layer or a card's collapse changes; a collapsed card builds only its header.
// Main thread.
class DesignPropertiesView final : public QWidget
{
    Q_OBJECT
public:
    explicit DesignPropertiesView(VideoDesignView& screen, QWidget* parent = nullptr);

    QToolButton* tabButton(VideoDesignView::ControlTab tab) const;
    // The card of that title on the current tab; null when it is not shown.
    DesignSectionCardView* card(const QString& title) const;
    QStringList cardTitles() const;

    // The card titles and symbols of a tab, in order.
    struct CardEntry {
        QString title;
        QString symbol;
    };
    static QList<CardEntry> cardsOf(VideoDesignView::ControlTab tab, VideoDesignView::DesignLayer layer);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildCards();
    void refreshTabs();
    void onProjectChanged();
    QWidget* content(const QString& title, QWidget* parent);
    QWidget* exportSizeContent(QWidget* parent);

    VideoDesignView& m_screen;
    QList<QToolButton*> m_tabButtons;
    QVBoxLayout* m_cards = nullptr;
    QList<DesignSectionCardView*> m_shown;
    std::optional<QString> m_shownBackground;
    std::optional<QString> m_shownFrame;
    ThemeID m_builtTheme = ThemeID::green;
};
