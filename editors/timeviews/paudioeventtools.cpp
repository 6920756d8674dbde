// What the audio event image does with the mouse: the fade and volume
// handles, the snap point, the cursor over them and the mouse wheel
// (paudioeventmanipulators.h has the gestures).
#include "editors/timeviews/paudioeventimage.h"

#include "audio/clips/pmediadescriptor.h" // maudioeventcommands.h holds it by value
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "components/fcomponentregistry.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/paudioeventmanipulators.h"
#include "editors/timeviews/peventmanipulators.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/data/meventcontroller.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

// Side in pixels of both kinds of handle. The fade handles reach this far below the data's top and
// sideways from the fade's edge; the volume handle is a square of it.
constexpr int32 kHandle = 8;
// Off until setWheelEditing turns it on; while it is off, onWheel returns false before it looks at
// anything else.
std::atomic<bool> wheelEditing{false};

// Without a controller this answers 0, which the callers read as "no modifier held", so the
// handles stay usable.
int32 audioToolModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

} // namespace

void PAudioEventImage::setWheelEditing (bool on)
{
	wheelEditing = on;
}

bool PAudioEventImage::getWheelEditing ()
{
	return wheelEditing;
}

// Tells whether a press lies on a fade handle in the top rows of the data rectangle. On true,
// fadeOut names the side and offset is the distance from the pointer to that fade's inner edge; on
// false neither is written. Locked events and data of 15 pixels or less either way have no
// handles.
bool PAudioEventImage::hitFadeHandle (MAudioEvent* event, const UPoint& where, const URect& data, bool& fadeOut,
                                      int32& offset)
{
	MEditContext* context = viewer && event ? viewer->findEventContext (event) : nullptr;
	if (!context || (event->getFlags () & MEvent::kLocked) || data.getHeight () <= 15 || data.getWidth () <= 15 ||
	    where.y < data.top || where.y > data.top + kHandle)
		return false;
	// The fades' pixels as drawn: a crossfade locked to the overlap puts
	// them at the partners' edges.
	AudioFadeGeometry geometry;
	geometry.event = event;
	geometry.context = context;
	geometry.visible = data;
	computeFadeGeometry (geometry, viewer, data, false, false);
	const int32 inEnd = geometry.fadeInEndX;
	const int32 outStart = geometry.fadeOutStartX;
	const int32 x = where.x;
	// The fade-in's handle lies to the right of where the fade ends, both border columns included.
	// It is tested first, so it wins where the two handles overlap.
	if (x >= inEnd && x <= inEnd + kHandle)
	{
		// With the fade-out starting so near the left edge that its own handle would stick out,
		// the first eight columns go to the fade-out. With data.left 100, inEnd 100 and outStart
		// 104, a press at 103 takes the fade-out with offset 1, while one at 108 takes the fade-in
		// with offset -8.
		fadeOut = outStart - kHandle < data.left && x < data.left + kHandle;
		offset = (fadeOut ? outStart : inEnd) - x;
		return true;
	}
	if (x >= outStart - kHandle && x <= outStart)
	{
		// The mirror case at the right edge: with data.right 300, inEnd 296 and outStart 300, a
		// press at 294 is left of the fade-in's handle but still takes the fade-in, with offset 2.
		fadeOut = !(data.right < inEnd + kHandle && x > data.right - kHandle);
		offset = (fadeOut ? outStart : inEnd) - x;
		return true;
	}
	return false;
}

bool PAudioEventImage::hitVolumeHandle (MAudioEvent* event, const UPoint& where, const URect& eventRect)
{
	URect data;
	if (!event || (event->getFlags () & MEvent::kLocked) ||
	    !MEventImageScheme::getInstance ()->getDataRect (eventRect, data) || data.getHeight () <= 15 ||
	    data.getWidth () <= 15)
		return false;
	// The handle's height follows the linear gain, held to 0..1, so a volume above 1 leaves it at
	// the top edge.
	const double v = std::min (1.f, std::max (0.f, event->getVolume ()));
	const double e = data.top + data.getHeight () * (1. - v);
	int32 f = int32 (e);
	// Near the bottom the handle hangs above its level instead of below it, to stay inside the
	// data. With top 20 and height 100, volume 0.5 gives rows 70 to 77; volume 0 gives level 120,
	// which moves up to rows 112 to 119.
	if (data.bottom < f + kHandle)
		f -= kHandle;
	const int32 m = (data.left + data.right) / 2;
	return where.y >= f && where.y < f + kHandle && where.x >= m - kHandle / 2 && where.x < m + kHandle / 2;
}

