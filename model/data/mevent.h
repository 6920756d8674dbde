// MEvent: the node of the project's event tree and the base of every project
// object (root, tracks, parts, groups, audio, tempo, signature and marker
// events). An event is a time span with flags and integer-keyed attributes;
// it sits in the data node that holds it (its parent node) and may own a
// data node of its own (its child node), whose children are events again.
#pragma once

#include "components/fattributevalue.h"
#include "core/forderedpool.h"
#include "objects/cmilinkedlist.h"

class CmContainer;
class FMessage;
class MAccessor;
class MContext;
class MDataNode;
class MEditMethods;
class MEvent;
class MEventController;
class MEventFilter;
class MMacroCommand;
class MRootLink;
class MStartBlocks;
class MTrackLink;
class TTimeDomain;

/** A run of neighbouring events of one list whose stored starts count from
 * one offset, so that time inserted before them moves them all by a change
 * of the offset (MStartBlocks, model/data/mstartblocks.h, keeps them). */
struct MStartBlock
{
	double offset = 0.;
	MEvent* first = nullptr;
	MEvent* last = nullptr;
	int32 count = 0;
	/** Events in it whose flags keep them where they are (kHeldFlags). */
	int32 held = 0;
	/** Its place among its list's blocks. */
	int32 index = 0;
	/** Counts every change of its offset, its events or a stored start in it. */
	uint32 stamp = 0;
	/** Told apart from every other block made in the process. */
	uint64 serial = 0;
};

/** Times (start, length, offset) are doubles in the time domain of the
 * parent node; the global model time is seconds (see MContext). MEvent
 * stores no times itself: each subclass keeps them.
 *
 * Ownership: the event owns its attribute list; a subclass with content
 * holds one counted reference on its child node and is registered as one of
 * its users. The parent node is not counted: links up the tree (parent node,
 * users, root) never are, so the tree holds no cycles. An event sits in at
 * most one intrusive list at a time (its next and previous links).
 *
 * Main thread: the model is changed under the root's model lock (write
 * accessors) and read under it (read accessors). */
class MEvent : public CmIDLink, public FIntIDAttributeList
{
	DECLARE_ABSTRACT_CMCLASS (MEvent, CmIDLink)
public:
	// Events made one after another lie one after another (a list built or
	// read in order is walked forwards through memory).
	DECLARE_ORDERED_ALLOCATION
	enum Flags : uint32
	{
		kSelected = 0x0001,
		kMuted = 0x0002,
		kRecordEnabled = 0x0004,  ///< tracks only; never editable
		kPositionLocked = 0x0008, ///< lock bit 1: start and offset fixed
		kNotMovable = 0x0010,
		kNotSizable = 0x0020,
		kLengthLocked = 0x0040,   ///< lock bit 2: end and length fixed
		kNotEditable = 0x0080,
		kNotMutable = 0x0100,
		kGrouped = 0x0400,        ///< member of a virtual group
		kRememberedMute = 0x0800,
		kFlag1000 = 0x1000,
		kLocked = 0x4000,         ///< lock bit 4: no rename, mute or move
		kLockBits = kPositionLocked | kLengthLocked | kLocked,
		kPersistentMask = 0x7BFA, ///< 0x1, 0x4 and 0x400 are never stored
		kNotCopiedFlags = kSelected | kRecordEnabled | kGrouped,
		/** What keeps an event from moving on with inserted time (its
		 * block counts the events that have any). */
		kHeldFlags = kRecordEnabled | kPositionLocked | kNotMovable | kLocked,
	};

	/** Placement limits in seconds. */
	static constexpr double kMaxPosition = 2592000.;  ///< 30 days
	static constexpr double kMaxEnd = 8640000.;       ///< 100 days
	static constexpr double kMinLength = 0.0001;

	/** Copy kinds of createCopy. */
	enum CopyKind : int32
	{
		kFullCopy = 0,
		kCopyWithoutContent = 1,
		kSharedCopy = 2,
	};

	/** Ordering modes of events that start together (MListAccessor::insertSorted). */
	enum OrderMode : int32
	{
		kOrderByPriority = 0,
		kOrderByVertical = 1,
		kOrderByStart = 2,
	};

	MEvent () = default;
	/** Copies the attributes (not those marked not to be copied) and the
	 * flags without 0x1, 0x4 and 0x400; no parent node, not linked. */
	MEvent (const MEvent& other);
	MEvent& operator= (const MEvent&) = delete;
	~MEvent () override = default;

	MEvent* clone () const override = 0;
	/** IProjectObject and IProjectObject2 answer a new face of the event
	 * (model/data/iprojectobject.h); the face answers the identity query
	 * with the event. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** By start: -1 earlier, 1 later, 0 equal; other must be an MEvent. */
	int32 compare (const CmObject* other) const override;

