#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

// The frame shared by the sheets of the recording screen: a bar with the title and
// the buttons that close the sheet, over a scrolling page. Main thread.
namespace sheetdialog
{

// The bar: an optional cancel button leading, the title, the confirm button trailing
// (the default; it accepts). Returns the confirm button; cancelButton gets the other.
QPushButton* addToolbar(QDialog* sheet, QBoxLayout* outer, const QString& title,
    const QString& confirm, const QString& cancel = {}, QPushButton** cancelButton = nullptr);
// A frameless scroll area filling the rest of the sheet; its page.
QWidget* addScrollPage(QDialog* sheet, QBoxLayout* outer);
// A small busy indicator of size points.
QWidget* spinner(QWidget* parent, int size);

// Opens the sheet made by make, window-modal and deleted on close, unless the one
// held in slot is still open.
template <typename Make> void presentOnce(QPointer<QDialog>& slot, Make make)
{
    if (slot)
        return;
    QDialog* sheet = make();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    slot = sheet;
    sheet->open();
}

} // namespace sheetdialog
