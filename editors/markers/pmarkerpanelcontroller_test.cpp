#include "editors/markers/pmarkerpanelcontroller.h"

#include "components/fdefaults.h"
#include "core/fvariant.h"
#include "core/updatehandler.h"
#include "editors/markers/pmarkermatrixdef.h"
#include "editors/markers/pmarkerpanelmenus.h"
#include "editors/markers/puserattributecontroller.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tempo/mmarkerlist.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tracks/mtracklist.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiescapetestsupport.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A project with a marker track (the current one) in its track list, the
// transport and its device, and a marker window's controller on it.
struct PanelRig
{
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<TransportDevice> device = IPtr<TransportDevice>::adopt (new TransportDevice);
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Dialogue"));
	IPtr<PMarkerPanelController> panel;
	IPtr<PMarkerMatrixDef> table;

	/** With a document, the root's project window is the window that shows
	 * the document's model. */
	explicit PanelRig (IRootDocument* document = nullptr) : root (IPtr<MRoot>::adopt (new MRoot (document)))
	{
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
		root->activate ();
		root->getTrackList ()->insertChild (track.get ());
		root->setMarkerTrack (track.get ());
		flush ();
		panel = IPtr<PMarkerPanelController>::adopt (new PMarkerPanelController (track.get (), nullptr));
		// The table the skin's "MarkerTable" view would hold.
		table = IPtr<PMarkerMatrixDef>::adopt (new PMarkerMatrixDef (track.get (), nullptr, false, false));
	}
	~PanelRig ()
	{
		table = nullptr;
		panel = nullptr;
		root->getTrackList ()->removeChild (track.get ());
		root->applyPendingUpdates ();
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup (PMarkerPanelController::kSettingsGroup, PMarkerPanelController::kSettingsVersion);
	}
	void flush ()
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		root->applyPendingUpdates ();
	}
	MMarkerEvent* add (MMarkerEvent* marker)
	{
		track->getChildNode ()->insertChild (marker);
		flush ();
		return marker;
	}
	FilteredMarkerList& list () { return *MarkerListAccessor::getFilteredList (track.get ()); }
	GActionProcessor& history () { return *root->getActionProcessor (); }
	int32 steps () { return history ().countUndoSteps (); }
	std::string lastStep ()
	{
		GAction* step = history ().getUndoAction ();
		String title (step ? step->getTitle () : u"");
		title.toMultiByte ();
		return title.text8 () ? title.text8 () : "";
	}
	void press (int32 tag)
	{
		panel->getValues ()->setIntValueAndNotify (tag, 1);
		panel->getValues ()->setIntValue (tag, 0);
		flush ();
	}
	void selectAll () { list ().selectAll (); }
};

std::vector<double> startsOf (MMarkerTrackEvent* track)
{
	std::vector<double> out;
	for (int32 i = 0; i < track->countMarkers (); i++)
		out.push_back (track->markerAt (i)->getStart ());
	return out;
}

std::vector<std::string> itemsOf (UMenu* menu)
{
	std::vector<std::string> out;
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		String title (item->getTitle ());
		title.toMultiByte ();
		std::string text = title.text8 () ? title.text8 () : "";
		if (item->getSubMenu ())
			text += " >";
		else if (!item->isSeparator ())
			text += std::string (item->isEnabled () ? "" : " (off)") + (item->isChecked () ? " *" : "");
		out.push_back (text);
	}
	return out;
}

/** A project document whose windows show one model. */
struct WindowedDocument : IRootDocument
{
	IPtr<CmArray> model = IPtr<CmArray>::adopt (new CmArray);
	FUnknown* getWindowModel () override { return static_cast<FObject*> (model.get ()); }
};

/** The project's window: it shows the document's model and answers every
 * command as told, noting what it was asked. */
class ProjectWindowStandIn : public uitest::TestWindowView
{
public:
	CmObject* model = nullptr;
	int32 answer = 0;
	std::vector<std::string> asked; ///< "CanInterpret Project/Duplicate Tracks"

