/*
 * Turns mouse presses in a time view into zooming and event colouring. A click does its work
 * inside createManipulator. A drag with the zoom tool goes on in PZoomManipulator, whose finish
 * makes the band the visible range, and a colour press on empty ground starts a selection band.
 * Painting works on the view's selection, so a press first makes sure that the event hit is part
 * of it. Keys are read from the controller when an action needs them, and the current colour lives
 * in the window's controller, not in the tool.
 */
#include "editors/timeviews/pedittools.h"

#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/peventcolors.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gviewer.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolorset.h"
#include "ui/menus/umenu.h"
#include "ui/translation/utranslator.h"
#include "values/umiscvalues.h"

#include <algorithm>
#include <atomic>
#include <memory>

DEFINE_FCLASS (PZoomTool, &GTool::metaClass, 1);
DEFINE_FCLASS (PZoomManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (PColorTool, &GTool::metaClass, 1);

namespace {

// Shared by all zoom tools and read when a band finishes, so a change during a drag already
// applies to that drag.
std::atomic<bool> zoomHorizontalOnly{true};

// A sum of bits: 1 Shift, 2 Option, 4 Command. Tests with == want exactly that key, tests with &
// accept others beside it. Without a controller the tools act as if no key were held.
int32 toolKeysHeld ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

/** Performs a command of the command manager's kind (no key binding),
 * with the window's updates collected around it. */
void performCollected (UView* view, std::initializer_list<const char8*> names)
{
	UWindow* window = view ? view->getWindow () : nullptr;
	// The caller may be collecting already. Only the call that switched collecting on switches it
	// off, so an outer batch is not ended early.
	const bool collecting = window && window->isCollectingUpdates ();
	if (window && !collecting)
		window->collectUpdates (true);
	for (const char8* name : names)
	{
		// The commands run in the order given, and the result of one is not looked at before the
		// next.
		auto command = adoptPtr (new GCommand ("Zoom", name));
		command->perform (0);
	}
	if (window && !collecting)
		window->collectUpdates (false);
}

} // namespace

//------------------------------------------------------------------------
// PZoomTool
//------------------------------------------------------------------------
PZoomTool::PZoomTool (UView* view) : GTool ("Zoom Tool", 0)
{
	this->view = view;
}

void PZoomTool::setZoomMode (bool horizontalOnly)
{
	zoomHorizontalOnly = horizontalOnly;
}

bool PZoomTool::getZoomMode ()
{
	return zoomHorizontalOnly;
}

UCursor* PZoomTool::getCursor (const UPoint& where)
{
	return UCursor::getCursor ("magnifier");
}

UBitmap* PZoomTool::getIcon ()
{
	return skinIcon ("bmZoomTool");
}

const char16* PZoomTool::getDefaultTitle ()
{
	return translateText16 (u"Zoom");
}

GManipulator* PZoomTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	auto* timeView = FCast<PTimeView> (viewer);
	if (!timeView)
		return nullptr;
	UController* controller = UController::instance ();
	// The drag is looked for before the keys, so a key held at the press picks no click action
	// once the mouse moves. The band reads Command for itself in finish.
	if (controller && controller->detectDrag ())
		return new PZoomManipulator (viewer, where, viewer->getSelection ());
	PTimeEditController* editor = timeView->getTimeEditController ();
	PTimeScale* scale = timeView->getTimeScale ();
	if (!editor || !scale)
		return nullptr;
	// The time under the pointer in the scale's own domain, taken before any zoom changes what a
	// pixel means.
	TTime t (scale->getTimeDomain (), 0.);
	scale->pixelToTime (where.x, t);
	const int32 m = toolKeysHeld ();
	// The first match wins. Shift outside the track list falls through and zooms in like a plain
	// click, as does Shift with Option, since their sum 3 is not 2.
	if (m == 4 || (controller && controller->isDoubleClick ()))
		performCollected (viewer, {(m & 2) ? "Redo Zoom" : "Undo Zoom"});
	else if (m == 1 && FCast<PTrackViewList> (viewer))
		performCollected (viewer, {"Zoom Tracks Full", "Zoom Full"});
	else
	{
		// Pushed while the old range is still in place. The factor scales the time per pixel: 0.5
		// shows half as much time in the same width, 2 twice as much.
		editor->pushZoomUndo ();
		editor->zoomAroundByFactor (t, true, true, false, m == 2 ? 2. : 0.5);
	}
	return new GNullManipulator (true);
}