	/** Binary form (class version 1): uint16 flags & persistent mask, start,
	 * length and offset (doubles), the child node as a shared object record,
	 * then int32 N and the N stored attributes. */
	bool store (FArchive& archive) override;
	/** ORs the stored flags in, hands the times to the setters, takes the
	 * child node and, when the stored MEvent version is 1 or higher, the
	 * attributes (unreadable ones dropped). */
	bool load (FArchive& archive) override;
	/** "Flags", "Start", "Length", "Offset", "Node" and "Additional Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// ---- copies and times ----
	/** 0 full copy, 1 copy without content (null for an event with a child
	 * node unless its class overrides), 2 shared copy (same child node). */
	virtual MEvent* createCopy (int32 kind);
	virtual void setStart (double start) = 0;
	virtual double getStart () const = 0;
	virtual void setLength (double length) = 0;
	virtual double getLength () const = 0;
	virtual void setOffset (double offset) {}
	virtual double getOffset () const { return 0.; }
	virtual double getContentPosition () const { return 0.; }
	virtual void setContentPosition (double position) {}
	virtual double getSnapPosition () const { return 0.; }
	virtual void setSnapPosition (double position) {}
	/** What the binary load does with the times it read, and with the
	 * content when the record held none: the three setters, then
	 * setChildNode (nullptr). A class whose setters only store may take
	 * them in one call instead of four; it declares those setters (and
	 * setChildNode, where it skips it) final, so no subclass can be
	 * bypassed. */
	virtual void takeLoadedTimes (double start, double length, double offset, bool withoutNode);

	// ---- state ----
	/** Activates (deactivates) the child node; true. */
	virtual bool activate ();
	virtual bool deactivate ();
	virtual void setSelected (bool state) { setFlag (kSelected, state); }
	virtual bool isSelected () const { return (flags & kSelected) != 0; }
	virtual void setFlag4 (bool state) { setFlag (kRecordEnabled, state); }
	virtual void setMuted (bool state) { setFlag (kMuted, state); }
	virtual bool isMuted () const { return (flags & kMuted) != 0; }
	virtual bool isAudible () const { return (flags & kMuted) == 0; }
	/** Not while record enabled, nor while the root records into the event's content. */
	virtual bool isEditable ();
	virtual void setFlag1000 (bool state) { setFlag (kFlag1000, state); }
	virtual int32 getVertical () const { return 0; }
	virtual void setVertical (int32 vertical) {}
	virtual int32 getPriority () const { return 0; }
	virtual void setPriority (int32 priority) {}
	/** The lane the event lies in (0 the first): audio events and audio
	 * parts keep one, every other kind answers 0 and ignores the setter. */
	virtual int32 getLaneIndex () const { return 0; }
	virtual void setLaneIndex (int32 lane) {}
	virtual int32 getOrderMode () const = 0;
	virtual double getTail () const { return 0.; }
	virtual void setTail (double tail) {}
	virtual bool setNodeName (const char16* name);
	/** The child node's name, or null without a child node. */
	virtual const char16* getNodeName () const;
	virtual bool canMove ();
	virtual bool canSize ();
	virtual bool isPartOrAudioEvent () const { return false; }
	virtual bool isLocked () const { return (flags & kLockBits) != 0; }
	virtual bool isMediaEvent () const { return false; }
	/** A point in time without length (markers, tempo and signature changes). */
	virtual bool isZeroLength () const { return false; }

