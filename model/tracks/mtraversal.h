// The depth-first walk over the event tree that a small task steers, and the
// tasks of the model that collect tracks or find the track of a device or of
// a track record.
#pragma once

#include "core/ftypes.h"
#include "model/data/meventfilter.h"

class CmContainer;
class FUnknown;
class MContext;
class MDataNode;
class MEvent;
class MTrack;
class MTrackEvent;

/** One visit decides how the walk goes on. */
class MTraversalTask
{
public:
	enum Answer : int32
	{
		kContinue = 0,  ///< the event's child node, then the next sibling
		kStop = 1,      ///< the whole walk ends
		kStopList = 2,  ///< no further siblings at this level
		kSkip = 3,      ///< not the event's child node; the next sibling
	};
	virtual ~MTraversalTask () = default;
	/** context is null for walks without contexts. */
	virtual int32 visit (MEvent* event, MContext* context, int32 extra) = 0;
};

/** The walk. While it visits the children of a node, that node refuses
 * insertion and removal of children (MDataNode::isBeingWalked): a task
 * that wants to change the tree collects what it found and changes it after
 * the walk. The children are read through the node's accessor in mode 2 (no
 * locking). Main thread. */
namespace MTraversal
{
/** 1 when the task stopped the walk, else 0. */
int32 traverseNode (MDataNode* node, MContext* context, MTraversalTask& task, int32 extra);
/** True when the walk ran to its end. */
bool traverseTracks (MTraversalTask& task, MDataNode* node, int32 extra);
/** With a context: every level below gets a child context of the one above. */
bool traverseTracksIn (MDataNode* node, MContext& context, MTraversalTask& task, int32 extra);
} // namespace MTraversal

/** Collects tracks into a container (borrowing or owning as the container says). */
class MTrackEventCollector : public MTraversalTask
{
public:
	enum Flags : int32
	{
		kFirstOnly = 0x1,
		kWithAutomation = 0x2,
	};
	MTrackEventCollector (CmContainer& container, int32 flags = 0, const MEventFilter* filter = nullptr)
	    : container (container), flags (flags), filter (filter)
	{
	}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;

protected:
	CmContainer& container;
	int32 flags;
	const MEventFilter* filter;
};

/** Accepts the folder tracks (process-wide instance: instance ()). */
class MFolderTrackFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
	static const MFolderTrackFilter& instance ();
};

/** Collects the folder tracks. */
class MFolderTrackCollector : public MTrackEventCollector
{
public:
	explicit MFolderTrackCollector (CmContainer& container);
};

/** Finds the track whose record is connected to a device. */
class MTrackEventFromDevice : public MTraversalTask
{
public:
	explicit MTrackEventFromDevice (FUnknown* device) : device (device) {}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	MEvent* result = nullptr;

private:
	FUnknown* device;
};

/** Finds the track of a track record. */
class MTrackEventFromTrack : public MTraversalTask
{
public:
	explicit MTrackEventFromTrack (MTrack* record) : record (record) {}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	MEvent* result = nullptr;

private:
	MTrack* record;
};
