#pragma once

struct DesignEditorParts;

// Puts the caption panel and the design image row into the design screen's parts.
void fillCaptionParts(DesignEditorParts& parts);
