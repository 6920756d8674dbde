#pragma once

#include "core/ftypes.h"

/** The model's revision: a process-wide count that every change of a data
 * node (a child added, removed or changed, a node marked changed) raises at
 * once, before anything is delivered. What an editor reads of the model and
 * keeps (an index of event edges) stays good while the revision it was read
 * at still holds. Any thread; lock-free. */
uint64 modelRevision ();
/** Raises the revision for a change outside the data nodes that changes
 * what an editor reads of the model: a context's node, the contexts an edit
 * unit holds. */
void raiseModelRevision ();
