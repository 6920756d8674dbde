#include "editors/mixer/kpxconnectionswindow.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"
#include "platform/headless/headlessservices.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace {

std::string connectionsUtf8 (const String& text)
{
	String copy (text);
	copy.toMultiByte ();
	return copy.text8 ();
}

/** The rows of a page: each bus with its pins and what their port cells show. */
std::string connectionsRows (KpxIOBusMatrixInformer& pane)
{
	std::string rows;
	GTreeEntry* root = pane.getTree ()->getRoot ();
	String text;
	for (GTreeEntry* bus = root->getFirstChild (); bus; bus = bus->getNextSibling ())
	{
		pane.getCellText (bus->getObject (), KpxIOBusMatrixInformer::kNameColumn, text, true);
		rows += connectionsUtf8 (text) + ":";
		for (GTreeEntry* pin = bus->getFirstChild (); pin; pin = pin->getNextSibling ())
		{
			pane.getCellText (pin->getObject (), KpxIOBusMatrixInformer::kPortColumn, text, false);
			rows += " " + connectionsUtf8 (text);
		}
		rows += ";";
	}
	return rows;
}

/** The page setting of the connections window, put back afterwards, and
 * the ports' remembered settings (the speaker each port last carried guides
 * a device's choice of free ports). */
struct PageSettingScope
{
	PortSetupScope portSetup;
	FDefaults* group = FDefaultPool::instance ().findGroup (KPXConnectionsController::kSettingsGroup, 0, true);
	PageSettingScope () { group->removeValue (KPXConnectionsController::kPageModeKey); }
	~PageSettingScope () { group->removeValue (KPXConnectionsController::kPageModeKey); }
};

} // namespace

TEST (ConnectionsWindow, PagesListTheDeviceBusesWithTheirPinsAndPorts)
{
	PageSettingScope setting;
	IOChannelRig rig (4);
	KpxOpTiroxBus* vocals = rig.mixer->createInputBusOfType (u"Vocals", ASpeakerArrangement::kStereo, true);
	rig.mixer->createOutputBusOfType (u"Main", ASpeakerArrangement::kStereo, true);
	ASSERT_NE (vocals, nullptr);
	auto controller = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
	KpxIOBusMatrixInformer* inputs = controller->getPane (KPXConnectionsController::kInputsPage);
	KpxIOBusMatrixInformer* outputs = controller->getPane (KPXConnectionsController::kOutputsPage);
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: In 1 In 2;");
	EXPECT_EQ (connectionsRows (*outputs), "Main: Out 1 Out 2;");

	String text;
	inputs->getCellText (vocals, KpxIOBusMatrixInformer::kSpeakersColumn, text, true);
	EXPECT_EQ (connectionsUtf8 (text), "Stereo");
	inputs->getCellText (vocals, KpxIOBusMatrixInformer::kPortColumn, text, false);
	EXPECT_EQ (connectionsUtf8 (text), "In 1") << "a collapsed bus shows its first pin's port";
	inputs->getCellText (vocals, KpxIOBusMatrixInformer::kPortColumn, text, true);
	EXPECT_EQ (connectionsUtf8 (text), "") << "an expanded bus leaves it to its pins";
	inputs->getCellText (vocals, KpxIOBusMatrixInformer::kDeviceColumn, text, true);
	EXPECT_NE (connectionsUtf8 (text), "Not Connected");

	// Four columns on the Inputs page, five with "Click" on the Outputs page.
	UColumnList inColumns, outColumns;
	ASSERT_TRUE (inputs->setupColumns (nullptr, inColumns, false));
	ASSERT_TRUE (outputs->setupColumns (nullptr, outColumns, false));
	EXPECT_EQ (inColumns.count (), 4);
	EXPECT_EQ (outColumns.count (), 5);

	// A bus added while the window is open: "Update IO" rebuilds both pages.
	rig.mixer->createInputBusOfType (u"Drums", ASpeakerArrangement::kMonoType, true);
	auto update = IPtr<FMessage>::adopt (new FMessage ("Update IO"));
	EXPECT_EQ (controller->handleControllerMessage (update.get ()), 1);
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: In 1 In 2;Drums: In 3;");
}

TEST (ConnectionsWindow, APortChosenForAPinSwapsWithThePinThatHeldIt)
{
	PageSettingScope setting;
	IOChannelRig rig (4);
	KpxOpTiroxBus* vocals = rig.mixer->createInputBusOfType (u"Vocals", ASpeakerArrangement::kStereo, true);
	auto controller = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
	KpxIOBusMatrixInformer* inputs = controller->getPane (KPXConnectionsController::kInputsPage);
	KpxTiroxBusPin* left = vocals->getPin (0);
	KpxTiroxBusPin* right = vocals->getPin (1);

	// The engineer clicks the left pin's port cell and picks "In 2" of the
	// menu, which offers the interface's inputs, sorted, and no outputs.
	std::vector<std::string> offered;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		UMenuItem* pick = nullptr;
		for (int32 i = 0; i < menu->countItems (); i++)
			if (UMenuItem* item = menu->getItem (i); !item->isSeparator ())
			{
				offered.push_back (connectionsUtf8 (item->getTitle ()));
				if (offered.back () == "In 2")
					pick = item;
			}
		return pick;
	});
	GTreeEntry* leftRow = inputs->getTree ()->getRoot ()->getFirstChild ()->getFirstChild ();
	ASSERT_EQ (leftRow->getObject (), left);
	EXPECT_TRUE (inputs->onCellClick (leftRow, KpxIOBusMatrixInformer::kPortColumn, UPoint (0, 0)));
	HeadlessServices::setMenuPopupHandler (nullptr);
	EXPECT_EQ (offered, (std::vector<std::string> {"Not Connected", "In 1", "In 2", "In 3", "In 4"}));
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: In 2 In 1;") << "the right pin took the left's port";

	// "Not Connected" takes the pin off; the other pin keeps its port.
	inputs->choosePort (left, nullptr);
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: Not Connected In 1;");
	inputs->choosePort (left, right->getRegisteredConnection ());
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: In 1 Not Connected;") << "no old port to give: off";

	// The device column: off takes every pin off, the device gives them
	// free ports again.
	inputs->chooseDevice (vocals, nullptr);
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: Not Connected Not Connected;");
	inputs->chooseDevice (vocals, rig.device.get ());
	EXPECT_EQ (connectionsRows (*inputs), "Vocals: In 1 In 2;");
}

