/*
 * Lets the user scrub by dragging in a time view. The tool creates a manipulator for views with a
 * time scale, and its run turns each mouse position into a time in seconds for the transport. A
 * scrub begins at the press, is updated on every pass of the mouse loop and is closed by one
 * endScrub call.
 */
#include "editors/timeedit/pscrubtool.h"

#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "framework/edit/gviewer.h"
#include "ui/app/ucontroller.h"
#include "ui/translation/utranslator.h"
#include "ui/desktop/uactivewindowscope.h"

#include <algorithm>

DEFINE_FCLASS (PScrubTool, &GTool::metaClass, 1);
DEFINE_FCLASS (PScrubManipulator, &GManipulator::metaClass, 1);

//------------------------------------------------------------------------
// PScrubTool
//------------------------------------------------------------------------
GManipulator* PScrubTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	auto* view = FCast<PTimeView> (viewer);
	if (!view || !view->getTimeScale ())
		return nullptr;
	return new PScrubManipulator (view, where);
}

const char16* PScrubTool::getDefaultTitle ()
{
	return translateText16 (u"Scrub");
}

UBitmap* PScrubTool::getIcon ()
{
	UBitmap* icon = GTool::getIcon ();
	return icon ? icon : skinIcon ("bmScrubIcon");
}

//------------------------------------------------------------------------
// PScrubManipulator
//------------------------------------------------------------------------
PScrubManipulator::PScrubManipulator (PTimeView* view, const UPoint& start) : GManipulator (view, start, nullptr) {}

// Converts from the scale's own domain to seconds and keeps the result within the scale. With an
// end of 60, a pixel at 75 seconds gives 60 and one at -2 gives 0. An end of 0 or less sets no
// upper limit.
TTime PScrubManipulator::timeAtPixel (int32 x) const
{
	auto* timeView = FCast<PTimeView> (getView ());
	PTimeScale* scale = timeView ? timeView->getTimeScale () : nullptr;
	TTime time (secondsDomain, 0.);
	if (!scale)
		return time;
	TTime at (scale->getTimeDomain (), 0.);
	scale->pixelToTime (x, at);
	const double end = scale->getEnd ().seconds ();
	double seconds = std::max (0., at.seconds ());
	if (end > 0)
		seconds = std::min (seconds, end);
	return TTime (secondsDomain, seconds);
}

bool PScrubManipulator::run ()
{
	UView* target = getView ();
	UController* controller = UController::instance ();
	if (!target || !controller)
		return false;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const TTime from = timeAtPixel (start.x);
	// A refusal leaves before the window is activated or any result is set, and no endScrub is
	// due.
	if (!transport.beginScrub (from))
		return false;
	UActiveWindowScope activation (target);
	setResult (start, kStarting, false);
	state = kMoving;
	UPoint last (start);
	bool cancelled = false;
	// Every pass tells the transport where the mouse is, moved or not: a
	// mouse that rests brings the scrub to rest on its time.
	UPoint now (start);
	while (trackMouse (target, now, cancelled))
	{
		if (now != last)
			setResult (now, kMoving, false);
		last = now;
		transport.scrubTo (timeAtPixel (last.x));
	}
	// A cancelled drag ends at the time of the press, a normal release at the last tracked
	// position.
	transport.endScrub (cancelled ? from : timeAtPixel (last.x));
	setResult (last, kFinished, false);
	return false;
}