	int32 handleMessage (FMessage* message) override
	{
		const std::string id = message->getId ();
		if (id == "ModelCompare")
			return model && asCmObject (message->getObject ("Model")) == model ? 1 : 0;
		if (id == "Interpret" || id == "CanInterpret")
			if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
			{
				asked.push_back (id + " " + action->getCategory ().text8 () + "/" + action->getName ().text8 ());
				return answer;
			}
		return TestWindowView::handleMessage (message);
	}
};

int32 askPanel (PMarkerPanelController& panel, const char8* category, const char8* name, bool perform)
{
	auto action = adoptPtr (new GAction (category, name));
	auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
	message->setObject ("Action", action.get (), false);
	return panel.handleControllerMessage (message.get ());
}

} // namespace

TEST (MarkerTable, EachEditIsOneCommandAndUnchangedEditsMakeNone)
{
	PanelRig rig;
	MMarkerEvent* marker = rig.add (new MMarkerEvent (4., u"Intro", 1));
	MRangeMarkerEvent* range = static_cast<MRangeMarkerEvent*> (rig.add (new MRangeMarkerEvent (6., 2., u"Verse", 1)));
	PMarkerMatrixDef& table = *rig.table;
	const URect cell (0, 0, 100, 16);
	auto timeEdit = [&] (MMarkerEvent* m, int32 column, double seconds, int32 tag) {
		table.editCell (cell, column, rig.list ().indexOf (m), false);
		auto value = IPtr<TTimeValue>::adopt (new TTimeValue (secondsDomain, true));
		value->setTime (TTime (secondsDomain, seconds));
		value->setTag (tag);
		table.commitEdit (value.get ());
		rig.flush ();
	};
	auto textEdit = [&] (MMarkerEvent* m, int32 column, const char16* text, int32 tag) {
		table.editCell (cell, column, rig.list ().indexOf (m), false);
		auto value = IPtr<UStringValue>::adopt (new UStringValue (text));
		value->setTag (tag);
		table.commitEdit (value.get ());
		rig.flush ();
	};
	struct Case
	{
		const char* what;
		std::function<void ()> edit;
		int32 newSteps;
		const char* title;
	};
	const Case cases[] = {
	    {"position unchanged", [&] { timeEdit (marker, 2, 4., PMarkerMatrixDef::kPositionTag); }, 0, ""},
	    {"position moved", [&] { timeEdit (marker, 2, 9., PMarkerMatrixDef::kPositionTag); }, 1, "Move Events"},
	    {"end before start", [&] { timeEdit (range, 3, 5., PMarkerMatrixDef::kEndTag); }, 0, ""},
	    {"end later", [&] { timeEdit (range, 3, 10., PMarkerMatrixDef::kEndTag); }, 1, "Set Marker End"},
	    {"same name", [&] { textEdit (marker, 6, u"Intro", PMarkerMatrixDef::kDescriptionTag); }, 0, ""},
	    {"renamed", [&] { textEdit (marker, 6, u"Count-in", PMarkerMatrixDef::kDescriptionTag); }, 1, "Rename Marker"},
	    {"length", [&] { timeEdit (range, 4, 1.5, PMarkerMatrixDef::kLengthTag); }, 1, "Set Marker Length"},
	    {"ID", [&] { textEdit (marker, 1, u"7", PMarkerMatrixDef::kIdTag); }, 1, "Set ID"},
	    {"comment", [&] { textEdit (marker, 7, u"Door slam", 7); }, 1, "Edit Marker Attribute"},
	};
	for (const Case& c : cases)
	{
		const int32 before = rig.steps ();
		c.edit ();
		EXPECT_EQ (rig.steps (), before + c.newSteps) << c.what;
		if (c.newSteps)
		{
			EXPECT_EQ (rig.lastStep (), c.title) << c.what;
		}
	}
	EXPECT_EQ (marker->getStart (), 9.);
	EXPECT_EQ (range->getLength (), 1.5);
	EXPECT_EQ (String (marker->getNodeName ()), String (u"Count-in"));
	EXPECT_EQ (marker->getId (), 7);
	FVariant value;
	ASSERT_TRUE (getMarkerUserValue (marker, "User:STR_MAComment", value, getMarkerAttributeSettings (rig.root.get ())));
	EXPECT_EQ (String (value.string16), String (u"Door slam"));
	value.clear ();
	// Position markers have no end: from the keyboard the edit moves on.
	EXPECT_FALSE (table.editCell (cell, 3, rig.list ().indexOf (marker), true));
	EXPECT_TRUE (table.editCell (cell, 3, rig.list ().indexOf (marker), false));
	ASSERT_TRUE (rig.history ().undo ());
	EXPECT_FALSE (hasMarkerUserValue (marker, "User:STR_MAComment"));
}

