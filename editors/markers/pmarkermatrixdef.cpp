/*
 * Feeds a marker table: it draws the cells, opens editors in them, turns finished edits into
 * commands and keeps row selection, project selection and transport position in step. Editing runs
 * from editCell, which remembers the marker, to commitEdit, which applies the value to that marker
 * and not to a row number. Changes in the list, the track node, the time format or the columns
 * arrive in updateFrom, which mostly ends in refresh. Listeners added in the constructor, setTrack
 * and setView must be removed again when their source is replaced or this object goes.
 */
#include "editors/markers/pmarkermatrixdef.h"

#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fvariant.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/transport/transportdevice.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mdatanode.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkerlist.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/muserattributecommands.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "objects/cmarray.h"
#include "transport/time/ttime.h"
#include "editors/transport/ttimecontrol.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

DEFINE_FCLASS (PMarkerMatrixDef, &UMatrixDef::metaClass, 0);

namespace
{

// Starts less than one millisecond apart count as one place.
constexpr double kSameStartSeconds = 0.001;

MRoot* markerRootOf (MMarkerTrackEvent* track)
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	return node ? MCommandSupport::rootOf (node) : nullptr;
}

// Marker starts and lengths are plain numbers in this domain, so a TTime built from them has to
// name it. Without a node, seconds are assumed.
const TTimeDomain& trackDomainOf (MMarkerTrackEvent* track)
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	return node ? node->getDomain () : secondsDomain;
}

// The text a time value shows of a time in the display domain.
String timeText (const TTime& time, const TTimeDomain& display, bool length)
{
	TTimeValue value (display, true);
	if (length)
		value.setLength (true);
	value.setTime (time);
	String text;
	value.toString (text);
	// Callers draw text16 (), so the string must be wide before it is returned.
	text.toWideString ();
	return text;
}

String numberText (const char8* format, double number)
{
	String text;
	text.format (format, number);
	text.toWideString ();
	return text;
}

} // namespace

// Joins the transport displays and the two shared values first and sets the track last, since
// setTrack already refreshes from the transport position. The registered flag records that this
// instance added itself and has something to undo.
PMarkerMatrixDef::PMarkerMatrixDef (MMarkerTrackEvent* newTrack, PTimeScale* format, bool sync, bool background)
: timeFormat (IPtr<PTimeScale>::share (format)), syncProjectSelection (sync), deviceBackground (background)
{
	if (TransportDevice* device = TransportDevice::instance ())
	{
		device->addTransportDisplay (this);
		cycleOnLocate = IPtr<UValue>::share (device->getParameterValue (TransportDevice::kSetCycleOnLocateMarkerTag));
	}
	if (cycleOnLocate)
		cycleOnLocate->addDependent (this);
	if (timeFormat)
		timeFormat->addDependent (this);
	registered = true;
	setTrack (newTrack);
}

// Shares the track, list and values of the other object but neither adds itself as a listener nor
// copies the registered flag.
PMarkerMatrixDef::PMarkerMatrixDef (const PMarkerMatrixDef& other)
: UMatrixDef (other), ITransportDisplay (other), track (other.track), list (other.list), timeFormat (other.timeFormat),
  cycleOnLocate (other.cycleOnLocate), editedMarker (other.editedMarker), currentMarker (other.currentMarker),
  pinnedMarker (other.pinnedMarker), typeFilter (other.typeFilter), followTransport (other.followTransport),
  syncProjectSelection (other.syncProjectSelection), deviceBackground (other.deviceBackground)
{
}

// Undoes what the constructor, setTrack and setView added; an instance that never registered has
// nothing to remove.
PMarkerMatrixDef::~PMarkerMatrixDef ()
{
	if (!registered)
		return;
	if (TransportDevice* device = TransportDevice::instance ())
		device->removeTransportDisplay (this);
	if (cycleOnLocate)
		cycleOnLocate->removeDependent (this);
	if (timeFormat)
		timeFormat->removeDependent (this);
	if (track && track->getChildNode ())
		track->getChildNode ()->removeDependent (this);
	if (list)
		list->removeDependent (this);
	if (view)
		view->removeDependent (this);
	if (viewColumns)
		viewColumns->removeDependent (this);
}

