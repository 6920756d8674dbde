// MContext: where a container event lies in the project, reached along one
// path from the root, and the conversion of its children's local times and
// lengths into global time (seconds of the root timeline) and back.
#pragma once

#include "objects/cmobject.h"
#include "transport/time/ttime.h"

class CmContainer;
class CmObjectFilter;
class IContextWarpProvider;
class ISignatureTrack;
class ITempoTrack;
class IWarpContext;
class MDataNode;
class MEditMethods;
class MEvent;
class MRanges;
class MRootLink;
class MTrack;

/** Local times count in the domain D of the container's data node, from the
 * origin O (the global position of local zero, kept in D). A chain of
 * contexts (root, track, part, ...) mirrors the chain of containers; a child
 * context is built from its parent and the container event.
 *
 * Ownership: a context holds one reference on its container; root, data
 * node, track fields and part container are borrowed. Contexts do not follow
 * later changes of the tree. Main thread; the conversions allocate nothing. */
class MContext : public CmObject
{
	DECLARE_CMCLASS (MContext, CmObject)
public:
	/** Top level for the event (seconds, origin at the event's start). */
	explicit MContext (MEvent* event = nullptr);
	/** Top level for the event, converting in the node's domain. */
	MContext (MEvent* event, MDataNode* node);
	/** A child of parent for the container event. */
	MContext (MContext* parent, MEvent* event);
	MContext (const MContext& other);
	MContext& operator= (const MContext&) = delete;
	~MContext () override;

	/** Same object; same container; or the same data node shown by two
	 * contexts of lane tracks of one track. */
	bool isEqual (const CmObject* other) const override;

	virtual MEvent* getRoot () const { return root; }
	virtual MDataNode* getDataNode () const { return dataNode; }
	virtual MEvent* getContainer () const { return container; }
	virtual void setEndTime (const TTime& time) { endTime.assign (time); }
	virtual const TTime& getEndTime () const { return endTime; }
	virtual double getGlobalStart (MEvent* event);
	virtual double getGlobalLength (MEvent* event);
	virtual double getGlobalContentOrigin (MEvent* event);
	/** The track record's hook; every track record does nothing there. */
	virtual void notifyTrackPart (MEvent* a, MEvent* b) {}
	/** Re-derives domain, track fields, origin and end for the event under
	 * parent (or at top level); true. */
	virtual bool setContainer (MContext* parent, MEvent* event, MDataNode* node);
	virtual double secondsToTicks (double seconds);
	virtual double ticksToSeconds (double ticks);

	const TTimeDomain& getDomain () const { return domain; }
	/** The warp between the local timeline and a linear one (borrowed), or
	 * null: asked of the process-wide provider for the container, else for
	 * the data node, whenever the container is set. No provider is
	 * installed by the program itself, so without one every conversion is
	 * linear. */
	IWarpContext* getTimeWarp () const { return timeWarp; }
	/** Installs the provider (a reference of its own; null removes it); the
	 * shut-down hook "MContext" releases it. Main thread. */
	static void setWarpProvider (IContextWarpProvider* provider);
	static IContextWarpProvider* getWarpProvider ();
	const TTime& getOriginTime () const { return origin; }
	void setOrigin (const TTime& time) { origin.assign (time); }
	/** A different domain converts origin and end into it. */
	void setDomain (const TTimeDomain& newDomain);
	/** The project's tempo and signature tracks (null without a root). */
	ITempoTrack* getTempoTrack () const;
	ISignatureTrack* getSignatureTrack () const;
	MEvent* getTrackEvent () const { return trackEvent; }
	MTrack* getTrackRecord () const { return trackRecord; }
	MDataNode* getTrackNode () const { return trackNode; }
	MEvent* getPartContainer () const { return partContainer; }
	double getTrackDelay () const { return trackDelay; }
	MEditMethods* getContainerEditMethods () const;
	/** An editor made the context its current one (or another): the
	 * container's edit methods hear of an activation; notify is kept for
	 * the callers that tell the track as well. */
	void setActive (bool active, bool notify);
	/** The domain of the event's own times: its child node's, else D. */
	const TTimeDomain& getEventDomain (MEvent* event);