bool PAudioEventImage::hitSnapPointBox (MAudioEvent* event, MContext* context, const UPoint& where,
                                        const URect& eventRect, int32& snapX)
{
	// Only where the image draws the box: a handle nobody sees would take
	// the press from the take's own move (the live edition draws none).
	URect data;
	if (!event || isFadeEditingDisabled () || !viewer || viewer->hasFlag (MTimeView::kDataColors) ||
	    !MEventImageScheme::getInstance ()->getDataRect (eventRect, data) || data.getHeight () < 16 ||
	    data.getWidth () < 16)
		return false;
	// The rectangle the image draws the snap point in.
	const URect drawRect (data.left + 1, data.top + 1, data.right - 1, data.bottom);
	int32 lineTop = 0, lineBottom = 0;
	URect box;
	if (!getSnapPointRects (event, context, drawRect, snapX, lineTop, lineBottom, box) || box.isEmpty ())
		return false;
	return where.x >= box.left && where.x < box.right && where.y >= box.top && where.y < box.bottom;
}

// Handles are tried in a fixed order: snap point box, fade, volume, then the base class's
// gestures. The first hit decides, so changing the order changes which handle wins where they
// overlap. The range tool passes by all handles and gets only the base gesture, with the slip hook
// where it applies.
GManipulator* PAudioEventImage::createManipulator (GTool* tool, const UPoint& where)
{
	if (!tool || !viewer || !(timeviewmodel::isSelectTool (tool) || timeviewmodel::isRangeTool (tool)))
		return MEventImage::createManipulator (tool, where);
	MEvent* found = nullptr;
	MContext* context = nullptr;
	if (!findEvent (where, found, context))
		return MEventImage::createManipulator (tool, where);
	auto* event = FCast<MAudioEvent> (found);
	if (!event)
		return MEventImage::createManipulator (tool, where);
	// Null instead of the base call: an event its context refuses starts no gesture here at all.
	if (timeviewmodel::contextRefusesEvent (context, event))
		return nullptr;
	URect rect;
	if (!viewer->getEventRect (event, context, rect))
		return nullptr;
	const bool selectTool = timeviewmodel::isSelectTool (tool);
	if (selectTool && audioToolModifiers () == 0)
	{
		// The snap point's box (editor views, a selected event): the line
		// keeps its distance to the pointer while it moves.
		int32 snapX = 0;
		if (!(event->getFlags () & MEvent::kLocked) && hitSnapPointBox (event, context, where, rect, snapX))
		{
			auto* snap = new PSnapPointManipulator (viewer, where, event, context);
			snap->setOffset (UPoint (snapX - where.x, 0));
			return snap;
		}
	}
	// The lock needs no test here, because hitFadeHandle and hitVolumeHandle both refuse locked
	// events themselves.
	if (selectTool && audioToolModifiers () == 0 && !isFadeEditingDisabled ())
	{
		URect data;
		MEventImageScheme::getInstance ()->getDataRect (rect, data);
		bool fadeOut = false;
		int32 offset = 0;
		if (hitFadeHandle (event, where, data, fadeOut, offset))
		{
			GSelection* selection = viewer->getSelection ();
			// This must come before the manipulator is made, which collects the other selected
			// events as candidates. Without it, a press on an unselected event would drag the
			// fades of the old selection along.
			if (selection && selection->getKind () == GSelection::kObjects && !selection->contains (event))
			{
				viewer->selectionWillChange (selection);
				selection->removeAll ();
				selection->add (event);
				viewer->selectionDidChange (selection);
			}
			auto* fade = new PFadeManipulator (viewer, where, fadeOut, event, context);
			// The feedback's flag means "fade in", the opposite of fadeOut, hence the negation.
			fade->addHook (new GStringFeedbackManipHook (new PFadeStringFeedback (event, !fadeOut)));
			return fade;
		}
		if (hitVolumeHandle (event, where, rect))
		{
			auto* volume = new PVolumeManipulator (viewer, where, event);
			volume->setCompletion (this);
			GSelection* selection = viewer->getSelection ();
			// The other selected events join only if the pressed one is among them. Unlike a fade
			// press, a volume press on an unselected event leaves the selection alone and changes
			// just that event.
			if (selection && selection->contains (event) && selection->count () > 1)
			{
				std::unique_ptr<CmIterator> it (selection->newIterator ());
				while (it && !it->done ())
					volume->addEvent (FCast<MAudioEvent> (it->next ()));
			}
			return volume;
		}
	}
	GManipulator* base = MEventImage::createManipulator (tool, where);
	// Only a slip gesture gets the hook, and only while the transport is stopped with its edit
	// mode on; during playback the transport is left to run.
	if (FCast<PSlipEventManipulator> (base))
	{
		ITimeEditTransport& transport = ITimeEditTransport::get ();
		if (transport.isEditModeOn () && !transport.isRunning ())
			base->addHook (new PAESlipEditModeHook (context, event));
	}
	return base;
}

