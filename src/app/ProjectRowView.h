#pragma once

#include "app/LibraryStore.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

// One project of the library as a clickable card: state icon, name, date and
// detail, status badge. Its context menu offers deleting and revealing the
// package. Main thread.
class ProjectRowView final : public QWidget {
    Q_OBJECT
public:
    // What a row shows for an item's state.
    struct Presentation {
        QString symbol;
        QColor iconColor;
        QString detail;
        QString badge;
        QColor badgeColor;
    };
    static Presentation presentation(const LibraryItem& item);
    // The modification date as the row shows it: year, short month, day, hour, minute.
    static QString modifiedText(const QDateTime& when);
    // The room around the card its shadow takes, in the current theme.
    static QMargins shadowMargins();

    explicit ProjectRowView(const LibraryItem& item, QWidget* parent = nullptr);

    const LibraryItem& item() const { return m_item; }

Q_SIGNALS:
    void openRequested(const QString& packagePath);
    void deleteRequested(const LibraryItem& item);
    void revealRequested(const QString& packagePath);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LibraryItem m_item;
};
