#include "recording/SheetDialog.h"

#include "ui/TextStyle.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

namespace sheetdialog
{

QPushButton* addToolbar(QDialog* sheet, QBoxLayout* outer, const QString& title,
    const QString& confirm, const QString& cancel, QPushButton** cancelButton)
{
    auto* bar = new QHBoxLayout;
    if (!cancel.isEmpty()) {
        auto* button = new QPushButton(cancel, sheet);
        QObject::connect(button, &QPushButton::clicked, sheet, &QDialog::reject);
        bar->addWidget(button);
        bar->addStretch(1);
        if (cancelButton)
            *cancelButton = button;
    }
    auto* label = new QLabel(title, sheet);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::headline));
    bar->addWidget(label);
    bar->addStretch(1);
    auto* done = new QPushButton(confirm, sheet);
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    bar->addWidget(done);
    outer->addLayout(bar);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    return done;
}

QWidget* addScrollPage(QDialog* sheet, QBoxLayout* outer)
{
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    return page;
}

QWidget* spinner(QWidget* parent, int size)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size, size);
    return bar;
}

} // namespace sheetdialog