TEST (MarkerTable, AYesNoClickSetsEverySelectedMarkerInOneStep)
{
	PanelRig rig;
	MMarkerEvent* a = rig.add (new MMarkerEvent (1., u"", 1));
	MMarkerEvent* b = rig.add (new MMarkerEvent (2., u"", 2));
	MMarkerEvent* c = rig.add (new MMarkerEvent (3., u"", 3));
	setMarkerUserValue (b, "User:BOL_MARecDone", FVariant (int64 (1)));
	rig.selectAll ();
	const int32 before = rig.steps ();
	// "Rec Done" is attribute 5: column 12. The clicked marker is yes: all become no.
	rig.table->editCell (URect (0, 0, 20, 16), 12, rig.list ().indexOf (b), false);
	EXPECT_EQ (rig.steps (), before + 1);
	for (MMarkerEvent* m : {a, b, c})
	{
		FVariant value;
		ASSERT_TRUE (getMarkerUserValue (m, "User:BOL_MARecDone", value, getMarkerAttributeSettings (rig.root.get ())));
		EXPECT_EQ (value.intValue, 0);
	}
	ASSERT_TRUE (rig.history ().undo ());
	EXPECT_FALSE (hasMarkerUserValue (a, "User:BOL_MARecDone"));
	EXPECT_TRUE (hasMarkerUserValue (b, "User:BOL_MARecDone"));
}

// Sync Selection switched on: the list takes the project's selection at
// once. A row chosen before stayed chosen beside a project with nothing
// chosen, and a click on it then pushed nothing (it was chosen already).
TEST (MarkerTable, SyncSelectionSwitchedOnTakesTheProjectsSelection)
{
	PanelRig rig;
	PMarkerMatrixDef& table = *rig.table;
	MMarkerEvent* a = rig.add (new MMarkerEvent (1., u"", 1));
	MMarkerEvent* b = rig.add (new MMarkerEvent (2., u"", 2));
	FilteredMarkerList& list = rig.list ();
	ASSERT_EQ (list.count (), 2);
	a->setSelected (true);
	list.select (list.indexOf (b));
	ASSERT_FALSE (b->isSelected ());
	table.setSyncSelection (true);
	EXPECT_TRUE (list.isSelected (list.indexOf (a)));
	EXPECT_FALSE (list.isSelected (list.indexOf (b)));
	// Switched off, the list keeps its own choice.
	table.setSyncSelection (false);
	list.select (list.indexOf (b));
	table.setSyncSelection (false);
	EXPECT_TRUE (list.isSelected (list.indexOf (b)));
}

TEST (MarkerTable, TheArrowFollowsTheTransportAndStaysOnAPinnedMarker)
{
	PanelRig rig;
	MMarkerEvent* a = rig.add (new MMarkerEvent (2., u"", 1));
	MMarkerEvent* b = rig.add (new MMarkerEvent (2., u"", 2));
	MMarkerEvent* c = rig.add (new MMarkerEvent (5., u"", 3));
	PMarkerMatrixDef& table = *rig.table;
	auto view = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, 400, 200), UMatrixView::kDefinitionSelection,
	                                                       IPtr<PMarkerMatrixDef> (rig.table).detach (), nullptr, 0, 0));
	table.positionChanged (0.5);
	EXPECT_EQ (table.getCurrentMarker (), nullptr);
	table.positionChanged (6.);
	EXPECT_EQ (table.getCurrentMarker (), c);
	table.positionChanged (2.0005);
	EXPECT_EQ (table.getCurrentMarker (), a);
	// A click on the second one's arrow pins it and locates there.
	table.editCell (URect (0, 0, 20, 16), 0, rig.list ().indexOf (b), false);
	EXPECT_NEAR (rig.device->getPositionSeconds (), 2., 1e-9);
	table.positionChanged (2.);
	EXPECT_EQ (table.getCurrentMarker (), b);
	EXPECT_TRUE (rig.list ().isSelected (rig.list ().indexOf (b)));
	table.positionChanged (5.);
	EXPECT_EQ (table.getCurrentMarker (), c) << "the pin goes once the arrow moves on";
	table.positionChanged (2.);
	EXPECT_EQ (table.getCurrentMarker (), a);
	view->setDefinition (nullptr);
}

