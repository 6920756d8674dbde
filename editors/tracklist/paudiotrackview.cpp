/*
 * Makes and draws the rows of audio tracks and their lanes inside a track area, and builds the
 * headers beside them. A start-up hook registers two factories by track class; createFor asks the
 * registry for the one that fits a track. A factory keeps a single row view, which it hands from
 * area to area, but builds a new header for each request. The row borrows its area and takes time
 * scale, event rectangles and redrawing from it. Before drawing, the row needs both an area and a
 * row context, and a change of area clears the context, so it has to be set again afterwards.
 */
#include "editors/tracklist/paudiotrackview.h"

#include "editors/timeviews/paudioeventimage.h"
#include "editors/tracklist/paudiotrackcontroller.h"
#include "editors/tracklist/ptracklist.h"

#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/actions/gaction.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mobjectbehind.h"
#include "model/tracks/mlanenode.h"
#include "ui/controls/uimage.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ucolor.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <utility>

DEFINE_FCLASS (EditUnitFactory, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTrackView, &MTimeView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PAudioTrackView, &PTrackView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PAudioTrackControls, &PTrackControls::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (AudioTrackEditUnitFactory, &EditUnitFactory::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (LaneTrackEditUnitFactory, &EditUnitFactory::metaClass, 1);

namespace {

// "{2F9C6B31-8E0A-4B57-9D21-6A4E3C8F1B72}"
constexpr FUID kAudioTrackFactoryId {0x2F9C6B31, 0x8E0A4B57, 0x9D216A4E, 0x3C8F1B72};

// "{7D3B1E52-4C9A-4F06-8B2E-1A5D6C7E8F90}"
constexpr FUID kLaneTrackFactoryId {0x7D3B1E52, 0x4C9A4F06, 0x8B2E1A5D, 0x6C7E8F90};

// Called by the registry with the object a factory is wanted for. An object that is no lane track
// gives null, which createFor passes on as no factory. The cast to FObject settles the base
// through which the new object is returned as FUnknown.
FUnknown* makeLaneTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* lane = FCastUnknown<MLaneTrackEvent> (object);
	return lane ? static_cast<FObject*> (new LaneTrackEditUnitFactory (lane)) : nullptr;
}

FUnknown* makeAudioTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* track = FCastUnknown<MAudioTrackEvent> (object);
	return track ? static_cast<FObject*> (new AudioTrackEditUnitFactory (track)) : nullptr;
}

// The dimmer over disabled headers: one fill for every header, made on
// first use, following the skin, gone at the program's end.
USkinBitmapFill*& dimmerFill ()
{
	// Handed out by reference so that the exit hook can empty it, and so that setDimmed can
	// compare against the fill without making one.
	static USkinBitmapFill* fill = nullptr;
	return fill;
}

USkinBitmapFill* sharedDimmerFill ()
{
	USkinBitmapFill*& fill = dimmerFill ();
	// The static pointer keeps the reference made here until the exit hook gives it back, so
	// callers must not release the fill they get.
	if (!fill)
		fill = new USkinBitmapFill (128, 128, "trackDisableDimmer", UColor (0xFF000000), 0.75f);
	return fill;
}

} // namespace

// The lanes' factory is registered only after the audio tracks' one succeeded; a missing registry
// makes the hook answer false.
VD_ONE_TIME_HOOK (true, paudiotrackviewHook, "PAudioTrackView", 75)
{
	return AudioTrackEditUnitFactory::registerComponents () && LaneTrackEditUnitFactory::registerComponents ();
}

void AudioTrackEditUnitFactory::unregisterComponents ()
{
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		registry->removeById (reinterpret_cast<const char*> (kAudioTrackFactoryId.toTUID ()));
}

bool AudioTrackEditUnitFactory::registerComponents ()
{
	// Audio tracks' rows and headers come from their factory.
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// Taking out an entry with the same id first lets registration run again without leaving two
	// entries for the class.
	registry->removeById (reinterpret_cast<const char*> (kAudioTrackFactoryId.toTUID ()));
	return registry->registerClass ("EditUnit Factory", "MAudioTrackEvent", 2147483647, makeAudioTrackFactory,
	                                reinterpret_cast<const char*> (kAudioTrackFactoryId.toTUID ()));
}

