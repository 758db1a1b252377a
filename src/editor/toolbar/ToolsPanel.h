#pragma once

#include <functional>

class QMenu;
class TransportBar;

// The toolbar's tools menu: four titled sections whose rows, titles and enabled
// states are worked out from the bar and the project each time it opens. Rows of
// features this build does not have yet stay disabled. Main thread.
class ToolsPanel final
{
public:
    // The sheets and dialogs the rows open, presented by the toolbar's view.
    struct Presenters {
        std::function<void()> transcriptionChoice;
        std::function<void()> channelDenoise;
        std::function<void()> soundPicker;
        std::function<void()> presetImporter;
    };

    ToolsPanel() = delete;
    // Clears menu and fills it for the bar's current state.
    static void populate(QMenu& menu, TransportBar& bar, const Presenters& presenters);
};