TEST (MarkerPanel, ButtonsRemoveAndMoveAsOneStepOrNone)
{
	PanelRig rig;
	for (double at : {10., 12., 15., 30.})
		rig.add (new MMarkerEvent (at, u"", 0));
	EXPECT_EQ (rig.panel->createView (nullptr, nullptr), nullptr) << "only the skin's \"MarkerTable\"";
	// Nothing selected: both stand greyed, and neither makes a step.
	auto enabled = [&rig] (int32 tag) {
		rig.flush ();
		UValue* value = rig.panel->getValues ()->findValueByTag (tag);
		return value && value->isEnabled ();
	};
	EXPECT_FALSE (enabled (PMarkerPanelController::kRemoveMarker));
	EXPECT_FALSE (enabled (PMarkerPanelController::kMoveMarker));
	const int32 before = rig.steps ();
	rig.press (PMarkerPanelController::kRemoveMarker);
	rig.press (PMarkerPanelController::kMoveMarker);
	EXPECT_EQ (rig.steps (), before);
	// 10, 12 and 15 s to a cursor at 20 s: 20, 22 and 25 s in one step.
	rig.list ().selectOnly (0);
	rig.list ().select (1);
	rig.list ().select (2);
	EXPECT_TRUE (enabled (PMarkerPanelController::kRemoveMarker)) << "a marker selected";
	EXPECT_TRUE (enabled (PMarkerPanelController::kMoveMarker)) << "a marker selected";
	rig.device->locate (TTime (secondsDomain, 20.), TransportDevice::kLocateCommand);
	rig.press (PMarkerPanelController::kMoveMarker);
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_EQ (rig.lastStep (), "Move Markers to Cursor");
	EXPECT_EQ (startsOf (rig.track.get ()), (std::vector<double>{20., 22., 25., 30.}));
	// The three selected markers go in one step; undo brings them back.
	rig.list ().selectOnly (0);
	rig.list ().select (1);
	rig.list ().select (3);
	rig.press (PMarkerPanelController::kRemoveMarker);
	EXPECT_EQ (rig.steps (), before + 2);
	EXPECT_EQ (rig.lastStep (), "Remove Marker");
	EXPECT_EQ (startsOf (rig.track.get ()), (std::vector<double>{25.}));
	ASSERT_TRUE (rig.history ().undo ());
	rig.flush ();
	EXPECT_EQ (rig.track->countMarkers (), 4);
	// The function menu's "Reassign Cycle Marker IDs" runs the button and leaves both at 0.
	UValueContainer& values = *rig.panel->getValues ();
	values.setIntValueAndNotify (PMarkerPanelController::kFunctionMenu, PMarkerPanelController::kReassignMarker);
	EXPECT_EQ (rig.lastStep (), "Reassign Position Marker IDs");
	EXPECT_EQ (values.getIntValue (PMarkerPanelController::kFunctionMenu), 0);
	EXPECT_EQ (values.getIntValue (PMarkerPanelController::kReassignMarker), 0);
}

