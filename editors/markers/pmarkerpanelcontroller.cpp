/*
 * Runs the marker window: a container of tagged values backs its buttons and menus, and a matrix
 * definition draws the track's shared filtered marker list as a table. A control changes a value,
 * the value notifies updateFrom, and its tag picks the action; inserting, removing and moving then
 * go to the project as commands. Messages and menu commands arrive through handleControllerMessage
 * instead and end in the same methods. The controller is registered as a dependent of the track's
 * node, of its filtered list and of the table definition, so a change of track has to take the old
 * registrations off before the new ones go on. The table may not exist yet, so the code that uses
 * it tests for null first.
 */
#include "editors/markers/pmarkerpanelcontroller.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "editors/markers/pmarkermatrixdef.h"
#include "editors/markers/pmarkerpanelmenus.h"
#include "editors/markers/puserattributecontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mdatanode.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkerlist.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmarkertrackhelpers.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "transport/tgtransport.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PMarkerPanelController, &FController::metaClass, 1);

namespace
{

constexpr const char8* kValueAttributes = "ValueAttributes";
// Lower bound of the row height, and the height used when there is no current scheme.
constexpr int32 kTableRowHeight = 16;
// Row lines, a single selection of rows kept by the definition, cell focus,
// keyboard selection.
constexpr uint64 kTableStyle = UScrollView::kTitle | UScrollView::kHScroll | UScrollView::kVScroll | UMatrixView::kHLines | UMatrixView::kVLines | UMatrixView::kSelect |
                               UMatrixView::kDefinitionSelection | UMatrixView::kCellFocus |
                               UMatrixView::kKeySelection;

// Pairs a stored attribute name with the tag of the value it holds, so that storing and restoring
// walk the same table and cannot drift apart.
struct StateKey
{
	const char8* name;
	int32 tag;
};
// The names are keys in the user's saved settings: renaming one makes the state stored under the
// old name go unread. Restoring notifies in this order.
constexpr StateKey kStateKeys[] = {{"Filter", PMarkerPanelController::kTypeSelect},
                                   {"FollowProject", PMarkerPanelController::kFollowProject},
                                   {"DetailsExpandState", PMarkerPanelController::kDetailsExpand},
                                   {"DetailsExpand2State", PMarkerPanelController::kDetailsExpand2},
                                   {"SyncProjectSelection", PMarkerPanelController::kSyncProjectSelection}};

// A track is tied to its project through its child node, so a null track or one without that node
// has no root.
MRoot* panelRootOf (MEvent* track)
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	return node ? MCommandSupport::rootOf (node) : nullptr;
}

// The transport device goes first and the current transport is the fallback; with neither, the
// position is 0. The result is in seconds, so callers convert it to the domain of the marker node
// before comparing it with marker starts.
double transportSeconds ()
{
	if (TransportDevice* device = TransportDevice::instance ())
		return device->getPositionSeconds ();
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getPositionSeconds () : 0.;
}

} // namespace

ONE_TIME_STARTUP (markerPanelSettingsHook, "PMarkerPanelController", 50)
{
	PMarkerPanelController::ensureSettingsDefaults ();
	return true;
}

// Writes a default only where the user's settings have no entry yet, so running it at each start
// leaves a stored choice alone.
void PMarkerPanelController::ensureSettingsDefaults ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, kSettingsVersion, true))
	{
		group->setIntIfAbsent ("FollowProject", 1);
		group->setIntIfAbsent ("SyncProjectSelection", 1);
	}
}

PMarkerPanelController::PMarkerPanelController (MEvent* markerTrack, PTimeScale* scale)
: values (IPtr<UValueContainer>::adopt (new UValueContainer)), timeScale (IPtr<PTimeScale>::share (scale))
{
	// The order matters: the root is found through the track, createValues hands the root to its
	// menus, and followTrack sets the enabled state of buttons that createValues must have made.
	// An event that is not a marker track leaves the track null, which the methods below test for.
	track = IPtr<MMarkerTrackEvent>::share (FCast<MMarkerTrackEvent> (markerTrack));
	root = IPtr<MRoot>::share (panelRootOf (track.get ()));
	createValues ();
	followTrack (true);
}