VD_ONE_TIME_HOOK (false, paudiotrackviewExit, "PAudioTrackView", 75)
{
	// The pointer is emptied before the release, so a second run finds null and releases nothing,
	// and no later comparison meets a dead fill.
	if (USkinBitmapFill* fill = std::exchange (dimmerFill (), nullptr))
		fill->release ();
	return true;
}

//------------------------------------------------------------------------
// EditUnitFactory
//------------------------------------------------------------------------
EditUnitFactory* EditUnitFactory::createFor (CmObject* track)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* made = registry && track ? registry->createForObject (track, "EditUnit Factory") : nullptr;
	FObject* object = nullptr;
	// The query added a second reference to the same object. It is dropped at once, leaving
	// exactly the one that came with made.
	if (made && made->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		object->release (); // made holds it
	if (auto* factory = object ? FCast<EditUnitFactory> (object) : nullptr)
		return factory; // made's reference becomes the caller's
	// The registry's object is no EditUnitFactory, so nobody will take its reference and it is
	// given back here.
	if (made)
		made->release ();
	return nullptr;
}

//------------------------------------------------------------------------
// PTrackView
//------------------------------------------------------------------------
PTrackView::PTrackView (MEvent* track, PTrackViewList* area) : MTimeView (URect ()), track (track)
{
	setName (u"TrackView");
	setArea (area);
}

PTrackView::~PTrackView ()
{
	setTimeScale (nullptr);
}

tresult PTrackView::queryInterface (const TUID iid, void** obj)
{
	// IEditUnit is the second base, so its face has a different address from the time view's and
	// needs its own cast. The reference added here belongs to the caller.
	if (IEditUnit::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IEditUnit*> (this);
		return kResultOk;
	}
	return MTimeView::queryInterface (iid, obj);
}

IEditUnit* PTrackView::unitOf (MEditUnit* editUnit)
{
	// MEditUnit and FObject are reached across the object's bases, which takes a dynamic cast; a
	// null edit unit simply gives null.
	auto* object = dynamic_cast<FObject*> (editUnit);
	IEditUnit* unit = nullptr;
	if (!object || object->queryInterface (IEditUnit::iid.toTUID (), reinterpret_cast<void**> (&unit)) != kResultOk)
		return nullptr;
	unit->release (); // borrowed: the factory keeps the row
	return unit;
}

bool PTrackView::isUnitMarked ()
{
	return hasViewerFlag (kUnitMarked) || hasViewerFlag (kLayeredDrawing);
}

MEditContext* PTrackView::getUnitContext ()
{
	return rowContext ? rowContext : getContext ();
}

bool PTrackView::containsUnitContext (MEditContext* context)
{
	// Null is refused first: with no row context set, it would otherwise compare equal and count
	// as contained.
	return context && (context == rowContext || containsContext (context));
}

bool PTrackView::getEventsRange (double& start, double& end)
{
	MEditContext* context = getUnitContext ();
	MDataNode* node = context ? context->getDataNode () : nullptr;
	// Tells the first event from the later ones. Starting from the zeros alone, events from 4 to 7
	// would report a start of 0. Example: events 2 to 5, 4 to 7 and a point at 9 give start 2 and
	// end 9.
	bool found = false;
	double first = 0., last = 0.;
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MEvent* event = node->childAt (i))
		{
			const double from = context->getGlobalStart (event);
			const double to = event->isZeroLength () ? from : context->getGlobalEnd (event);
			first = found ? std::min (first, from) : from;
			last = found ? std::max (last, to) : to;
			found = true;
		}
	if (found)
	{
		// Written only when an event was found, so a caller's values stay as they were for an
		// empty row or one without a context.
		start = first;
		end = last;
	}
	return found;
}

void PTrackView::setArea (PTrackViewList* newArea)
{
	area = newArea;
	// The context was the old area's to keep, so it must not outlive the change. drawRow draws
	// nothing until setRowContext gives a new one.
	rowContext = nullptr;
	setTimeScale (area ? area->getTimeScale () : nullptr);
}

bool PTrackView::getEventRect (MEvent* event, MContext* context, URect& out)
{
	return area && area->getEventRect (event, context, out);
}

void PTrackView::getShownRect (URect& out) const
{
	if (area)
		area->getShownRect (out);
	else
		MTimeView::getShownRect (out);
}

bool PTrackView::pinsEventNames () const
{
	return area && area->pinsEventNames ();
}

GTool* PTrackView::getTool () const
{
	if (GTool* own = getOwnTool ())
		return own;
	return area ? area->getTool () : nullptr;
}

