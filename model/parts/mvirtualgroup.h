// Virtual groups: events on different tracks tied together so that they are
// selected and edited as one, without leaving their tracks. The group is a
// data node (MVirtualGroup) that holds counted references to its members;
// its owner (MVirtualGroupEvent) has no time of its own and lives in the
// virtual-group list of a group event (the project root). MVNodeAccessor
// walks the members. Every member carries event flag 0x400, so an event is
// in at most one group.
#pragma once

#include "core/iptr.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"

#include <vector>

/** Members are held by a reference each, in insertion order; they stay in
 * their tracks. The group's root is its own: attaching it does not attach
 * its members (they belong to the tree already). Main thread. */
class MVirtualGroup : public MDataNode
{
	DECLARE_CMCLASS (MVirtualGroup, MDataNode)
public:
	explicit MVirtualGroup (const char16* name = nullptr) : MDataNode (name) {}
	/** The data node copied and a reference to every member. */
	MVirtualGroup (const MVirtualGroup& other);
	/** Releases the members (their flag stays as the group events left it). */
	~MVirtualGroup () override;

	/** The data node's form, then the members as a container record
	 * (int16 mode 2, int32 count, the members as shared object records). */
	bool store (FArchive& archive) override;
	/** Every member read (an event; anything else is dropped) gets flag 0x400. */
	bool load (FArchive& archive) override;

	int32 countChildren () const override { return (int32)members.size (); }
	MEvent* childAt (int32 index) const override;
	MAccessor* newAccessor (uint32 mode) override;
	/** A member goes (its reference released) and loses flag 0x400. */
	bool removeChild (MEvent* event) override;
	/** Refused for null and for an event in a group already (flag 0x400);
	 * else the flag is set and a reference taken. */
	bool insertChild (MEvent* event) override;
	/** The group's own root only. */
	void setRoot (MRootLink* newRoot) override;

	bool contains (MEvent* event) const;
	/** As insertChild, before follower when it is a member (else at the end). */
	bool insertChildBefore (MEvent* follower, MEvent* event);
	const std::vector<IPtr<MEvent>>& getMembers () const { return members; }

private:
	friend class MVNodeAccessor;
	std::vector<IPtr<MEvent>> members;
};

/** The owner of a group: no start, length or stored fields of its own; its
 * stored form is the group's. Holds one reference on its group and is one
 * of its users. */
class MVirtualGroupEvent : public MEvent
{
	DECLARE_CMCLASS (MVirtualGroupEvent, MEvent)
public:
	/** A new, empty group of the name. */
	explicit MVirtualGroupEvent (const char16* name = nullptr);
	/** Shares the group (a reference of its own). */
	MVirtualGroupEvent (const MVirtualGroupEvent& other);
	~MVirtualGroupEvent () override;

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Kind 1: a new event with a new, empty group named like this one and
	 * the attributes copied; kinds 0 and 2 share the group. */
	MEvent* createCopy (int32 kind) override;
	void setStart (double) override {}
	double getStart () const override { return 0.; }
	void setLength (double) override {}
	double getLength () const override { return 0.; }
	/** The event itself, then every member. */
	void setSelected (bool state) override;
	int32 getOrderMode () const override { return kOrderByStart; }
	/** Leaves the current group and takes the given one (or none). */
	bool setChildNode (MDataNode* node) override;
	MDataNode* getChildNode () const override { return group; }

	MVirtualGroup* getGroup () const { return group; }

private:
	MVirtualGroup* group = nullptr;
};

/** The members of a group through an optional filter. */
class MVNodeAccessor : public MAccessor
{
	DECLARE_CMCLASS (MVNodeAccessor, MAccessor)
public:
	MVNodeAccessor () : MAccessor (kUnlocked) {}
	MVNodeAccessor (MVirtualGroup* group, uint32 mode);
	MVNodeAccessor (const MVNodeAccessor& other);
	~MVNodeAccessor () override;

	bool isDone () const override { return position >= count0 (); }
	MEvent* next () override;
	MEvent* previous () override;
	MEvent* current () const override;
	void setCurrent (MEvent* event) override;
	void first () override;
	void last () override;
	void seek (double) override {}
	bool removeCurrent () override;
	bool remove (MEvent* event) override;
	bool insert (MEvent* event) override;
	MEvent* followerOf (MEvent* event) const override;
	bool insertBeside (MEvent* follower, MEvent* event) override;
	bool containsEqual (MEvent* event) const override;
	int32 indexOf (MEvent* event) const override;
	MEvent* at (int32 index) const override;
	int32 count () const override;
	bool removeAll () override;

	MVirtualGroup* getGroup () const { return group.get (); }

private:
	int32 count0 () const { return group ? (int32)group->members.size () : 0; }
	MEvent* memberAt (int32 index) const;
	void skipRejected (bool forwards);

	IPtr<MVirtualGroup> group;
	int32 position = 0; ///< the current member; count0 () at the end, -1 before the first
};
