#pragma once

struct DesignEditorParts;

// Fills the design screen's canvas pieces: the canvas with its handles, the three
// placement banners, the compact layer bar and the aspect switcher.
void fillCanvasParts(DesignEditorParts& parts);
