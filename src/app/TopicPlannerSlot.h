#pragma once

class Defaults;
class ProjectViewModel;
class QWidget;

// The editor's topic planner panel for the window's model: its undo stack, recorder,
// live transcript, playback and cut deletion.
QWidget* makeTopicPlanner(Defaults& defaults, ProjectViewModel& model, QWidget* parent);
