/*
 * Puts a marker track into the track list: a controller that answers named values for the skin, a
 * view that draws the track's row, and menu and stepper values that pick markers. A pick ends in
 * the static functions of PMarkerTrackController, which select the marker and then locate, set the
 * cycle or zoom. The row view keeps two cached layouts, label texts with widths and the rows they
 * are stacked in. Both are renewed while the backdrop is drawn, and hit rectangles and event
 * drawing read them afterwards. Marker times pass between these parts as global seconds, worked
 * out by markerTimes. Two one-time hooks register the row factory, the controller and the
 * inspector view.
 */
#include "editors/tracklist/pmarkertrackview.h"

#include "model/root/mrootservices.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gmanipulator.h"
#include "ui/app/ucontroller.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/transport/transportdevice.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mmodelrevision.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "transport/time/ttimevalue.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/utextshortening.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

DEFINE_UVALUE_CLASS (SelectMarkerValue, &UMenuValue::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PMarkerTrackController, &PTrackController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PMarkerTrackView, &PTrackView::metaClass, 1);
DEFINE_FCLASS (PMarkerEventImage, &MEventImage::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MarkerTrackEditUnitFactory, &PTrackViewFactory::metaClass, 1);

namespace {

constexpr FUID kMarkerTrackFactoryId{0x5B2E7C90, 0x1D4F4A83, 0xB7E2066C, 0x93A1F5D2};

// Returns null for an object that is not a marker track, so no factory is made around a foreign
// event.
FUnknown* makeMarkerTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* track = FCastUnknown<MMarkerTrackEvent> (object);
	return track ? static_cast<FObject*> (new MarkerTrackEditUnitFactory (track)) : nullptr;
}

MRoot* markerTrackRoot (MEvent* track)
{
	return track ? MCommandSupport::rootOf (track->getParentNode ()) : nullptr;
}

/** The time as text in the project window's display format (compact). */
String markerTrackTimeText (double seconds)
{
	TransportDevice* transport = TransportDevice::instance ();
	const TTimeDomain* display = transport ? transport->getDisplayDomain () : nullptr;
	// Without a transport or a display domain the text falls back to plain seconds.
	const TTimeDomain& domain = display ? *display : secondsDomain;
	TTime time (secondsDomain, seconds);
	// The value is built from a time already converted to the display domain, not from the seconds
	// themselves. The IPtr takes over the new object's reference and frees it when the function
	// returns.
	IPtr<TTimeValue> value = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (domain, time.valueIn (domain)), true));
	String text;
	value->getCompactText (text);
	return text;
}

/** The project window's time edit controller of the track's project. */
PTimeEditController* projectEditorOf (MMarkerTrackEvent* track)
{
	// Walks from the track to its root, to the root's document, to the window showing that
	// document. A gap anywhere along the chain ends in nullptr, so callers must expect no editor.
	MRoot* root = markerTrackRoot (track);
	auto* document = root ? dynamic_cast<FObject*> (root->getDocument ()) : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = document && desktop ? desktop->findWindowByModel ("UWindow", document) : nullptr;
	IController* controller = window ? window->getController () : nullptr;
	if (!controller)
		return nullptr;
	// The window's controller may be the time editor itself. If it is not, it is asked for its
	// "project" object.
	if (auto* editor = dynamic_cast<PTimeEditController*> (controller))
		return editor;
	return dynamic_cast<PTimeEditController*> (controller->getObject ("project"));
}

} // namespace

DEFINE_UVALUE_CLASS (PMarkerSetValue, &UValue::metaClass, 1);

VD_ONE_TIME_HOOK (true, pmarkertrackviewHook, "PMarkerTrackView", 75)
{
	return MarkerTrackEditUnitFactory::registerComponent ();
}

VD_ONE_TIME_HOOK (true, pmarkertrackcontrollerHook, "PMarkerTrackController", 50)
{
	return PMarkerTrackController::registerComponents ();
}

//------------------------------------------------------------------------
// SelectMarkerValue
//------------------------------------------------------------------------
SelectMarkerValue::SelectMarkerValue (MMarkerTrackEvent* track, int32 kind, const char16* caption)
: UMenuValue (nullptr, kTagMode), track (track), kind (kind), caption (caption ? caption : u"")
{
}

// The order of this list is what gives a menu index its meaning: rebuildMenu fills the menu from
// it and getChosenMarker reads the index back through it. Kind 0 takes every marker, another kind
// only those with a length.
void SelectMarkerValue::collectListed (std::vector<MMarkerEvent*>& out) const
{
	std::vector<MMarkerEvent*> all;
	collectMarkers (track, all);
	const MNotZeroLengthFilter cycles;
	for (MMarkerEvent* marker : all)
		if (kind == 0 || cycles.accept (marker))
			out.push_back (marker);
}

// Gives the name, a tab, then the time. A nameless cycle marker with id 3 reads "Marker [3]", a
// nameless position marker "Marker 3". If the times cannot be worked out, the title stops after
// the name.
void SelectMarkerValue::itemTitle (MMarkerEvent* marker, MMarkerTrackEvent* track, String& text)
{
	text.assign (marker->getNodeName ());
	if (text.isEmpty ())
	{
		char8 buffer[48];
		std::snprintf (buffer, sizeof (buffer), marker->isZeroLength () ? "Marker %d" : "Marker [%d]",
		               int (marker->getId ()));
		text.assign (buffer);
	}
	double start = 0., end = 0.;
	if (!PMarkerTrackController::markerTimes (track, marker, start, end))
		return;
	text.append (u"\t");
	text.append (markerTrackTimeText (start));
	if (!marker->isZeroLength ())
	{
		text.append (u" - ");
		text.append (markerTrackTimeText (end));
	}
}