// The rectangle is not passed on: the whole area is invalidated. Without an area the answer is
// false.
bool PTrackView::invalidateRect (const URect& rect)
{
	// The row is the area's: the area redraws it.
	return area && area->invalidate ();
}

void PTrackView::drawRow (UDrawPort& port, const URect& update, double left, double right, const URect& visible)
{
	if (!area || !rowContext)
		return;
	// The area may have changed its scale since setArea. Events drawn on the old one would not
	// line up with the area's grid, so the row catches up before drawing.
	if (getTimeScale () != area->getTimeScale ())
		setTimeScale (area->getTimeScale ());
	drawContextEvents (port, rowContext, update, left, right, visible);
}

//------------------------------------------------------------------------
// PAudioTrackView
//------------------------------------------------------------------------
PAudioTrackView::PAudioTrackView (MAudioTrackEvent* track, PTrackViewList* area) : PTrackView (track, area)
{
	setName (u"AudioTrackView");
	// Takes lie in the overlap order: the front-most is drawn last. The
	// area takes the row's clicks through its own image, layered the same
	// way, so the takes and front buttons drawn here are the ones its
	// clicks find.
	setFlag (kLayeredDrawing, true);
	setEventImage (new PAudioEventImage (this));
}

PAudioTrackView::PAudioTrackView (MLaneTrackEvent* lane, PTrackViewList* area) : PTrackView (lane, area)
{
	setName (u"LaneTrackView");
	setFlag (kLayeredDrawing, true);
	setEventImage (new PAudioEventImage (this));
}

//------------------------------------------------------------------------
// LaneTrackEditUnitFactory
//------------------------------------------------------------------------
bool LaneTrackEditUnitFactory::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	registry->removeById (reinterpret_cast<const char*> (kLaneTrackFactoryId.toTUID ()));
	return registry->registerClass ("EditUnit Factory", "MLaneTrackEvent", 2147483647, makeLaneTrackFactory,
	                                reinterpret_cast<const char*> (kLaneTrackFactoryId.toTUID ()));
}

LaneTrackEditUnitFactory::~LaneTrackEditUnitFactory ()
{
	// getTrackView hands out references, so the view can outlive the factory. Cutting it off from
	// the area first keeps such a view from reaching an area that is gone.
	if (view)
	{
		view->setArea (nullptr);
		view->release ();
	}
}

MEditUnit* LaneTrackEditUnitFactory::getEditUnit (bool create, UView* parent)
{
	if (create)
		return nullptr;
	// With another kind of parent the view stays where it is, and the answer is the row made
	// earlier or null. An unchanged area is left alone because setArea would clear the row
	// context.
	if (auto* area = FCast<PTrackViewList> (parent))
	{
		if (!view && lane)
			view = new PAudioTrackView (lane, area);
		else if (view && view->getArea () != area)
			view->setArea (area);
	}
	return view ? static_cast<MEditUnit*> (view) : nullptr;
}

MTimeView* LaneTrackEditUnitFactory::getTrackView ()
{
	if (view)
		view->addRef ();
	return view;
}

PTrackControls* LaneTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	// The entry's track goes before the factory's own lane, which serves only when no entry is
	// given.
	MEvent* shown = entry ? entry->getTrack () : static_cast<MEvent*> (lane);
	if (!shown)
		return nullptr;
	auto controller = adoptPtr (new PTrackController (shown));
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("LaneTrackControls", static_cast<IController*> (controller.get ()));
	// A skin without a lane header falls back to the general one; only when both are missing is
	// there no header.
	if (!built)
		built = UIWizard::current ().createTemplateView ("TrackControls", static_cast<IController*> (controller.get ()));
	return built ? new PTrackControls (built, controller.get ()) : nullptr;
}

//------------------------------------------------------------------------
// PAudioTrackControls
//------------------------------------------------------------------------
PAudioTrackControls::PAudioTrackControls (UView* content, PTrackController* controller)
: PTrackControls (content, controller)
{
	setDimmed (isTrackDisabled (controller ? controller->getEvent () : nullptr), false);
}

bool PAudioTrackControls::isTrackDisabled (MEvent* track)
{
	return false;
}

