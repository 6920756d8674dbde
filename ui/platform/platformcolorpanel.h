// The desktop's own colour panel, where the linked platform offers one (the
// headless platform does not). Main thread.
#pragma once

class UColor;

/** Whether the linked platform has a colour panel to run. */
bool hasPlatformColorPanel ();
/** Runs the panel, modal, on the colour: true with the colour chosen when
 * the user confirmed; false, colour unchanged, otherwise or without one. */
bool runPlatformColorPanel (UColor& color);