// Offers a handle's cursor under the same conditions as a press would find the handle: select
// tool, no modifier. Everything else goes to the base class.
bool PAudioEventImage::updateCursor (const UPoint& where)
{
	GTool* tool = viewer ? viewer->getTool () : nullptr;
	if (!tool || !timeviewmodel::isSelectTool (tool) || audioToolModifiers () != 0)
		return MEventImage::updateCursor (where);
	MEvent* found = nullptr;
	MContext* context = nullptr;
	auto* event = findEvent (where, found, context) ? FCast<MAudioEvent> (found) : nullptr;
	URect rect;
	if (!event || !viewer->getEventRect (event, context, rect))
		return MEventImage::updateCursor (where);
	URect data;
	MEventImageScheme::getInstance ()->getDataRect (rect, data);
	bool fadeOut = false;
	int32 offset = 0;
	const char8* cursor = nullptr;
	if (!isFadeEditingDisabled ())
		cursor = hitFadeHandle (event, where, data, fadeOut, offset) ? "size-horizontal"
		         : hitVolumeHandle (event, where, rect)                 ? "size-vertical"
		                                                                : nullptr;
	int32 snapX = 0;
	if (!cursor && !(event->getFlags () & MEvent::kLocked) && hitSnapPointBox (event, context, where, rect, snapX))
		cursor = "size-horizontal";
	if (!cursor)
		return MEventImage::updateCursor (where);
	tool->setTransientCrossHair (false); // a handle's cursor, never the pencil's cross-hair
	viewer->setCursorByName (cursor);
	return true;
}

// Answers true for the volume drag alone, the gesture to which createManipulator gives this image
// as its completion.
bool PAudioEventImage::interpret (GManipulator* manipulator)
{
	return FCast<PVolumeManipulator> (manipulator) != nullptr;
}

bool PAudioEventImage::onWheel (int32 wheelFlag, double distance)
{
	// The finite test also protects the step count below: clamping passes a NaN through, and
	// converting that to an integer is undefined.
	if (!std::isfinite (distance) || !wheelEditing || isFadeEditingDisabled () || !viewer)
		return false;
	UPoint mouse;
	viewer->getMousePosition (mouse);
	MEvent* found = nullptr;
	MContext* context = nullptr;
	auto* event = findEvent (mouse, found, context) ? FCast<MAudioEvent> (found) : nullptr;
	if (!event || event->isPart ())
		return false;
	GSelection* selection = viewer->getSelection ();
	if (!selection || selection->getKind () != GSelection::kObjects)
		return true;
	if (!selection->contains (event) || (audioToolModifiers () & 4))
		return false;
	// The selection's controller steps the value of every selected event as
	// one step: the volume by 0.1 dB a step (one wheel unit is 1 dB, held
	// within the controller's -60 to +24 dB), the nearer fade by its time
	// value's steps.
	auto* unit = FCast<MTimeView> (viewer);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* made = registry && unit ? registry->createForObject (event, "MultiEventController") : nullptr;
	// The shared pointer takes its own reference before the one from createForObject is released;
	// the other way round the controller could be gone before it is used.
	IPtr<MEventController> controller = made ? sharePtr (FCastUnknown<MEventController> (made)) : nullptr;
	if (made)
		made->release ();
	if (!controller)
		return true;
	// Default case, the volume: a distance of 1.5 becomes 15 steps, and anything under a tenth
	// truncates to none.
	const char8* name = "volume";
	double factor = 10.;
	if (wheelFlag == 0)
	{
		URect rect;
		viewer->getEventRect (event, context, rect);
		// The nearer edge chooses the fade, a tie going to the fade-in. With the event from 100 to
		// 300 and the mouse at 220, 80 is less than 120, so the fade-out is stepped. Its factor is
		// negative, so one direction of the wheel moves either fade's inner edge the same way.
		const bool fadeOut = std::abs (rect.right - mouse.x) < std::abs (mouse.x - rect.left);
		name = fadeOut ? "fadeOut" : "fadeIn";
		factor = fadeOut ? -1. : 1.;
	}
	// A far wheel turn is held to a thousand steps: the volume's whole range
	// is 840, and a step count beyond an int32 would be no number at all.
	const auto steps = int32 (std::clamp (std::trunc (factor * distance), -1000., 1000.));
	// The controller is tied to the selection and view just for this one step, then let go of
	// both.
	controller->setSelection (selection, unit);
	controller->stepValue (name, steps);
	controller->setSelection (nullptr, nullptr);
	return true;
}