//------------------------------------------------------------------------
// PZoomManipulator
//------------------------------------------------------------------------
PZoomManipulator::PZoomManipulator (GViewer* viewer, const UPoint& where, GSelection* selection)
: GManipulator (viewer, where, selection), band (adoptPtr (new GSelectManipulator (viewer, where, selection)))
{
}

// A default-constructed manipulator has no band and answers false.
bool PZoomManipulator::run ()
{
	return band ? band->run () : false;
}

// A rectangle set by setBandRect wins over the live band. The left edge is clamped before the
// width is tested, so a band wholly left of the view still gives a usable span: -20 to -5 becomes
// left 0, width -5, and then 0 to 5.
URect PZoomManipulator::zoomRect () const
{
	URect r = fixed;
	if (!hasFixed && band)
		band->getRect (r);
	r.left = std::max (r.left, 0);
	if (r.getWidth () <= 4)
		r.right = r.left + 5;
	return r;
}

bool PZoomManipulator::finish ()
{
	auto* timeView = FCast<PTimeView> (getView ());
	PTimeEditController* editor = timeView ? timeView->getTimeEditController () : nullptr;
	PTimeScale* scale = timeView ? timeView->getTimeScale () : nullptr;
	// Nothing has been changed up to here, so false means that no zoom took place.
	if ((!band && !hasFixed) || !editor || !scale)
		return false;
	const URect r = zoomRect ();
	TTime t1 (scale->getTimeDomain (), 0.);
	TTime t2 (scale->getTimeDomain (), 0.);
	// Both edges are converted before the vertical zoom and the new range, because the pixels were
	// measured on the scale as it stands now.
	scale->pixelToTime (r.left, t1);
	scale->pixelToTime (r.right, t2);
	UWindow* window = timeView->getWindow ();
	const bool collecting = window && window->isCollectingUpdates ();
	if (window && !collecting)
		window->collectUpdates (true);
	editor->pushZoomUndo ();
	const bool command = (toolKeysHeld () & 4) != 0;
	// Command reverses the mode: with horizontal only it adds the vertical zoom, otherwise it
	// leaves it out. Other keys held beside it make no difference.
	if (zoomHorizontalOnly ? command : !command)
		timeView->zoomVerticallyToSpan (r.top, r.bottom);
	editor->setVisibleRange (t1, t2, true, false, 0);
	if (window && !collecting)
		window->collectUpdates (false);
	return true;
}

//------------------------------------------------------------------------
// PColorTool
//------------------------------------------------------------------------
PColorTool::PColorTool (UView* view) : GTool ("Color Tool", 0)
{
	this->view = view;
	selectionKinds = GSelection::kObjects;
	// The set comes with the first colour tool: this edition registers none.
	addModifierSet ();
}

// The pool is shared, so the lookup by name makes each further call do nothing. A set already
// there under this name keeps the modifiers it has.
void PColorTool::addModifierSet ()
{
	GEditModifierPool& pool = GEditModifierPool::instance ();
	if (pool.findModifiers (u"Color Tool"))
		return;
	auto* set = new GEditModifiers (u"Color Tool");
	set->setModifier ("Sample Event Color", 2);
	set->setModifier ("Popup Event Colors", 4);
	pool.addModifiers (set);
}

const char16* PColorTool::getDefaultTitle ()
{
	return translateText16 (u"Color Tool");
}

UBitmap* PColorTool::getIcon ()
{
	return skinIcon ("bmColorsBucketIcon");
}

MTimeView* PColorTool::timeView () const
{
	return FCast<MTimeView> (view);
}

// Looked up afresh on each call, as the value belongs to the window's controller. Null when the
// tool has no view, the view no window, or the window no controller or no such colour value.
UColorValue* PColorTool::currentColorValue () const
{
	UWindow* window = view ? view->getWindow () : nullptr;
	IController* controller = window ? window->getController () : nullptr;
	return controller ? FCast<UColorValue> (controller->findValue ("currentcolor")) : nullptr;
}

