#pragma once

namespace VideoExportEngine
{

struct ExportPlan;
struct ExportRequest;

// Reads, composes and encodes a planned export into a temporary file beside
// request.to, then renames it over request.to. A reading thread decodes each frame's
// source pictures and picks its captions into a bounded queue; several composers
// convert and draw them into the encoder's 4:2:0, starting from the unchanging
// background drawn once (a frame that is the main video alone plus captions never
// leaves 4:2:0, and one composer suffices for it); the calling thread encodes them in order
// and reports progress, and an audio thread encodes the mix meanwhile. Any failure stops every
// thread, removes the temporary file and throws exportFailed with the failing side's text.
void runExportPumps(ExportPlan& plan, const ExportRequest& request);

} // namespace VideoExportEngine