PMarkerPanelController::~PMarkerPanelController ()
{
	// The view holds its own reference on the definition and may outlive this object, so the
	// definition must not keep it as a dependent.
	if (listDefinition)
		listDefinition->removeDependent (this);
	followTrack (false);
	// Controls can still hold these values after the controller is gone. Clearing the target keeps
	// a late change from calling into a destroyed object; the tag is passed back unchanged.
	for (int32 i = 0; values && i < values->getCount (); i++)
		if (UValue* value = values->getValueAt (i))
			value->setTarget (nullptr, value->getTag (), false);
}

MEvent* PMarkerPanelController::getMarkerTrack () const
{
	return track.get ();
}

// Adds or removes this object as a dependent of the current track's list and node. It works on
// whatever track is set at the time, so switching means calling it with false, replacing the
// track, then calling it with true.
void PMarkerPanelController::followTrack (bool on)
{
	if (watchedList)
		watchedList->removeDependent (this);
	watchedList = nullptr;
	if (on)
		if (FilteredMarkerList* list = MarkerListAccessor::getFilteredList (track.get ()))
		{
			watchedList = IPtr<FilteredMarkerList>::share (list);
			list->addDependent (this);
		}
	// Comes after the list is taken, since the buttons are enabled from that list's selection.
	if (on)
		updateSelectionButtons ();
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (!node)
		return;
	if (on)
		node->addDependent (this);
	else
		node->removeDependent (this);
}

// Remove and Move act on the selection, so both are greyed while nothing is selected or there is
// no list.
void PMarkerPanelController::updateSelectionButtons ()
{
	const bool selected = watchedList && watchedList->hasSelection ();
	values->setEnabled (kRemoveMarker, selected);
	values->setEnabled (kMoveMarker, selected);
}

void PMarkerPanelController::createValues ()
{
	UValueContainer& v = *values;
	v.addBoolValue (this, kFollowProject, "FollowProjectButton")->setValue (1);
	v.addBoolValue (this, kDetailsExpand, "DetailsExpandState");
	v.addBoolValue (this, kDetailsExpand2, "DetailsExpand2State");
	auto* type = static_cast<UStringListValue*> (v.addStringListValue (this, kTypeSelect, "TypeSelectMenu"));
	// The position in this list is the filter number passed to setTypeFilter: 0 all, 1 position
	// markers, 2 cycle markers. Entries must stay in this order.
	type->appendString (getTranslatedLiteral ("All"));
	type->appendString (getTranslatedLiteral ("Markers"));
	type->appendString (getTranslatedLiteral ("Cycle Markers"));
	v.addValue (new TrackSelectValue (root.get ()), this, kTrackSelect, "TrackSelectMenu");
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (root.get ());
	v.addValue (new MarkerAttributeConfigurationValue (settings, false), this, kConfigureAttributes,
	            "ConfigureAttributes");
	v.addValue (new MarkerAttributeConfigurationValue (settings, true), this, kConfigureAttributesDetails,
	            "ConfigureAttributesDetails");
	v.addBoolValue (this, kResetAllFilters, "ResetAllFilters");
	v.setEnabled (kResetAllFilters, false);
	v.addValue (new MarkerFunctionMenuValue (root.get ()), this, kFunctionMenu, "markerFunctionMenu");
	// Tags are given out by counting up from kAddMarker, so the names must stand in the order of
	// the tags: "removeMarker" at index 2 gets kAddMarker + 2. The function menu also relies on
	// this run of tags.
	const char8* buttons[] = {"addMarker", "addCycleMarker", "removeMarker", "moveMarker", "reassignMarker",
	                          "reassignCycleMarker"};
	for (int32 i = 0; i < 6; i++)
		v.addBoolValue (this, kAddMarker + i, buttons[i]);
	// No cycle marker is made from the window (see insertMarker): a control
	// bound to it shows greyed.
	v.setEnabled (kAddCycleMarker, false);
	v.addBoolValue (this, kSyncProjectSelection, "syncProjectSelection");
}

// Two names are answered with values owned elsewhere, so that a control here and one in another
// window share one state. They are not in this container, so updateFrom does not act on them.
UValue* PMarkerPanelController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "setCycleOnLocateMarker") == 0)
	{
		TransportDevice* device = TransportDevice::instance ();
		return device ? device->getValueByPath (name) : nullptr;
	}
	if (std::strcmp (name, "showIdOnTrackView") == 0)
	{
		PMarkerAttributeSettings* settings = getMarkerAttributeSettings (root.get ());
		return settings ? settings->getShowIdValue () : nullptr;
	}
	return values->findValue (name);
}