namespace {

// The keys for a named action, -1 without the set. Callers also test that a key is held at all, so
// an action whose modifier is 0 does not take over the plain click.
int32 colorToolModifier (const char8* name)
{
	GEditModifiers* set = GEditModifierPool::instance ().findModifiers (u"Color Tool");
	return set ? set->getModifier (name) : -1;
}

UColorSet* colorSetOf (MTimeView* view)
{
	MEditContext* context = view ? view->getContext () : nullptr;
	return context ? getEventColorSet (FCast<MRoot> (context->getRoot ())) : nullptr;
}

} // namespace

UCursor* PColorTool::getCursor (const UPoint& where)
{
	// Set by createManipulator while the colour menu is up.
	if (popupOpen)
		return UCursor::getCursor ("arrow");
	if (!GEditModifierPool::instance ().findModifiers (u"Color Tool"))
		return nullptr;
	auto* viewer = FCast<GViewer> (view);
	auto* event = viewer ? FCast<MEvent> (viewer->findObjectAt (where)) : nullptr;
	// These tests match those in createManipulator, so the cursor shows what a press would do
	// here. Over empty ground it stays the bucket, whatever key is held.
	if (event && event->isTypeOf ("MFolderDataEvent"))
		return UCursor::getCursor ("curColorNotHere");
	const int32 m = toolKeysHeld ();
	if (event && m != 0 && m == colorToolModifier ("Sample Event Color"))
		return UCursor::getCursor ("curColorSample");
	if (event && m != 0 && m == colorToolModifier ("Popup Event Colors"))
		return UCursor::getCursor ("curColorPopBucket");
	return UCursor::getCursor ("curColorBucket");
}

// The window keeps a colour, not an index, so the index is found by comparing. Of two equal
// entries the first is returned, and a colour outside the set gives -1, which applyColor takes as
// the default.
int32 PColorTool::getCurrentColorIndex ()
{
	UColorValue* value = currentColorValue ();
	UColorSet* set = colorSetOf (timeView ());
	UColor colour;
	if (!value || !set || !value->getColor (colour))
		return -1;
	for (int32 i = 0; i < set->count (); i++)
		if (set->getColor (i) == colour)
			return i;
	return -1;
}

// An index outside the set, like -1, stores the view's default colour instead.
void PColorTool::setCurrentColor (int32 index)
{
	UColorValue* value = currentColorValue ();
	if (!value)
		return;
	UColorSet* set = colorSetOf (timeView ());
	if (index >= 0 && set && index < set->count ())
		value->setColor (set->getColor (index), false);
	else if (MTimeView* tv = timeView ())
		value->setColor (tv->getDefaultColor (), false);
}

void PColorTool::applyColor (int32 index)
{
	MTimeView* tv = timeView ();
	GSelection* selection = tv ? tv->getSelection () : nullptr;
	MEditContext* current = tv ? tv->getContext () : nullptr;
	MRoot* root = current ? FCast<MRoot> (current->getRoot ()) : nullptr;
	// Painting happens in the track list only; in other views this returns without a command.
	if (!selection || !root || !FCast<PTrackViewList> (tv))
		return;
	MCommandPreparer preparer (root);
	std::unique_ptr<CmIterator> it (selection->newIterator ());
	while (it && !it->done ())
	{
		auto* event = FCast<MEvent> (it->next ());
		MEditContext* context = event ? tv->findEventContext (event) : nullptr;
		int32 own = -1;
		if (!event || !readColorAttribute (event, own))
			own = -1;
		MEvent* track = context ? context->getTrackEvent () : nullptr;
		// Left out are events that already have this index, where no stored index counts as -1,
		// events without a context or track in this view, and those on folder tracks.
		if (!context || own == index || !track || track->isTypeOf ("MFolderTrackEvent"))
			continue;
		preparer.addCommand (new MColorCommand (event, index, event->getParentNode ()));
	}
	preparer.commit (translateText16 (u"Colorize Events"));
}

