#pragma once

class Defaults;
class ProjectViewModel;
class QWidget;
struct DesignEditorParts;

// The pieces of the design screen built by the editor's other parts, in one place.
DesignEditorParts designEditorParts();

// The editor's design mode: a host that makes a fresh design screen (its own state and
// hosting store) each time the window enters design mode and drops it on leaving.
QWidget* makeDesignEditor(Defaults& defaults, ProjectViewModel& model, QWidget* parent);

// The video pane beside the block list; its taps and "デザイン" open design mode.
QWidget* makeVideoPreview(ProjectViewModel& model, QWidget* parent);
