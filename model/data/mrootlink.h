// What events, data nodes and contexts need of the project root. The root
// (MRoot, an MGroupEvent) implements it; until it exists, tests implement it
// with a small root of their own (model/data/modeltestsupport.h).
#pragma once

#include "core/ftypes.h"

class FRwLock;
class ISignatureTrack;
class ITempoTrack;
class MDataNode;
class MEvent;

/** The root of one arrangement as the model below it sees it. Borrowed
 * everywhere: nodes and contexts hold no reference on their root.
 * Main thread, except the model lock, which any thread may take. */
class MRootLink
{
public:
	/** The root itself as the top event of its tree. */
	virtual MEvent* getRootEvent () = 0;
	/** The reader-writer lock of the model: read accessors hold it shared,
	 * write accessors and change delivery exclusively. */
	virtual FRwLock& getModelLock () = 0;
	/** Queues a changed node for the next delivery pass; false when the root
	 * is quiet (the node then finishes its change at once). */
	virtual bool queueNodeUpdate (MDataNode* node) = 0;
	/** Forgets a queued node (it leaves the root, or its change was handled). */
	virtual void cancelNodeUpdate (MDataNode* node) = 0;
	/** Not quiet: nodes keep update-context lists and queue their changes. */
	virtual bool isLive () const = 0;
	/** The root is being closed: nodes drop their changes. */
	virtual bool isClosing () const = 0;
	/** The project's tempo and signature tracks, borrowed; null when none. */
	virtual ITempoTrack* getTempoTrackInterface () = 0;
	virtual ISignatureTrack* getSignatureTrackInterface () = 0;
	/** True while the root's open recording macro holds the insertion of
	 * this event: content being recorded right now is not editable. */
	virtual bool isBeingRecorded (MEvent* event) = 0;

protected:
	~MRootLink () = default;
};