int32 PColorTool::popupColors (MEvent* event, const UPoint& where)
{
	UColorSet* set = colorSetOf (timeView ());
	if (!set || !view)
		return -2;
	int32 own = -1;
	if (!readColorAttribute (event, own))
		own = -1;
	auto menu = adoptPtr (new UMenu (translateText16 (u"Colors")));
	// Menu ids start at 1 because 0 stands for no choice: Default is 1 and colour i is i + 2.
	// "Color 3" has i = 2 and id 4, and the final - 2 turns that back into 2, or Default into -1.
	menu->appendItem (translateText16 (u"Default"), 1, nullptr);
	for (int32 i = 0; i < set->count (); i++)
	{
		String title;
		title.formatWide (translateText16 (u"Color %d"), i + 1);
		menu->appendItem (title.text16 (), i + 2, nullptr);
	}
	UPoint at (where.x + 8, where.y);
	view->localToScreen (at);
	// Preselected is own + 1, the row counted from 0: -1 gives the Default row, index 2 gives row
	// 3, "Color 3".
	int32 chosen = 0;
	// A menu closed without a choice changes nothing (the preselected entry
	// is not a choice).
	if (menu->popup (at, own + 1, &chosen) < 0 || chosen <= 0)
		return -2;
	return chosen - 2;
}

MEvent* PColorTool::findTrackOf (MEvent* event) const
{
	if (!event)
		return nullptr;
	// The owner of the event's list is asked first, as that needs no view. The view's context is
	// the fallback.
	if (MDataNode* list = event->getParentNode ())
		if (auto* track = FCast<MTrackEvent> (list->getPrimaryUser ()))
			return track;
	MTimeView* tv = timeView ();
	MEditContext* context = tv ? tv->findEventContext (event) : nullptr;
	return context ? context->getTrackEvent () : nullptr;
}

GManipulator* PColorTool::createManipulator (GViewer* viewer, const UPoint& where)
{
	if (!viewer)
		return new GNullManipulator (false);
	GSelection* selection = viewer->getSelection ();
	auto* event = FCast<MEvent> (viewer->findObjectAt (where));
	if (!event)
	{
		if (!selection)
			return new GNullManipulator (false);
		// Shift keeps the present selection, so the band that follows can start from it.
		if (!(toolKeysHeld () & 1))
		{
			viewer->selectionWillChange (selection);
			selection->removeAll ();
			viewer->selectionDidChange (selection);
		}
		return new GSelectManipulator (viewer, where, selection);
	}
	if (event->isTypeOf ("MFolderDataEvent") || !GEditModifierPool::instance ().findModifiers (u"Color Tool"))
		return new GNullManipulator (false);
	const int32 m = toolKeysHeld ();
	const bool sample = m != 0 && m == colorToolModifier ("Sample Event Color");
	const bool menu = m != 0 && m == colorToolModifier ("Popup Event Colors");
	// applyColor paints the whole selection. A press on a selected event therefore paints all
	// selected ones, and a press on another event first makes it the only one. Sampling leaves the
	// selection alone.
	if (selection && !sample && !selection->contains (event))
	{
		viewer->selectionWillChange (selection);
		selection->removeAll ();
		selection->add (event);
		viewer->selectionDidChange (selection);
	}
	if (sample)
	{
		int32 index = -1;
		// An event without a usable index of its own passes on its track's: no index on the event
		// and 5 on the track samples colour 5. With neither, -1 makes the default colour current.
		if (!readColorAttribute (event, index) || index < 0)
		{
			index = -1;
			MEvent* track = findTrackOf (event);
			if (!track || !readColorAttribute (track, index))
				index = -1;
		}
		setCurrentColor (index);
	}
	else if (menu)
	{
		popupOpen = true;
		const int32 chosen = popupColors (event, where);
		popupOpen = false;
		// -1 is a real choice, Default, and is applied; only -2, no choice, is left out.
		if (chosen >= -1)
		{
			setCurrentColor (chosen);
			applyColor (chosen);
		}
	}
	else
		applyColor (getCurrentColorIndex ());
	return new GNullManipulator (true);
}
