#include "ui/TourAnchors.h"

#include <QEvent>

TourAnchors::TourAnchors(QObject* parent)
    : QObject(parent)
{
}

void TourAnchors::mark(QWidget* target, const QString& anchorId)
{
    // A control may stand for several steps; marking it again with one id moves it last.
    m_entries.removeIf(
        [&](const Entry& e) { return (e.widget == target && e.id == anchorId) || !e.widget; });
    m_entries.append({ target, anchorId });
    target->installEventFilter(this);
    // Moves of an ancestor move the control too.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        w->installEventFilter(this);
    Q_EMIT framesChanged();
}

void TourAnchors::unmark(QWidget* target)
{
    const auto before = m_entries.size();
    m_entries.removeIf([target](const Entry& e) { return e.widget == target || !e.widget; });
    if (m_entries.size() != before)
        Q_EMIT framesChanged();
}

QHash<QString, QRectF> TourAnchors::frames(const QWidget* relativeTo) const
{
    QHash<QString, QRectF> out;
    for (const Entry& e : m_entries) {
        if (!e.widget || !e.widget->isVisible())
            continue;
        const QPoint origin = e.widget->mapTo(relativeTo->window(), QPoint(0, 0))
            - relativeTo->mapTo(relativeTo->window(), QPoint(0, 0));
        out.insert(e.id, QRectF(origin, e.widget->size()));
    }
    return out;
}

bool TourAnchors::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        Q_EMIT framesChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