void SelectMarkerValue::rebuildMenu ()
{
	UMenu* menu = getMenu ();
	menu->removeAll ();
	std::vector<MMarkerEvent*> listed;
	collectListed (listed);
	PSubMenuBuilder<MMarkerEvent*> builder;
	MMarkerTrackEvent* owner = track;
	// The lambda captures the track pointer and calls the static itemTitle, so it does not depend
	// on this value object.
	builder.itemTitle = [owner] (MMarkerEvent* const& marker, String& text) { itemTitle (marker, owner, text); };
	builder.itemsPerMenu = itemsPerMenu;
	builder.itemsPerGroup = itemsPerMenu * itemsPerMenu;
	builder.build (menu, listed);
	updateRange ();
	// Nothing chosen: choosing any marker, the last one too, acts.
	setValue (-1);
}

// The menu is rebuilt at each popup, so it shows the names, times and markers the track has at
// that moment.
void SelectMarkerValue::beforePopup ()
{
	rebuildMenu ();
	UMenuValue::beforePopup ();
}

void SelectMarkerValue::toString (String& text)
{
	text.assign (caption);
}

MMarkerEvent* SelectMarkerValue::getChosenMarker () const
{
	// The const_cast is there because getValue is not const. An index of -1, as rebuildMenu leaves
	// it, means that nothing was chosen.
	const int32 index = const_cast<SelectMarkerValue*> (this)->getValue ();
	if (index < 0)
		return nullptr;
	std::vector<MMarkerEvent*> listed;
	// The list is collected anew rather than kept from the popup, so no marker pointers are stored
	// in between. An index past its end gives nullptr.
	collectListed (listed);
	return index < int32 (listed.size ()) ? listed[size_t (index)] : nullptr;
}

//------------------------------------------------------------------------
// PMarkerTrackController
//------------------------------------------------------------------------
PMarkerTrackController::PMarkerTrackController (MEvent* track) : PTrackController (track)
{
	// The controller shares ownership of the track's marker list and registers as its dependent.
	// Changes to the list then arrive in updateFrom with the list as sender.
	if (MDataNode* node = track ? track->getChildNode () : nullptr)
	{
		childList = sharePtr (static_cast<CmObject*> (node));
		childList->addDependent (this);
	}
}

PMarkerTrackController::~PMarkerTrackController ()
{
	// The list is already null here if it reported its own destruction to updateFrom.
	if (childList)
		childList->removeDependent (this);
	// These values are raw pointers whose creating reference belongs to the controller; slots that
	// were never asked for are still null. stepMarker and stepCycle are missing because their IPtr
	// members release themselves.
	for (UValue* value : {timeType, static_cast<UValue*> (locateMenu), static_cast<UValue*> (cycleMenu),
	                      static_cast<UValue*> (zoomMenu), newMarker, newCycleMarker, editSetting, activeTrack})
		if (value)
		{
			// The target is cleared before the release: a skin view may hold the value longer than
			// this controller lives, and the value must not keep pointing at it.
			value->setTarget (nullptr, 0, false);
			value->release ();
		}
}

MMarkerTrackEvent* PMarkerTrackController::getMarkerTrack () const
{
	return FCast<MMarkerTrackEvent> (event.get ());
}

// Fills the member through the reference and makes this controller the value's target. The tag is
// what updateFrom later switches on.
UValue* PMarkerTrackController::made (UValue*& slot, UValue* value, int32 tag)
{
	slot = value;
	slot->setTarget (this, tag, false);
	return slot;
}

// Copies the real domain of the marker list into the value, 1 for musical and 0 otherwise. It does
// nothing until the value has been asked for.
void PMarkerTrackController::refreshTimeType ()
{
	MMarkerTrackEvent* track = getMarkerTrack ();
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (timeType && node)
		timeType->setValue (node->getDomain ().isMusical () ? 1 : 0);
}

// Values are made on first request and kept in their member, so asking again for the same name
// returns the same object. The controller keeps its own reference to each. Names not known here go
// on to the base class.
UValue* PMarkerTrackController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	const std::string_view is (name);
	MMarkerTrackEvent* track = getMarkerTrack ();
	if (is == "timeType")
	{
		if (!timeType)
		{
			made (timeType, new UValue, kTimeTypeTag);
			refreshTimeType ();
		}
		return timeType;
	}
	struct Menu
	{
		const char8* name;
		// A reference to the member, so that filling the slot in the loop below fills the
		// controller's own pointer.
		SelectMarkerValue*& slot;
		int32 kind, tag;
		const char16* caption;
	};
	// Locate lists all markers (kind 0). Cycle and Zoom need a range, so they list only markers
	// with a length (kind 1).
	const Menu menus[] = {{"locateMarker", locateMenu, 0, kLocateTag, u"Locate"},
	                      {"setCycle", cycleMenu, 1, kCycleTag, u"Cycle"},
	                      {"setZoom", zoomMenu, 1, kZoomTag, u"Zoom"}};
	for (const Menu& menu : menus)
		if (is == menu.name)
		{
			if (!menu.slot)
			{
				menu.slot = new SelectMarkerValue (track, menu.kind, translateText16 (menu.caption));
				menu.slot->setTarget (this, menu.tag, false);
			}
			return menu.slot;
		}
	// The inspector's steppers: through every marker, or the cycle markers.
	if (is == "stepMarker" || is == "stepCycle")
	{
		// The steppers get no target or tag: a PMarkerSetValue acts on the marker in its own
		// setValue and does not pass through updateFrom.
		IPtr<PMarkerSetValue>& slot = is == "stepMarker" ? stepMarker : stepCycle;
		if (!slot)
			slot = adoptPtr (new PMarkerSetValue (track, is == "stepMarker" ? PMarkerSetValue::kLocate
			                                                                 : PMarkerSetValue::kSetCycle));
		return slot.get ();
	}
	if (is == "newMarker")
		return newMarker ? newMarker : made (newMarker, new UValue, kNewMarkerTag);
	if (is == "newCycleMarker")
		return newCycleMarker ? newCycleMarker : made (newCycleMarker, new UValue, kNewCycleMarkerTag);
	if (is == "editSetting")
		return editSetting ? editSetting : made (editSetting, new UValue, kEditSettingTag);
	if (is == "activeTrack")
	{
		if (!activeTrack)
		{
			made (activeTrack, new UValue, kActiveTrackTag);
			MRoot* root = markerTrackRoot (track);
			// The value is 1 only if the root's marker track is this very track.
			activeTrack->setValue (root && root->getMarkerTrack () == track ? 1 : 0);
		}
		return activeTrack;
	}
	return PTrackController::findValue (name);
}

