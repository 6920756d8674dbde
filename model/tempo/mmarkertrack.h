// Marker tracks: tracks of the project's track list whose children are
// position markers (a named point in time) and cycle markers (a named
// range), each with an ID unique among the markers of its kind on its
// track. The faces through which the transport and the marker window reach
// them, the stored forms, and the ID operations (the smallest free ID, the
// undoable exchange of IDs, renumbering).
#pragma once

#include "core/fstring.h"
#include "model/commands/mcommand.h"
#include "model/data/meditmethods.h"
#include "model/tracks/mtrackevent.h"

#include <utility>
#include <vector>

class FAttributes;
class MContext;
class MMacroCommand;
class MMarkerTrackEvent;

/** One marker. Operations keep this order. Main thread. */
class IMarkerObject : public FUnknown
{
public:
	virtual int32 getId () = 0;
	/** Through an MMarkerIdCommand in the edit context's marker track: handed
	 * to the project edit when one is given, else executed at once without
	 * an undo entry. 0 done, 2 for a context that is no marker track's. */
	virtual int32 setId (FUnknown* context, int32 id, FUnknown* projectEdit) = 0;

	static constexpr FUID iid{0x7C1B53A0, 0x2E954F0D, 0x9A6E18C4, 0xD3F7205B};

protected:
	~IMarkerObject () = default;
};

/** A marker track as the transport sees it; times in and out are seconds.
 * Operations keep this order. Main thread. */
class IMarkerTrack : public FUnknown
{
public:
	virtual int32 countPositionMarkers () = 0;
	/** A negative or unused ID inserts a marker ("Insert Marker"; 1), a used
	 * one moves its marker ("Move Events"); 0 without a child list. */
	virtual int32 setPositionMarker (int32 id, double seconds) = 0;
	virtual bool getPositionMarkerTime (int32 id, double& seconds) = 0;
	/** The nearest marker start or cycle end after (or before) the time,
	 * ignoring one within 1e-4; false and the time unchanged when none. */
	virtual bool findAdjacentMarkerTime (bool backwards, double& seconds) = 0;
	virtual int32 countCycleMarkers () = 0;
	virtual void reserved () = 0;
	virtual bool getCycleMarkerRange (int32 id, double& start, double& end) = 0;
	/** The first cycle marker on that range (within 1e-5), borrowed; or null. */
	virtual FUnknown* findCycleMarker (double startSeconds, double endSeconds) = 0;
	/** Brings the marker window to the front (or opens it) where a desktop
	 * exists, and makes the track the project's active marker track. */
	virtual void showMarkerWindow () = 0;

	static constexpr FUID iid{0x51E0A9C7, 0x0B3D4C62, 0x8F14A7E9, 0x6C2D9B31};

protected:
	~IMarkerTrack () = default;
};

/** A position marker: a start in the track's local time, a name and an ID
 * (0 until one is given; then 1 or more). No length.
 *
 * Binary form: the name (archive string), the ID (int32), then the event's
 * form (the start, length 0). Attribute form: the event's, then "Name" and
 * "ID". A new marker has the flags 0x80 (not editable), 0x100, 0x200 and
 * 0x2000; loading adds the stored flags and sets 0x80 again (a cycle marker
 * clears it). Every marker has its user attribute set ('tAMA'); a copy
 * carries the copy mark ('MkCp') until takeCopyMark. Main thread. */
class MMarkerEvent : public MEvent, public IMarkerObject
{
	DECLARE_CMCLASS (MMarkerEvent, MEvent)
public:
	static constexpr uint32 kUserAttributesKey = 0x414D4174; // 'tAMA'
	static constexpr uint32 kCopyMarkKey = 0x70436B4D;       // 'MkCp'
	static constexpr uint32 kNewMarkerFlags = 0x0100 | 0x0200 | 0x2000;

