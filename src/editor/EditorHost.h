#pragma once

#include "editor/EditorServices.h"
#include "editor/EditorSlots.h"
#include "editor/ProjectViewModel.h"

#include <functional>

class Defaults;
class EditorBridgeRegistry;
class EditorBridgeServer;

// What the application gives every editor window it opens: its settings, the one
// editor bridge, the makers of the window's recorder and camera browser, the views
// of the editor's slots and, for tests, other services. Null members are absent.
struct EditorHost {
    Defaults* defaults = nullptr;
    EditorBridgeRegistry* bridgeRegistry = nullptr;
    EditorBridgeServer* bridgeServer = nullptr;
    ProjectViewModel::Factories factories;
    EditorSlots slots;
    // Unset: the program's own (EditorServices::standard).
    std::function<EditorServices(Defaults&)> services;
};
