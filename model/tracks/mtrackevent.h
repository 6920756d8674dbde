// MTrackEvent: the base of every track of a project. A track stands in a
// track list and holds a content node with its parts, a track record (the
// playback and device side), an optional automation node, a loop handler and
// the pending changed range that edits report until playback is refreshed.
#pragma once

#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/root/iproject.h"

class FAttributes;
class MAccessor;
class MContext;
class MLaneNode;
class MTrack;
class TrackLoopHandler;

/** Ownership: one counted reference each on the track record, the content
 * node (the track is registered as its user), the automation node (user
 * too), the loop handler and the host controller. A copy (clone) takes its
 * own references: it shares the content and automation nodes and gets its
 * own track record copy and loop handler, so nothing is released twice.
 *
 * Main thread. The track event takes no lock; the playback queue of its
 * record has the record's lock. */
class MTrackEvent : public MEvent, public MTrackLink, public ITrack3
{
	DECLARE_CMCLASS (MTrackEvent, MEvent)
public:
	enum TrackFlags : uint32
	{
		kUnnumbered = 0x1,       ///< tempo, signature, marker and lane tracks
		kPermanentLock = 0x4,
		kLoopActive = 0x10,
		kLoopRemembered = 0x20,
		kNoChangedRange = 0x40,
	};
	/** Attribute keys ('Slct' is 0x74636C53: first character lowest). */
	static constexpr uint32 kSelectionValueKey = 0x74636C53; // "Slct"
	static constexpr uint32 kFrozenKey = 0x6E7A7266;         // "frzn"
	static constexpr uint32 kCopiedKey = 0x64797043;         // "Cpyd"
	static constexpr uint32 kTemplateKey = 0x70747466;       // "fttp"
	static constexpr uint32 kDropKey = 0x43707244;           // "DrpC"
	static constexpr uint32 kOldAutomationKey = 0x6F747541;  // "Auto"
	static constexpr uint32 kAutomationShownKey = 0x7078454C; // "LExp"
	static constexpr uint32 kInPlaceKey = 0x6C506E49;        // "InPl"
	static constexpr uint32 kColorKey = 0x726C6F43;          // "Colr"
	static constexpr uint32 kOldColorKey = 0x62726146;       // "Farb"
	static constexpr int32 kDefaultHeight = 35;
	/** The data-node flag of an automation node that is shown. */
	static constexpr uint32 kAutomationShown = 0x800;
	/** Interface results. */
	enum Result : int32
	{
		kOk = 0,
		kFalse = 1,
		kInvalidArgument = 2,
		kNotImplemented = 3,
		kFailed = 4,
	};

	MTrackEvent ();
	/** Keeps a reference on both; registers as the node's user. */
	MTrackEvent (MDataNode* contentNode, MTrack* track);
	MTrackEvent (const MTrackEvent& other);
	~MTrackEvent () override;

	/** ITrack, ITrack2 and ITrack3 give the ITrack3 face. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	/** Binary form (version 2): the event, the track record as an object,
	 * int32 height, double delay and a null placeholder object. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	int32 handleMessage (FMessage* message) override;

	// ---- MEvent ----
	/** Kind 0 through a binary round trip (duplicating mode); others the base. */
	MEvent* createCopy (int32 kind) override;
	void setStart (double value) override { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) override { length = value; }
	/** The root's length in the content node's domain when the node has a root. */
	double getLength () const override;
	int32 getOrderMode () const override { return kOrderByStart; }
	bool activate () override;
	bool deactivate () override;
	void setFlag4 (bool state) override;
	void setMuted (bool state) override;
	void setFlag1000 (bool state) override;
	bool isLocked () const override;
	void attachToRoot (MRootLink* root) override;
	bool invalidateInstanceCounts () override;
	bool setChildNode (MDataNode* node) override;
	MDataNode* getChildNode () const override { return contentNode; }
	bool isTrack () const override { return true; }
	/** A track has its node and its own attachToRoot: never a root leaf, for
	 * any subclass (a walk for tracks passes lists of root leaves by). */
	bool isRootLeaf () const final { return false; }
	uint16 getPersistentFlagMask () const override { return kPersistentMask | kSelected; }
	int32 countSubNodes () const override { return automationNode ? 1 : 0; }
	MDataNode* getSubNode (int32 index) const override { return index == 0 ? automationNode : nullptr; }
	MTrackLink* getTrackLink () override { return this; }

	// ---- MTrackLink ----
	MTrack* getTrackRecord () override { return track; }
	double getTotalDelay () override;
	bool isLaneTrack () override { return false; }
	bool tracksChangedRange () override { return (trackFlags & kNoChangedRange) == 0; }
	void extendChangedRange (double from, double to) override;
	void resetChangedRange () override;
	uint32 getTrackRecordFlags () override;

	// ---- lanes ----
	/** The node of the track's events (its content node). */
	MDataNode* getEventNode () const { return contentNode; }
	/** A new accessor over the track's events in start order (the caller's). */
	virtual MAccessor* newEventAccessor (uint32 mode);
	/** How many events the track holds. */
	virtual int32 countEvents ();
	/** The track's lanes, or null. */
	MLaneNode* getLaneNode () const { return laneNode; }
	/** Keeps the node (one reference) and becomes its owner; the node
	 * before goes. */
	void setLaneNode (MLaneNode* node);
	/** The track's lane node, made when it has none. */
	MLaneNode* ensureLaneNode ();
	/** The lanes changed which events sound: the playback is refreshed
	 * over the track's whole extent. */
	virtual void lanesChanged ();
	/** 'LnSt': the stored lane state, bit 0 lanes shown, the rest the active
	 * lane + 1 (0 none). */
	static constexpr uint32 kLaneStateKey = 0x74536E4C;
	/** The lane state into the track's attributes, kept with the project. */
	void storeLaneState ();