bool PMarkerTrackController::testCondition (const char8* name)
{
	if (!name)
		return false;
	MMarkerTrackEvent* track = getMarkerTrack ();
	const std::string_view is (name);
	if (is == "isMusical")
		return track && track->getChildNode () && track->getChildNode ()->getDomain ().isMusical ();
	if (is == "isLocked")
		return track && track->isLocked ();
	return PTrackController::testCondition (name);
}

// Two kinds of sender are handled here: the marker list, which refreshes what the inspector shows,
// and the values made in findValue, told apart by tag. Anything else goes to the base class.
void PMarkerTrackController::updateFrom (CmObject* sender, int32 message)
{
	MMarkerTrackEvent* track = getMarkerTrack ();
	if (sender && sender == childList.get ())
	{
		if (message == kDestroyed)
		{
			// Dropping the pointer here also keeps the destructor from deregistering at a list
			// that is going away.
			childList = nullptr;
			return;
		}
		refreshTimeType ();
		// The inspector's step fields name the marker at their index.
		for (PMarkerSetValue* step : {stepMarker.get (), stepCycle.get ()})
			if (step)
				step->followMarkers ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || !track || message != kChanged)
	{
		PTrackController::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	switch (tag)
	{
		case kTimeTypeTag:
		{
			const bool musical = value->getValue () == 1;
			// The mode is changed only if the value disagrees with the list. Without the
			// comparison, a refresh that merely mirrors the list's domain would ask for a change
			// again. Note that the argument is the inverse of musical.
			if (musical != (track->getChildNode () && track->getChildNode ()->getDomain ().isMusical ()))
				setTimeMode (!musical);
			// Reads the domain back, so the value shows what the track really uses even if the
			// change did not take place.
			refreshTimeType ();
			return;
		}
		case kNewMarkerTag:
			if (value->getValue () != 0)
				insertMarkerAtTransport (track);
			// The value works as a push button: going back to 0 makes the next press a change
			// again. The test for non-zero above keeps this reset from inserting another marker.
			value->setValue (0);
			return;
		case kActiveTrackTag:
			// Only 1 acts. Setting the value to 0 leaves the root's marker track as it is.
			if (value->getValue () == 1)
				if (MRoot* root = markerTrackRoot (track))
					root->setMarkerTrack (track);
			return;
		case kLocateTag:
		case kCycleTag:
		case kZoomTag:
		{
			// The cast relies on findValue giving these three tags to SelectMarkerValue objects
			// only.
			MMarkerEvent* marker = static_cast<SelectMarkerValue*> (value)->getChosenMarker ();
			// Null covers the -1 that rebuildMenu sets, so opening a menu does not move the
			// transport or the selection.
			if (!marker)
				return;
			selectMarker (track, marker);
			if (tag == kLocateTag)
				locateToMarker (track, marker);
			else if (tag == kCycleTag)
				setCycleToMarker (track, marker);
			else
				zoomToMarker (track, marker);
			return;
		}
		case kEditSettingTag:
			if (value->getValue () == 1)
			{
				MRoot* root = markerTrackRoot (track);
				// The window of the root's active marker track is opened. This controller's own
				// track stands in when there is no active one.
				auto* active = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
				(active ? active : track)->showMarkerWindow ();
			}
			value->setValue (0);
			return;
		default: break;
	}
	PTrackController::updateFrom (sender, message);
}

// Gives the marker's global start and end in seconds. For a position marker end equals start. On
// failure it returns false and leaves both arguments untouched, so callers test the result before
// using them.
bool PMarkerTrackController::markerTimes (MMarkerTrackEvent* track, MMarkerEvent* marker, double& start, double& end)
{
	MRoot* root = markerTrackRoot (track);
	if (!root || !marker)
		return false;
	// A context is made for each call and released on return. It is what turns the marker's time
	// within the track into a time in the project.
	auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	if (!context)
		return false;
	start = context->getGlobalStart (marker);
	end = marker->isZeroLength () ? start : context->getGlobalEnd (marker);
	return true;
}

// Makes the given marker the only selected one in its track. With a null marker it deselects all
// markers of the track and leaves the project window's other events alone.
void PMarkerTrackController::selectMarker (MMarkerTrackEvent* track, MMarkerEvent* marker)
{
	// The project window's other selected events let go first: kept beside
	// the marker, they moved with it when it was dragged, and the info line
	// showing the marker edited them too.
	if (PTimeEditController* editor = marker ? projectEditorOf (track) : nullptr)
		for (int32 u = 0; u < editor->countUnitControllers (); u++)
			for (int32 i = 0; i < editor->getUnitController (u)->countViewers (); i++)
				if (auto* view = dynamic_cast<MTimeView*> (editor->getUnitController (u)->getViewer (i)))
					view->deselectViewEvents ();
	std::vector<MMarkerEvent*> all;
	collectMarkers (track, all);
	bool changed = false;
	for (MMarkerEvent* each : all)
		if (each->isSelected () != (each == marker))
		{
			each->setSelected (each == marker);
			changed = true;
		}
	// One notification covers the whole loop, and choosing the marker that is already the sole
	// selection sends none from here.
	if (changed && track->getChildNode ())
		track->getChildNode ()->markChanged (0x1);
}

void PMarkerTrackController::locateToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker)
{
	TransportDevice* transport = TransportDevice::instance ();
	double start = 0., end = 0.;
	if (!transport || !markerTimes (track, marker, start, end))
		return;
	const TTime at (secondsDomain, start);
	// A position already within a nanosecond of the marker is not located again.
	if (std::abs (transport->getRequestedPositionTime ().seconds () - start) > 1e-9)
		transport->locate (at, 0);
	// Checked even if the locate above was skipped, so choosing the marker under the position can
	// still move the cycle.
	UValue* follows = transport->getParameterValue (TransportDevice::kSetCycleOnLocateMarkerTag);
	if (follows && follows->getValue ())
		transport->setCycle (at, TTime (secondsDomain, end));
}

