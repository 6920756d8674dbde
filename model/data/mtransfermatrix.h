// The transfer model: what a copy, cut, drag or paste of events between
// tracks carries. A transfer matrix holds one transfer track (event copies
// in the source track's domain, measured from the start of the taken span)
// per source track, transfer folders for folders, the taken span in ticks,
// seconds and bars, the virtual groups of the copies and media objects that
// travel with them. Nothing of it is stored in project files.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "transport/time/ttimedomain.h"

#include <string>
#include <vector>

class CmContainer;
class MContext;
class MEvent;
class MRootLink;

/** A media object travelling with the matrix (one reference). */
struct MTransferEvent
{
	double position = 0.;
	int32 index = -1;
	IPtr<FUnknown> object;
};

class MTransferTrack;

/** The entry of an automation track of a transfer track: the automation
 * data (a transfer track of its own, counted) that moves, is prepared and
 * merges with the track, and the value and name it was made with. Nothing
 * in the model makes one yet; the list stays empty unless a caller adds
 * entries. Main thread. */
class MTransferAutoTrack : public CmObject
{
	DECLARE_CMCLASS (MTransferAutoTrack, CmObject)
public:
	MTransferAutoTrack () = default;
	/** Takes over the caller's reference on the data. */
	MTransferAutoTrack (MTransferTrack* data, int32 value, const char16* name);
	MTransferAutoTrack (const MTransferAutoTrack& other);
	~MTransferAutoTrack () override;

	MTransferTrack* getData () const { return data.get (); }
	int32 getValue () const { return value; }
	const std::u16string& getName () const { return name; }

	int32 index = 0;
	double position = -1.;
	void* cookie = nullptr; ///< copied with the entry, never read

private:
	IPtr<MTransferTrack> data;
	int32 value = 0;
	std::u16string name;
};

/** The copies taken from one track. The copies are detached: they belong to
 * no project until a paste inserts copies of them, and their nodes' root
 * links are cleared when their project goes. The source track is held
 * counted (a clipboard outlives its project: the track then has no root).
 * Main thread. */
class MTransferTrack : public CmObject
{
	DECLARE_CMCLASS (MTransferTrack, CmObject)
public:
	MTransferTrack () = default;
	/** For the context's container (a track): its class, name, domain and,
	 * with withSourceCopy, an empty copy of it (copy kind 1) when it has one. */
	MTransferTrack (MContext& context, int32 row, bool withSourceCopy);
	/** The header (names, row, order, domain, source copy); no events, no source track. */
	MTransferTrack (const MTransferTrack& other);

	virtual bool isFolder () const { return false; }
	/** Moves every copy (and the automation) by the delta: ticks in a
	 * musical domain, else seconds. */
	virtual bool shift (double seconds, double ticks);
	/** Before a paste: the copies lose their source marks; the automation
	 * is prepared too. */
	virtual void prepare ();
	/** Takes the other's copies (same domain; the two may not interleave):
	 * in front when they start earlier, else behind; automation entries
	 * merge pairwise up to the shorter list. False changes nothing. */
	virtual bool merge (MTransferTrack& other);

	/** Takes over the caller's reference. */
	void addAutomation (MTransferAutoTrack* entry);
	int32 countAutomation () const { return (int32)automation.size (); }
	MTransferAutoTrack* getAutomation (int32 index) const;

	/** Takes over the caller's reference. */
	void addEvent (MEvent* copy);
	int32 countEvents () const { return (int32)events.size (); }
	MEvent* getEvent (int32 index) const;
	/** The first copy of the class (with bases), or null. */
	MEvent* findEventByClass (const char8* className) const;

	const char8* getSourceClassName () const { return sourceClassName; }
	const std::u16string& getTrackName () const { return trackName; }
	void setTrackName (const std::u16string& name) { trackName = name; }
	const std::string& getOwnerClassName () const { return ownerClassName; }
	MEvent* getSourceCopy () const { return sourceCopy.get (); }
	MEvent* getSourceTrack () const { return sourceTrack.get (); }
	const TTimeDomain& getTimeDomain () const { return domain; }
	void setTimeDomain (const TTimeDomain& value) { domain = value; }
	bool isMusical () const { return domain.getType () == TTimeDomain::kTicks; }
	int32 row = 0;
	int32 laneRow = 0;
	int32 order = 0;

protected:
	friend class MTransferMatrix;
	std::vector<IPtr<MEvent>> events;
	std::vector<IPtr<MTransferAutoTrack>> automation;
	IPtr<MEvent> sourceCopy;
	const char8* sourceClassName = "";
	std::string ownerClassName;
	std::u16string trackName;
	IPtr<MEvent> sourceTrack;
	TTimeDomain domain;
};

/** A folder's transfer track: one child transfer track per child track. */
class MTransferFolder : public MTransferTrack
{
	DECLARE_CMCLASS (MTransferFolder, MTransferTrack)
public:
	MTransferFolder () = default;
	/** Always with a source copy. */
	MTransferFolder (MContext& context, int32 row) : MTransferTrack (context, row, true) {}
	/** The header only: no children. */
	MTransferFolder (const MTransferFolder& other) : MTransferTrack (other) {}

