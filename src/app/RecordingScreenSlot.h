#pragma once

#include "recording/RecordingServices.h"

class ProjectViewModel;
class QWidget;

// Builds the recording screen of an editor window from the window's model: its
// document, engines, undo stack, topic panel, importer and error card. Nothing when
// the window has no recording engine.
QWidget* makeRecordingScreen(ProjectViewModel& model, QWidget* parent,
    RecordingServices services = RecordingServices::standard());
