// Small records the event display and the event editors share: the filter
// that says which events cover another one (EventCoverFilter, with the
// cover state it yields), and the time ranges that container nodes (parts,
// the contexts they open) must grow to when events move beyond them
// (PNodeSizingData, PNodeSizingArray), turned into size commands on the
// grid. Main thread only.
#pragma once

#include "model/data/meventfilter.h"
#include "objects/cmarray.h"
#include "objects/cmobject.h"

class MContext;
class MEvent;
class MEventImage;
class MMacroCommand;
class MRanges;
class PTimeScale;

/** Which events count as covering the event (borrowed). */
class EventCoverFilter : public MEventFilter, public CmObjectFilter
{
public:
	EventCoverFilter (MEvent* event, bool laneAware) : event (event), laneAware (laneAware) {}
	/** Not the event's crossfade partners; lane-aware, not one of its lane
	 * and only an audible one (or one marked 0x4). */
	bool accept (MEvent* candidate) const override;
	bool matches (CmObject* object) const override;

	MEvent* event = nullptr;
	bool laneAware = false;
};

/** 0 when the image does not let the event be covered; else the context's
 * overlap search (0 none, 1 partly, 2 fully covered), filling ranges. */
int32 computeCoverState (MEventImage* image, bool laneAware, MEvent* event, MContext* context, MRanges* ranges);

/** A container context (not counted) and the global range it must hold. */
class PNodeSizingData : public CmObject
{
public:
	DECLARE_CMCLASS (PNodeSizingData, CmObject)

	PNodeSizingData () = default;
	PNodeSizingData (MContext* node, double start, double end) : node (node), start (start), end (end) {}
	PNodeSizingData (const PNodeSizingData& other) = default;

	MContext* node = nullptr;
	double start = 0.;
	double end = 0.;
};

/** The sizing requests of one edit (owning). */
class PNodeSizingArray : public CmArray
{
public:
	PNodeSizingArray () : CmArray (0, 10) { ownership = kOwns; }
	PNodeSizingData* find (MContext* node) const;
};

/** Merges with the node's entry (the smaller start, the larger end), or
 * appends a new one. */
void addNodeSizing (PNodeSizingArray& array, MContext* node, double start, double end);
/** For every entry whose container can change its end (not length
 * locked): a start command when the range starts before the container
 * (snapped to the grid, never after the range's start), an end command
 * when it ends after it (snapped, never before the range's end), into the
 * macro. The caller submits it. */
void applyNodeSizing (const PNodeSizingArray& array, MMacroCommand& macro, const PTimeScale* scale);