// Builds the view for the skin element named "MarkerTable" and returns null for other elements, or
// when there is no track or no attribute settings. Each call makes a new definition, which
// replaces the previous one as the target of this controller's settings.
CmObject* PMarkerPanelController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (!node || node->name != "MarkerTable")
		return nullptr;
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (root.get ());
	if (!track || !settings)
		return nullptr;
	// One table serves two places; the skin property picks which of the project's two column lists
	// it shows.
	const bool inspector = node->getPropertyBool ("useInspectorColumns", false);
	UColumnList* columns = inspector ? settings->getInspectorColumns () : settings->getListColumns ();
	if (listDefinition)
		listDefinition->removeDependent (this);
	listDefinition = IPtr<PMarkerMatrixDef>::adopt (new PMarkerMatrixDef (track.get (), timeScale.get (), false, false));
	// The definition starts with its own defaults, and updateFrom skips these values while no
	// table exists, so their present state has to be handed over here.
	listDefinition->setSyncSelection (values->getIntValue (kSyncProjectSelection) > 0);
	listDefinition->setFollowTransport (values->getIntValue (kFollowProject) > 0);
	const int32 filter = values->getIntValue (kTypeSelect);
	if (filter >= 0 && filter <= 2)
		listDefinition->setTypeFilter (filter);
	listDefinition->addDependent (this);
	// The function menu keeps the first definition it was given; a table created later does not
	// replace it.
	if (auto* functions = FCast<MarkerFunctionMenuValue> (values->findValueByTag (kFunctionMenu)))
		if (!functions->getDefinition ())
			functions->setDefinition (listDefinition.get ());
	int32 edges[4];
	node->getRect (edges);
	// The view takes a reference on the definition of its own.
	listDefinition->addRef ();
	auto* view = new UMatrixView (URect (edges[0], edges[1], edges[2], edges[3]), kTableStyle, listDefinition.get (),
	                              columns, -1, 0);
	// The scheme can raise the height but not go below the minimum: a scheme size of 20 gives 20,
	// a size of 12 gives 16.
	const int32 rowHeight = UScheme::getCurrent () ? std::max (UScheme::getCurrent ()->getSize (7), kTableRowHeight) : kTableRowHeight;
	view->setRowHeight (rowHeight);
	view->setScrollStep (rowHeight, rowHeight);
	view->setSizeMode (0xF00);
	// A project without markers (of the chosen kind) says so in words.
	String empty (getTranslatedLiteral ("No markers"));
	empty.toWideString ();
	view->setEmptyText (empty.text16 ());
	return view;
}

UWindow* PMarkerPanelController::openWindow ()
{
	// At (100, 100) the first time, then where the user left it. Escape
	// closes it while it has the focus, as our dialogs and the record panel
	// close.
	auto* made = new UPanel (URect (100, 100, 640, 420),
	                         UWindow::kPanelStyle | UWindow::kRememberPos | UWindow::kCloseOnEscape,
	                         getTranslatedLiteral ("Markers"));
	// Creating the content comes before restorePanelState, so that a table built by the template
	// exists when the restored values are notified. Without a template the window opens empty.
	if (UBaseView* content = UIWizard::current ().createTemplateView ("MarkerPanel", static_cast<IController*> (this)))
	{
		const URect frame = content->getFrame ();
		// The content's own size wins over the default frame: content 600 wide and 300 high gives
		// a right edge of 700 and a bottom edge of 400. Content without a size leaves the default.
		if (frame.getWidth () > 0 && frame.getHeight () > 0)
			made->setFrame (URect (100, 100, 100 + frame.getWidth (), 100 + frame.getHeight ()), false);
		made->addView (content);
	}
	made->setController (static_cast<IController*> (this));
	// Set before the title is updated, because updateTitle reaches the window through findWindow.
	window = made;
	restorePanelState ();
	updateTitle ();
	return made;
}

