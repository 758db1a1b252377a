#pragma once

class QScrollArea;
class QWidget;

// A vertical scroll area that draws nothing of its own, so the page's themed
// background shows through, with a themed scroll bar; content becomes its widget.
QScrollArea* makeClearScrollArea(QWidget* content, QWidget* parent = nullptr);
