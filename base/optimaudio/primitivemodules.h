// Creation and release of the four primitive modules around the engine's life.
//
// Until the engine's own start-up hook exists, this library registers the pair
// of hooks named "KpxProcessRoot" (start-up priority 0, shut-down priority 50)
// that call these two functions. The engine takes the pair over: its start-up
// hook calls startPrimitiveModules before it creates its processing root, its
// shut-down hook releases the processing root and then calls stopPrimitiveModules.
#pragma once

// Initializes the holders: audio primitives, channel splitter, DSP, converter, in
// that order. Answers true. Main thread, no audio running.
bool startPrimitiveModules ();
// Releases the four modules in the same order. Answers true. Main thread, no audio running.
bool stopPrimitiveModules ();