	MMarkerEvent ();
	MMarkerEvent (double position, const char16* name, int32 id);
	/** Position, name and ID; the copy carries the copy mark. */
	MMarkerEvent (const MMarkerEvent& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** The position is kept less the offset of the marker's block, when it
	 * stands in a list that keeps blocks (the marker track's). */
	void setStart (double value) override { position = toStoredStart (value); }
	double getStart () const override { return position + startOffset (); }
	void setLength (double) override {}
	double getLength () const override { return 0.; }
	bool isZeroLength () const override { return true; }
	bool isRootLeaf () const override { return true; }
	bool keepsRelativeStart () const override { return true; }
	double getStoredStart () const override { return position; }
	void setStoredStart (double stored) override { position = stored; }
	double moveStoredStart (double by) override { return std::exchange (position, position + by); }
	int32 getOrderMode () const override { return kOrderByStart; }
	bool setNodeName (const char16* text) override;
	const char16* getNodeName () const override { return name.text16 (); }
	/** "marker" in any case; else the event's answer. */
	bool isKind (const char8* kind) const override;

	/** Removes the copy mark; true when it was there and the ID is unique
	 * in the marker track that owns the node. */
	bool takeCopyMark (MDataNode* node);
	int32 getId () override { return id; }
	/** Only stores the ID. */
	void storeId (int32 newId) { id = newId; }
	int32 setId (FUnknown* context, int32 newId, FUnknown* projectEdit) override;
	/** The user attribute set (owned by the marker). */
	FAttributes* getUserAttributes () const;
	/** A cycle marker's IDs are numbered apart from the position markers'. */
	virtual bool isCycleMarker () const { return false; }

protected:
	/** The flags a loaded marker re-establishes, and its user set. */
	void settleAfterLoad ();

	double position = 0;
	String name;
	int32 id = 0;
};

/** A cycle marker: a marker with a length. */
class MRangeMarkerEvent : public MMarkerEvent
{
	DECLARE_CMCLASS (MRangeMarkerEvent, MMarkerEvent)
public:
	MRangeMarkerEvent ();
	MRangeMarkerEvent (double start, double length, const char16* name, int32 id);
	MRangeMarkerEvent (const MRangeMarkerEvent& other) = default;

	void setLength (double value) override { length = value; }
	double getLength () const override { return length; }
	bool isZeroLength () const override { return false; }
	/** Also "range". */
	bool isKind (const char8* kind) const override;
	bool isCycleMarker () const override { return true; }

private:
	double length = 0;
};

/** An older kind of marker, read so that old projects load; it behaves as
 * a position marker, and a marker track read from a binary archive drops
 * (at most two of) them. */
class MCycleEvent : public MMarkerEvent
{
	DECLARE_CMCLASS (MCycleEvent, MMarkerEvent)
public:
	MCycleEvent () = default;
	MCycleEvent (const MCycleEvent& other) = default;
};

/** The marker track: an MTrackEvent whose child list holds the markers in
 * order of their starts; stored exactly as a track. Never duplicated. */
class MMarkerTrackEvent : public MTrackEvent, public IMarkerTrack
{
	DECLARE_CMCLASS (MMarkerTrackEvent, MTrackEvent)
public:
	/** Unattached, without content. */
	MMarkerTrackEvent ();
	/** A new track: a list node of the name and a track record, the seconds
	 * domain, event flag 0x20, track flags 0x01 and 0x40. */
	explicit MMarkerTrackEvent (const char16* name);
	/** Over an existing content node and track record (a track of an older
	 * class taken over), flagged as a new one. */
	MMarkerTrackEvent (MDataNode* content, MTrack* record);
	MMarkerTrackEvent (const MMarkerTrackEvent& other) = default;

	/** A list node taken keeps its markers' starts in blocks
	 * (MListNode::keepStartsInBlocks): inserted time moves them by blocks. */
	bool setChildNode (MDataNode* node) override;
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MTrackEvent::addRef (); }
	uint32 release () override { return MTrackEvent::release (); }

	/** The track's form; then drops the first two legacy MCycleEvent children. */
	bool load (FArchive& archive) override;
	MEvent* createCopy (int32 kind) override { return nullptr; }
	/** MMarkerTrackEditMethods: markers only, numbered as they come, moved
	 * (never cut) by inserted and deleted time. */
	MEditMethods* getEditMethods () override;
	/** After the track's own handling of "TestConstraints": a marker that a
	 * move of the recorded action brought here from another list and whose
	 * ID a marker of its kind here holds gets this track's next free ID, as
	 * a command added to the action (undone with it). */
	int32 handleMessage (FMessage* message) override;
	bool isKind (const char8* kind) const override;

	int32 countPositionMarkers () override;
	int32 setPositionMarker (int32 id, double seconds) override;
	bool getPositionMarkerTime (int32 id, double& seconds) override;
	bool findAdjacentMarkerTime (bool backwards, double& seconds) override;
	int32 countCycleMarkers () override;
	void reserved () override {}
	bool getCycleMarkerRange (int32 id, double& start, double& end) override;
	FUnknown* findCycleMarker (double startSeconds, double endSeconds) override;
	/** Without a desktop nothing. The installed marker window opener opens
	 * (or shows again, or brings to the front) the window of the project's
	 * active marker track; without one a window whose model is that track is
	 * activated and brought to the front.
	 * Then the track becomes the root's active marker track. */
	void showMarkerWindow () override;

	int32 countMarkers () const;
	MMarkerEvent* markerAt (int32 index) const;

	/** Switches the track's timebase ("Toggle Timebase") as steps added to
	 * the macro: every marker gets the start (and a cycle marker the length)
	 * that keeps its place in real time under the new domain, the offset
	 * unchanged, then the child list takes the domain. The child list goes
	 * into affected. Nothing (true) when the list has the domain already;
	 * false without a child list or a macro. The context is the track's
	 * parent's (null: the track at top level). */
	bool changeTimeDomain (MContext* context, MMacroCommand* macro, const TTimeDomain& domain, CmContainer* affected);

private:
	double toSeconds (double local) const;
	double toLocal (double seconds) const;
};

/** The marker track's edit methods (one process-wide instance): a marker
 * track holds markers only; every marker that comes in gets an ID of its
 * kind when it has none; inserted and deleted time move markers and grow or
 * shrink the cycle markers across the edit, whole (a marker is never cut).
 * A locked marker (0x8 to move, 0x4000 to size) refuses the edit before
 * anything is prepared. Main thread. */
class MMarkerTrackEditMethods : public MEditMethods
{
public:
	static MMarkerTrackEditMethods& instance ();

