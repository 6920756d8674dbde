// The event-aware snapper of the project window's editor and the persistence
// of the snap-to-zero-crossing switch.
#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeviews/mtimeview.h"
#include "framework/edit/gtool.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"

#include <cmath>

namespace {

// The position of a name is the mode number that getMode answers and storeAttributes writes, so an
// entry moved or put in between changes what stored modes mean. The constructor translates these
// texts; modeName hands them out as they are.
constexpr const char8* kSnapperModeNames[PSnapper::kModeCount] = {
    "Grid",          "Grid Relative",     "Events",          "Shuffle",
    "Magnetic Cursor", "Grid + Cursor", "Events + Cursor", "Events + Grid + Cursor"};

constexpr const char8* kZeroCrossingKey = "ostraval";

/** The time in seconds; a time in seconds already is read directly. */
double snapperSeconds (const TTime& time)
{
	const TTimeDomain& domain = time.getDomain ();
	// Both tests are needed: a seconds domain with another period counts in units that seconds ()
	// has to convert. Comparing with 0 also turns a negative zero into a plain one.
	if (domain.getType () == TTimeDomain::kSeconds && domain.getPeriod () == 1.) [[likely]]
		return time.getValue () == 0 ? 0. : time.getValue ();
	return time.seconds ();
}

/** Sets the time (in its own domain) to the seconds. */
void snapperTake (TTime& time, double seconds)
{
	const TTimeDomain& domain = time.getDomain ();
	if (domain.getType () == TTimeDomain::kSeconds && domain.getPeriod () == 1.) [[likely]]
		time.setValue (seconds);
	else
		time.assign (TTime (secondsDomain, seconds));
}

/** The closer of a and b to x; a wins ties. */
double snapperCloser (double a, double b, double x)
{
	// With x = 2, a = 1 and b = 3 both lie 1 away and a is returned, so the order of the arguments
	// at a call decides which candidate has priority.
	return std::fabs (a - x) <= std::fabs (b - x) ? a : b;
}

void snapperDefaultsLoaded ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kZeroCrossingKey, 0, true);
	int32 on = 0;
	if (group)
		group->getInt (kZeroCrossingKey, on);
	getSnapToZeroCrossing ()->setValue (on != 0 ? 1 : 0);
}

void snapperDefaultsSaved ()
{
	// The switch stays for the program's life: skins keep binding it.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kZeroCrossingKey, 0, true))
		group->setInt (kZeroCrossingKey, getSnapToZeroCrossing ()->getValue () > 0 ? 1 : 0);
}

} // namespace

DEFINE_FCLASS (PSnapper, &PTimeSnapper::metaClass, 1);

ONE_TIME_STARTUP (psnapperZeroCrossingModule, "PSnapper", 50)
{
	FDefaultPool::addLoadHook (snapperDefaultsLoaded);
	FDefaultPool::addSaveHook (snapperDefaultsSaved);
	// When the pool is loaded before this module starts, the hook above came too late for that
	// load, so the value is read here at once.
	if (FDefaultPool::instance ().isLoaded ())
		snapperDefaultsLoaded ();
	return true;
}

//------------------------------------------------------------------------
PSnapper::PSnapper (GEditUnitController* unit) : PTimeSnapper (unit), referenceOffset (secondsDomain, 0.)
{
	if (!unit)
		return;
	auto* list = new UStringListValue;
	for (const char8* name : kSnapperModeNames)
		list->appendString (translateText16 (String (name).text16 ()));
	list->setTarget (this, kModeTag, false);
	modeValue = list;
}

// A copy shares the mode value and holds a reference of its own, so a mode chosen in one shows in
// both. The target stays the snapper that made the value.
PSnapper::PSnapper (const PSnapper& other) : PTimeSnapper (other), referenceOffset (other.referenceOffset)
{
	if (other.modeValue)
	{
		modeValue = other.modeValue;
		modeValue->addRef ();
	}
}

PSnapper::~PSnapper ()
{
	if (modeValue)
	{
		// A copy that goes away must not cut the value off from the snapper it still reports to.
		if (modeValue->getTargetObject () == this)
			modeValue->setTarget (nullptr, 0, false);
		modeValue->release ();
	}
}

const char8* PSnapper::modeName (int32 mode)
{
	return mode >= 0 && mode < kModeCount ? kSnapperModeNames[mode] : nullptr;
}

int32 PSnapper::getMode () const
{
	return modeValue ? modeValue->getValue () : kGrid;
}

PTimeEditController* PSnapper::controller () const
{
	return owner ? FCast<PTimeEditController> (static_cast<FObject*> (owner->getEditController ())) : nullptr;
}