// The remembered pointer is set on opening or by "MsgWindowized" and cleared on a close request.
// When it is null, the desktop is searched for a window that has this object as its controller.
UWindow* PMarkerPanelController::findWindow () const
{
	if (window)
		return window;
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByController (static_cast<IController*> (const_cast<PMarkerPanelController*> (this))) : nullptr;
}

// The title is the track's name, a dash and the project's name, such as "Verse - Song". A track
// without a name drops the dash too.
void PMarkerPanelController::updateTitle ()
{
	String title;
	if (track && track->getNodeName () && track->getNodeName ()[0])
	{
		title.assign (track->getNodeName ());
		title.append (u" - ");
	}
	if (root && root->getNodeName ())
		title.append (root->getNodeName ());
	// The wide form is made before text16 reads it, and a null result is replaced with an empty
	// text.
	title.toWideString ();
	if (UWindow* shown = findWindow ())
		shown->setTitle (title.text16 () ? title.text16 () : u"");
}

// ---- actions ----

bool PMarkerPanelController::insertMarker (int32 kind)
{
	// Kind 1 is a position marker, 2 a cycle marker, and 0 leaves the choice to the type filter.
	if (!track || !track->getChildNode ())
		return false;
	const int32 filter = values->getIntValue (kTypeSelect);
	if (kind == 0)
		kind = filter == FilteredMarkerList::kCycleMarkers ? 2 : 1;
	// A kind named by the caller can be hidden by the filter: kind 1 under the cycle filter would
	// get no row in the table and could not be selected. The filter is therefore set back to all,
	// with a notification so that the table follows. A kind chosen from the filter above never
	// conflicts with it.
	if ((filter == FilteredMarkerList::kCycleMarkers && kind == 1) ||
	    (filter == FilteredMarkerList::kPositionMarkers && kind == 2))
		values->setIntValueAndNotify (kTypeSelect, FilteredMarkerList::kAllMarkers);
	// A cycle marker from the panel has no settled place or length: none is made.
	if (kind != 1)
		return false;
	MDataNode* node = track->getChildNode ();
	// Marker starts are kept in the node's domain, while the transport answers in seconds.
	const double local = TTimeDomain::convert (secondsDomain, node->getDomain (), transportSeconds ());
	auto* marker = new MMarkerEvent (local, u"", nextFreePositionId (track.get ()));
	auto command = IPtr<MInsertCommand>::adopt (new MInsertCommand (marker, node));
	if (!command->submit (getTranslatedLiteral ("Insert Marker"), MCommandSupport::rootOf (node)))
		return false;
	// The list holds the new marker at once.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	// Both flushes come before the row lookup below. While the list still waits for its update,
	// indexOf would not find the marker, and the new row would be neither selected nor opened.
	if (MRoot* project = MCommandSupport::rootOf (node))
		project->applyPendingUpdates ();
	FilteredMarkerList* list = listDefinition ? listDefinition->getList () : nullptr;
	UMatrixView* view = listDefinition ? listDefinition->getView () : nullptr;
	const int32 row = list ? list->indexOf (marker) : -1;
	// Without a table or a row the marker is inserted all the same, so the method still returns
	// true.
	if (view && row >= 0)
	{
		// The new row, its Description ready for typing (while the
		// transport runs only chosen and shown).
		const int32 position = view->getColumns () ? view->getColumns ()->getVisibleIndex (PMarkerViewOptions::kDescriptionColumn) : -1;
		// The position is the column's place among the visible ones, -1 when Description is
		// hidden. The row is then scrolled into view at the first column, and no editor opens.
		view->makeCellVisible (std::max (position, 0), row);
		listDefinition->selectOnlyRow (row);
		URect cell;
		// Two column numberings meet here: getCellRect takes the visible place, while
		// setFocusColumn and editCell take the column's own number. They differ once columns are
		// hidden or reordered.
		if (opensDescriptionOnInsert () && position >= 0 && view->getCellRect (position, row, cell))
		{
			view->setFocusColumn (PMarkerViewOptions::kDescriptionColumn);
			listDefinition->editCell (cell, PMarkerViewOptions::kDescriptionColumn, row, true);
		}
	}
	return true;
}

// While the transport plays or records, an opened text field would take the keyboard, so this
// answers false. With no transport at all it answers true.
bool PMarkerPanelController::opensDescriptionOnInsert ()
{
	TGTransport* transport = TGTransport::current ();
	return !(transport && (transport->isRecording () || transport->getPlayState () >= TGTransport::kStarted));
}