FilteredMarkerList* PMarkerMatrixDef::findMarkerList (MMarkerTrackEvent* track)
{
	return MarkerListAccessor::getFilteredList (track);
}

// Null and the present track are ignored, so the table keeps its last track when a project has
// none to offer.
void PMarkerMatrixDef::setTrack (MMarkerTrackEvent* newTrack)
{
	if (!newTrack || newTrack == track.get ())
		return;
	// Has to happen before the reference is replaced, as the old node is reached only through the
	// old track.
	if (track && track->getChildNode ())
		track->getChildNode ()->removeDependent (this);
	track = IPtr<MMarkerTrackEvent>::share (newTrack);
	if (track->getChildNode ())
		track->getChildNode ()->addDependent (this);
	if (FilteredMarkerList* found = findMarkerList (newTrack))
	{
		if (list)
			list->removeDependent (this);
		list = IPtr<FilteredMarkerList>::share (found);
		// Filtered before this object listens to the list, so the change does not come back as a
		// notice; the refresh below picks it up.
		list->setTypeFilter (typeFilter);
		list->addDependent (this);
	}
	// Markers of the old track must not be compared with those of the new list, so both are
	// forgotten before refresh looks for the current one.
	currentMarker = nullptr;
	pinnedMarker = nullptr;
	refresh ();
	syncSelection ();
}

PMarkerAttributeSettings* PMarkerMatrixDef::settings () const
{
	return getMarkerAttributeSettings (markerRootOf (track.get ()));
}

const TTimeDomain& PMarkerMatrixDef::displayDomain () const
{
	return timeFormat ? timeFormat->getTimeDomain () : secondsDomain;
}

MMarkerEvent* PMarkerMatrixDef::markerAt (int32 row) const
{
	return list ? list->at (row) : nullptr;
}

void PMarkerMatrixDef::setTypeFilter (int32 kind)
{
	if (kind == typeFilter)
		return;
	// Remembered even without a list, because setTrack applies it to the list it finds later.
	typeFilter = kind;
	if (list)
		list->setTypeFilter (kind);
	refresh ();
}

void PMarkerMatrixDef::setSyncSelection (bool on)
{
	const bool switchedOn = on && !syncProjectSelection;
	syncProjectSelection = on;
	// The two choices agree from the moment the switch is on: a row chosen
	// before would stay chosen beside a project with nothing chosen.
	if (switchedOn)
		syncSelection ();
}

// Carries the choice from the project to the table; pushSelectionToProject is the opposite
// direction.
void PMarkerMatrixDef::syncSelection ()
{
	if (syncProjectSelection && list)
		list->syncSelectionFromProject ();
}

// The millisecond is converted as the difference of two points, so a constant offset between the
// domains drops out. In a domain of 1000 units per second the tolerance is 1: starts at 500 and
// 500.4 belong together, 500 and 502 do not. The equality test still holds if the tolerance comes
// out as zero.
bool PMarkerMatrixDef::startsTogether (MMarkerEvent* a, MMarkerEvent* b) const
{
	if (!a || !b)
		return false;
	const TTimeDomain& domain = trackDomainOf (track.get ());
	const double tolerance = TTimeDomain::convert (secondsDomain, domain, kSameStartSeconds) -
	                         TTimeDomain::convert (secondsDomain, domain, 0.);
	return a->getStart () == b->getStart () || std::fabs (a->getStart () - b->getStart ()) < std::fabs (tolerance);
}

// Picks the marker for a transport position. A pinned marker wins only while the list still
// contains it and it starts together with the one found; otherwise the pin is dropped until the
// next click on an arrow cell. The list is asked before startsTogether reads the pinned marker,
// which may have left the list.
void PMarkerMatrixDef::computeCurrent (double seconds)
{
	MMarkerEvent* found = list ? list->findMarkerAt (TTime (secondsDomain, seconds)) : nullptr;
	// Several markers at one place: the one the user clicked keeps the arrow.
	if (pinnedMarker && list && list->contains (pinnedMarker) && startsTogether (found, pinnedMarker))
	{
		currentMarker = pinnedMarker;
		return;
	}
	pinnedMarker = nullptr;
	currentMarker = found;
}