TEST (MarkerPanel, TheFunctionMenuAndTheColumnMenusFollowTheProject)
{
	PanelRig rig;
	auto* functions = FCast<MarkerFunctionMenuValue> (rig.panel->getValues ()->findValueByTag (PMarkerPanelController::kFunctionMenu));
	ASSERT_NE (functions, nullptr);
	functions->setDefinition (rig.table.get ());
	functions->buildMenu ();
	EXPECT_EQ (itemsOf (functions->getMenu ()),
	           (std::vector<std::string>{"Insert Marker", "Insert Cycle Marker (off)", "~-~", "Remove Marker (off)", "~-~",
	                                     "Move Markers to Cursor (off)", "~-~", "Reassign Position Marker IDs",
	                                     "Reassign Cycle Marker IDs"}));

	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (rig.root.get ());
	settings->setListAttributeColumnVisible (16, true); // two Foley attributes shown
	settings->setListAttributeColumnVisible (17, true);
	MarkerAttributeConfigurationValue list (settings, false);
	list.buildMenu ();
	std::vector<std::string> top = itemsOf (list.getMenu ());
	EXPECT_EQ (top.front (), "Standard Attributes \t(4) >");
	EXPECT_NE (std::find (top.begin (), top.end (), "Foley \t(2) >"), top.end ());
	EXPECT_EQ (top.back (), "Define User Attributes...");
	EXPECT_NE (std::find (top.begin (), top.end (), "Row Count"), top.end ());
	std::vector<std::string> standard = itemsOf (list.getMenu ()->getItem (0)->getSubMenu ());
	EXPECT_EQ (standard.front (), "ID *");
	EXPECT_EQ (std::find (standard.begin (), standard.end (), "Position *"), standard.end ()) << "the list always has it";
	MarkerAttributeConfigurationValue details (settings, true);
	details.buildMenu ();
	std::vector<std::string> detailItems = itemsOf (details.getMenu ()->getItem (0)->getSubMenu ());
	EXPECT_NE (std::find (detailItems.begin (), detailItems.end (), "Position"), detailItems.end ());
	EXPECT_NE (itemsOf (details.getMenu ()).back (), "Define User Attributes...");
	// Choosing a column toggles it.
	list.applyChoice (5);
	EXPECT_TRUE (settings->isListColumnVisible (5));

	// The chooser lists the project's marker tracks, the current one checked.
	auto second = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u""));
	rig.root->getTrackList ()->insertChild (second.get ());
	rig.root->setMarkerTrack (second.get ());
	rig.flush ();
	TrackSelectValue chooser (rig.root.get ());
	chooser.buildMenu ();
	EXPECT_EQ (itemsOf (chooser.getMenu ()), (std::vector<std::string>{"Dialogue", "No. 2 *"}));
	EXPECT_EQ (chooser.getValue (), 1);
	rig.root->setMarkerTrack (rig.track.get ());
	rig.root->getTrackList ()->removeChild (second.get ());
	rig.flush ();
}

TEST (MarkerPanel, ThePanelStateIsStoredAndRestored)
{
	PanelRig rig;
	PMarkerPanelController::ensureSettingsDefaults ();
	FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerPanelController::kSettingsGroup,
	                                                        PMarkerPanelController::kSettingsVersion, false);
	ASSERT_NE (group, nullptr);
	EXPECT_EQ (group->getIntValue ("FollowProject"), 1);
	EXPECT_EQ (group->getIntValue ("SyncProjectSelection"), 1);
	UValueContainer& values = *rig.panel->getValues ();
	values.setIntValue (PMarkerPanelController::kTypeSelect, 2);
	values.setIntValue (PMarkerPanelController::kFollowProject, 0);
	values.setIntValue (PMarkerPanelController::kDetailsExpand, 1);
	FAttributes state;
	rig.panel->storeViewState (state);
	EXPECT_EQ (state.getInt64Value ("Filter"), 2);
	EXPECT_EQ (state.getInt64Value ("FollowProject"), 0);
	auto other = IPtr<PMarkerPanelController>::adopt (new PMarkerPanelController (rig.track.get (), nullptr));
	other->restoreViewState (state);
	EXPECT_EQ (other->getValues ()->getIntValue (PMarkerPanelController::kTypeSelect), 2);
	EXPECT_EQ (other->getValues ()->getIntValue (PMarkerPanelController::kDetailsExpand), 1);
	EXPECT_EQ (other->getValues ()->getIntValue (PMarkerPanelController::kFollowProject), 0);
}