bool PMarkerPanelController::removeSelectedMarkers ()
{
	// The track's shared list: the table's selection.
	FilteredMarkerList* list = MarkerListAccessor::getFilteredList (track.get ());
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (!list || !node)
		return false;
	// The selection is collected first and the commands run only on submit, so the list does not
	// change while it is walked. One macro makes the whole removal a single undo step.
	CmArray selected;
	list->collectSelected (selected);
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// A marker that cannot be moved is not removed either.
	for (int32 i = 0; i < selected.size (); i++)
		if (auto* marker = FCast<MEvent> (static_cast<CmObject*> (selected.at (i))); marker && marker->canMove ())
			macro->addCommand (new MRemoveCommand (marker, node));
	// Nothing to remove: no step.
	if (macro->countCommands () == 0)
		return false;
	return macro->submit (getTranslatedLiteral ("Remove Marker"), MCommandSupport::rootOf (node));
}

// Puts the earliest selected marker at the transport position and shifts the others by the same
// amount, as one undo step.
bool PMarkerPanelController::moveSelectedMarkersToCursor ()
{
	FilteredMarkerList* list = MarkerListAccessor::getFilteredList (track.get ());
	auto* node = track ? FCast<MListNode> (track->getChildNode ()) : nullptr;
	if (!list || !node)
		return false;
	CmArray selected;
	list->collectSelected (selected);
	MEvent* anchor = nullptr;
	// The anchor is the earliest start, whatever the order of selection, and a locked marker
	// counts too.
	for (int32 i = 0; i < selected.size (); i++)
		if (auto* marker = FCast<MEvent> (static_cast<CmObject*> (selected.at (i))))
			if (!anchor || marker->getStart () < anchor->getStart ())
				anchor = marker;
	if (!anchor)
		return false;
	const double cursor = TTimeDomain::convert (secondsDomain, node->getDomain (), transportSeconds ());
	const double anchorStart = anchor->getStart ();
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// A locked marker keeps its place (the others keep their distance to
	// the anchor all the same).
	for (int32 i = 0; i < selected.size (); i++)
		if (auto* marker = FCast<MEvent> (static_cast<CmObject*> (selected.at (i))); canMoveMarker (marker))
		{
			// With starts 4, 6 and 9 and the cursor at 10, the new starts are 10, 12 and 15. If
			// the marker at 4 is locked it stays, and the others still go to 12 and 15.
			const double start = cursor + (marker->getStart () - anchorStart);
			// A marker already in place adds no command, so a move that changes nothing leaves no
			// undo step.
			if (start != marker->getStart ())
				macro->addCommand (new MSimpleMoveCommand (marker, node, start));
		}
	if (macro->countCommands () == 0)
		return false;
	return macro->submit (getTranslatedLiteral ("Move Markers to Cursor"), MCommandSupport::rootOf (node));
}

// ---- values and notifications ----

void PMarkerPanelController::switchTrack (MMarkerTrackEvent* newTrack)
{
	// Ignoring the track already shown lets several paths report the same change without
	// registering twice.
	if (!newTrack || newTrack == track.get ())
		return;
	// Must run while the old track is still set, since the registrations to remove are found
	// through it.
	followTrack (false);
	track = IPtr<MMarkerTrackEvent>::share (newTrack);
	followTrack (true);
	if (auto* chooser = FCast<TrackSelectValue> (values->findValueByTag (kTrackSelect)))
		chooser->buildMenu ();
	if (listDefinition)
		listDefinition->setTrack (newTrack);
	updateTitle ();
}

