// "Clean Up Lanes": the events of one track that overlap each other in time
// go to different lanes, so that no lane holds two overlapping events, the
// most recent take of a stack (the highest in the stacking order) stays
// lowest, and lanes left empty between used lanes close. Events are
// gathered into clusters of chained overlaps first; each cluster is worked
// on by itself. Main thread.
#pragma once

#include "objects/cmobject.h"

#include <vector>

class MContext;
class MEvent;
class MMacroCommand;

/** The events of one chain of overlaps and the global range they cover. */
class MEventCluster : public CmObject
{
	DECLARE_CMCLASS (MEventCluster, CmObject)
public:
	explicit MEventCluster (MContext* context = nullptr) : context (context) {}
	MEventCluster (const MEventCluster& other) = default;

	void setContext (MContext* value) { context = value; }
	/** Appends the event and widens the range to cover it. */
	void add (MEvent* event);
	/** The event's global range overlaps the cluster's (which has a length). */
	bool overlaps (MEvent* event) const;
	const std::vector<MEvent*>& getEvents () const { return events; }
	double getStart () const { return start; }
	double getEnd () const { return end; }

private:
	double start = 0.;
	double end = 0.;
	std::vector<MEvent*> events; ///< borrowed, in the order added
	MContext* context = nullptr; ///< borrowed
};

/** Rearranges the lanes of the context's container (a track). With a macro
 * every change is an undoable lane command done at once and kept in it;
 * without one the events change directly. Both borrowed. */
class OverlapToVerticalExpander : public CmObject
{
	DECLARE_CMCLASS (OverlapToVerticalExpander, CmObject)
public:
	/** Overlaps of at most this length (seconds) do not count. */
	static constexpr double kOverlapTolerance = 2.3e-6;

	explicit OverlapToVerticalExpander (MContext* context = nullptr, MMacroCommand* macro = nullptr)
	    : context (context), macro (macro)
	{
	}
	OverlapToVerticalExpander (const OverlapToVerticalExpander& other) = default;

	/** The lanes needed afterwards (highest lane + 1 over the clusters); 0
	 * without context or container, or for a track without events. */
	int32 expand ();
	bool hasContainer () const;

	/** The clusters of the container's events, in start order. */
	void buildClusters (std::vector<MEventCluster>& clusters) const;
	/** The cluster's events in lane j, in stacking order. */
	void collectLane (int32 lane, const MEventCluster& cluster, std::vector<MEvent*>& ordered) const;
	/** Moves the cluster's events at lane j and above (those not excluded)
	 * by delta; the highest new lane (at least 0). */
	int32 shiftLanes (const MEventCluster& cluster, const std::vector<MEvent*>& excluded, int32 lane, int32 delta);
	/** Gives one event a lane. */
	void setLane (MEvent* event, int32 lane, MContext* eventContext);
	/** The first of the events that overlaps the event, or null. */
	MEvent* findOverlapping (const std::vector<MEvent*>& events, MEvent* event) const;
	/** Overlapping by more than the tolerance, crossfade partners never. */
	bool eventsOverlap (MEvent* a, MEvent* b) const;
	/** Touching end to start without overlapping. */
	bool eventsAbut (MEvent* a, MEvent* b) const;

private:
	MContext* context;
	MMacroCommand* macro;
};
