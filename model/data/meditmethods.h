// The container-specific edit operations: one process-wide object per
// container class, answered by MEvent::getEditMethods. This first cut holds
// the operations the event tree itself calls (the domain of a child event and
// the copying of children); the edit operations that prepare commands join
// it with the command layer.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class MContext;
class MEvent;
class MRootLink;
class TTimeDomain;

/** No fields; instances are static singletons. Main thread. */
class MEditMethods
{
public:
	virtual ~MEditMethods () = default;

	/** The domain in which the event's own times and lengths count: its
	 * child node's domain when it has one, else the context's. */
	virtual const TTimeDomain& getEventDomain (MContext& context, MEvent* event);

	/** Appends a copy of every event of source, in order, to target: mode 1
	 * shared copies (createCopy kind 2), mode 2 shared copies of events whose
	 * content occurs twice or more and full copies of the others, any other
	 * mode full copies. A copy with a child node is attached to root unless
	 * that node belongs to it already. With mark, each copy records its
	 * source under the key 'CSrc' (borrowed, neither stored nor copied).
	 * When a copy fails the target is emptied (its copies released) and the
	 * answer is false. Target holds each copy with its creation reference. */
	virtual bool copyChildren (MRootLink* root, const CmContainer& source, CmContainer& target, int32 mode, bool mark);

	/** The plain instance (every container without edit methods of its own). */
	static MEditMethods& standard ();

	/** 'CSrc': the key of the source a marked copy records. */
	static constexpr uint32 kCopySourceKey = 0x63725343;
};