// The marker window is a panel, so it hears the menu's commands first: the
// Project menu and Undo are the project window's to grey and to perform
// (a yes of the panel's own lit Duplicate Tracks, Remove Selected Tracks
// and the rest with no track selected, and choosing them did nothing).
TEST (MarkerPanel, TheProjectsCommandsAreGreyedAndPerformedByTheProjectWindow)
{
	uitest::HeadlessScope scope;
	UController ui {1};
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	WindowedDocument document;
	PanelRig rig (&document);
	auto project = adoptPtr (new ProjectWindowStandIn);
	project->model = document.model.get ();
	project->attached (nullptr);
	desktop->windowOpened (project.get ());
	ASSERT_EQ (PMarkerMatrixDef::projectWindowOf (rig.root.get ()), project.get ());
	struct Case
	{
		const char8* category;
		const char8* name;
		int32 answer;
	};
	const Case cases[] = {{"Project", "Duplicate Tracks", -1},
	                      {"Project", "Remove Track", 1},
	                      {"Project", "Record Panel", 0},
	                      {"Edit", "Undo", -1}};
	for (const Case& c : cases)
		for (const bool perform : {false, true})
		{
			project->asked.clear ();
			project->answer = c.answer;
			EXPECT_EQ (askPanel (*rig.panel, c.category, c.name, perform), c.answer) << c.name << " " << perform;
			EXPECT_EQ (project->asked, std::vector<std::string> {std::string (perform ? "Interpret " : "CanInterpret ") +
			                                                     c.category + "/" + c.name});
		}
	// Undo the project's window leaves unanswered follows the project's
	// history (Ctrl+Z in the marker window did nothing).
	rig.history ().clear ();
	ASSERT_TRUE (rig.panel->insertMarker (1));
	project->answer = 0;
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Undo", false), 1);
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Undo", true), 1);
	EXPECT_EQ (rig.track->countMarkers (), 0);
	EXPECT_EQ (askPanel (*rig.panel, "Project", "Record Panel", true), 0) << "a Project command stays passed on";
	desktop->windowDestroyed (project.get ());
	// Without the project's window the Project commands are passed on, and
	// Undo and Redo follow the project's history.
	ASSERT_EQ (PMarkerMatrixDef::projectWindowOf (rig.root.get ()), nullptr);
	EXPECT_EQ (askPanel (*rig.panel, "Project", "Duplicate Tracks", false), 0);
	EXPECT_EQ (askPanel (*rig.panel, "Project", "Duplicate Tracks", true), 0);
	rig.history ().clear ();
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Undo", false), -1);
	ASSERT_TRUE (rig.panel->insertMarker (1));
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Undo", false), 1);
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Redo", false), -1);
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Undo", true), 1);
	EXPECT_EQ (rig.track->countMarkers (), 0);
	EXPECT_EQ (askPanel (*rig.panel, "Edit", "Redo", false), 1);
}

TEST (MarkerPanel, InsertingMakesAPositionMarkerAndACycleMarkerNone)
{
	PanelRig rig;
	rig.device->locate (TTime (secondsDomain, 3.), TransportDevice::kLocateCommand);
	UValueContainer& values = *rig.panel->getValues ();
	values.setIntValue (PMarkerPanelController::kTypeSelect, FilteredMarkerList::kCycleMarkers);
	const int32 before = rig.steps ();
	ASSERT_TRUE (rig.panel->insertMarker (1));
	EXPECT_EQ (values.getIntValue (PMarkerPanelController::kTypeSelect), FilteredMarkerList::kAllMarkers);
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_EQ (rig.lastStep (), "Insert Marker");
	ASSERT_EQ (rig.track->countMarkers (), 1);
	EXPECT_NEAR (rig.track->markerAt (0)->getStart (), rig.device->getPositionSeconds (), 1e-9);
	EXPECT_EQ (rig.track->markerAt (0)->getId (), 1);
	// A cycle marker from the panel is not made, and no step is recorded;
	// its button shows greyed.
	EXPECT_FALSE (rig.panel->insertMarker (2));
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_FALSE (values.findValueByTag (PMarkerPanelController::kAddCycleMarker)->isEnabled ());
	// The transport's command with the panel in front: greyed, and
	// performed (its key) no step either.
	for (const bool perform : {false, true})
	{
		auto action = adoptPtr (new GAction ("Transport", "Insert Cycle Marker"));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (rig.panel->handleControllerMessage (message.get ()), GCommand::kNeverAvailable) << perform;
	}
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_EQ (rig.track->countMarkers (), 1);
	// Remove with nothing selected: no step.
	EXPECT_FALSE (rig.panel->removeSelectedMarkers ());
	EXPECT_EQ (rig.steps (), before + 1);
}

