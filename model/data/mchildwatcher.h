// A data node's watcher: what keeps a copy of the node's children (a track's
// flat playback table) is told of every change of them, at once, so its copy
// is never read stale.
#pragma once

#include "objects/cmobject.h"

class MEvent;

/** Told by its data node (which holds a reference) of every change of the
 * node's children: childEdited when one child's own data changed (the node's
 * childChanged), childrenChanged when children came, went or the node
 * changed as a whole (any markChanged). Both may come before or after the
 * change itself is written, so a watcher only marks what it must read again.
 * Main thread. */
class MChildWatcher : public CmObject
{
public:
	virtual void childEdited (MEvent* event) = 0;
	virtual void childrenChanged () = 0;
};
