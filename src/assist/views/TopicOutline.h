#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

struct PodProject;
class QVBoxLayout;

// The planner's face once recorded: the project's topics, cut candidates and markers
// in collapsible sections, each row jumping to its block; a cut range can be deleted
// whole. Rebuilt from the project by the panel. Main thread.
class TopicOutline final : public QWidget
{
    Q_OBJECT
public:
    explicit TopicOutline(QWidget* parent = nullptr);

    // Sections named in collapsed ("topics", "cuts", "markers") show their header only.
    void rebuild(const PodProject& project, const QSet<QString>& collapsed);

Q_SIGNALS:
    void sectionToggled(const QString& key);
    void jumpRequested(const QString& blockID);
    void deleteRequested(const QList<QString>& blockIDs);

private:
    QVBoxLayout* m_rows = nullptr;
};
