#pragma once

#include <functional>

class ProjectViewModel;
class QWidget;

// The views of the editor window that other parts build: each factory makes its
// view for the window's model under the given parent. An unset factory leaves a
// placeholder in the slot.
struct EditorSlots {
    using Factory = std::function<QWidget*(ProjectViewModel&, QWidget* parent)>;

    Factory recordingScreen;
    Factory toolbar;
    Factory phaseBar;
    Factory modeButtons;
    Factory designEditor;
    Factory videoPreview;
    Factory lanes;
    Factory blockList;
    Factory mixer;
    Factory topicPlanner;
    Factory fabCluster;
};
