// What the time views ask of the project model and the tools, in the
// model's own terms, in one place: the event flags and locks are the
// model's (MEvent: flag 0x4 is testFlag4, the lock bits kPositionLocked,
// kLengthLocked and kLocked), its edit and offset limits are getEditLimits
// and getOffsetLimits, a context's edit filter is its track's lock, a point
// event is one without a length of its own (isZeroLength). Main thread.
#pragma once

#include "core/fstring.h"
#include "core/ftypes.h"

class GTool;
class TTimeDomain;
class MContext;
class MEvent;

namespace timeviewmodel
{

/** Bits of a tool's flag word (GTool::getToolFlags) the event images read. */
enum ToolBits : int32
{
	kToolSizesEvents = 0x1, ///< keeps a cursor state and offers the size handles
	kToolTakes = 0x8,       ///< offers the takes button
	kToolRepeat = 0x40,
	kToolMute = 0x80,
	kToolSplit = 0x100,
};

/** The context's edit filter: the context's track is locked. */
bool contextRefusesEdits (MContext* context, MEvent* event);
/** The filter refuses this event (the same test: the track's lock). */
bool contextRefusesEvent (MContext* context, MEvent* event);
/** The event's data is used by more than one event. */
bool isSharedData (MEvent* event);
/** Editable here: its own editability, its track not locked, not a point
 * event, not marked not editable. */
bool isEditableAt (MEvent* event, MContext* context);
/** A point event (markers, tempo and signature changes). */
bool isPointEvent (MEvent* event);
/** The audio event display's "Show Event Volume Curves Always": not
 * offered by this edition, so off. */
inline bool showsVolumeCurvesAlways ()
{
	return false;
}
/** The tool is the select tool or the range tool (by class name). */
bool isSelectTool (GTool* tool);
bool isRangeTool (GTool* tool);
/** The tool asks for a range selection: the range tool. */
bool wantsRangeSelection (GTool* tool);
/** The option record of a context (bit 0x40: the start check of part
 * boundaries): the model keeps none, so 0. */
inline int32 contextOptions (MContext*)
{
	return 0;
}
/** Whether two contexts show the same display node (their track, else their
 * event list): the key views compare. */
bool sameDisplayNode (MContext* a, MContext* b);
/** The text of a global time (seconds) as a position of the domain. */
String positionText (const TTimeDomain& domain, double seconds);
/** The text of a length or offset (seconds) as a duration of the domain. */
String lengthText (const TTimeDomain& domain, double seconds);
/** The lane index of an event: none of this system's events is in a lane. */
inline int32 laneIndexOf (MEvent*)
{
	return 0;
}

} // namespace timeviewmodel