	// ---- the tree ----
	/** Hands the message to every child of the child node, in a child context. */
	virtual void propagateMessage (FMessage* message, MContext& context);
	/** Attaches the child node and every additional node to the root. */
	virtual void attachToRoot (MRootLink* root);
	/** True when attachToRoot has nothing to do for any event of this class:
	 * it has no child node, no additional node and keeps the base's
	 * attachToRoot. A list whose loaded events all answer true is attached
	 * without a walk over them (see MListNode::attachChildrenToRoot). False
	 * here; a class answers true for itself only, and a subclass that gains a
	 * node or an attachToRoot of its own answers false again. */
	virtual bool isRootLeaf () const { return false; }
	/** How often the event stands in the tree: its parent node's count
	 * (0 without a parent node). */
	virtual int32 countInstances ();
	virtual bool invalidateInstanceCounts ();
	/** The nearest sibling backwards (forwards) of exactly this class. */
	virtual MEvent* findPreviousOfClass () const;
	virtual MEvent* findNextOfClass () const;
	virtual void getPositionRange (MContext& context, double& min, double& max);
	/** Takes the node (subclasses with content keep it); true. */
	virtual bool setChildNode (MDataNode* node) { return true; }
	virtual MDataNode* getChildNode () const { return nullptr; }
	/** The child node's accessor in that mode, or null; the caller releases it. */
	virtual MAccessor* newChildAccessor (uint32 mode);
	/** The child node's domain; seconds without a child node. */
	virtual const TTimeDomain& getDomain () const;
	virtual void setDomain (const TTimeDomain& domain);
	virtual MDataNode* getParentNode () const { return parentNode; }
	virtual void setParentNode (MDataNode* node) { parentNode = node; }
	/** Two copies cut at the global time: the first ends there, the second
	 * starts there keeping its content in place. False (and nothing made)
	 * unless the time lies strictly inside the event. The event stays. */
	virtual bool split (MContext& context, MEvent*& first, MEvent*& second, double time);
	/** Whether the two pieces of a split at the global time together hold
	 * (and play) what the whole did: true here; false where the split
	 * reshapes the content (an audio event's fade that the time cuts). */
	virtual bool splitKeepsContent (MContext& context, double time) { return true; }
	virtual MEvent* mergeWith (MContext& context, MEvent* other) { return nullptr; }
	virtual bool adjustPosition (MContext& context, double& position) { return false; }
	/** Global limits of a move (start) and a resize (end). */
	virtual bool getEditLimits (MContext& context, bool startEdit, double& minStart, double& maxStart, double& minEnd,
	                            double& maxEnd);
	virtual bool getOffsetLimits (MContext& context, double& min, double& max);
	/** The length of the event's content in its own domain from the content's
	 * origin (an audio event's clip frames), exact where the global limits
	 * are reckoned in seconds: an edit held at the content's end lands on
	 * it, not a fraction of a frame short. False where the content has no
	 * end. */
	virtual bool getLocalContentLength (double& length) const { return false; }
	/** Moves the start by a global amount, end and content staying. */
	virtual void trimStartBy (MContext& context, double amount);
	/** Shortens the global length by the amount, not below 0. */
	virtual void trimEndBy (MContext& context, double amount);
	virtual MEditMethods* getEditMethods ();
	virtual bool isTrack () const { return false; }
	virtual bool isPart () const { return false; }
	virtual bool isGlobalTrackEvent () const { return false; }
	/** Never stored, without event ID, unchangeable from outside (folder data, lanes). */
	virtual bool isVolatile () const { return false; }
	/** Only mirrors other data (folder data events and tracks, lanes). */
	virtual bool isVirtualObject () const { return false; }
	virtual bool isCrossfadePartner (MEvent* event) { return false; }
	/** The object attribute "Node" (not owned) when there is a child node. */
	virtual bool storeNodeAttribute (FAttributes& attributes);
	/** "Node" of class MDataNode becomes the child node (null when missing). */
	virtual bool loadNodeAttribute (FAttributes& attributes);
	virtual uint16 getPersistentFlagMask () const { return kPersistentMask; }
	virtual int16 getTranspose () const { return 0; }
	virtual int16 getRootKey () const { return -1; }
	virtual bool hasOwnRootKey () const { return false; }
	virtual bool getMediaLength (double& length) { return false; }
	virtual int32 countChildren () const;
	/** "track" and "part", ignoring case. */
	virtual bool isKind (const char8* kind) const;
	virtual MDataNode* getSubNode (int32 index) const { return nullptr; }
	virtual int32 countSubNodes () const { return 0; }
	/** The track face of track events; null for every other event. */
	virtual MTrackLink* getTrackLink () { return nullptr; }
	/** Whether the class stores its start less its block's offset
	 * (toStoredStart, startOffset): only such events go into the blocks of
	 * a list that keeps them. */
	virtual bool keepsRelativeStart () const { return false; }
	/** The block the event's stored start counts from, or null. */
	MStartBlock* getStartBlock () const { return startBlock; }
	/** The start as the class stores it: less the block's offset for a
	 * class that keeps it relative (the blocks move and restore it so). */
	virtual double getStoredStart () const { return getStart (); }
	virtual void setStoredStart (double stored) { setStart (stored); }
	/** Adds by to the stored start; the stored start before (one call
	 * where a shift moves a block's events). */
	virtual double moveStoredStart (double by)
	{
		const double stored = getStoredStart ();
		setStoredStart (stored + by);
		return stored;
	}