void PMarkerMatrixDef::positionChanged (double seconds)
{
	// Nothing is missed without a view, since setView refreshes and computes the current marker
	// then.
	if (!view)
		return;
	MMarkerEvent* before = currentMarker;
	computeCurrent (seconds);
	if (currentMarker == before)
		return;
	// The former marker may have been removed meanwhile, so its row is looked up only if the list
	// still has it.
	if (before && list && list->contains (before))
		view->invalidateRow (list->indexOf (before));
	if (!currentMarker || !list)
		return;
	const int32 row = list->indexOf (currentMarker);
	view->invalidateRow (row);
	// An open cell editor stops the scrolling, so the cell being edited is not moved away.
	if (followTransport && !view->getCellEditor ())
		view->makeCellVisible (0, row);
}

void PMarkerMatrixDef::updateCurrentRow ()
{
	if (view && currentMarker && list && list->contains (currentMarker))
		view->invalidateRow (list->indexOf (currentMarker));
}

// Brings the view in line with the list after a change of its content, order or filter. The
// current marker is computed even without a view.
void PMarkerMatrixDef::refresh ()
{
	TransportDevice* device = TransportDevice::instance ();
	computeCurrent (device ? device->getPositionSeconds () : 0.);
	if (!view)
		return;
	// Rows may have moved under the editor, so it is closed before the rows change.
	if (view->getCellEditor ())
		view->setCellEditor (nullptr, false);
	const int32 focus = view->getFocusRow ();
	// Focus stays only on a selected row; rowDeselected keeps the same rule.
	if (focus >= 0 && !isRowSelected (focus))
		view->setFocusRowAndAnchor (-1);
	const int32 count = list ? list->count () : 0;
	// With an equal count the rows may still hold other markers, so they are redrawn; row -1 is
	// used for all of them.
	if (view->getRowCount () == count)
		view->invalidateRow (-1);
	else
		view->setRowCount (count);
}

// Moves the transport to a marker. With a modifier key held on a marker that has a length, only
// the cycle is set and the position stays.
void PMarkerMatrixDef::locateTo (MMarkerEvent* marker)
{
	TransportDevice* device = TransportDevice::instance ();
	if (!marker || !device)
		return;
	const TTimeDomain& domain = trackDomainOf (track.get ());
	const TTime start (domain, marker->getStart ());
	const TTime end (domain, marker->getStart () + marker->getLength ());
	UController* controller = UController::instance ();
	if (controller && controller->getModifiers () != 0 && !marker->isZeroLength ())
	{
		device->setCycle (start, end);
		return;
	}
	// Already there, no command is sent, and so no position notice can be expected; editCell
	// allows for that.
	if (std::fabs (device->getPositionSeconds () - start.seconds ()) > 1e-9)
		device->locate (start, TransportDevice::kLocateCommand);
	if (cycleOnLocate && cycleOnLocate->getValue () > 0)
		device->setCycle (start, end);
}

void PMarkerMatrixDef::selectOnlyRow (int32 row)
{
	if (view)
	{
		view->deselectAll ();
		view->select (row);
	}
	else if (list)
		list->selectOnly (row);
}

// ---- drawing ----

void PMarkerMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	MMarkerEvent* marker = markerAt (row);
	if (!marker)
		return;
	// Text is inset by 3 on the left and times by 7 on the right: a cell from 100 to 180 gives 103
	// to 180 and 100 to 173. The cell editors use the same insets, so change them together or
	// values jump when an editor opens.
	const URect text (cell.left + 3, cell.top, cell.right, cell.bottom);
	const URect time (cell.left, cell.top, cell.right - 7, cell.bottom);
	const TTimeDomain& domain = trackDomainOf (track.get ());
	const bool range = !marker->isZeroLength ();
	switch (column)
	{
	case PMarkerViewOptions::kArrowColumn:
		if (marker == currentMarker)
		{
			// A solid arrow while locating also sets the cycle.
			const bool solid = cycleOnLocate && cycleOnLocate->getValue () > 0;
			port.drawString (solid ? u"\u25B6" : u"\u25B7", URect (cell.left + 1, cell.top, cell.right, cell.bottom), 1, 0);
		}
		break;
	case PMarkerViewOptions::kIdColumn:
	{
		// Brackets tell a marker with a length from a point: [3] against 3. They are left out when
		// the filter shows cycle markers, where they would tell nothing.
		String id;
		id.format (range && typeFilter != FilteredMarkerList::kCycleMarkers ? "[%d]" : "%d", (int)marker->getId ());
		id.toWideString ();
		port.drawString (id.text16 (), text, 1, 0);
		break;
	}
	case PMarkerViewOptions::kPositionColumn:
		port.drawString (timeText (TTime (domain, marker->getStart ()), displayDomain (), false).text16 (), time, 2, 0);
		break;
	case PMarkerViewOptions::kEndColumn:
		// End and length stay blank for a marker without length, and editCell opens no editor for
		// them.
		if (range)
			port.drawString (
			    timeText (TTime (domain, marker->getStart () + marker->getLength ()), displayDomain (), false).text16 (),
			    time, 2, 0);
		break;
	case PMarkerViewOptions::kLengthColumn:
		if (range)
			port.drawString (timeText (TTime (domain, marker->getLength ()), displayDomain (), true).text16 (), time, 2, 0);
		break;
	case PMarkerViewOptions::kRowCountColumn:
	{
		String number;
		number.format ("%i", (int)(row + 1));
		number.toWideString ();
		port.drawString (number.text16 (), text, 1, 0);
		break;
	}
	case PMarkerViewOptions::kDescriptionColumn:
		if (marker->getNodeName () && marker->getNodeName ()[0])
			port.drawString (marker->getNodeName (), text, 1, 0);
		break;
	default:
	{
		// The columns from kFirstAttributeColumn on are user attributes, numbered from zero in the
		// catalogue; a column without an ID there stays blank.
		PMarkerAttributeSettings* catalogue = settings ();
		const char8* id = catalogue ? catalogue->getIDString (column - PMarkerViewOptions::kFirstAttributeColumn) : nullptr;
		if (!id)
			break;
		FVariant value;
		const bool present = getMarkerUserValue (marker, id, value, catalogue);
		switch (catalogue->getTypeOf (id))
		{
		case kMarkerAttributeYesNo:
		{
			// The box is at most 12 wide and centred in height: a cell 20 high gives side 12 and 4
			// above it, a cell 14 high gives side 10 and 2 above it.
			const int32 side = std::min (cell.getHeight () - 4, 12);
			const URect box (cell.left + 4, cell.top + (cell.getHeight () - side) / 2, cell.left + 4 + side,
			                 cell.top + (cell.getHeight () - side) / 2 + side);
			// The frame is drawn without a value too, so an attribute never set looks like "no".
			port.frameRect (box);
			if (present && value.kind () == FVariant::kInteger && value.intValue != 0)
			{
				port.moveTo (UPoint (box.left + 2, box.top + side / 2));
				port.lineTo (UPoint (box.left + side / 2 - 1, box.bottom - 3));
				port.lineTo (UPoint (box.right - 2, box.top + 2));
			}
			break;
		}
		case kMarkerAttributeNumber:
			if (present)
				port.drawString (numberText ("%g", value.floatValue).text16 (), text, 1, 0);
			break;
		default:
			if (present && value.kind () == FVariant::kString16)
				port.drawString (value.string16, text, 1, 0);
			break;
		}
		// Comes after the drawing, which still reads the string out of the value.
		value.clear ();
		break;
	}
	}
}

void PMarkerMatrixDef::setupColors ()
{
	setColorByName (UMatrixView::kBackColor, deviceBackground ? "deviceWindowBack" : "mbCommonMvBackColor");
	setColorByName (UMatrixView::kForeColor, "mbCommonMvForeColor");
	setColorByName (UMatrixView::kSelectColor, "mbResultMvSelectColor");
	setColorByName (UMatrixView::kSelectTextColor, "mbCommonMvSelectTextColor");
	setColorByName (UMatrixView::kSortedTextColor, "mbCommonMvSortedTextColor");
	setColorByName (UMatrixView::kLineColor1, "mbCommonMvLine1Color");
	setColorByName (UMatrixView::kFocusColor, "mbResultMvFocusColor");
	// Takes the selection colour, so the focused row looks like other selected rows while the view
	// lacks the focus.
	setColorByName (UMatrixView::kFocusColorUnfocused, "mbResultMvSelectColor");
}

