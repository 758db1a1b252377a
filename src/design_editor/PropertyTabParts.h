#pragma once

struct DesignEditorParts;

// Puts the layout, decor, text and focus tab panels of the settings panel and their two
// project operations (adding a wipe, removing a chapter) into the design screen's
// parts. Called once by the app.
void installPropertyTabParts(DesignEditorParts& parts);