	// ---- track operations ----
	virtual bool recordFollowsSelection ();
	virtual bool isRecordSelectionBlocked () { return false; }
	/** With record following the selection (recordFollowsSelection), a
	 * change of the selection arms or disarms the track. */
	void setSelected (bool state) override;
	/** Record enable follows the selection: for a track that is no lane,
	 * is not blocked and follows the selection, the connected record's
	 * enabled "recordEnable" value takes the selection (with notification)
	 * when it differs. Main thread. */
	void applyRecordEnable ();
	virtual bool setAutomationNode (MDataNode* node);
	virtual MDataNode* getAutomationNode () const { return automationNode; }
	virtual bool isFolderTrack () { return false; }
	/** The innermost (or outermost) enclosing folder track, or null. */
	virtual MTrackEvent* findFolderTrack (bool outermost);
	virtual bool revealTrack ();
	virtual bool canRecord (int32 mode);
	/** Keeps the record; the caller hands over the reference it holds. */
	virtual bool setTrackRecord (MTrack* record);
	virtual bool isFrozen ();
	/** Hands the pending changed range (or 0..0) to the track record. */
	virtual void refreshPlayback ();
	/** Moves the event's start back to the cycle start when it lies after it. */
	virtual bool fitStartToCycle (MEvent* event, MContext& context);
	/** Lets the event end at the cycle end. */
	virtual bool fitEndToCycle (MEvent* event, MContext& context);
	/** "lock" or "permanentLock": 0; any other name 3. */
	int32 setLockState (const char8* name, bool on) override;
	/** 0 locked, 1 not locked, 2 unknown name. */
	int32 getLockState (const char8* name) override;
	bool hasLinearTimebase () override;
	/** A named value of the track (its UI controller or device, once they
	 * exist); null. */
	FUnknown* getValueByName (const char8* name) override { return nullptr; }
	/** Mode 0 the project's musical domain, else seconds: the domain change
	 * handed to the edit (a project edit) or executed at once. 2 without an
	 * edit context, 4 when the change cannot be collected. */
	int32 switchTimebase (IProjectContext* context, int32 mode, FUnknown* edit) override;
	int32 reservedQuery152 () override { return 0; }
	FUnknown* getDeviceInterface () override;
	int32 reservedQuery155 () override { return 0; }
	/** The routing of the mixer channel the record is connected to by
	 * channel, as a new set for the caller; null otherwise. */
	virtual FAttributes* getChannelRouting ();
	/** Hands a routing taken before back to that channel; false otherwise. */
	virtual bool setChannelRouting (FAttributes* routing);
	/** 0 and the range when the pending changed range is not empty, else 1. */
	int32 getChangedRange (double& from, double& to) override;

	/** The walk of extendChangedRange; true with a non-empty range. */
	bool getChangedRangeOf (double& from, double& to);
	void setInPlace (bool on);
	bool isInPlace () const;
	bool acceptsParentNode (MDataNode* node) const;
	/** The track's time domain becomes seconds (every new track gets it). */
	void setTrackTimeDomain (MRootLink* root);

	uint32 getTrackFlags () const { return trackFlags; }
	void setTrackFlag (uint32 bit, bool on) { trackFlags = on ? (trackFlags | bit) : (trackFlags & ~bit); }
	int32 getHeight () const { return height; }
	void setHeight (int32 value) { height = value; }
	double getDelay () const { return delay; }
	void setDelay (double value) { delay = value; }
	TrackLoopHandler* getLoopHandler () const { return loopHandler; }
	/** Kept with a reference, handed to the device on activation. */
	void setHostController (FUnknown* controller);

	static FUnknown* create () { return static_cast<FObject*> (new MTrackEvent); }

	/** Between activate and deactivate: the track is part of a live project. */
	bool isActivated () const { return activated; }

protected:
	/** The track that keeps the changed range: lanes walk up to their main track. */
	MTrackEvent* rangeOwner ();
	void markContentChanged (uint32 bits);
	/** The record connects to its device; a mixer channel gets the track's
	 * provider. False when the record did not connect. */
	bool connectRecord ();
	/** The provider goes, a frozen device leaves its mark, the record
	 * disconnects. False when it was not connected. */
	bool disconnectRecord ();

	int32 height = 0;
	MTrack* track = nullptr;
	MDataNode* contentNode = nullptr;
	MDataNode* automationNode = nullptr;
	TrackLoopHandler* loopHandler = nullptr;
	uint32 trackFlags = 0;
	double start = 0.;
	double length = 0.;
	double delay = 0.;
	double changedStart = 0.;
	double changedEnd = -1.;
	FUnknown* hostController = nullptr;
	MLaneNode* laneNode = nullptr;
	bool activated = false;

private:
	/** A stored lane state read back: lanes shown and the active lane. */
	void applyStoredLaneState ();
};
