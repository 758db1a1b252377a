#pragma once

// Prepares the embedded web engine for the user the program runs as; call before
// the application object is made. Chromium's sandbox refuses to start for root and
// takes the whole program down with it, so root runs the engine without it.
void prepareWebEngineForUser();