// ---- editing ----

void PMarkerMatrixDef::editText (const URect& cell, const char16* text, int32 tag)
{
	// The tag given to editValue is what commitEdit later reads to tell which field was edited.
	auto value = IPtr<UStringValue>::adopt (new UStringValue (text));
	auto* edit = new UTextEdit (cell, 0, value.get (), nullptr, -1);
	edit->setAlignment (1);
	editValue (value.get (), tag, true, cell, edit);
}

void PMarkerMatrixDef::editTime (const URect& cell, double local, int32 tag, bool length)
{
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (displayDomain (), length));
	if (length)
		value->setLength (true);
	// The number is in the track's domain while the value shows it in the display domain;
	// commitEdit converts back with valueIn.
	value->setTime (TTime (trackDomainOf (track.get ()), local));
	const URect inner (cell.left, cell.top, cell.right - 7, cell.bottom);
	auto* control = new TTimeControl (inner, 0, value.get (), -1);
	editValue (value.get (), tag, true, inner, control);
}

bool PMarkerMatrixDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (row < 0 || column < 0)
		return false;
	MMarkerEvent* marker = markerAt (row);
	if (!marker)
		return false;
	// Held by reference, so the edit still meets the right marker when sorting or filtering
	// changes the rows before it is committed.
	editedMarker = IPtr<MMarkerEvent>::share (marker);
	// Where this is returned no editor opens: a click counts as handled, a key does not.
	const bool notEditable = !byKeyboard;
	// Handled before the lock is checked, so a locked track can still be used for locating.
	if (column == PMarkerViewOptions::kArrowColumn || column == PMarkerViewOptions::kRowCountColumn)
	{
		selectOnlyRow (row);
		if (byKeyboard)
			return false;
		if (column == PMarkerViewOptions::kArrowColumn)
		{
			// Pinned before locating, so a position notice sent while locating already finds the
			// pin.
			pinnedMarker = marker;
			locateTo (marker);
			TransportDevice* device = TransportDevice::instance ();
			// If the transport stood at this place already, locateTo sends no command. The arrow
			// is then moved by hand from another marker at the same place to the clicked one.
			if (currentMarker && startsTogether (currentMarker, pinnedMarker))
				positionChanged (device ? device->getPositionSeconds () : 0.);
		}
		return true;
	}
	if (!track || track->isLocked ())
		return false;
	if (column >= PMarkerViewOptions::kFirstAttributeColumn)
	{
		editAttribute (cell, column, row, byKeyboard);
		return true;
	}
	switch (column)
	{
	case PMarkerViewOptions::kPositionColumn:
		selectOnlyRow (row);
		if (!canMoveMarker (marker))
			return notEditable;
		editTime (cell, marker->getStart (), kPositionTag, false);
		return true;
	case PMarkerViewOptions::kEndColumn:
		selectOnlyRow (row);
		if (marker->isZeroLength ())
			return notEditable;
		editTime (cell, marker->getStart () + marker->getLength (), kEndTag, false);
		return true;
	case PMarkerViewOptions::kLengthColumn:
		selectOnlyRow (row);
		if (marker->isZeroLength ())
			return notEditable;
		editTime (cell, marker->getLength (), kLengthTag, true);
		return true;
	case PMarkerViewOptions::kDescriptionColumn:
		if (!marker->canMove ())
			return notEditable;
		selectOnlyRow (row);
		editText (URect (cell.left + 3, cell.top, cell.right, cell.bottom), marker->getNodeName (), kDescriptionTag);
		return true;
	case PMarkerViewOptions::kIdColumn:
	{
		selectOnlyRow (row);
		if (!marker->canMove ())
			return true;
		String id;
		id.format ("%d", (int)marker->getId ());
		id.toWideString ();
		editText (URect (cell.left + 3, cell.top, cell.right, cell.bottom), id.text16 (), kIdTag);
		return true;
	}
	default: return notEditable;
	}
}