	/** A marker ID 0 gets the track's next free ID of its kind; true for a
	 * marker on a marker track, false otherwise. */
	bool adoptEvent (MContext& context, MEvent* event) override;
	/** A new position marker at 0 with the track's next free position ID;
	 * null outside a marker track. */
	MEvent* createEvent (MContext& context) override;
	/** A marker moved to the global time and numbered; null for others. */
	FUnknown* makeInsertable (MContext& context, FUnknown* object, double time) override;
	bool insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                 bool keep, MAccessor* accessor) override;
	bool deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, MAccessor* accessor,
	                 double start, double length) override;
	/** Markers are never edited as takes are (no split, glue or trim). */
	bool isEditable (MEvent* event) override { return false; }
	bool removesOverlaps () override { return false; }

	/** A position marker starts at the local time (within 1e-4). */
	static bool hasPositionMarkerAt (MMarkerTrackEvent* track, double time);
};

/** Opens the marker window of a track beside the project window (borrowed,
 * may be null), or shows the one open; the project window's start-up
 * registration installs it. */
using MarkerWindowOpener = void (*) (MMarkerTrackEvent* track, FUnknown* projectWindow);
/** Installs an opener (null: none) and answers the one before. */
MarkerWindowOpener setMarkerWindowOpener (MarkerWindowOpener opener);