void PAudioTrackControls::setDimmed (bool dimmed, bool redraw)
{
	// Keeps a repeated call from laying a second dimmer over the first, which would darken the
	// header further and leave one image behind on removal.
	if (isDimmed () == dimmed)
		return;
	// Removal knows the dimmer by its fill, since the header may hold other images, and searches
	// from the last child because the dimmer was added after the content.
	if (dimmed)
	{
		UImage* image = createImage (URect (0, 0, getWidth (), getHeight ()), sharedDimmerFill (), 6, URect ());
		// Attached on all four sides, the image keeps covering the header when its size changes
		// from the one measured here.
		image->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
		addView (image);
	}
	else
		for (int32 i = countChildren () - 1; i >= 0; i--)
			if (auto* image = FCast<UImage> (getChildAt (i)); image && image->getBitmap () == dimmerFill ())
			{
				// The dimmer, over the content.
				removeView (image);
				image->release ();
				break;
			}
	state = dimmed ? (state | kDimmed) : (state & ~kDimmed);
	if (redraw)
		invalidate ();
}

int32 PAudioTrackControls::handleMessage (FMessage* message)
{
	if (!message)
		return PTrackControls::handleMessage (message);
	if (message->hasId ("ContextMenu"))
	{
		// The base runs first so that the separator lands below its items.
		const int32 result = PTrackControls::handleMessage (message);
		if (getTrack ())
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
				menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		// The answer is 0 only when the base gave 0 and there is no track. A base answer of 0 with
		// a track becomes 2, and so does 1 without a track.
		return result == 0 && !getTrack () ? 0 : 2;
	}
	if (message->hasId ("MenuSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		// Consumed before the base sees them; other tags go on to the base at the end.
		if (tag == 5000 || tag == 5001)
			return 1;
	}
	if (message->hasId ("Interpret") || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (action->getCategory () == ConstString ("Audio") &&
			    action->getName () == ConstString ("Disable/Enable Track"))
			{
				// A question is answered before the track is looked at. The command itself gives 1
				// with a track and goes on to the base without one.
				if (message->hasId ("CanInterpret"))
					return 2;
				if (MEvent* track = getTrack ())
				{
					// The header shows the track's state; it does not change it.
					(void)isTrackDisabled (track);
					return 1;
				}
			}
	return PTrackControls::handleMessage (message);
}

//------------------------------------------------------------------------
// AudioTrackEditUnitFactory
//------------------------------------------------------------------------
AudioTrackEditUnitFactory::AudioTrackEditUnitFactory (MAudioTrackEvent* track) : track (track) {}

AudioTrackEditUnitFactory::~AudioTrackEditUnitFactory ()
{
	if (view)
	{
		view->setArea (nullptr);
		view->release ();
	}
}

MEditUnit* AudioTrackEditUnitFactory::getEditUnit (bool create, UView* parent)
{
	if (create)
		return nullptr;
	auto* area = FCast<PTrackViewList> (parent);
	// Only an area can have the view made or moved; with any other parent the existing view, if
	// there is one, is returned unchanged.
	PAudioTrackView* made = area ? getRowView (area) : view;
	return made ? static_cast<MEditUnit*> (made) : nullptr;
}

MTimeView* AudioTrackEditUnitFactory::getTrackView ()
{
	if (view)
		view->addRef ();
	return view;
}

PAudioTrackView* AudioTrackEditUnitFactory::getRowView (PTrackViewList* area)
{
	// A second area does not get a second view: the one view moves over and loses its row context,
	// so the area must set that before the row draws again.
	if (!view && track)
		view = new PAudioTrackView (track, area);
	else if (view && view->getArea () != area)
		view->setArea (area);
	return view;
}

PTrackControls* AudioTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	MEvent* shown = entry ? entry->getTrack () : static_cast<MEvent*> (track);
	if (!shown)
		return nullptr;
	// The track's own controller, as the inspector and the info line get it.
	auto controller = IPtr<MEventController>::adopt (shown->getController ());
	// A missing controller or one of another class is replaced, so the header's template is built
	// on the audio track's values in either case.
	if (!controller || !FCast<PAudioTrackController> (controller.get ()))
		controller = IPtr<MEventController>::adopt (new PAudioTrackController (shown));
	auto* trackController = FCast<PTrackController> (controller.get ());
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("AudioTrackControls", static_cast<IController*> (trackController));
	// Unlike a lane, an audio track has no general header to fall back on.
	if (!built)
		return nullptr;
	return new PAudioTrackControls (built, trackController);
}