void PMarkerTrackController::setCycleToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker)
{
	TransportDevice* transport = TransportDevice::instance ();
	double start = 0., end = 0.;
	if (transport && markerTimes (track, marker, start, end))
		transport->setCycle (TTime (secondsDomain, start), TTime (secondsDomain, end));
}

bool PMarkerTrackController::zoomToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker)
{
	auto* editor = dynamic_cast<MTimeEditController*> (projectEditorOf (track));
	double start = 0., end = 0.;
	// A range must have a length to be zoomed to, so a position marker, whose start and end are
	// equal, returns false here.
	if (!editor || !markerTimes (track, marker, start, end) || !(end > start))
		return false;
	// Must come before the zoom: the undo step has to hold the view as it was.
	editor->pushZoomUndo ();
	editor->zoomToRange (TTime (secondsDomain, start), TTime (secondsDomain, end), true);
	return true;
}

// Returns false if the track is detached, has no marker list or is locked, or if the command is
// not carried out.
bool PMarkerTrackController::insertMarkerAtTransport (MMarkerTrackEvent* track)
{
	MRoot* root = markerTrackRoot (track);
	MDataNode* node = track ? track->getChildNode () : nullptr;
	TransportDevice* transport = TransportDevice::instance ();
	if (!root || !node || track->isLocked ())
		return false;
	// Without a transport the marker goes to time 0.
	const double seconds = transport ? transport->getRequestedPositionTime ().seconds () : 0.;
	auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	// The transport position is a project time while the marker stores a time within the track, so
	// it is converted first. This is the reverse of what markerTimes does.
	const double local = context ? context->toLocalTime (seconds) : seconds;
	auto* marker = new MMarkerEvent (local, u"", nextFreePositionId (track));
	IPtr<MCommand> insert = IPtr<MCommand>::adopt (new MInsertCommand (marker, node));
	if (!insert->submit (translateText16 (u"Insert Marker"), root))
		return false;
	// Selecting has to wait for the insertion, because selectMarker walks the markers the track
	// contains.
	selectMarker (track, marker);
	return true;
}

//------------------------------------------------------------------------
// PMarkerTrackView
//------------------------------------------------------------------------
PMarkerTrackView::PMarkerTrackView (MMarkerTrackEvent* track, PTrackViewList* area) : PTrackView (track, area)
{
	setName (u"MarkerTrackView");
	setEventImage (new PMarkerEventImage (this));
}

// The scheme may not exist at the first call. The default font is returned then and the scheme is
// asked again next time; once taken, the font is kept.
const UFont& PMarkerTrackView::labelFont ()
{
	static UFont font;
	static bool taken = false;
	if (!taken)
		if (UScheme* scheme = UScheme::getCurrent ())
		{
			font = scheme->getFont (2);
			taken = true;
		}
	return font;
}

int32 PMarkerTrackView::labelRowHeight ()
{
	// A font of size 10 gives rows of 15 pixels. Sizes below 8 count as 8, so a row has at least
	// 13 pixels and the divisor in layoutRows cannot be zero.
	return std::max (labelFont ().getSize (), 8) + 5;
}

// A missing link in the chain of settings counts as ids switched off.
bool PMarkerTrackView::showsIds () const
{
	MRoot* root = markerTrackRoot (getTrack ());
	PMarkerAttributeSettings* settings = root ? getMarkerAttributeSettings (root) : nullptr;
	PMarkerViewOptions* options = settings ? settings->getViewOptions () : nullptr;
	UValue* showId = options ? options->getShowIdValue () : nullptr;
	return showId && showId->getValue () > 0;
}

// With ids shown, marker 3 named Verse reads "3: Verse", and just "3" if it has no name. With ids
// off it reads "Verse", or nothing at all.
String PMarkerTrackView::getMarkerLabel (MMarkerEvent* marker) const
{
	String text;
	if (!marker)
		return text;
	const bool ids = showsIds ();
	if (ids)
	{
		char8 buffer[16];
		std::snprintf (buffer, sizeof (buffer), "%d", int (marker->getId ()));
		text.assign (buffer);
	}
	const char16* name = marker->getNodeName ();
	if (name && name[0])
	{
		if (ids)
			text.append (u": ");
		text.append (name);
	}
	return text;
}

// The pointer leads into the labels vector and holds only until makeLabels next clears it, so
// don't store it.
const PMarkerTrackView::Label* PMarkerTrackView::labelOf (const MEvent* marker) const
{
	auto found = labelIndex.find (marker);
	return found == labelIndex.end () ? nullptr : &labels[found->second];
}

// Null means that the marker was not in the last layout. PMarkerEventImage then builds the text
// itself.
const String* PMarkerTrackView::laidOutLabel (const MEvent* marker) const
{
	const Label* label = labelOf (marker);
	return label ? &label->text : nullptr;
}

// -1 means no entry, which is different from 0 for an entry with an empty or unmeasured text.
int32 PMarkerTrackView::laidOutTextWidth (const MEvent* marker) const
{
	const Label* label = labelOf (marker);
	return label ? label->textWidth : -1;
}

bool PMarkerTrackView::hidesLabel (const MEvent* marker) const
{
	auto found = hidden.find (marker);
	return found != hidden.end () && found->second;
}