// Shift+M while playing or mid-take: the marker is made at the transport's
// position as ever, but no Description editor takes the engineer's next
// keys (Space to stop, the next Shift+M); stopped (and after the take) the
// name is typed at once.
TEST (MarkerPanel, InsertingWhileTheTransportRunsOpensNoDescription)
{
	PanelRig rig;
	ASSERT_EQ (TGTransport::current (), rig.transport.get ());
	EXPECT_TRUE (PMarkerPanelController::opensDescriptionOnInsert ());
	// Playing (commands run at once while driven from outside).
	rig.transport->setTransportMode (ITransport::kExternal);
	rig.transport->start ();
	ASSERT_GE (rig.transport->getPlayState (), TGTransport::kStarted);
	EXPECT_FALSE (PMarkerPanelController::opensDescriptionOnInsert ());
	rig.transport->stop ();
	rig.transport->setTransportMode (ITransport::kInternal);
	ASSERT_LT (rig.transport->getPlayState (), TGTransport::kStarted);
	EXPECT_TRUE (PMarkerPanelController::opensDescriptionOnInsert ());
	// Recording.
	ASSERT_TRUE (rig.transport->punchIn (2.));
	ASSERT_TRUE (rig.transport->isRecording ());
	EXPECT_FALSE (PMarkerPanelController::opensDescriptionOnInsert ());
	const int32 before = rig.steps ();
	ASSERT_TRUE (rig.panel->insertMarker (1));
	EXPECT_EQ (rig.steps (), before + 1);
	EXPECT_EQ (rig.track->countMarkers (), 1);
	ASSERT_TRUE (rig.transport->punchOut (3.));
	EXPECT_TRUE (PMarkerPanelController::opensDescriptionOnInsert ());
}

TEST (UserAttributesDialog, ButtonsAddRemoveAndNamesEditAsOneStepEach)
{
	PanelRig rig;
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (rig.root.get ());
	auto dialog = IPtr<PUserAttributeController>::adopt (new PUserAttributeController (settings));
	auto view = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, 300, 200), UMatrixView::kSelect,
	                                                       IPtr<UUserAttributesMaxtrixDef>::share (dialog->getDefinition ()).detach (),
	                                                       nullptr, 0, 0));
	const int32 before = rig.steps ();
	dialog->findValue ("AddButton")->setValueAndNotify (1);
	dialog->findValue ("AddButton")->setValueAndNotify (1);
	EXPECT_EQ (rig.steps (), before + 2);
	ASSERT_EQ (settings->countAttributes (true), 2);
	EXPECT_EQ (String (settings->getName (27)), String (u"New Attribute"));
	EXPECT_EQ (String (settings->getName (28)), String (u"New Attribute - 2"));
	EXPECT_EQ (view->getRowCount (), 2);
	EXPECT_TRUE (view->isRowSelected (1)) << "the last row";
	// A name and a type edited in their cells.
	dialog->getDefinition ()->rename (0, u"Mic");
	dialog->getDefinition ()->chooseType (0, kMarkerAttributeYesNo);
	EXPECT_EQ (rig.steps (), before + 4);
	EXPECT_EQ (settings->getTypeOf (settings->findIDString (u"Mic", kMarkerAttributeYesNo, true)), kMarkerAttributeYesNo);
	dialog->getDefinition ()->rename (0, u""); // an empty name changes nothing
	EXPECT_EQ (rig.steps (), before + 4);
	// Removing the selected last row selects the new last row.
	dialog->findValue ("RemoveButton")->setValueAndNotify (1);
	EXPECT_EQ (rig.lastStep (), "Remove Marker Attribute");
	EXPECT_EQ (settings->countAttributes (true), 1);
	EXPECT_TRUE (view->isRowSelected (0));
	view->setDefinition (nullptr);
}