MTimeView* PSnapper::eventView () const
{
	if (!owner)
		return nullptr;
	if (auto* main = FCast<MTimeView> (owner->getView ()))
		return main;
	for (int32 i = 0; i < owner->countViews (); i++)
		if (auto* view = FCast<MTimeView> (owner->getView (i)))
			return view;
	return nullptr;
}

//------------------------------------------------------------------------
// Mode and attributes
//------------------------------------------------------------------------
void PSnapper::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == modeValue)
		applyGridFlag ();
	PTimeSnapper::updateFrom (sender, message);
}

// Tells the time scale whether the mode works with the grid: off for Events, Magnetic Cursor and
// Events + Cursor, on for the others, Shuffle included.
void PSnapper::applyGridFlag ()
{
	PTimeEditController* edit = controller ();
	PTimeScale* scale = edit ? edit->getTimeScale () : nullptr;
	if (!scale)
		return;
	const int32 mode = getMode ();
	const bool grid = !(mode == kEvents || mode == kMagneticCursor || mode == kEventsCursor);
	scale->setFlag (PTimeScale::kGridSnap, grid);
}

bool PSnapper::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Mode", getMode ());
	return true;
}

bool PSnapper::loadAttributes (FAttributes& attributes)
{
	int32 mode = 0;
	// Clamped, a stored number past the last mode becomes the last one and a negative one the
	// first. The notification leads to updateFrom, which brings the grid flag of the scale up to
	// date.
	if (modeValue && attributes.getInt32 ("Mode", mode))
		modeValue->setValueAndNotify (std::clamp (mode, 0, kModeCount - 1));
	return true;
}

void PSnapper::setReferenceTime (const TTime& time)
{
	referenceOffset = TTime (time.getDomain (), time.getValue ());
}

bool PSnapper::isSnapSuppressed ()
{
	PTimeEditController* edit = controller ();
	return edit && edit->isSnapOn () && getMode () == kShuffle;
}

bool PSnapper::isSnapActive (CmObject* dragData)
{
	UValue* zero = getSnapToZeroCrossing ();
	return zero && zero->getValue () != 0;
}

// Goes from pixel to time, through snapTime and back, so x ends on the pixel of the snapped time.
// With snap off x stays as it came and the answer is still true; Shuffle answers false either way.
bool PSnapper::snapPixel (int32& x, CmObject* dragData)
{
	if (getMode () == kShuffle)
		return false;
	PTimeEditController* edit = controller ();
	PTimeScale* scale = edit ? edit->getTimeScale () : nullptr;
	if (!scale || !edit->isSnapOn ())
		return true;
	TTime time (scale->getTimeDomain (), 0.);
	scale->pixelToTime (x, time);
	snapTime (time, nullptr, 0);
	scale->timeToPixel (time, x);
	return true;
}

//------------------------------------------------------------------------
// Candidates
//------------------------------------------------------------------------
struct PSnapper::SnapStep
{
	PTimeEditController* edit = nullptr;
	PTimeScale* scale = nullptr;
	MTimeView* view = nullptr;
	double x = 0.;   ///< the time snapped, in seconds
	int32 from = 0;  ///< its pixel, once measured
	bool measured = false;
};

// The catch distance is in pixels, so it covers less time the further the view is zoomed in. The
// pixel of step.x is measured once and kept, hence x must not change after the first call.
bool PSnapper::passes (SnapStep& step, double candidate) const
{
	if (!step.scale)
		return false;
	// Every candidate of one snap is measured against the same time.
	if (!step.measured)
	{
		step.scale->secondsToPixel (step.x, step.from);
		step.measured = true;
	}
	int32 b = 0;
	step.scale->secondsToPixel (candidate, b);
	return std::abs (step.from - b) <= kSnapPixels;
}

// A drag pack is represented by its first object. On false the callers treat the drag as a single
// point without an end.
bool PSnapper::draggedLength (MTimeView* view, CmObject* dragData, double& length)
{
	auto* event = FCast<MEvent> (dragData);
	if (auto* pack = FCast<UDragPack> (dragData))
		event = FCast<MEvent> (pack->getObject (0));
	MEditContext* context = view && event ? view->findEventContext (event) : nullptr;
	if (!context)
		return false;
	length = context->getGlobalEnd (event) - context->getGlobalStart (event);
	return true;
}