TEST (ConnectionsWindow, TheLastPageShownComesBackAndNamesTheWindow)
{
	PageSettingScope setting;
	IOChannelRig rig (2);
	String title;
	{
		auto fresh = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
		EXPECT_EQ (fresh->getCurrentPage (), KPXConnectionsController::kOutputsPage) << "a fresh installation";
		fresh->getTitle (title);
		EXPECT_EQ (connectionsUtf8 (title), "KPX Connections - Outputs");
		auto pick = IPtr<FMessage>::adopt (new FMessage ("SetActivePane"));
		pick->setInt ("Index", 0);
		fresh->handleControllerMessage (pick.get ());
		fresh->getTitle (title);
		EXPECT_EQ (connectionsUtf8 (title), "KPX Connections - Inputs");
		pick->setInt ("Index", 7);
		fresh->handleControllerMessage (pick.get ());
		EXPECT_EQ (fresh->getCurrentPage (), KPXConnectionsController::kInputsPage) << "no such page: kept";
	}
	auto reopened = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
	EXPECT_EQ (reopened->getCurrentPage (), KPXConnectionsController::kInputsPage);
	reopened = nullptr;
	// A stored number that names no page opens on the outputs.
	setting.group->setInt (KPXConnectionsController::kPageModeKey, 42);
	auto odd = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
	EXPECT_EQ (odd->getCurrentPage (), KPXConnectionsController::kOutputsPage);
	odd = nullptr;
}

TEST (ConnectionsWindow, ThePanelHasATitleBarAndIsAsHighAsItsRows)
{
	PageSettingScope setting;
	struct Case
	{
		int32 buses;
		const char* what;
	};
	int32 previous = 0;
	for (const Case& c : {Case {1, "one bus"}, Case {6, "six buses"}, Case {12, "twelve buses"}, Case {60, "sixty buses"}})
	{
		IOChannelRig rig (2);
		for (int32 i = 0; i < c.buses; i++)
			rig.mixer->createInputBusOfType (u"Bus", ASpeakerArrangement::kStereo, true);
		auto view = IPtr<KPXConnectionsWindow>::adopt (new KPXConnectionsWindow (rig.mixer));
		const uint64 style = view->getWindowStyle ();
		EXPECT_TRUE ((style & UWindow::kTitle) && (style & UWindow::kFrame) && (style & UWindow::kCloseButton)) << c.what;
		const int32 height = view->getFrame ().getHeight ();
		EXPECT_EQ (height, view->fittedHeight ()) << c.what;
		EXPECT_GE (height, 240) << c.what;
		EXPECT_LE (height, 640) << c.what;
		EXPECT_GE (height, previous) << c.what << ": more rows, no lower window";
		previous = height;
		// The rows below the strip and header fit whole, up to the ceiling.
		KpxIOBusMatrixInformer* inputs = view->getConnectionsController ()->getPane (KPXConnectionsController::kInputsPage);
		GTreeView* tree = inputs->getTreeView ();
		ASSERT_NE (tree, nullptr);
		const int32 rowHeight = tree->getViewer ()->getRowHeight ();
		int32 rows = 0;
		for (GTreeEntry* bus = inputs->getTree ()->getRoot ()->getFirstChild (); bus; bus = bus->getNextSibling ())
			rows += 1 + (bus->testFlag (GTreeEntry::kExpanded) ? 2 : 0);
		// What the window shows of the page: its height less the tabs and frame.
		const int32 shown = height - view->tabsAndFrame () - tree->getFrame ().top;
		EXPECT_LE (tree->getFrame ().getHeight (), shown) << c.what << ": no page taller than the pane shows";
		if (height < 640)
		{
			EXPECT_LE (tree->getTitleHeight () + rows * rowHeight, shown) << c.what;
		}
		else
		{
			EXPECT_GT (tree->getTitleHeight () + rows * rowHeight + 8, tree->getFrame ().getHeight ())
			    << c.what << ": only then at the ceiling";
		}
		if (c.buses <= 6)
		{
			EXPECT_LT (height, 400) << c.what << ": no empty pane below a few buses";
		}
	}
}

// A page's informer and its tree view's viewer hold each other: when the
// window goes, both go with it (the controller lets the informers drop
// their views).
TEST (ConnectionsWindow, ThePagesGoWithTheWindow)
{
	PageSettingScope setting;
	IOChannelRig rig (2);
	rig.mixer->createInputBusOfType (u"Vocals", ASpeakerArrangement::kStereo, true);
	auto view = IPtr<KPXConnectionsWindow>::adopt (new KPXConnectionsWindow (rig.mixer));
	KpxIOBusMatrixInformer* pane = view->getConnectionsController ()->getPane (KPXConnectionsController::kInputsPage);
	ASSERT_TRUE (pane && pane->getTreeView ());
	pane->addRef ();
	view = nullptr;
	EXPECT_EQ (pane->release (), 0u) << "only this test held the page";
}