	bool isFolder () const override { return true; }
	bool shift (double seconds, double ticks) override;
	void prepare () override;
	/** Another folder only: children merged pairwise up to the shorter list. */
	bool merge (MTransferTrack& other) override;

	/** Takes over the caller's reference. */
	void addChild (MTransferTrack* child);
	int32 countChildren () const { return (int32)children.size (); }
	MTransferTrack* getChild (int32 index) const;
	/** Empties the folder into a linear and a musical folder (either may be
	 * null; the caller's references), nested folders split alike. */
	void splitByDomain (MTransferFolder*& linear, MTransferFolder*& musical);

private:
	std::vector<IPtr<MTransferTrack>> children;
};

/** The matrix. Owns its transfer tracks, group events and media records
 * and holds a reference on every kept object. Main thread. */
class MTransferMatrix : public CmObject
{
	DECLARE_CMCLASS (MTransferMatrix, CmObject)
public:
	struct Range
	{
		double start = 0., end = 0.;
		void moveStart (double to) { end = to + (end - start), start = to; }
	};

	MTransferMatrix () = default;
	/** Clones of the tracks (headers, see MTransferTrack) and group events
	 * sharing their groups; media records and kept objects referenced again. */
	MTransferMatrix (const MTransferMatrix& other);
	~MTransferMatrix () override;

	// ---- media ----
	void addEvent (const MTransferEvent& record);
	/** Behind the record at index after, or at the end when after is out of range. */
	void insertEventAfter (const MTransferEvent& record, int32 after);
	bool removeEvent (int32 index);
	int32 countMediaEvents () const { return (int32)media.size (); }
	const MTransferEvent* getMediaEvent (int32 index) const;
	/** Takes over one reference, released with the matrix; null is ignored. */
	void addReference (FUnknown* object);

	// ---- tracks ----
	/** Takes over the caller's reference. */
	void addTrack (MTransferTrack* track);
	bool moveTrackTo (MTransferTrack* track, MTransferMatrix& other);
	int32 countTracks () const { return (int32)tracks.size (); }
	MTransferTrack* getTrack (int32 index) const;
	/** The first track (no name) or the first of exactly that class. */
	MTransferTrack* findTrack (const char8* className) const;
	int32 getFirstRow () const;
	/** Every transfer track, folders replaced by their children, recursively. */
	void collectTracks (std::vector<MTransferTrack*>& out) const;
	bool hasTracks () const;
	/** The root the first copy's content belongs to; null once that project
	 * has gone (its root links are cleared then). */
	MRootLink* findRoot () const;

	// ---- ranges ----
	void setRangeFromTicks (MContext* context, double start, double end);
	void setRangeFromSeconds (MContext* context, double start, double end);
	void moveRangeToTicks (MContext* context, double ticks);
	void moveRangeToSeconds (MContext* context, double seconds);
	/** The ranges move so that the first track whose first copy has a
	 * content position (audio events) starts where that content began: the
	 * range start plus the copy's start, less the content position in the
	 * copy's own domain (its node's, else the track's). */
	void moveRangeByContentPosition (MContext* context);
	void setRanges (double tickStart, double tickEnd, double secondStart, double secondEnd, double barStart,
	                double barEnd);
	const Range& getMusicalRange () const { return musical; }
	const Range& getLinearRange () const { return linear; }
	const Range& getBarRange () const { return bars; }

	// ---- groups ----
	/** A new group event with an empty group (the matrix's). */
	MEvent* addGroupEvent (const char16* name);
	/** Copies (kind 2, sharing the group) of every virtual group event of the list. */
	void copyGroupsFrom (const std::vector<MEvent*>& groupEvents);
	MEvent* findGroupOf (MEvent* event) const;
	/** The members lose their group mark when the group was the matrix's. */
	bool removeGroup (MEvent* groupEvent);
	int32 countGroups () const { return (int32)groups.size (); }

	/** Moves every linear track (and folder part) to linear and every
	 * musical one to musical; both get the ranges and copies of the groups.
	 * This matrix is left without tracks. */
	void split (MTransferMatrix& linearTarget, MTransferMatrix& musicalTarget);

	/** The container event of the context that was current when the matrix
	 * was taken (counted), or null: a paste into the same container puts
	 * each track back into its own source container. */
	MEvent* getSourceContainer () const { return sourceContainer.get (); }
	void setSourceContainer (MEvent* container);

	uint32 userValue = 0;
	uint32 userValue2 = 0;

private:
	IPtr<MEvent> sourceContainer;
	std::vector<MTransferEvent> media;
	std::vector<IPtr<MTransferTrack>> tracks;
	std::vector<IPtr<MEvent>> groups;
	std::vector<IPtr<FUnknown>> references;
	Range musical, linear, bars;
};
