// MTrackList: the node that holds the tracks of a project (or of a lane
// node) in the order the user gave them; MTrackListAccessor places tracks by
// position; MTrackEventConstructorArray creates a track of the right kind for
// an object dropped or imported into a project.
#pragma once

#include "model/nodes/mlistnode.h"

#include <vector>

class MRootLink;

/** Children are tracks in user order, never sorted by time; no seek index
 * (data-node flag 0x10 set, 0x400 clear). Activates its tracks front to back
 * and deactivates them back to front. Main thread. */
class MTrackList : public MListNode
{
	DECLARE_CMCLASS (MTrackList, MListNode)
public:
	explicit MTrackList (const char16* name = nullptr);
	MTrackList (const MTrackList& other);

	/** The data node's form, an int16 0, int32 count and the tracks. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** Nothing at all with the storage context's exclude bit 0x8; else the
	 * node's attributes and "Tracks". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	MAccessor* newAccessor (uint32 mode) override;
	bool activate () override;
	bool deactivate () override;
	bool insertChild (MEvent* track) override;
	bool removeChild (MEvent* track) override;

	/** Links the track right after (before) the anchor, a track of this list. */
	bool insertAfter (MEvent* anchor, MEvent* track);
	bool insertBefore (MEvent* anchor, MEvent* track);

	static FUnknown* create () { return new MTrackList; }

private:
	friend class MTrackListAccessor;
};

/** The list accessor of track lists: appends instead of sorting; seeking does nothing. */
class MTrackListAccessor : public MListAccessor
{
	DECLARE_CMCLASS (MTrackListAccessor, MListAccessor)
public:
	MTrackListAccessor (MTrackList* list, uint32 mode) : MListAccessor (list, mode), list (list) {}
	MTrackListAccessor (const MTrackListAccessor& other) = default;

	void seek (double) override {}
	/** Appends at the end; false for an event that stands in a list already. */
	bool insertSorted (MEvent* track) override;
	/** False for a null anchor, an anchor not in this list, a linked track,
	 * or while the list is walked. */
	bool insertAfter (MEvent* anchor, MEvent* track);
	bool insertBefore (MEvent* anchor, MEvent* track);

private:
	bool placeNextTo (MEvent* anchor, MEvent* track, bool after);

	MTrackList* list;
};

/** Makes a track of the right kind for a source object. */
class MTrackEventConstructor
{
public:
	virtual ~MTrackEventConstructor () = default;
	/** A new track for the source, or null. */
	virtual MEvent* createTrack (FUnknown* source, MRootLink* root) = 0;
	virtual bool accepts (FUnknown* source, MRootLink* root) = 0;
};

/** The process-wide registry of track constructors; owns them. Main thread. */
class MTrackEventConstructorArray
{
public:
	MTrackEventConstructorArray () = default;
	MTrackEventConstructorArray (const MTrackEventConstructorArray&) = delete;
	MTrackEventConstructorArray& operator= (const MTrackEventConstructorArray&) = delete;
	~MTrackEventConstructorArray ();

	/** Takes ownership. */
	void registerTrackConstructor (MTrackEventConstructor* constructor);
	/** Removes and deletes a constructor (tests restore the registry). */
	bool unregisterTrackConstructor (MTrackEventConstructor* constructor);
	/** The track of the first constructor, in registration order, that accepts the source. */
	MEvent* createTrackFor (FUnknown* source, MRootLink* root);
	bool canCreateTrackFor (FUnknown* source, MRootLink* root);
	int32 count () const { return (int32)constructors.size (); }

	static MTrackEventConstructorArray& instance ();

private:
	std::vector<MTrackEventConstructor*> constructors;
};
