#pragma once

// The allocator keeps memory it is given back for reuse instead of returning it to
// the system: a large list (a project's blocks copied for an undo step, a row
// picture) then lands on pages already touched, where fresh pages would each cost a
// fault on first use, many of them within one frame. Called once at start-up,
// before other threads run.
void keepFreedMemory();