int32 PMarkerTrackView::labelWidth (MMarkerEvent* marker, UDrawPort* port) const
{
	if (!marker)
		return kLabelExtra;
	int32 text = 0;
	// The stored width is used if it was measured, or if there is no port to measure with now.
	// With neither an entry nor a port the text counts as 0 and only kLabelExtra remains.
	if (const Label* label = labelOf (marker); label && (labelKey.measured || !port))
		text = hidesLabel (marker) ? 0 : label->textWidth;
	else if (port)
	{
		const String label = getMarkerLabel (marker);
		text = label.isEmpty () ? 0 : port->getStringWidth (label.text16 ());
	}
	// Only position markers are capped: the width of a cycle marker comes from its time range, as
	// getRowEventRect shows.
	if (marker->isZeroLength ())
		text = std::min (text, kMaxTextWidth);
	return text + kLabelExtra;
}

// Rebuilds texts and widths for all markers. The port must already carry the label font, which
// layoutRows sets before calling.
void PMarkerTrackView::makeLabels (UDrawPort* port, const LabelKey& key)
{
	labels.clear ();
	labelIndex.clear ();
	labelKey = key;
	labelLayouts++;
	auto* track = FCast<MMarkerTrackEvent> (getTrack ());
	std::vector<MMarkerEvent*> markers;
	collectMarkers (track, markers);
	labels.reserve (markers.size ());
	for (MMarkerEvent* marker : markers)
	{
		Label label;
		label.marker = marker;
		// A marker without times gets no entry, so it takes no part in the stacking and rowOf
		// answers 0 for it.
		if (!PMarkerTrackController::markerTimes (track, marker, label.start, label.end))
			continue;
		label.text = getMarkerLabel (marker);
		label.textWidth = port && !label.text.isEmpty () ? port->getStringWidth (label.text.text16 ()) : 0;
		// The size before the push is the position the entry is about to take. Indices are stored
		// rather than pointers, so the map stays valid even if the vector moves.
		labelIndex[marker] = labels.size ();
		labels.push_back (std::move (label));
	}
}

// Works in two cached steps. Measuring texts is repeated only when the model, the id option or the
// presence of a port changes. Stacking is repeated also on scrolling, zooming or a new height, and
// reuses the measured widths.
void PMarkerTrackView::layoutRows (UDrawPort* port, int32 height)
{
	if (port)
		port->setFont (labelFont ());
	const LabelKey labelsNow {modelRevision (), showsIds (), port != nullptr};
	if (!(labelsNow == labelKey))
		makeLabels (port, labelsNow);
	// The times at pixels 0 and 1000 stand for the scroll position and the zoom: scrolling moves
	// both, zooming changes the distance between them.
	const RowKey rowsNow {labelsNow, timeAt (0), timeAt (1000), height};
	if (rowsNow == rowKey)
		return;
	rowKey = rowsNow;
	rowLayouts++;
	rows.clear ();
	hidden.clear ();
	const int32 rowHeight = labelRowHeight ();
	// A height of 50 with rows of 15 pixels gives 45 / 15 = 3 rows. A very low track still gets
	// one, which the modulo and the vectors below need.
	const int32 count = std::max (1, (height - 5) / rowHeight);
	// Holds the right edge of the last label in each row. INT32_MIN leaves every row free at
	// first, also for markers scrolled off to the left with a negative x.
	std::vector<int32> rowRight (size_t (count), INT32_MIN);
	// The position marker that ends each row so far (its label hides when
	// the next one in the row starts before its end).
	std::vector<const Label*> rowLast (size_t (count), nullptr);
	// Right edges of the cycle markers that enclose the current one. Its size is the nesting
	// depth, and last is the edge of the cycle marker handled just before. Both need the labels to
	// come in order of their start.
	std::vector<int32> stack;
	int32 last = -1;
	for (const Label& label : labels)
	{
		MMarkerEvent* marker = label.marker;
		const int32 x = pixelAt (label.start);
		if (marker->isZeroLength ())
		{
			// The first row whose labels end left of it, else the row whose
			// labels end first.
			int32 best = 0;
			int32 chosen = -1;
			// With right edges {120, 80}, a marker at x 100 goes to row 1, the first that is free.
			// At x 70 no row is free, so best is row 1, whose label ends first.
			for (int32 r = 0; r < count; r++)
			{
				if (rowRight[size_t (r)] < rowRight[size_t (best)])
					best = r;
				if (rowRight[size_t (r)] <= x)
				{
					chosen = r;
					break;
				}
			}
			const int32 row = chosen >= 0 ? chosen : best;
			rows[marker] = row;
			// Every row is taken here: the label it would cover goes, as a
			// ruler drops the numbers that do not fit.
			if (chosen < 0 && rowLast[size_t (row)])
				hidden[rowLast[size_t (row)]->marker] = true;
			rowLast[size_t (row)] = &label;
			// Uses the same cap and extra as labelWidth, so the stacking agrees with the
			// rectangles handed out later.
			rowRight[size_t (row)] = x + std::min (label.textWidth, kMaxTextWidth) + kLabelExtra;
			continue;
		}
		// Cycle markers nest: one inside another goes one row lower.
		if (x < last)
			stack.push_back (last);
		else
			while (!stack.empty () && stack.back () < x)
				stack.pop_back ();
		// For cycle markers at pixels 0-100, 20-50, 60-80 and 120-150: the second starts before
		// 99, so 99 is pushed and it goes to row 1. The third starts after 49 but 99 stays on the
		// stack, so row 1 again. The fourth pops 99 and returns to row 0. A depth beyond the last
		// row wraps round to the top.
		rows[marker] = int32 (stack.size ()) % count;
		// The pixel less lets a cycle marker that starts exactly where the previous one ends stay
		// in the same row.
		last = pixelAt (label.end) - 1;
	}
}

// A marker that has not been laid out yet counts as row 0.
int32 PMarkerTrackView::rowOf (MEvent* marker) const
{
	auto found = rows.find (marker);
	return found == rows.end () ? 0 : found->second;
}

// The layout is done here because a port is at hand to measure with. getRowEventRect and
// labelWidth have none and work with what this call left behind.
void PMarkerTrackView::drawBackdrop (UDrawPort& port, const URect& row, const URect& update)
{
	if (row.intersects (update))
		layoutRows (&port, row.getHeight ());
}