	// ---- conversions (times in seconds unless called local) ----
	double toGlobalTime (double local) const;
	double toLocalTime (double global) const;
	double toLocalTime (double global, MEvent* ignored) const { return toLocalTime (global); }
	double toDomainPosition (double local) const { return origin.getValue () + local; }
	double fromDomainPosition (double position) const { return position - origin.getValue (); }
	double getGlobalEnd (MEvent* event);
	double getGlobalOffset (MEvent* event);
	double getLocalEnd (MEvent* event);
	double toGlobalLength (MEvent* event, double length);
	/** The event's global start, length and offset, and two more lengths of
	 * its own domain (say its fades) in global seconds: the same as
	 * getGlobalStart, getGlobalLength, getGlobalOffset and toGlobalLength,
	 * with the event's domain asked once (collectors convert every event). */
	struct GlobalTimes
	{
		double start, length, offset, first, second;
	};
	GlobalTimes getGlobalTimes (MEvent* event, double first, double second);
	double toLocalLength (MEvent* event, double length);
	double toLocalLengthBefore (MEvent* event, double length) { return 0. - toLocalLength (event, -length); }
	double toEventDomainLength (MEvent* event, double length);
	double toContextDomainLength (MEvent* event, double length);
	double getLengthInContextDomain (MEvent* event);
	double localLengthDelta (MEvent* event, double delta);
	double eventOffsetToGlobal (MEvent* event, double offset);
	double eventEndOffsetToGlobal (MEvent* event, double offset);
	double globalLengthBeforeEnd (MEvent* event, double offset);
	double contentTimeToGlobal (MEvent* event, double time);
	double toContentTime (MEvent* event, double global);
	double toEventTime (MEvent* event, double global);
	double lengthToEventEnd (MEvent* event, double global);
	double getGlobalTail (MEvent* event);
	double getGlobalEndWithTail (MEvent* event) { return getGlobalEnd (event) + getGlobalTail (event); }
	void toGlobalTime (const TTime& in, TTime& out) const;
	void toLocalTime (const TTime& in, TTime& out) const;
	double toGlobalMusical (double local) const;
	double fromGlobalMusical (double ticks) const;
	/** The bar number of the root's signature track at the tick (rounded
	 * half away from zero); 0 without a root. */
	int64 getBarAt (double ticks) const;

	// ---- setters of events ----
	void setEventStartGlobal (MEvent* event, double global);
	void setEventEndGlobal (MEvent* event, double global);
	void setEventLengthGlobal (MEvent* event, double length);
	void shortenEventGlobal (MEvent* event, double delta);
	void setEventOffsetGlobal (MEvent* event, double offset);
	/** Start to the global time; end and content stay. */
	void trimEventStart (MEvent* event, double global);
	/** Start by a global amount; end and content stay. */
	void moveEventStartBy (MEvent* event, double delta);

	// ---- overlaps (siblings in the container's list, global time) ----
	double getOverlapLength (MEvent* a, MEvent* b);
	bool overlapsNeighbour (MEvent* event, double tolerance);
	bool isAdjacent (MEvent* a, MEvent* b, double maxGap);
	enum OverlapResult : int32
	{
		kNoOverlap = 0,
		kOverlapped = 1,
		kCovered = 2,
	};
	/** Whether neighbours stacked above the event hide it, in part or whole;
	 * with ranges, the hidden spans are collected there. */
	int32 findOverlaps (MEvent* event, const CmObjectFilter* filter, MRanges* ranges);

	// ---- contexts of a data node ----
	/** Owning list: one new context for every place in the tree showing the node. */
	static bool collectContexts (MDataNode* node, CmContainer& list);
	/** As collectContexts, keeping those whose data node is the node. */
	static bool collectContextsForNode (MDataNode* node, CmContainer& list);
	/** A new context for the node's primary user, converting in the node; or null. */
	static MContext* contextForNode (MDataNode* node);

	/** Tolerance of the overlap search, in seconds. */
	static constexpr double kOverlapTolerance = 0.005;

protected:
	MRootLink* getRootLink () const;
	TTimeDomain musicalDomain () const;
	void adoptContainer (MEvent* event);

	MEvent* root = nullptr;
	MEvent* container = nullptr;
	MDataNode* dataNode = nullptr;
	MEvent* trackEvent = nullptr;
	MTrack* trackRecord = nullptr;
	MDataNode* trackNode = nullptr;
	MEvent* partContainer = nullptr;
	TTimeDomain domain;
	TTime origin;
	TTime endTime;
	double trackDelay = 0.;
	IWarpContext* timeWarp = nullptr; ///< counted
};