void PMarkerPanelController::updateFrom (CmObject* sender, int32 message)
{
	// A sender that is being destroyed goes straight to the base class, before the code below
	// treats it as a live list, node or value.
	if (message == kDestroyed)
		return FController::updateFrom (sender, message);
	// The watched list matters here only for its selection; the table follows the list by itself.
	if (watchedList && sender == watchedList.get ())
	{
		updateSelectionButtons ();
		return;
	}
	MDataNode* node = track ? track->getChildNode () : nullptr;
	if (node && sender == node)
	{
		// The current marker track changed (or the track was renamed).
		if (root && root->getMarkerTrack () && root->getMarkerTrack () != track.get ())
			switchTrack (FCast<MMarkerTrackEvent> (root->getMarkerTrack ()));
		else if (auto* chooser = FCast<TrackSelectValue> (values->findValueByTag (kTrackSelect)))
			chooser->buildMenu ();
		updateTitle ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	// Only values in this controller's container are handled below; other senders go to the base
	// class.
	if (!value || values->indexOfValue (value) < 0)
		return FController::updateFrom (sender, message);
	const int32 tag = value->getTag ();
	const int32 v = value->getValue ();
	// No track counts as locked, which stops adding, removing and moving.
	const bool locked = !track || track->isLocked ();
	switch (tag)
	{
	case kAddMarker:
	case kAddCycleMarker:
		if (!locked && v >= 1)
			insertMarker (tag == kAddMarker ? 1 : 2);
		break;
	case kRemoveMarker:
		if (!locked && v > 0)
			removeSelectedMarkers ();
		break;
	case kMoveMarker:
		if (!locked && v >= 1)
			moveSelectedMarkersToCursor ();
		break;
	case kReassignMarker:
		if (v >= 1)
			reassignPositionMarkerIds (track.get ());
		break;
	case kReassignCycleMarker:
		if (v >= 1)
			reassignCycleMarkerIds (track.get ());
		break;
	case kFollowProject:
		if (listDefinition)
			listDefinition->setFollowTransport (v > 0);
		break;
	case kTypeSelect:
		if (listDefinition && v >= 0 && v <= 2)
			listDefinition->setTypeFilter (v);
		break;
	case kTrackSelect:
		if (root)
			if (MMarkerTrackEvent* chosen = getMarkerTrackByIndex (root.get (), v))
			{
				// Setting the project's track may already lead back here through the node's
				// notification and switch; the call below then finds the same track and does
				// nothing.
				root->setMarkerTrack (chosen);
				switchTrack (chosen);
			}
		break;
	case kFunctionMenu:
		if (v >= kAddMarker && v <= kReassignCycleMarker)
		{
			// The menu's choice is the tag of a button value. Setting that value to 1 re-enters
			// updateFrom and runs the button's own case, then it returns to 0 without a
			// notification, ready for the next press. Choosing kRemoveMarker thus does what the
			// Remove button does.
			values->setIntValueAndNotify (v, 1);
			values->setIntValue (v, 0);
		}
		// The menu goes back to 0 so that the same entry can be chosen twice in a row.
		values->setIntValue (kFunctionMenu, 0);
		break;
	case kConfigureAttributes:
	case kConfigureAttributesDetails:
		// One entry opens the dialog for user attributes; the others are applied by whichever of
		// the two menus sent the change.
		if (v == MarkerAttributeConfigurationValue::kDefineUserAttributesTag)
			openUserAttributesDialog (getMarkerAttributeSettings (root.get ()));
		else if (auto* menu = FCast<MarkerAttributeConfigurationValue> (value); menu && v >= 0)
			menu->applyChoice (v);
		break;
	case kSyncProjectSelection:
		if (listDefinition)
			listDefinition->setSyncSelection (v > 0);
		break;
	default: break;
	}
}

// The answers are 1 for taken, 0 for left to others and -1 for recognised but not possible now.
int32 PMarkerPanelController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ModelCompare"))
	{
		// Tells whoever looks for a window on a given track whether this is the one; a null model
		// never matches.
		CmObject* model = message->getCmObject ("Model");
		return model && model == track.get () ? 1 : 0;
	}
	if (message->hasId ("Insert Marker"))
		return insertMarker (1) ? 1 : -1;
	if (message->hasId ("Insert Cycle Marker"))
	{
		insertMarker (2);
		return 1;
	}
	if (message->hasId ("Selection Changed"))
	{
		// A selection change in another project is answered but does not touch this table.
		if (!FCast<MRoot> (message->getCmObject ("Model")) || message->getCmObject ("Model") != root.get ())
			return 1;
		if (!message->getCmObject ("Selection"))
			return -1;
		if (listDefinition)
			listDefinition->handleMessage (message);
		return 1;
	}
	if (message->hasId ("MsgWindowized"))
	{
		window = dynamic_cast<UWindow*> (message->getCmObject ("Window"));
		updateTitle ();
		return 1;
	}
	if (message->hasId ("MsgCloseRequest"))
	{
		// The state is stored before the window is forgotten and the base class handles the close.
		storePanelState ();
		window = nullptr;
		return FController::handleControllerMessage (message);
	}
	const bool perform = message->hasId ("Interpret");
	// "CanInterpret" only asks whether a command is available, so every branch below must answer
	// it without changing anything; the work is done for "Interpret".
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
		{
			const ConstString category (action->getCategory ());
			const ConstString name (action->getName ());
			if (category == ConstString ("Transport") && name == ConstString ("Insert Marker"))
			{
				if (perform)
					insertMarker (1);
				return 1;
			}
			if (category == ConstString ("Transport") && name == ConstString ("Insert Cycle Marker"))
				return TransportDevice::refuseCycleMarkerInsert (perform);
			// Close (Ctrl+W) with the marker window in front closes it, not
			// the project: the window is a panel, so it hears the commands
			// first, and the project's window took Close (and asked to save)
			// while the marker window was the one in front.
			if (category == ConstString ("File") && name == ConstString ("Close"))
			{
				UWindow* own = findWindow ();
				UDesktop* desktop = UDesktop::instance ();
				// Returning 0 leaves Close to the other windows when this one is not in front.
				if (!own || !desktop || desktop->getActiveWindow () != own)
					return 0;
				if (perform)
					UWindow::postClose (own);
				return 1;
			}
			const bool undo = category == ConstString ("Edit") && (name == ConstString ("Undo") || name == ConstString ("Redo"));
			if (category == ConstString ("Project") || undo)
			{
				// The project keeps working while the marker window has the
				// focus: its window answers, for the menu's greying as for
				// the command (a panel hears the commands first, so a yes of
				// its own lit every Project entry, which then did nothing).
				// Undo and Redo the window leaves unanswered (the
				// application's history holds them) follow the project's
				// history here: passed on, Ctrl+Z in the marker window did
				// nothing.
				UWindow* project = PMarkerMatrixDef::projectWindowOf (root.get ());
				// Passing the message to the marker window itself would come straight back here,
				// hence the comparison. For a Project command the window's answer is final, even
				// 0; for Undo and Redo a 0 goes on to the history below.
				if (project && project != findWindow ())
					if (const int32 answer = project->handleMessage (message); answer != 0 || !undo)
						return answer;
				GActionProcessor* history = root ? root->getActionProcessor () : nullptr;
				if (!undo || !history)
					return 0;
				const bool isUndo = name == ConstString ("Undo");
				// When only asked, -1 means there is nothing to undo or redo, so the menu entry
				// can be greyed.
				if (!perform)
					return (isUndo ? history->getUndoAction () : history->getRedoAction ()) ? 1 : -1;
				return (isUndo ? history->undo () : history->redo ()) ? 1 : -1;
			}
		}
	return FController::handleControllerMessage (message);
}