// Position markers stack upwards from the bottom of the track and cycle markers downwards from the
// top, so the same row number means a different height for each.
bool PMarkerTrackView::getRowEventRect (MEvent* event, MContext* context, const URect& row, URect& out)
{
	auto* marker = FCast<MMarkerEvent> (event);
	if (!marker || !context)
		return false;
	const double start = context->getGlobalStart (marker);
	const int32 left = pixelAt (start);
	const int32 rowHeight = labelRowHeight ();
	const int32 r = rowOf (marker);
	if (marker->isZeroLength ())
	{
		// With row.bottom 100, rows of 15 and r 2 the flag ends at 100 - 30 - 3 = 67. The lower
		// limit keeps the rectangle from becoming too low for the kGrip-high pennant.
		const int32 bottom = std::max (row.top + kGrip + 3, row.bottom - r * rowHeight - 3);
		out = URect (left, row.top + 2, left + labelWidth (marker, nullptr), bottom);
		return true;
	}
	// At least one pixel wide, so a cycle marker stays visible however far the view is zoomed out.
	const int32 right = std::max (pixelAt (context->getGlobalEnd (marker)), left + 1);
	// The top is held back so that at least kGrip pixels remain for the bar in a low track.
	out = URect (left, std::min (row.top + rowHeight * r + 2, row.bottom - kGrip - 3), right, row.bottom - 3);
	return true;
}

bool PMarkerTrackView::getEventInset (int32& left, int32& right)
{
	PTrackView::getEventInset (left, right);
	// A strip repainted right of a marker's line (the play cursor's trail)
	// lies past the marker's time: without the pennant's reach the marker
	// was not drawn there and the strip showed the bare row.
	left = std::max (left, kMaxTextWidth + kLabelExtra);
	return true;
}

// Takes over double clicks made with the select tool. Null leaves the click to the area's usual
// handling, which is the answer for everything else.
GManipulator* PMarkerTrackView::createRowManipulator (GTool* tool, const UPoint& where)
{
	UController* controller = UController::instance ();
	PTrackViewList* area = getArea ();
	auto* track = FCast<MMarkerTrackEvent> (getTrack ());
	if (!tool || !area || !track || !timeviewmodel::isSelectTool (tool) || !controller || !controller->isDoubleClick ())
		return nullptr;
	const int32 modifiers = controller->getModifiers ();
	if (modifiers & (1 | 4)) // shift or command: the area's selection clicks
		return nullptr;
	MEvent* hit = nullptr;
	MContext* context = nullptr;
	if (area->findEventsAt (where, hit, context))
	{
		auto* marker = FCast<MMarkerEvent> (hit);
		if (!marker)
			return nullptr;
		PMarkerTrackController::selectMarker (track, marker);
		// A position marker is located to. A cycle marker sets the cycle, or is zoomed to if
		// modifier bit 2 is held.
		if (marker->isZeroLength ())
			PMarkerTrackController::locateToMarker (track, marker);
		else if (modifiers & 2)
			PMarkerTrackController::zoomToMarker (track, marker);
		else
			PMarkerTrackController::setCycleToMarker (track, marker);
		return new GNullManipulator (true);
	}
	double start = 0., end = 0.;
	// On empty ground the double click selects between the neighbouring marker edges. With
	// modifier bit 2 held nothing is done there.
	if ((modifiers & 2) || !rangeAround (area->timeAt (where.x), start, end))
		return nullptr;
	area->selectInRange (start, end, false);
	return new GNullManipulator (true);
}

// Finds the two marker edges around a time. With a marker at 4 and a cycle marker from 8 to 12,
// time 5 gives 4 to 8, time 2 gives 0 to 4, and time 15 gives 12 to the project's end. Without
// markers there is no range and the result is false.
bool PMarkerTrackView::rangeAround (double seconds, double& start, double& end) const
{
	auto* track = FCast<MMarkerTrackEvent> (getTrack ());
	std::vector<MMarkerEvent*> markers;
	collectMarkers (track, markers);
	std::vector<double> times;
	for (MMarkerEvent* marker : markers)
	{
		double s = 0., e = 0.;
		if (!PMarkerTrackController::markerTimes (track, marker, s, e))
			continue;
		times.push_back (s);
		if (!marker->isZeroLength ())
			times.push_back (e);
	}
	if (times.empty ())
		return false;
	std::sort (times.begin (), times.end ());
	// upper_bound finds the first edge strictly later, so a time exactly on an edge belongs to the
	// range that starts there: 8 gives 8 to 12.
	auto after = std::upper_bound (times.begin (), times.end (), seconds);
	start = after == times.begin () ? 0. : *(after - 1);
	if (after != times.end ())
		end = *after;
	else
	{
		MRoot* root = markerTrackRoot (getTrack ());
		// A last edge beyond the project length gives an empty range, which the final comparison
		// turns into false.
		end = root ? std::max (root->getProjectLength (), start) : start;
	}
	return end > start;
}

