#pragma once

#include "core/ftypes.h"

/** The model's revision: a process-wide count that every change of a data
 * node (a child added, removed or changed, a node marked changed) raises at
 * once, before anything is delivered. What an editor reads of the model and
 * keeps (an index of event edges) stays good while the revision it was read
 * at still holds. Any thread; lock-free. */
uint64 modelRevision ();
/** The part of the revision that the data nodes' own changes raise (a
 * child added, removed or changed, a node marked changed), not a change
 * outside them (raiseModelRevision): what was read of the nodes' children
 * alone stays good while it holds. Any thread; lock-free. */
uint64 nodeChangeRevision ();
/** Raises the revision for a change outside the data nodes that changes
 * what an editor reads of the model: a context's node, the contexts an edit
 * unit holds. */
void raiseModelRevision ();
