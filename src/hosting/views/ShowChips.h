#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

// The three ways to add a show under the list: create, migrate, join. In a row, or
// stacked full width when the panel is narrow. Main thread.
class ShowChips final : public QWidget
{
    Q_OBJECT
public:
    explicit ShowChips(QWidget* parent = nullptr);

    void arrange(bool compact);

Q_SIGNALS:
    void createClicked();
    void importClicked();
    void joinClicked();

private:
    QBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_buttons;
};
