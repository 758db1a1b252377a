#pragma once

#include <QWidget>

// Tiles in as many equal columns as fit at a minimum width, rows packed from the
// top, each tile stretched to its column; the height follows the width. Used by the
// time chips of a day and the sound pads. Main thread.
class AdaptiveGridView final : public QWidget
{
    Q_OBJECT
public:
    AdaptiveGridView(
        int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);

    void addTile(QWidget* tile);
    // Removes every tile (deleted later: one may be the sender of a click).
    void clear();
    int tileCount() const;
    QWidget* tile(int index) const;
    // How many columns a width holds.
    int columnsFor(int width) const;
};
