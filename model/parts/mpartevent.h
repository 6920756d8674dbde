// Parts and groups: MPartEvent is the event with content of its own (its
// children live in a part node it references), which can be cut in two and
// joined with a neighbour; MGroupEvent is the part whose node is a track
// list (the project root is one) and that keeps the virtual groups.
#pragma once

#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"

/** The content node of parts. */
class MPartNode : public MListNode
{
	DECLARE_CMCLASS (MPartNode, MListNode)
public:
	explicit MPartNode (const char16* name = nullptr) : MListNode (name) {}
	MPartNode (const MPartNode& source, MEditMethods* editMethods) : MListNode (source, editMethods) {}
	MPartNode (const MPartNode& source) : MListNode (source, nullptr) {}

	/** A write accessor first tells every track that records into this node
	 * ("WriteAccessInRecord"). */
	MAccessor* newAccessor (uint32 mode) override;

	static FUnknown* create () { return new MPartNode; }
};

/** Start and length are its own; the content is a counted child node, of
 * which the part is a registered user. Clone and order mode belong to each
 * concrete part class. */
class MPartEvent : public MEvent
{
	DECLARE_ABSTRACT_CMCLASS (MPartEvent, MEvent)
public:
	MPartEvent () = default;
	/** Start, length, vertical value, flags (without 0x1, 0x4, 0x400) and
	 * attributes; shares the source's child node (a reference and a user). */
	MPartEvent (const MPartEvent& source);
	~MPartEvent () override;

	/** The event's form with the vertical value under the key 'Vert'. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The event's attributes, then "Vertical" when not 0. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Kind 0 gets a copy of the content of its own, kind 1 none, kind 2 the
	 * same content. */
	MEvent* createCopy (int32 kind) override;
	void setStart (double newStart) override { start = newStart; }
	double getStart () const override { return start; }
	void setLength (double newLength) override { length = newLength; }
	double getLength () const override { return length; }
	int32 getVertical () const override { return vertical; }
	void setVertical (int32 value) override { vertical = value; }
	bool isMediaEvent () const override { return true; }
	/** Leaves the old node (user removed, reference released), takes the new one. */
	bool setChildNode (MDataNode* node) override;
	MDataNode* getChildNode () const override { return childNode; }
	/** Two halves whose nodes hold the children on either side of the time
	 * (children across it are split by their own split). False, and no half,
	 * outside the part or when a child cannot be split. */
	bool split (MContext& context, MEvent*& first, MEvent*& second, double time) override;
	/** A new part spanning both, with the first part's children before the
	 * second's start and the second's children from there; null unless the
	 * other part is of exactly this class and both have content. */
	MEvent* mergeWith (MContext& context, MEvent* other) override;
	bool isPart () const override { return true; }
	bool isPartOrAudioEvent () const override { return true; }
	/** Told while joining when a child of this part moves into result. */
	virtual void eventMovedInto (MEvent* event, MEvent* result) {}

	/** The part's fields (not the node) from source to destination. */
	static void copyPartFields (MPartEvent& destination, const MPartEvent& source);

	/** 'Vert': the key under which the binary form carries the vertical value. */
	static constexpr uint32 kVerticalKey = 0x74726556;

protected:
	double start = 0.;
	double length = 0.;
	MDataNode* childNode = nullptr;
	int32 vertical = 0;
};

/** A group: a part whose content is a track list. It keeps the virtual
 * group events of the project (borrowed while it lives, released when it
 * goes) and marks their members. */
class MGroupEvent : public MPartEvent
{
	DECLARE_CMCLASS (MGroupEvent, MPartEvent)
public:
	MGroupEvent () = default;
	/** The part copy (sharing the node) and the extension; the copy starts
	 * without virtual groups (their events belong to one list only). */
	MGroupEvent (const MGroupEvent& source);
	~MGroupEvent () override;

	/** The part's form, then the virtual group list as a container. */
	bool store (FArchive& archive) override;
	/** The part's form (content required); the stored virtual groups are
	 * read and dropped again: a loaded group has none from the file. */
	bool load (FArchive& archive) override;

	/** Stores the length, then gives every track of the group the same one. */
	void setLength (double newLength) override;
	int32 getOrderMode () const override { return kOrderByStart; }
	/** Appends the tracks among the node's children (up to the first event
	 * that is no track); recursive: each track's own tracks after it. */
	virtual void collectTracks (CmContainer& list, bool recursive, void* reserved = nullptr);
	virtual bool isRemovingTracks () const { return false; }

	/** A new virtual group event with an empty group of the name, listed
	 * (the list holds its reference) and attached to the root; borrowed. */
	MEvent* createVirtualGroup (const char16* name);
	/** Whether the virtual group event is listed here. */
	bool hasVirtualGroup (MEvent* virtualGroup) const;
	/** False when listed already; else marks every member (0x400) and
	 * attaches it to the root. Takes over the caller's reference. */
	bool addVirtualGroup (MEvent* virtualGroup);
	/** Unlinks it and clears the members' mark; the reference passes to the caller. */
	bool removeVirtualGroup (MEvent* virtualGroup);
	/** The first virtual group whose members include the event. */
	MEvent* findVirtualGroupOf (MEvent* event) const;
	const CmIDLinkedList& getVirtualGroups () const { return virtualGroups; }

	/** Borrowed; used by the project root. */
	FUnknown* extension = nullptr;

	static FUnknown* create () { return new MGroupEvent; }

protected:
	MRootLink* rootOfGroup ();
	static void markMembers (MEvent* virtualGroup, bool state);

	CmIDLinkedList virtualGroups;
};