/** A new marker track named "Marker" (translated) in the seconds domain,
 * attached to the root the context stands for (one reference for the
 * caller); null when the context is no root. The component "Track Class" /
 * "Marker" makes tracks through it. */
MMarkerTrackEvent* createMarkerTrack (FUnknown* context);
/** Registers the component "Track Class" / "Marker" (many instances) under
 * kMarkerTrackComponentId; the start-up hook "MMarkerTrackEvent" calls it. */
bool registerMarkerTrackComponent ();
inline constexpr FUID kMarkerTrackComponentId {0x9E3A51C4, 0x27D84B0F, 0xA65C13E8, 0x4F7B20D9};

/** Every marker of the track in child order, appended in one walk of the
 * child list (never looked up by index, which would make callers of many
 * markers quadratic). */
void collectMarkers (const MMarkerTrackEvent* track, std::vector<MMarkerEvent*>& out);

/** 0 for equal starts, 1 when a starts later than b, else -1. */
int32 compareEventStarts (const MEvent* a, const MEvent* b);
/** The event starts at the earlier time and lasts their difference. */
void setEventRange (MEvent* event, double a, double b);

// ---- IDs ----

/** The smallest positive ID no marker of the kind holds; at most the child
 * count plus one. IDs of 0, below or beyond that never block one. */
int32 nextFreePositionId (MMarkerTrackEvent* track);
int32 nextFreeCycleId (MMarkerTrackEvent* track);
/** No other marker of the marker's kind on the track holds its ID (a
 * position and a cycle marker may share one; an older cycle event is a
 * position marker here as everywhere in the numbering). */
bool isIdUnique (MMarkerTrackEvent* track, MMarkerEvent* marker);
/** Whether a command may give the marker another place: it can move and
 * its position is not locked (the edit lock's first bit, which a drag on
 * the marker track also heeds). */
bool canMoveMarker (MEvent* marker);
MMarkerEvent* findPositionMarkerById (MMarkerTrackEvent* track, int32 id);
MMarkerEvent* findCycleMarkerById (MMarkerTrackEvent* track, int32 id);
bool isPositionIdFree (MMarkerTrackEvent* track, int32 id);
bool isCycleIdFree (MMarkerTrackEvent* track, int32 id);
/** Renumbers the kind 1, 2, 3... in child order as one undo step of the
 * track's root ("Reassign Position Marker IDs", "Reassign Cycle Marker
 * IDs"); false when nothing could be submitted. */
bool reassignPositionMarkerIds (MMarkerTrackEvent* track);
bool reassignCycleMarkerIds (MMarkerTrackEvent* track);

/** Gives a marker an ID: a free one is taken, a held one is swapped with
 * its holder (never duplicated; a holder that cannot move fails the
 * command). Do, undo and redo run the same exchange, the ID field holding
 * the one to restore. With an other track, that track replaces the command's
 * after the first run (a marker moved between tracks). */
class MMarkerIdCommand : public MCommand
{
	DECLARE_CMCLASS (MMarkerIdCommand, MCommand)
public:
	MMarkerIdCommand () = default;
	MMarkerIdCommand (MMarkerEvent* marker, MMarkerTrackEvent* track, int32 id, MMarkerTrackEvent* otherTrack);
	MMarkerIdCommand (const MMarkerIdCommand& other) = default;

	bool doIt () override { return exchange (); }
	bool undoIt () override { return exchange (); }
	bool redoIt () override { return exchange (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	int32 getStoredId () const { return id; }

private:
	bool exchange ();

	IPtr<MMarkerEvent> marker;
	IPtr<MMarkerTrackEvent> track;
	IPtr<MMarkerTrackEvent> otherTrack;
	int32 id = 0;
	bool isCycle = false;
};