	// ---- plain operations ----
	uint32 getFlags () const { return flags; }
	/** What canMove asks of the flags (not being recorded, not locked, not
	 * made unmovable): all it asks of an event of a class that keeps
	 * canMove and has no child node. */
	bool isMovableByFlags () const { return (flags & (kRecordEnabled | kLocked | kNotMovable)) == 0; }
	bool testFlag4 () const { return (flags & kRecordEnabled) != 0; }
	bool testFlag1000 () const { return (flags & kFlag1000) != 0; }
	void setMovable (bool state) { setFlag (kNotMovable, !state); }
	void setSizable (bool state) { setFlag (kNotSizable, !state); }
	void setEditable (bool state) { setFlag (kNotEditable, !state); }
	void setMutable (bool state) { setFlag (kNotMutable, !state); }
	/** The virtual-group membership mark (0x400), set by the group operations. */
	void setGrouped (bool state) { setFlag (kGrouped, state); }
	bool isMutable () const { return (flags & kLocked) ? false : (flags & kNotMutable) == 0; }
	/** Neither edit-locked (0x4000) nor marked not mutable (0x100): name,
	 * colour and mute may change. */
	bool canChangeAttributes () const { return (flags & (kLocked | kNotMutable)) == 0; }
	bool hasPositionLock () const { return (flags & kPositionLocked) != 0; }
	bool hasLengthLock () const { return (flags & kLengthLocked) != 0; }
	void saveMuteState () { setFlag (kRememberedMute, (flags & kMuted) != 0); }
	void restoreMuteState () { setMuted ((flags & kRememberedMute) != 0); }
	bool isFullyEditable ();
	bool hasEditableOffset () const { return !isGlobalTrackEvent () && getChildNode () != nullptr; }
	/** The root recorded in the child node, or null. */
	MRootLink* getNodeOwner () const;
	double getEnd () const { return getStart () + getLength (); }
	/** The 3-bit edit lock: bit 0 from 0x8, bit 1 from 0x40, bit 2 from 0x4000. */
	int32 getEditLock () const;
	void setEditLock (int32 lock);
	/** Collects into the macro the commands that switch the event's content
	 * to the domain without moving anything audibly: sizes re-expressed,
	 * children re-placed, nodes given the domain (a node shared by several
	 * events once, through the visited list). Nothing changes but, for a
	 * moment, the starts the conversion measures with. False when a shared
	 * part's content lies under another list. */
	virtual bool collectDomainChange (MContext& context, MMacroCommand& macro, const TTimeDomain& domain,
	                                  CmContainer& visited);
	/** Inserts the event into the child node as one undoable step of its
	 * root's history; false without a child node. */
	bool insertChildUndoable (MEvent* event, const char16* description);
	/** The event itself or its first accepted descendant, depth first or by levels. */
	MEvent* findDescendant (const MEventFilter& filter, bool depthFirst);
	/** Appends the event and every accepted descendant; true when the list is not empty. */
	bool collectDescendants (const MEventFilter& filter, CmContainer& list, bool depthFirst);

	// ---- the user-interface controller (model/data/meventcontroller.cpp) ----
	/** The cached controller, or a new one of the component category
	 * "EventController" whose name is the event's class (else one of its
	 * bases), cached under 'Ctrl' (neither stored nor copied); a reference
	 * for the caller. Null when no component fits. */
	MEventController* getController ();
	/** The cached controller (borrowed), or null. */
	MEventController* findController () const;
	/** Lets the cached controller go. */
	void dropController ();
	static constexpr uint32 kControllerKey = 0x6C727443; ///< 'Ctrl'

protected:
	void setFlag (uint32 bit, bool state)
	{
		const uint32 old = flags;
		flags = state ? (flags | bit) : (flags & ~bit);
		if (startBlock && ((old ^ flags) & kHeldFlags))
			heldFlagsChanged (old);
	}
	/** ORs the bits in, its block told as setFlag tells it. */
	void addFlags (uint32 bits);
	/** The offset of the block the stored start counts from (0 outside one). */
	double startOffset () const { return startBlock ? startBlock->offset : 0.; }
	/** What a class that keeps its start relative stores for the start: the
	 * start less its block's offset where adding the offset gives the start
	 * back exactly; else the block's stored starts are made whole first
	 * (its offset 0, every start where it was) and the start is stored as
	 * it is. getStart then answers exactly the start set. */
	double toStoredStart (double start)
	{
		if (!startBlock)
			return start;
		startBlock->stamp++;
		return startBlock->offset == 0. ? start : relativeStart (start);
	}
	/** The binary form of the integer-keyed attributes: int32 N and the N
	 * stored entries (those not marked to stay out). Subclasses whose own
	 * binary form carries the list call them directly. */
	bool storeAttributeList (FArchive& archive);
	bool loadAttributeList (FArchive& archive);

	uint32 flags = 0;
	MDataNode* parentNode = nullptr;

private:
	friend class MStartBlocks;
	void heldFlagsChanged (uint32 old);
	double relativeStart (double start);
	MStartBlock* startBlock = nullptr;

	void collectChildren (const MEventFilter& filter, CmContainer* list, bool depthFirst, MEvent*& found);
};
