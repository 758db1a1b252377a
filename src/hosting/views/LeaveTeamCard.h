#pragma once

#include <QWidget>

// A member's way out of a show's team; the dashboard asks before it acts. Main thread.
class LeaveTeamCard final : public QWidget
{
    Q_OBJECT
public:
    explicit LeaveTeamCard(QWidget* parent = nullptr);

Q_SIGNALS:
    void leaveClicked();
};