bool PSnapper::eventCandidate (const SnapStep& step, CmObject* dragData, double& out) const
{
	MTimeView* view = step.view;
	if (!view)
		return false;
	GTool* tool = view->getTool ();
	// Selected events are left out with the select tool or no tool, so a dragged selection does
	// not catch on its own edges. Certain modifiers held during manipulation, or a pack from
	// another view, bring them back in.
	bool skipSelected = !tool || FCast<GSelectTool> (tool) != nullptr;
	if (PTimeEditController* edit = step.edit; edit && edit->isManipulating ())
		if (UController* ui = UController::instance (); ui && (ui->getModifiers () & (2 | 4 | 8)) != 0)
			skipSelected = false;
	if (auto* pack = FCast<UDragPack> (dragData); pack && !pack->isSourceView (view))
		skipSelected = false;
	const double t = step.x;
	double nearest = 0.;
	if (!view->findNearestEventEdge (nearest, skipSelected, t))
		return false;
	double length = 0.;
	if (draggedLength (view, dragData, length))
	{
		const double e = t + length;
		double endEdge = 0.;
		// Start and end of the dragged event compete. With t = 10, a length of 4 and edges at 9
		// and 14.5, the end is nearer (0.5 against 1), so the start goes to 10.5. On a tie the
		// start wins.
		if (view->findNearestEventEdge (endEdge, skipSelected, e) && std::fabs (t - nearest) > std::fabs (e - endEdge))
		{
			out = endEdge - length; // the event's end lands on the edge
			return true;
		}
	}
	out = nearest;
	return true;
}

double PSnapper::cursorCandidate (const SnapStep& step, CmObject* dragData) const
{
	const double p = step.edit ? snapperSeconds (step.edit->getCursorTime ()) : 0.;
	double length = 0.;
	if (!draggedLength (step.view, dragData, length))
		return p;
	const double t = step.x;
	const double e = t + length;
	// Cursor at 20, event from 15 to 19: the end is nearer, so 16 is returned and the end meets
	// the cursor.
	return std::fabs (p - e) >= std::fabs (p - t) ? p : p - length;
}

void PSnapper::gridSnap (const SnapStep& step, TTime& time, int32 mode)
{
	if (step.view)
		step.view->snapTimeToGrid (time, mode);
}

//------------------------------------------------------------------------
// Snapping
//------------------------------------------------------------------------
bool PSnapper::snapTime (TTime& time, CmObject* dragData, int32 mode)
{
	PTimeEditController* edit = controller ();
	if (!edit || !edit->isSnapOn ())
	{
		if (time.getValue () < 0.)
			time.setValue (0.);
		return true;
	}
	SnapStep step;
	step.edit = edit;
	step.scale = edit->getTimeScale ();
	step.view = eventView ();
	const bool running = ITimeEditTransport::get ().isRunning ();
	// The candidates measure from the time as it came, in seconds.
	const double x = step.x = snapperSeconds (time);
	auto take = [&time] (double seconds) { snapperTake (time, seconds); };
	double event = 0.;
	switch (getMode ())
	{
		case kGrid:
			gridSnap (step, time, mode);
			break;
		case kGridRelative:
			if (referenceOffset.getValue () != 0.)
			{
				// The time is moved by the offset, snapped and moved back, so that time plus
				// offset lies on the grid rather than the time itself.
				time.add (referenceOffset);
				gridSnap (step, time, mode);
				time.assign (TTime (time.getDomain (), time.minus (referenceOffset)));
			}
			break;
		case kEvents:
			// With no edge to offer, time 0 stands in, so a drag near the start still catches
			// there.
			if (!eventCandidate (step, dragData, event))
				event = 0.;
			if (passes (step, event))
				take (event);
			break;
		case kShuffle:
			return false;
		case kMagneticCursor:
			if (!running)
				if (const double cursor = cursorCandidate (step, dragData); passes (step, cursor))
					take (cursor);
			break;
		case kGridCursor:
		{
			gridSnap (step, time, mode);
			if (running)
				break;
			const double grid = snapperSeconds (time);
			// The grid has no pixel limit, the cursor has one. Both are compared with x, the time
			// before gridSnap changed it: for x = 1.9, grid 2.0 and cursor 1.85 the cursor wins.
			if (const double cursor = cursorCandidate (step, dragData); passes (step, cursor))
				take (snapperCloser (grid, cursor, x));
			break;
		}
		case kEventsCursor:
		{
			const bool hasEvent = eventCandidate (step, dragData, event) && passes (step, event);
			if (running)
			{
				if (hasEvent)
					take (event);
				break;
			}
			const double cursor = cursorCandidate (step, dragData);
			// On a tie the cursor beats the event here, while Events + Grid + Cursor prefers the
			// event to the grid and that result to the cursor.
			if (passes (step, cursor))
				take (hasEvent ? snapperCloser (cursor, event, x) : cursor);
			else if (hasEvent)
				take (event);
			break;
		}
		case kGridEventsCursor:
		{
			gridSnap (step, time, mode);
			double best = snapperSeconds (time);
			if (eventCandidate (step, dragData, event) && passes (step, event))
				best = snapperCloser (event, best, x);
			if (!running)
				if (const double cursor = cursorCandidate (step, dragData); passes (step, cursor))
					best = snapperCloser (best, cursor, x);
			take (best);
			break;
		}
		default:
			break;
	}
	return true;
}
