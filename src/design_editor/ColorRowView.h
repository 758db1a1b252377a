#pragma once

#include "design_editor/FieldLink.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QToolButton;

// A labelled colour well bound to a colour-text link ("#RRGGBB"). A text that does
// not parse shows as white; nothing is written until a colour is picked. The
// chooser has no opacity control. Main thread.
class ColorRowView final : public QWidget
{
    Q_OBJECT
public:
    ColorRowView(const QString& title, FieldLink<QString> link, QWidget* parent = nullptr);

    // The colour shown: the stored text, or white when it does not parse.
    QColor shownColor() const;
    QToolButton* well() const { return m_well; }
    // Writes a picked colour as "#RRGGBB" through the link.
    void pick(const QColor& color);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void openChooser();

    FieldLink<QString> m_link;
    QToolButton* m_well = nullptr;
};