// Close (Ctrl+W) with the marker window in front closes the window, not
// the project; with another window in front it is that window's (the
// project's: the panel passes it on).
TEST (MarkerPanel, CloseInFrontClosesTheMarkerWindowAlone)
{
	uitest::HeadlessScope scope;
	UController ui {1}; // its idle step delivers the posted close
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	PanelRig rig;
	UWindow* window = rig.panel->openWindow ();
	ASSERT_NE (window, nullptr);
	auto keep = sharePtr (window); // closing drops the window's own reference
	window->open ();
	scope.platform ().runTicks (2); // opened
	ASSERT_TRUE (window->isOpen ());
	auto close = [&] (bool perform) {
		auto action = adoptPtr (new GAction ("File", "Close"));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return window->handleMessage (message.get ());
	};
	window->activate (false);
	EXPECT_EQ (close (false), 0) << "another window in front: passed on";
	window->activate (true);
	ASSERT_EQ (desktop->getActiveWindow (), window);
	EXPECT_EQ (close (false), 1);
	EXPECT_EQ (close (true), 1);
	scope.platform ().runTicks (2); // the close is posted
	EXPECT_FALSE (window->isOpen ());
}

// Escape closes the marker window while it has the focus, as our dialogs
// close (it stayed open); with another window in front it stays.
TEST (MarkerPanel, EscapeInFrontClosesTheMarkerWindow)
{
	uitest::HeadlessScope scope;
	UController ui {1}; // its desktop, and its idle step delivers the posted close
	PanelRig rig;
	UWindow* window = rig.panel->openWindow ();
	ASSERT_NE (window, nullptr);
	auto keep = sharePtr (window);
	window->open ();
	scope.platform ().runTicks (2);
	uitest::expectEscapeClosesInFront (ui, *window);
}

TEST (MarkerPanel, ALockedMarkerKeepsItsPlaceWhenMovedFromTheWindow)
{
	// The info line's "Position" lock and its "Other" lock (no move).
	for (int32 lock : {1, 4})
	{
		PanelRig rig;
		MMarkerEvent* locked = rig.add (new MMarkerEvent (10., u"Take 1", 1));
		MMarkerEvent* free = rig.add (new MMarkerEvent (12., u"", 2));
		locked->setEditLock (lock);
		ASSERT_FALSE (canMoveMarker (locked)) << lock;
		// Move to Cursor with both chosen: only the free one goes (20 s,
		// its distance to the earliest chosen kept), in one step.
		rig.list ().selectOnly (0);
		rig.list ().select (1);
		rig.device->locate (TTime (secondsDomain, 20.), TransportDevice::kLocateCommand);
		const int32 before = rig.steps ();
		rig.press (PMarkerPanelController::kMoveMarker);
		EXPECT_EQ (locked->getStart (), 10.) << lock;
		EXPECT_EQ (free->getStart (), 22.) << lock;
		EXPECT_EQ (rig.steps (), before + 1) << lock;
		// Only the locked one chosen: no step.
		rig.list ().selectOnly (rig.list ().indexOf (locked));
		rig.press (PMarkerPanelController::kMoveMarker);
		EXPECT_EQ (locked->getStart (), 10.) << lock;
		EXPECT_EQ (rig.steps (), before + 1) << lock;
		// Its Position cell takes no typed time.
		const URect cell (0, 0, 100, 16);
		EXPECT_FALSE (rig.table->editCell (cell, 2, rig.list ().indexOf (locked), true)) << lock;
		auto value = IPtr<TTimeValue>::adopt (new TTimeValue (secondsDomain, true));
		value->setTime (TTime (secondsDomain, 3.));
		value->setTag (PMarkerMatrixDef::kPositionTag);
		rig.table->commitEdit (value.get ());
		rig.flush ();
		EXPECT_EQ (locked->getStart (), 10.) << lock;
		EXPECT_EQ (rig.steps (), before + 1) << lock;
	}
}
