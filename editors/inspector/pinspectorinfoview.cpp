#include "editors/inspector/pinspectorinfoview.h"

#include "model/data/mevent.h"
#include "storage/fattributes.h"

DEFINE_ABSTRACT_FCLASS (PInspectorInfoView, &UView::metaClass, 1);

PInspectorInfoView::PInspectorInfoView (const URect& rect, FAttributes* from)
: UView (rect, u"Inspector"), state (new FAttributes)
{
	if (from)
		loadState (*from);
}

PInspectorInfoView::~PInspectorInfoView ()
{
	state->release ();
}

void PInspectorInfoView::setTrack (MEvent* value)
{
	track = sharePtr (value);
	invalidate ();
}

void PInspectorInfoView::storeState (FAttributes& out)
{
	if (&out == state)
		return;
	// The set's content is shared with the view's (never cleared in place:
	// clearing a shared content would empty both).
	state->storeAttributes (out);
}

void PInspectorInfoView::loadState (FAttributes& from)
{
	if (&from == state)
		return;
	from.storeAttributes (*state);
}