// A yes/no attribute is switched at once without an editor, and by mouse only; other types open a
// text editor whose result goes to commitEdit.
void PMarkerMatrixDef::editAttribute (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	PMarkerAttributeSettings* catalogue = settings ();
	const char8* id = catalogue ? catalogue->getIDString (column - PMarkerViewOptions::kFirstAttributeColumn) : nullptr;
	MMarkerEvent* marker = markerAt (row);
	if (!id || !marker)
		return;
	FVariant value;
	const bool present = getMarkerUserValue (marker, id, value, catalogue);
	const int32 type = catalogue->getTypeOf (id);
	if (type == kMarkerAttributeYesNo)
	{
		const bool wasYes = present && value.kind () == FVariant::kInteger && value.intValue > 0;
		value.clear ();
		if (byKeyboard || !list)
			return;
		// One step for every selected marker: the opposite of the clicked one.
		CmArray selected;
		// All take the same new value: with yes, no, no selected, a click on the first sets all
		// three to no. A click on a row outside the selection changes that marker alone and leaves
		// the selection as it is.
		list->collectSelected (selected);
		if (!list->isSelected (row))
		{
			selected.removeAll ();
			selected.add (marker);
		}
		auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		const String key (id);
		for (int32 i = 0; i < selected.size (); i++)
			if (auto* one = FCast<MMarkerEvent> (static_cast<CmObject*> (selected.at (i))))
				macro->addCommand (new MChangeAttributeCommand (one, key.text8 (), FVariant (int64 (wasYes ? 0 : 1)), catalogue));
		if (macro->countCommands () > 0)
			macro->submit (getTranslatedLiteral ("Edit Marker Attribute"), markerRootOf (track.get ()));
		if (view)
			view->invalidateRow (-1);
		return;
	}
	selectOnlyRow (row);
	String text;
	// The editor shows six decimals where the cell shows the short form: 0.500000 against 0.5.
	if (present && type == kMarkerAttributeNumber)
		text = numberText ("%f", value.floatValue);
	else if (present && value.kind () == FVariant::kString16)
		text.assign (value.string16);
	value.clear ();
	text.toWideString ();
	// The column itself serves as the tag; commitEdit subtracts kFirstAttributeColumn again to
	// find the attribute.
	editText (URect (cell.left + 3, cell.top, cell.right, cell.bottom), text.text16 () ? text.text16 () : u"", column);
}

// Takes over the caller's reference to a new command and gives it up on return.
void PMarkerMatrixDef::submit (MCommand* command, const char8* title)
{
	auto held = IPtr<MCommand>::adopt (command);
	held->submit (getTranslatedLiteral (title), markerRootOf (track.get ()));
}