//------------------------------------------------------------------------
// PMarkerEventImage
//------------------------------------------------------------------------
void PMarkerEventImage::draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                              const URect& updateRect, const URect& visibleRect, uint32 extraFlags)
{
	using S = MEventDrawState;
	auto* marker = FCast<MMarkerEvent> (event);
	if (!marker)
		return;
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	MEventDrawState state (event, context, this);
	state.flags |= extraFlags;
	prepareEventDrawState (state, scheme, eventRect, updateRect, visibleRect);
	if (state.has (S::kHidden))
		return;
	auto* view = dynamic_cast<PMarkerTrackView*> (getViewer ());
	// The laid out text is preferred because its width is already known. Otherwise the text is
	// built now and measured or shortened further down.
	const String* laidOut = view ? view->laidOutLabel (marker) : nullptr;
	String label = laidOut ? *laidOut : view ? view->getMarkerLabel (marker) : String ();
	if (view && marker->isZeroLength () && view->hidesLabel (marker))
		label = String ();
	// A copy, since the colour depends on this event's state and labelFont returns the one shared
	// font.
	UFont font (PMarkerTrackView::labelFont ());
	font.setColor (state.color (S::kTextColor));
	port.setFont (font);
	const UColor fill = state.color (S::kBackColor);
	const UColor frame = state.color (S::kFrameColor);
	const int32 L = eventRect.left, T = eventRect.top, R = eventRect.right, B = eventRect.bottom;
	constexpr int32 grip = PMarkerTrackView::kGrip;
	if (marker->isZeroLength ())
	{
		// A text that was laid out implies that view is not null. -1 sends the next line to the
		// port for a measurement.
		const int32 measured = laidOut && !label.isEmpty () ? view->laidOutTextWidth (marker) : -1;
		const int32 text = label.isEmpty () ? 0 : measured >= 0 ? measured : port.getStringWidth (label.text16 ());
		// A text of 40 pixels gives w 43: the pennant's upper edge then ends at L + 45 and its
		// lower edge at L + 59, which makes the slanted tip. An empty label leaves a short pennant
		// with w 3.
		const int32 w = std::min (text + 3, PMarkerTrackView::kMaxTextWidth);
		UPolygon pennant;
		pennant.setStart (L, B - grip);
		pennant.addPoint (L, B - 2);
		pennant.addPoint (L + w + 16, B - 2);
		pennant.addPoint (L + w + 2, B - grip);
		pennant.addPoint (L, B - grip);
		port.setBrush (UBrush (fill));
		port.fillPolygon (pennant);
		port.setPen (UPen (frame));
		port.framePolygon (pennant);
		port.moveTo (UPoint (L, T + 1));
		port.lineTo (UPoint (L, B - 2));
		if (!label.isEmpty ())
		{
			// w reaches the cap only if the text was too long or just fitted, so shorter labels
			// skip the shortening.
			if (w >= PMarkerTrackView::kMaxTextWidth)
				shortenText (port, label, URect (L, B - grip, R + 1, B - 2), kShortenKeepEnd);
			port.drawString (label.text16 (), URect (L + 3, B - grip, R - 2, B - 2), kTextLeft, 0);
		}
		return;
	}
	// Hover highlighting off answers every event hovered: only a selected
	// cycle marker shows its handles.
	const bool emphasised = state.has (S::kSelected);
	port.setBrush (UBrush (fill));
	if (emphasised)
	{
		// The handles are two triangles with 10-pixel sides in the bottom corners. They are filled
		// only, with the brush set above, before the bar and the side lines are drawn.
		UPolygon handle;
		handle.setStart (L, B - 12);
		handle.addPoint (L, B - 2);
		handle.addPoint (L + 10, B - 2);
		port.fillPolygon (handle);
		handle.reset ();
		handle.setStart (R - 10, B - 2);
		handle.addPoint (R, B - 2);
		handle.addPoint (R, B - 12);
		port.fillPolygon (handle);
	}
	const URect bar (L, T + 1, R + 1, T + grip);
	port.drawRect (bar);
	port.setPen (UPen (frame));
	port.frameRect (bar);
	port.moveTo (UPoint (L, T + 1));
	port.lineTo (UPoint (L, B - 2));
	port.moveTo (UPoint (R, T + 1));
	port.lineTo (UPoint (R, B - 2));
	const URect textRect (L + 3, T + 1, R - 2, T + grip);
	// The text needs more than 4 pixels, which means a bar at least 10 pixels from L to R, since 5
	// go to the margins.
	if (!label.isEmpty () && textRect.getWidth () > 4)
	{
		URect clip;
		port.getClipRect (clip);
		URect inner;
		// The text is clipped to the part of the bar inside the port's current clip. The old clip
		// is put back afterwards, as later drawing depends on it.
		if (clip.intersect (textRect, inner) && !inner.isEmpty ())
		{
			port.setClipRect (inner);
			// A label measured when laid out that fits is drawn as it is.
			const int32 measured = laidOut ? view->laidOutTextWidth (marker) : -1;
			if (measured < 0 || measured >= textRect.getWidth ())
				shortenText (port, label, textRect, kShortenKeepEnd);
			port.drawString (label.text16 (), textRect, kTextLeft, 0);
			port.setClipRect (clip);
		}
	}
}

//------------------------------------------------------------------------
// MarkerTrackEditUnitFactory
//------------------------------------------------------------------------
PTrackView* MarkerTrackEditUnitFactory::makeRowView (PTrackViewList* area)
{
	return new PMarkerTrackView (FCast<MMarkerTrackEvent> (getTrack ()), area);
}

PTrackControls* MarkerTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	// The list entry's track comes first; the factory's own track serves when no entry is given.
	MEvent* shown = entry ? entry->getTrack () : getTrack ();
	if (!shown)
		return nullptr;
	auto controller = adoptPtr (new PMarkerTrackController (shown));
	// The controls come from a skin template, whose named values are answered by the controller's
	// findValue. If the template cannot be built there are no controls.
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("MarkerTrackControls", static_cast<IController*> (controller.get ()));
	return built ? new PTrackControls (built, controller.get ()) : nullptr;
}

//------------------------------------------------------------------------
// PMarkerSetValue
//------------------------------------------------------------------------
PMarkerSetValue::PMarkerSetValue (MMarkerTrackEvent* track, int16 mode) : track (track), mode (mode)
{
	// Cycle and zoom modes count only markers with a length, so their indices differ from those of
	// the locate mode, which has no filter.
	if (track && (mode == kSetCycle || mode == kZoom))
		filter = std::make_unique<MNotZeroLengthFilter> ();
	setBits (UValueFlags::kEnabled, true);
}

// The filter belongs to one value alone, so the copy gets its own. The held list is not taken
// over: a copy made during a drag counts the live markers, and its updates are switched on again
// below.
PMarkerSetValue::PMarkerSetValue (const PMarkerSetValue& other)
: UValue (other), track (other.track), index (other.index), mode (other.mode),
  filter (other.filter ? std::make_unique<MNotZeroLengthFilter> () : nullptr)
{
	setBits (UValueFlags::kUpdatesOff, false);
}

