// Compiled only so that its target builds the precompiled headers others reuse.
