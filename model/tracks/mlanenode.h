// Lanes: a track can show its events spread over horizontal strips stacked
// under it, one per lane index, so that overlapping takes are all visible.
// The lane node of a track (MLaneNode) holds one lane track per lane
// (MLaneTrackEvent); a lane shares the track's event node and record and
// shows only the events of its own lane index. The lanes follow the events:
// one empty lane after the highest lane in use. Lanes are never stored:
// the track keeps only whether they are shown and which lane is active.
// Main thread.
#pragma once

#include "model/data/meventfilter.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

class CmContainer;
class MAccessor;
class MContext;
class MDataNode;
class MMacroCommand;

/** An event passes when its lane index is the filter's. */
class MVerticalFilter : public MEventFilter
{
public:
	explicit MVerticalFilter (int32 lane = 0) : lane (lane) {}
	bool accept (MEvent* event) const override;
	int32 getLane () const { return lane; }
	void setLane (int32 value) { lane = value; }

private:
	int32 lane;
};

/** The active lane of one track: the track's events pass only in that lane,
 * the events of every other node (another track's) always. A value: the
 * node is borrowed, and each caller keeps its own copy. */
class MLaneTrackFilter : public MEventFilter
{
public:
	MLaneTrackFilter (int32 lane = 0, MDataNode* node = nullptr) : lane (lane), node (node) {}
	bool accept (MEvent* event) const override;
	int32 getLane () const { return lane; }
	MDataNode* getNode () const { return node; }

private:
	int32 lane;
	MDataNode* node;
};

/** One lane of a track: shares the parent track's event node and record,
 * holds no events of its own, can be neither moved nor sized, is never
 * stored, activated or connected to a device. */
class MLaneTrackEvent : public MTrackEvent
{
	DECLARE_CMCLASS (MLaneTrackEvent, MTrackEvent)
public:
	MLaneTrackEvent () : MLaneTrackEvent (nullptr, nullptr, 0) {}
	MLaneTrackEvent (MDataNode* eventNode, MTrack* track, int32 lane);
	MLaneTrackEvent (const MLaneTrackEvent& other);
	~MLaneTrackEvent () override;

	/** The first owner of the track's event node when it is a track (for a
	 * lane: its parent track), or null. */
	static MTrackEvent* getFirstTrack (MTrackEvent* track);

	/** Copy kind 1: the parent track's copy; any other kind nothing. */
	MEvent* createCopy (int32 kind) override;
	int32 getLaneIndex () const override { return lane; }
	bool setNodeName (const char16* name) override;
	const char16* getNodeName () const override;
	/** The parent track's lock; without a parent the plain track rule. */
	bool isLocked () const override;
	MEditMethods* getEditMethods () override;
	/** A lane neither connects nor disconnects the shared record. */
	bool activate () override { return true; }
	bool deactivate () override { return true; }
	/** The shared node and record keep the parent track's root. */
	void attachToRoot (MRootLink*) override {}
	/** Holds the parent's event node without becoming one of its users. */
	bool setChildNode (MDataNode* node) override;
	bool isVolatile () const override { return true; }
	bool isVirtualObject () const override { return true; }
	bool isLaneTrack () override { return true; }
	int32 countEvents () override { return 0; }
	/** The shared event node's accessor, yielding only this lane's events. */
	MAccessor* newEventAccessor (uint32 mode) override;
	/** Lanes are never stored: nothing is written, nothing read. */
	bool store (FArchive&) override { return false; }
	bool load (FArchive&) override { return false; }
	bool storeAttributes (FAttributes&) override { return false; }
	bool loadAttributes (FAttributes&) override { return false; }

	const MVerticalFilter& getLaneFilter () const { return filter; }

	static FUnknown* create () { return static_cast<FObject*> (new MLaneTrackEvent); }

private:
	int32 lane = 0;
	FString name;
	MVerticalFilter filter;
};

/** The lanes of one track, child i being lane i. The first owner is the
 * track. Node flag 0x800: lanes shown. */
class MLaneNode : public MTrackList
{
	DECLARE_CMCLASS (MLaneNode, MTrackList)
public:
	static constexpr uint32 kLanesShown = 0x800;
	/** No track shows more lanes (a lane index read from a damaged file
	 * may lie far above the others). */
	static constexpr int32 kMaxLanes = 1024;

	MLaneNode ();
	MLaneNode (const MLaneNode& other);
	/** Messages still queued for the node go first. */
	~MLaneNode () override;

	/** The owning track (first owner, when a track), or null. */
	MTrackEvent* getOwnerTrack () const;
	/** n + 1 lanes (one empty lane above the highest in use; at most
	 * kMaxLanes), made or
	 * removed at the end; lane i is named "Lane i+1". Removing the active
	 * lane tells the owner (lanesChanged). */
	void setLaneCount (MTrackEvent* owner, int32 n);
	/** Counts the owner's lanes and sets the count; nothing without owner or root. */
	void setupLanes ();
	/** After the event node changed: re-counts while lanes are shown, when
	 * children came or went or a child changed (only the first while the
	 * track records). */
	void updateLaneCount (MDataNode* eventNode);
	void setLanesShown (bool on);
	bool areLanesShown () const { return (getFlags () & kLanesShown) != 0; }
	/** Marks one lane (or none) active; the owner hears of a change. */
	void setActiveLane (MEvent* lane);
	/** The active lane's index, -1 without one. */
	int32 getActiveLaneIndex () const;
	bool hasActiveLane () const { return getActiveLaneIndex () >= 0; }
	/** The filter of the active lane; false (filter untouched) without one. */
	bool getActiveLaneFilter (MLaneTrackFilter& filter) const;
	void notifyOwnerTrack ();

	/** The lane to make active once the lanes are set up (a stored state);
	 * -1 none. */
	void setPendingActiveLane (int32 lane) { pendingActive = lane; }

	int32 handleMessage (FMessage* message) override;
	void setRoot (MRootLink* newRoot) override;
	/** Lane nodes are never stored (their lanes follow the events). */
	bool store (FArchive&) override { return false; }
	bool load (FArchive&) override { return false; }
	bool storeAttributes (FAttributes&) override { return false; }
	bool loadAttributes (FAttributes&) override { return false; }

	static FUnknown* create () { return new MLaneNode; }

private:
	int32 pendingActive = -1;
};

/** Highest lane index among the events plus 1; 0 when there are none. */
int32 countLanesIn (MAccessor* accessor);
int32 countLanesIn (MDataNode* node);
/** Over the context's container's events; 0 without container. */
int32 countLanesInContext (MContext* context);
/** Over all events of the track. */
int32 countLanesOfTrack (MTrackEvent* track);

/** The commands that delete the lane tracks among the objects: their events
 * are removed and the events of the lanes above move down so that no gap
 * remains. Other objects are ignored. Adds to the macro, executes nothing. */
void removeLanes (CmContainer* objects, MMacroCommand* macro);
