#pragma once

#include "hosting/HostingRecords.h"

#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;

// The show dashboard's gradient header: artwork, title, feed address, the statistics
// tiles and the button that copies the feed address. Main thread.
class DashboardHeader final : public QWidget
{
    Q_OBJECT
public:
    DashboardHeader(const RemoteShowSummary& show, bool member, QWidget* parent = nullptr);

    // The episode count, their total length and the team's size (owners only).
    void setStats(qsizetype episodes, double totalSeconds, qsizetype teamSize);
    void copyFeedURL();
    bool didCopyFeed() const { return m_didCopyFeed; }

    QList<QLabel*> statValues() const { return m_statValues; }
    QLabel* feedLabel() const { return m_feedText; }
    QWidget* memberBadge() const { return m_memberBadge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshCopyButton();

    QString m_feedURL;
    bool m_didCopyFeed = false;
    QList<QLabel*> m_statValues;
    QWidget* m_memberBadge = nullptr;
    QLabel* m_feedText = nullptr;
    QToolButton* m_copyFeed = nullptr;
};
