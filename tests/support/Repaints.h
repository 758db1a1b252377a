#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// Collects the regions a widget is painted in while it lives.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }

    const QRegion& painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion m_painted;
};

// Lets the windows repaint what is dirty now, as they do on screen.
inline void repaintDirty()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// What a shown top-level widget's window holds, in the widget's format; null when its
// backing store is not a picture.
inline QImage windowPicture(QWidget& window)
{
    const auto* picture = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    if (!picture)
        return QImage();
    return picture->copy(QRect(QPoint(0, 0), window.size() * picture->devicePixelRatio()))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
