// MRootUpdater: the root's collection of changed data nodes and recorded
// macros between two passes, and the small traversal tasks and filters the
// root uses for its own work (verifying event IDs, collecting tracks, edit
// solo, removing tracks).
#pragma once

#include "core/flock.h"
#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmcontainer.h"
#include "objects/cmobject.h"

#include <vector>

class MDataNode;
class MMacroCommand;
class MRoot;

/** Each changed node is queued once (its queued mark, node flag 0x2) with a
 * reference, and the updater posts one deferred change per burst, which
 * its dependent, the root, hears on the main thread and answers with one
 * pass. The updater also keeps the macros that recording handed back until
 * the next idle pass records them.
 *
 * Threads: addNode, removeNode and the queue of macros may be used from any
 * thread (the recording path); the lock guards both lists. Lock order: the
 * model lock before the updater's lock; the updater's lock is never held
 * while a node takes the model lock (nodes finish their changes outside it). */
class MRootUpdater : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (MRootUpdater, CmObject)
public:
	MRootUpdater () = default;
	/** Drops the deferred change it posted; releases what it holds. */
	~MRootUpdater () override;
	MRootUpdater (const MRootUpdater&) = delete;
	MRootUpdater& operator= (const MRootUpdater&) = delete;

	/** Queues the node unless queued; posts the deferred change. Any thread. */
	void addNode (MDataNode* node);
	/** Takes the node out of the queue. Any thread. */
	void removeNode (MDataNode* node);
	/** Every pending node loses its mark and finishes its change (outside
	 * the lock); the deferred change is dropped. Main thread. */
	void clearPending ();
	bool hasPending ();
	int32 countPending ();
	/** Moves the pending nodes out (their references with them), clearing
	 * their marks. */
	std::vector<MDataNode*> takePending ();
	/** The pending nodes with a reference each (left queued). */
	std::vector<IPtr<MDataNode>> copyPending ();
	/** Posts the deferred change again when nodes wait. */
	void postIfPending ();

	/** Takes over the reference of a recording macro. Any thread. */
	void queueCommand (MMacroCommand* macro);
	int32 countQueuedCommands ();
	/** Records every queued macro in the root's history as one performed
	 * step "Record", with the post-edit hooks' commands added, then empties
	 * the queue. Main thread. */
	void recordQueuedCommands (MRoot& root);

private:
	FLock lock;
	std::vector<MDataNode*> pending;            ///< counted
	std::vector<MMacroCommand*> queuedCommands; ///< counted
};

/** Accepts events whose own class is exactly the name (borrowed). */
class MEventClassFilter : public MEventFilter
{
public:
	explicit MEventClassFilter (const char8* className) : className (className) {}
	bool accept (MEvent* event) const override;

private:
	const char8* className;
};

/** Accepts exactly one event. */
class MEventIdentityFilter : public MEventFilter
{
public:
	explicit MEventIdentityFilter (MEvent* event) : event (event) {}
	bool accept (MEvent* candidate) const override { return candidate && candidate == event; }

private:
	MEvent* event;
};

/** Accepts the listed data nodes and tracks (pointer identity; borrowed). */
class PNodesRemoveFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const override;
	std::vector<CmObject*> nodes;
	std::vector<CmObject*> tracks;
};

/** Collects the events that have a non-zero ID in the table. */
class MVerifyUIDTask : public MTraversalTask
{
public:
	explicit MVerifyUIDTask (const std::vector<std::pair<int32, MEvent*>>& ids) : ids (ids) {}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	std::vector<MEvent*> found;

private:
	const std::vector<std::pair<int32, MEvent*>>& ids;
};

/** Collects a context for every track that is no folder track (an owning
 * list of new contexts). */
class MGlobalTrackCollector : public MTraversalTask
{
public:
	explicit MGlobalTrackCollector (CmContainer& contexts) : contexts (contexts) {}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;

private:
	CmContainer& contexts;
};

/** Collects the folder tracks and the tracks in musical time. */
class MFolderTrackAndPPQTrackCollector : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	std::vector<MEvent*> folderTracks;
	std::vector<MEvent*> musicalTracks;
};

/** Clears the edit-solo mark of every content node. */
class MResetEditSolo : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
};

/** Told by the track list collection of the project (the group event's
 * extension) how many track lists it shows. */
class IRootTrackLists : public FUnknown
{
public:
	virtual int32 countTrackLists () = 0;

	static constexpr FUID iid{0x9A5C3E61, 0x0B7D4F28, 0x8E14A6C3, 0x52F9D07B};

protected:
	~IRootTrackLists () = default;
};
