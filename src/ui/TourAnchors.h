#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// The controls a tour can spotlight, by anchor id. When two controls are marked
// with the same id, the one marked later wins. Frames are read live, so a
// spotlight follows its control as the window is resized. Main thread.
class TourAnchors final : public QObject
{
    Q_OBJECT
public:
    explicit TourAnchors(QObject* parent = nullptr);

    // A control can carry several ids (one mark each).
    void mark(QWidget* target, const QString& anchorId);
    void unmark(QWidget* target);

    // Frames of the visible marked controls in the coordinates of relativeTo.
    QHash<QString, QRectF> frames(const QWidget* relativeTo) const;

Q_SIGNALS:
    // A marked control moved, changed size, appeared or disappeared.
    void framesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QString id;
    };
    QList<Entry> m_entries;
};