// ---- stored state ----

void PMarkerPanelController::storeViewState (FAttributes& attributes)
{
	for (const StateKey& key : kStateKeys)
		if (values->findValueByTag (key.tag))
			attributes.setInt (key.name, values->getIntValue (key.tag));
}

void PMarkerPanelController::restoreViewState (FAttributes& attributes)
{
	for (const StateKey& key : kStateKeys)
	{
		int32 stored = 0;
		// A name missing from the stored state leaves the value as it is. Restored values are set
		// with a notification, so each goes through updateFrom and reaches the table like a user's
		// change.
		if (values->findValueByTag (key.tag) && attributes.getInt32 (key.name, stored))
			values->setIntValueAndNotify (key.tag, stored);
	}
}

void PMarkerPanelController::storePanelState ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, kSettingsVersion, true);
	// Without a table, the state stored earlier is kept and not overwritten.
	if (!group || !listDefinition)
		return;
	auto* state = new FAttributes;
	storeViewState (*state);
	group->setObject (kValueAttributes, state);
}

void PMarkerPanelController::restorePanelState ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, kSettingsVersion, false);
	// With no stored group, or an object of another class in it, the values keep their present
	// state.
	if (auto* state = group ? FCast<FAttributes> (group->getObject (kValueAttributes, "FAttributes")) : nullptr)
		restoreViewState (*state);
}