void PMarkerMatrixDef::commitEdit (UValue* value)
{
	// A reference of its own, since the command can bring notices back into this object before the
	// commit is finished.
	IPtr<MMarkerEvent> marker = editedMarker;
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (!value || !marker || !node)
		return;
	const int32 tag = value->getTag ();
	const TTimeDomain& domain = trackDomainOf (track.get ());
	auto* timeValue = FCast<TTimeValue> (value);
	auto* textValue = FCast<UStringValue> (value);
	String text;
	if (textValue)
	{
		// Kept wide for the comparison and the commands; the branches that parse a number switch
		// to multi-byte text for it.
		text = textValue->getText ();
		text.toWideString ();
	}
	switch (tag)
	{
	case kIdTag:
	{
		text.toMultiByte ();
		// Text without a number reads as 0 and is raised to 1; 20000 is lowered to 10000.
		const long id = std::strtol (text.text8 () ? text.text8 () : "", nullptr, 10);
		submit (new MMarkerIdCommand (marker.get (), track.get (), (int32)std::clamp<long> (id, 1, 10000), nullptr),
		        "Set ID");
		break;
	}
	case kPositionTag:
		// Asked again, because the marker's state may have changed while the editor was open.
		if (timeValue && canMoveMarker (marker.get ()))
		{
			const double start = timeValue->getTime ().valueIn (domain);
			if (start != marker->getStart ())
				submit (new MMoveInsideCommand (marker.get (), node, marker->getPriority (), marker->getVertical (), start),
				        "Move Events");
		}
		break;
	case kEndTag:
	case kLengthTag:
		if (timeValue && !marker->isZeroLength ())
		{
			const double edited = timeValue->getTime ().valueIn (domain);
			// An edited end keeps the start and changes the length: with the start at 10, an end
			// of 16 gives length 6, while an end of 9 gives -1 and is refused below.
			const double length = tag == kEndTag ? edited - marker->getStart () : edited;
			auto* listNode = FCast<MListNode> (node);
			if (listNode && length > 0 && length != marker->getLength ())
				submit (new MLengthCommand (marker.get (), listNode, length),
				        tag == kEndTag ? "Set Marker End" : "Set Marker Length");
		}
		break;
	case kDescriptionTag:
		// A missing name counts as an empty one, so leaving an unnamed marker's editor empty
		// submits nothing.
		if (textValue && !(text == ConstString (marker->getNodeName () ? marker->getNodeName () : u"")))
			submit (new MRenameCommand (marker.get (), text.text16 () ? text.text16 () : u"", node), "Rename Marker");
		break;
	default:
	{
		PMarkerAttributeSettings* catalogue = settings ();
		const char8* id = catalogue ? catalogue->getIDString (tag - PMarkerViewOptions::kFirstAttributeColumn) : nullptr;
		if (!id || tag < PMarkerViewOptions::kFirstAttributeColumn)
			break;
		const String key (id);
		// Stays empty when the text was cleared, and the command is then given an empty value.
		FVariant edited;
		if (catalogue->getTypeOf (key.text8 ()) == kMarkerAttributeYesNo)
			edited = FVariant (int64 (value->getValue ()));
		else if (!text.isEmpty ())
		{
			if (catalogue->getTypeOf (key.text8 ()) == kMarkerAttributeNumber)
			{
				text.toMultiByte ();
				edited = FVariant (std::strtod (text.text8 (), nullptr));
				text.toWideString ();
			}
			else
				edited = FVariant (text.text16 ());
		}
		submit (new MChangeAttributeCommand (marker.get (), key.text8 (), edited, catalogue), "Edit Marker Attribute");
		edited.clear (); // the command took what it needs
		break;
	}
	}
	// From here on updateFrom ignores value notices until editCell names a marker again.
	editedMarker = nullptr;
}

// ---- selection ----

void PMarkerMatrixDef::rowSelected (int32 row)
{
	if (!list)
		return;
	// Read before the row is added: the first row selected takes the focus and anchor, further
	// rows leave them where they are.
	const bool hadSelection = list->hasSelection ();
	// The list reports the change while select runs. The flag makes updateFrom skip that notice,
	// which would refresh the whole table for one row; the steps below do what is needed instead.
	selfSelecting = true;
	list->select (row);
	selfSelecting = false;
	if (view)
	{
		if (!hadSelection || view->getFocusRow () < 0)
			view->setFocusRowAndAnchor (row);
		view->invalidateRow (row);
	}
	pushSelectionToProject ();
}

void PMarkerMatrixDef::rowDeselected (int32 row)
{
	if (!list)
		return;
	selfSelecting = true;
	list->deselect (row);
	selfSelecting = false;
	if (view)
	{
		if (view->getFocusRow () == row)
			view->setFocusRowAndAnchor (-1);
		view->invalidateRow (row);
	}
	pushSelectionToProject ();
}

bool PMarkerMatrixDef::isRowSelected (int32 row)
{
	return list && list->isSelected (row);
}

bool PMarkerMatrixDef::selectAll ()
{
	// The flag stays off here, so the list's notice passes through updateFrom, which refreshes the
	// rows and passes the selection on to the project.
	if (list)
		list->selectAll ();
	return true;
}

bool PMarkerMatrixDef::deselectAll ()
{
	if (list)
		list->deselectAll ();
	return true;
}

bool PMarkerMatrixDef::getRowText (int32 row, String& text)
{
	MMarkerEvent* marker = markerAt (row);
	if (!marker)
		return false;
	text.assign (marker->getNodeName () ? marker->getNodeName () : u"");
	return true;
}

