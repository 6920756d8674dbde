/*
 * Answers the time views' questions about events, contexts and tools with small stateless
 * functions. The edit checks build on one another: isEditableAt tests the event itself first and
 * then asks contextRefusesEdits about the track's lock. The two text functions convert seconds
 * through a temporary time value.
 */
#include "editors/timeviews/timeviewmodel.h"

#include "framework/edit/gtool.h"
#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/meventcontroller.h"
#include "transport/time/ttimevalue.h"

namespace timeviewmodel
{

bool contextRefusesEdits (MContext* context, MEvent* event)
{
	MEvent* track = context ? context->getTrackEvent () : nullptr;
	// A locked track does not refuse itself: when the event asked about is the context's own
	// track, the lock is ignored. A context without a track refuses nothing.
	return track && track != event && track->isLocked ();
}

bool contextRefusesEvent (MContext* context, MEvent* event)
{
	return contextRefusesEdits (context, event);
}

bool isSharedData (MEvent* event)
{
	MDataNode* node = event ? event->getChildNode () : nullptr;
	return node && node->getUsers ().count () > 1;
}

bool isPointEvent (MEvent* event)
{
	return event && event->isZeroLength ();
}

bool isEditableAt (MEvent* event, MContext* context)
{
	if (!event || !event->isEditable () || isPointEvent (event))
		return false;
	if (event->getFlags () & MEvent::kNotEditable)
		return false;
	return !contextRefusesEdits (context, event);
}

bool sameDisplayNode (MContext* a, MContext* b)
{
	if (!a || !b)
		return false;
	if (a == b)
		return true;
	// One track is enough to decide: a context with a track never matches one without, even if
	// their data nodes are the same.
	if (a->getTrackEvent () || b->getTrackEvent ())
		return a->getTrackEvent () == b->getTrackEvent ();
	return a->getDataNode () && a->getDataNode () == b->getDataNode ();
}

bool isSelectTool (GTool* tool)
{
	return tool && tool->isTypeOf ("GSelectTool");
}

bool isRangeTool (GTool* tool)
{
	return tool && tool->isTypeOf ("PRangeSelectTool");
}

bool wantsRangeSelection (GTool* tool)
{
	return isRangeTool (tool);
}

String positionText (const TTimeDomain& domain, double seconds)
{
	// The value object is owned by the smart pointer and goes away on return; only the text leaves
	// the function.
	auto value = adoptPtr (new TTimeValue (domain, true));
	value->assignTime (TTime (secondsDomain, seconds));
	String text;
	value->toString (text);
	return text;
}

String lengthText (const TTimeDomain& domain, double seconds)
{
	auto value = adoptPtr (new MRelativeTimeValue (MRelativeTimeValue::kLengthKind));
	value->setDomain (domain);
	value->setRelative (seconds);
	String text;
	value->toString (text);
	return text;
}

} // namespace timeviewmodel