// While updates are off this returns the snapshot, so an index keeps meaning the same marker
// although the track may change. The shared references keep those markers alive.
std::vector<IPtr<MMarkerEvent>> PMarkerSetValue::counted () const
{
	if (holding)
		return held;
	std::vector<IPtr<MMarkerEvent>> out;
	std::vector<MMarkerEvent*> all;
	if (track)
		collectMarkers (track, all);
	for (MMarkerEvent* marker : all)
		if (!filter || filter->accept (marker))
			out.push_back (IPtr<MMarkerEvent>::share (marker));
	return out;
}

IPtr<MMarkerEvent> PMarkerSetValue::markerAt (int32 at) const
{
	std::vector<IPtr<MMarkerEvent>> markers = counted ();
	return at >= 0 && at < int32 (markers.size ()) ? markers[size_t (at)] : IPtr<MMarkerEvent> ();
}

// With 4 markers the result is 3, with none -1, and without a track -2.
int32 PMarkerSetValue::getMax ()
{
	return track ? int32 (counted ().size ()) - 1 : -2;
}

void PMarkerSetValue::enableUpdates (bool enable)
{
	if (!enable && !holding)
	{
		// The list has to be taken before holding is set, since counted would otherwise return the
		// still empty snapshot. A second call to switch updates off keeps the first snapshot.
		held = counted ();
		holding = true;
	}
	else if (enable)
	{
		holding = false;
		held.clear ();
	}
	UValue::enableUpdates (enable);
}

// The index is stored in every case. While updates are held, that is all: the selection and the
// transport wait for a call after they are enabled again.
void PMarkerSetValue::setValue (int32 value)
{
	index = value;
	if (holding || !track)
		return;
	IPtr<MMarkerEvent> marker = markerAt (index);
	if (!marker)
		return;
	PMarkerTrackController::selectMarker (track, marker.get ());
	double start = 0., end = 0.;
	if (!PMarkerTrackController::markerTimes (track, marker.get (), start, end))
		return;
	TransportDevice* transport = TransportDevice::instance ();
	if (marker->isZeroLength () || mode == kLocate)
	{
		// Locates directly and not through locateToMarker, so the setting that lets the cycle
		// follow a locate is not consulted here.
		if (transport)
			transport->locate (TTime (secondsDomain, start), 0);
	}
	else if (mode == kSetCycle)
		PMarkerTrackController::setCycleToMarker (track, marker.get ());
	else
		PMarkerTrackController::zoomToMarker (track, marker.get ());
}

// Called when the marker list changes. It writes the index directly, because setValue would select
// the marker and move the transport on each edit.
void PMarkerSetValue::followMarkers ()
{
	if (holding)
		return;
	// With 3 markers an index of 5 becomes 2. An empty track makes getMax negative and the index
	// 0, for which markerAt finds nothing.
	index = std::max (0, std::min (index, getMax ()));
	notifyChanged ();
}

void PMarkerSetValue::toString (String& text)
{
	// Without a marker at the index the caller's text is left as it came in.
	IPtr<MMarkerEvent> marker = markerAt (index);
	if (!marker)
		return;
	text.assign (marker->getNodeName ());
	if (text.isEmpty ())
	{
		char8 buffer[48];
		std::snprintf (buffer, sizeof (buffer), marker->isZeroLength () ? "Marker %d" : "Cycle Marker %d",
		               int (marker->getId ()));
		text.assign (buffer);
	}
	double start = 0., end = 0.;
	if (!PMarkerTrackController::markerTimes (track, marker.get (), start, end))
		return;
	text.append (u"\t");
	text.append (markerTrackTimeText (start));
	// In locate mode only the start matters, so the end is left out even for a cycle marker.
	if (!marker->isZeroLength () && mode != kLocate)
	{
		text.append (u" - ");
		text.append (markerTrackTimeText (end));
	}
}

bool PMarkerTrackController::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	static constexpr FUID kMarkerTrackControllerId{0x2C6E8A14, 0x3D7F4B25, 0x8E90C136, 0x4FA1D247};
	auto make = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		auto* track = FCastUnknown<MMarkerTrackEvent> (object);
		return track ? static_cast<FObject*> (new PMarkerTrackController (track)) : nullptr;
	};
	const bool controller = registry->registerClass ("EventController", "MMarkerTrackEvent", 1, make,
	                                                 reinterpret_cast<const char*> (kMarkerTrackControllerId.toTUID ()));
	// The inspector of a marker track: the skin's view on the track's own
	// controller (the one the inspector hands in, else the track's).
	auto inspector = [] (CmObject* model, void* data) -> CmObject* {
		// Keeps a controller fetched from the track alive until the view has been created; it is
		// released when the lambda returns.
		IPtr<MEventController> held;
		// The data must have been passed as an IController pointer: a cast from void* does not
		// adjust for another base class.
		auto* given = static_cast<IController*> (data);
		if (!given)
			if (auto* track = FCast<MMarkerTrackEvent> (static_cast<FObject*> (model)))
				if ((held = IPtr<MEventController>::adopt (track->getController ())))
					given = static_cast<IController*> (held.get ());
		if (!given)
			return nullptr;
		return UIWizard::current ().createTemplateView ("MarkerInspectorView", given);
	};
	// A view that is already registered counts as success and is not replaced. The class
	// registration above has run by then whatever the outcome here.
	const bool view = registry->hasView ("MMarkerTrackEvent", "Inspector View") ||
	                  registry->registerView ("MMarkerTrackEvent", "Inspector View", inspector);
	return controller && view;
}

bool MarkerTrackEditUnitFactory::registerComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	return registry && registry->registerClass ("EditUnit Factory", "MMarkerTrackEvent", 0x7FFFFFFF, makeMarkerTrackFactory,
	                                            reinterpret_cast<const char*> (kMarkerTrackFactoryId.toTUID ()));
}