void PMarkerMatrixDef::setView (UMatrixView* newView)
{
	if (view)
		view->removeDependent (this);
	// The columns belong to the old view, so they are let go before the base class changes it. The
	// new view may be null, and then nothing is left attached.
	if (viewColumns)
		viewColumns->removeDependent (this);
	viewColumns = nullptr;
	UMatrixDef::setView (newView);
	if (!view)
		return;
	// Focus goes to a selected row before the refresh, which would clear it from an unselected
	// one.
	if (list && list->getFirstSelected () >= 0)
		view->setFocusRowAndAnchor (list->getFirstSelected ());
	refresh ();
	view->addDependent (this);
	viewColumns = IPtr<UColumnList>::share (view->getColumns ());
	if (viewColumns)
		viewColumns->addDependent (this);
}

// Sends the table's selection to the project window, but only if a listed marker differs from it.
// This ends the round trip: after a selection taken from the project both sides agree, and the
// resulting list notice sends nothing back.
void PMarkerMatrixDef::pushSelectionToProject ()
{
	if (!syncProjectSelection || !list)
		return;
	bool differs = false;
	for (int32 i = 0; i < list->count () && !differs; i++)
		differs = list->at (i)->isSelected () != list->isSelected (i);
	if (!differs)
		return;
	UWindow* window = projectWindowOf (markerRootOf (track.get ()));
	if (!window)
		return;
	auto selected = IPtr<CmArray>::adopt (new CmArray);
	list->collectSelected (*selected);
	auto message = IPtr<FMessage>::adopt (new FMessage ("Select Objects"));
	message->setObject ("List", selected.get ());
	window->handleMessage (message.get ());
}

UWindow* PMarkerMatrixDef::projectWindowOf (MRoot* root)
{
	FUnknown* face = root ? root->getProjectWindow () : nullptr;
	FObject* object = nullptr;
	if (!face || face->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the desktop keeps its window
	return dynamic_cast<UWindow*> (object);
}

// ---- notifications ----

void PMarkerMatrixDef::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || message == kDestroyed)
		return UMatrixDef::updateFrom (sender, message);
	if (track && sender == track->getChildNode ())
	{
		MRoot* root = markerRootOf (track.get ());
		// The project may have another marker track by now; if it is still the same one, setTrack
		// returns at once.
		if (view && root)
			setTrack (FCast<MMarkerTrackEvent> (root->getMarkerTrack ()));
		return;
	}
	if (timeFormat && sender == timeFormat.get ())
	{
		// Stored times do not depend on the display format, so redrawing is enough.
		if ((timeFormat->getFlags () & PTimeScale::kDisplayChanged) && view)
			view->invalidateRow (-1);
		return;
	}
	if (cycleOnLocate && sender == cycleOnLocate.get ())
	{
		// The switch only changes the arrow between solid and hollow, which concerns a single row.
		updateCurrentRow ();
		return;
	}
	if (list && sender == list.get ())
	{
		if (selfSelecting)
			return;
		// Rows are brought up to date before others are told of the change.
		refresh ();
		if (message == FilteredMarkerList::kSelectionChanged)
			pushSelectionToProject ();
		notifyChanged (kChanged);
		return;
	}
	if (viewColumns && sender == viewColumns.get ())
	{
		UColumnList* columns = viewColumns.get ();
		// The list holds the row order, so it is rebuilt first and the view follows.
		if (columns->hasFlag (UColumnList::kSortColumnChanged | UColumnList::kSortDirectionChanged) && list)
		{
			list->rebuild ();
			refresh ();
		}
		return;
	}
	// A value whose target is this object comes from a cell editor; without a marker under edit it
	// is ignored.
	if (auto* value = FCast<UValue> (sender); value && value->getTargetObject () == this)
	{
		if (view && editedMarker)
			commitEdit (value);
		return;
	}
	UMatrixDef::updateFrom (sender, message);
}

int32 PMarkerMatrixDef::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Selection Changed"))
	{
		// The project's selection changed, so the table takes it over if the two are kept in step;
		// the message counts as handled either way.
		syncSelection ();
		return 1;
	}
	return UMatrixDef::handleMessage (message);
}
