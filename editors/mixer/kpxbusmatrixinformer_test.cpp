/*
 * Drives the pages of the connections window, the standard preset hook and the add-bus dialog
 * against a mixer built by IOChannelRig, and reads the outcome back from both the page's rows and
 * the mixer. Small helpers flatten names, presets and rows into one string, so a single comparison
 * covers content, order and count. Settings groups and port settings outlive a test, so a scope
 * object stands first in the tests that touch them and is destroyed last, after page and rig.
 * Where a channel is removed, the mixer's idle runs before its channels are counted.
 */
#include "editors/mixer/kpxbusmatrixinformer.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxstdpresethook.h"
#include "engine/bus/kpxopbus.h"
#include "editors/mixer/paddbusdialog.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"
#include "storage/fattributes.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenu.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

// Converts a copy, because toMultiByte changes the string it is called on and the argument is
// const. A null text8 becomes "", since a std::string must not be built from a null pointer.
std::string busUtf8 (const String& text)
{
	String copy (text);
	copy.toMultiByte ();
	return copy.text8 () ? copy.text8 () : "";
}

// The comma depends on the text gathered so far, not on the index: an empty name at the front
// leaves no trace ("", "A" gives "A"), while one further on shows as two commas in a row.
std::string joined (const std::vector<String>& names)
{
	std::string text;
	for (const String& name : names)
		text += (text.empty () ? "" : ",") + busUtf8 (name);
	return text;
}

// Joins with "|" because preset names themselves hold spaces and plus signs, as in "1 x Stereo + 2
// x Mono". No ports give an empty list and so an empty string.
std::string presetNames (int32 ports)
{
	std::vector<KpxStdPreset> list;
	KpxStdPresetHook::buildPresetList (ports, list);
	std::string text;
	for (const KpxStdPreset& preset : list)
		text += (text.empty () ? "" : "|") + busUtf8 (preset.name);
	return text;
}

/** The bus rows' names of a page, in tree order. */
std::string rowNames (KpxIOBusMatrixInformer& pane)
{
	// Walks the root's direct children, so pins and child buses, which stand deeper, stay out of
	// the result.
	std::string text;
	String name;
	for (GTreeEntry* row = pane.getTree ()->getRoot ()->getFirstChild (); row; row = row->getNextSibling ())
	{
		pane.getCellText (row->getObject (), KpxIOBusMatrixInformer::kNameColumn, name, true);
		text += (text.empty () ? "" : ",") + busUtf8 (name);
	}
	return text;
}

// Counts bus rows only, as pins are children of these rows. The index is a place in the tree, not
// a channel number: after moveBus the two differ. Tests ask again after a change instead of
// keeping an entry that may have moved or gone.
GTreeEntry* rowAt (KpxIOBusMatrixInformer& pane, int32 index)
{
	return pane.getTree ()->getRoot ()->getChildAt (index);
}

/** The page's context menu as the window fills it. */
IPtr<UMenu> contextMenuOf (KpxIOBusMatrixInformer& pane)
{
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto message = IPtr<FMessage>::adopt (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	// The page fills the menu handed over in the message and answers 1 for handled. The check is
	// an EXPECT because gtest's ASSERT macros return without a value and do not compile in a
	// function that returns one.
	EXPECT_EQ (pane.handleMessage (message.get ()), 1);
	return menu;
}

/** The settings groups the pages use, emptied before and after, and the
 * ports' remembered settings, put back afterwards. */
struct MatrixSettingsScope
{
	// As a member it is constructed before the constructor's clear and destroyed after the
	// destructor's, so the ports' settings are put back last.
	PortSetupScope portSetup;
	MatrixSettingsScope () { clear (); }
	~MatrixSettingsScope () { clear (); }
	static void clear ()
	{
		// The groups are looked up with false as the last argument and tested for null, so a group
		// that does not exist is skipped. Name and version (2) have to match what the pages use,
		// or leftovers of one test would reach the next.
		for (const char8* name : {"KPXInputMatrix", "KPXOutputMatrix"})
			if (FDefaults* group = FDefaultPool::instance ().findGroup (name, 2, false))
			{
				group->removeValue ("Expansion State");
				group->removeValue ("Column");
			}
		// The add-bus dialog remembers its last arrangement here; left in place, it would become
		// the preselected shape in a later test.
		if (FDefaults* group = FDefaultPool::instance ().findGroup (PAddBusDialog::kSettingsGroup, 0, false))
			group->removeValue (PAddBusDialog::kArrangementKey);
	}
};

} // namespace

// Covers both numbering functions with one table. A rename may return fewer names than asked for,
// which tells the caller that the remaining buses keep theirs: "Vox X" for four buses gives three
// names, "Overheads" for three gives one.
TEST (BusMatrixNames, NewBusesAndBatchRenamesAreNumbered)
{
	// The flag picks the function: true for numberRenames, false for numberNewNames. The expected
	// names are joined by commas, so a missing or surplus name fails as well as a wrong one.
	struct Case
	{
		const char16* text;
		int32 count;
		bool rename;
		const char* names;
	};
	const Case cases[] = {
	    {u"Mic", 3, false, "Mic 1,Mic 2,Mic 3"},
	    {u"Mic", 12, false, "Mic 01,Mic 02,Mic 03,Mic 04,Mic 05,Mic 06,Mic 07,Mic 08,Mic 09,Mic 10,Mic 11,Mic 12"},
	    {u"Bus 5", 2, false, "Bus 5,Bus 6"},
	    {u"Bus", 1, false, "Bus"},
	    {u"Vox A", 3, true, "Vox A,Vox B,Vox C"},
	    {u"Vox X", 4, true, "Vox X,Vox Y,Vox Z"}, // after Z the rest keep their names
	    {u"Vox Z", 3, true, "Vox Z"},
	    {u"Bus 1", 3, true, "Bus 1,Bus 2,Bus 3"},
	    {u"Take 09", 2, true, "Take 09,Take 10"},
	    {u"Overheads", 3, true, "Overheads"},
	    {u"Vox a", 2, true, "Vox a"},
	};
	for (const Case& c : cases)
	{
		// A fresh vector for each case keeps names of the case before out of the comparison.
		std::vector<String> names;
		if (c.rename)
			KpxBusMatrixInformer::numberRenames (String (c.text), c.count, names);
		else
			KpxBusMatrixInformer::numberNewNames (String (c.text), c.count, names);
		EXPECT_EQ (joined (names), c.names) << busUtf8 (String (c.text)) << " x " << c.count;
	}
}

// The mono count is what the stereo pairs leave over: 7 ports with 1, 2 or 3 pairs leave 5, 3 or
// 1. A plain "Stereo" preset leads the lists for 4 and 7 ports but not those for 1 and 2, which
// shifts the indexes of the entries behind it by one.
TEST (BusPresets, StandardPresetsFollowThePortCount)
{
	EXPECT_EQ (presetNames (0), "");
	EXPECT_EQ (presetNames (1), "1 x Mono");
	EXPECT_EQ (presetNames (2), "1 x Stereo|2 x Mono");
	EXPECT_EQ (presetNames (4), "Stereo|1 x Stereo + 2 x Mono|2 x Stereo|4 x Mono");
	EXPECT_EQ (presetNames (7), "Stereo|1 x Stereo + 5 x Mono|2 x Stereo + 3 x Mono|3 x Stereo + 1 x Mono|7 x Mono");
	// 128 ports: steps of 4 after 2, the last reaching 64 (62 < 64 < 66).
	std::vector<KpxStdPreset> list;
	KpxStdPresetHook::buildPresetList (128, list);
	std::vector<size_t> stereo;
	for (const KpxStdPreset& preset : list)
	{
		// Each entry of preset.buses is one bus given as a speaker mask, so the matches with
		// kStereoMask are the preset's stereo buses; the comparison adds 0 or 1.
		size_t count = 0;
		for (uint64 mask : preset.buses)
			count += mask == KpxStdPresetHook::kStereoMask;
		stereo.push_back (count);
	}
	// Must stop the test on failure: size () is unsigned, so size () - 3 below would wrap to a
	// huge index for a list of fewer than three entries.
	ASSERT_GE (stereo.size (), 5u);
	EXPECT_EQ (stereo[1], 1u);
	EXPECT_EQ (stereo[2], 2u);
	EXPECT_EQ (stereo[3], 6u);
	// Counted from the end: the last entry is the all-mono preset, before it stands the one with
	// 64 pairs (128 / 2), and before that 62. The next step of 4 would be 66, more than the ports
	// allow, so 64 closes the row.
	EXPECT_EQ (stereo[stereo.size () - 3], 62u);
	EXPECT_EQ (stereo[stereo.size () - 2], 64u);
	EXPECT_EQ (busUtf8 (list.back ().name), "128 x Mono");
}

// Follows one preset from its list entry through the stored configuration to the mixer's channels,
// so that names, port order and channel count can be compared at each stage.
TEST (BusPresets, APresetNamesItsBusesAndTakesThePortsInOrder)
{
	PortSetupScope portSetup;
	IOChannelRig rig (7);
	std::vector<PPort*> ports;
	KpxStdPresetHook::collectPorts (true, ports);
	ASSERT_EQ (ports.size (), 7u) << "the interface's inputs, no pins";
	std::vector<KpxStdPreset> list;
	KpxStdPresetHook::buildPresetList (7, list);
	// The test uses the preset by index, here and again in applyPreset (2). Stopping when the name
	// differs keeps later failures from pointing at the wrong place.
	ASSERT_EQ (busUtf8 (list[2].name), "2 x Stereo + 3 x Mono");

	FAttributes attributes;
	KpxStdPresetHook::makeConfiguration (list[2], ports, attributes);
	std::string buses;
	int32 withPort = 0;
	// nextSubAttributes advances a cursor kept in the attributes, so reading starts with a reset.
	// Each set comes with a reference that adopt takes over, and null ends the loop.
	attributes.resetCursors ();
	while (auto set = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("Busses")))
	{
		String name;
		set->getString ("BusName", name);
		buses += (buses.empty () ? "" : ",") + busUtf8 (name);
		// A connection without "PortId" is still a connection, one for a speaker that has no port.
		// Here every speaker gets one: 2 + 2 + 1 + 1 + 1 = 7.
		while (auto connection = IPtr<FAttributes>::adopt (set->nextSubAttributes ("Connections")))
			withPort += connection->getValueText16 ("PortId") != nullptr;
	}
	EXPECT_EQ (buses, "Stereo 1,Stereo 2,Mono 1,Mono 2,Mono 3");
	EXPECT_EQ (withPort, 7);

	// "Stereo" names its one bus without a number; speakers past the ports
	// get none.
	FAttributes single;
	// One port for a bus of two speakers: the first speaker takes ports[0], the second finds none
	// left. Both connections are written, so the counts below are 2 connections and 1 with a port.
	KpxStdPresetHook::makeConfiguration (list[0], std::vector<PPort*> (1, ports[0]), single);
	single.resetCursors ();
	auto set = IPtr<FAttributes>::adopt (single.nextSubAttributes ("Busses"));
	ASSERT_TRUE (set);
	String name;
	set->getString ("BusName", name);
	EXPECT_EQ (busUtf8 (name), "Stereo");
	int32 connections = 0, named = 0;
	while (auto connection = IPtr<FAttributes>::adopt (set->nextSubAttributes ("Connections")))
	{
		connections++;
		named += connection->getValueText16 ("PortId") != nullptr;
	}
	EXPECT_EQ (connections, 2);
	EXPECT_EQ (named, 1);

	// Applied through the hook, the mixer's inputs are those buses.
	auto hook = IPtr<KpxStdPresetHook>::adopt (new KpxStdPresetHook (rig.mixer, true));
	ASSERT_EQ (hook->getPresetCount (), 5);
	// Valid indexes are 0 to 4 for the five presets of seven ports; the index just past them
	// yields null.
	EXPECT_EQ (hook->getPresetName (5), nullptr);
	hook->applyPreset (2, nullptr);
	rig.mixer->idle (); // the removed channels' graph edits end
	ASSERT_EQ (rig.mixer->getInputChannelCount (), 5);
	EXPECT_EQ (rig.connections (true).size (), 7u);
	// Channels follow the preset's bus order: 0 and 1 are the stereo buses, so the first mono bus
	// is channel 2.
	EXPECT_EQ (busUtf8 (rig.mixer->getInputChannel (2)->getDisplayName ()), "Mono 1");
}

// The hook is made once and asked three times, so its list has to follow the ports' visibility at
// the time of the call rather than at construction. Hiding one of four ports also drops the plain
// "Stereo" entry, which is why index 0 then names "1 x Stereo + 1 x Mono".
TEST (BusPresets, TheStandardPresetsFollowThePortsShown)
{
	PortSetupScope portSetup;
	IOChannelRig rig (4);
	auto hook = IPtr<KpxStdPresetHook>::adopt (new KpxStdPresetHook (rig.mixer, true));
	EXPECT_EQ (hook->getPresetCount (), 4);
	std::vector<PPort*> ports;
	KpxStdPresetHook::collectPorts (true, ports);
	ASSERT_EQ (ports.size (), 4u);
	PPort* hidden = ports.back ();
	hidden->setVisible (false);
	EXPECT_EQ (hook->getPresetCount (), 2) << "three ports: 1 x Stereo + 1 x Mono, 3 x Mono";
	EXPECT_EQ (busUtf8 (String (hook->getPresetName (0))), "1 x Stereo + 1 x Mono");
	hidden->setVisible (true);
	EXPECT_EQ (hook->getPresetCount (), 4);
}

// The command takes the whole route: the window's controller gets an "Interpret" message carrying
// the action and hands it to the current page, which removes its selected bus. The page therefore
// has to be current and the row selected before the message is sent.
TEST (BusMatrix, EditDeleteInTheWindowRemovesThePagesSelectedBus)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (4);
	rig.mixer->createInputBusOfType (u"Vocals", ASpeakerArrangement::kStereo, true);
	rig.mixer->createInputBusOfType (u"Drums", ASpeakerArrangement::kStereo, true);
	auto controller = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (rig.mixer));
	controller->setCurrentPage (KPXConnectionsController::kInputsPage);
	KpxIOBusMatrixInformer* inputs = controller->getPane (KPXConnectionsController::kInputsPage);
	inputs->createTreeView (URect (0, 0, 600, 300));
	inputs->selectRows ({rowAt (*inputs, 0)});
	auto action = adoptPtr (new GAction ("Edit", "Delete"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (controller->handleMessage (message.get ()), 1);
	rig.mixer->idle ();
	EXPECT_EQ (rowNames (*inputs), "Drums");
	EXPECT_EQ (rig.mixer->getInputChannelCount (), 1);
}

// The port choice starts at the pin given and covers the selected buses in tree order, so both
// rows are selected first. With two stereo buses and a start at ports[4], running on gives 5, 6,
// 7, 8; restarting gives 5, 6 for each bus.
TEST (BusMatrix, AShiftedPortChoiceSpreadsOverTheSelectedBuses)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (8);
	rig.mixer->createInputBusOfType (u"A", ASpeakerArrangement::kStereo, true);
	rig.mixer->createInputBusOfType (u"B", ASpeakerArrangement::kStereo, true);
	auto pane = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, true));
	pane->createTreeView (URect (0, 0, 600, 300));
	pane->selectRows ({rowAt (*pane, 0), rowAt (*pane, 1)});
	std::vector<PPort*> ports;
	KpxStdPresetHook::collectPorts (true, ports);
	ASSERT_EQ (ports.size (), 8u);
	auto* a = FCast<KpxOpTiroxBus> (rowAt (*pane, 0)->getObject ());
	ASSERT_NE (a, nullptr);
	const struct
	{
		bool restart;
		const char* ids;
	} cases[] = {
	    {false, "In 5 In 6 In 7 In 8"}, // Shift: the count runs on from bus to bus
	    {true, "In 5 In 6 In 5 In 6"},  // Shift and Option: each bus starts again
	};
	// The cases share one page, and the second overwrites the ports of the first. After the loop
	// both buses stand at In 5 and In 6, which the check that follows relies on.
	for (const auto& c : cases)
	{
		pane->spreadPortChoice (a->getPin (0), ports[4], c.restart);
		std::string shown;
		for (int32 bus = 0; bus < 2; bus++)
			for (GTreeEntry* pin = rowAt (*pane, bus)->getFirstChild (); pin; pin = pin->getNextSibling ())
			{
				String text;
				pane->getCellText (pin->getObject (), KpxIOBusMatrixInformer::kPortColumn, text, false);
				shown += (shown.empty () ? "" : " ") + busUtf8 (text);
			}
		EXPECT_EQ (shown, c.ids) << (c.restart ? "restart" : "run on");
	}
	// From the second pin on, past the device's last port: the rest go off.
	pane->spreadPortChoice (a->getPin (1), ports[7], false);
	// Bus A's second pin takes ports[7], the last of eight. Bus B starts at its second pin too, so
	// its first keeps In 5 from the loop above, while the second would need ports[8], which does
	// not exist, and goes off.
	String text;
	pane->getCellText (rowAt (*pane, 1)->getFirstChild ()->getObject (), KpxIOBusMatrixInformer::kPortColumn, text, false);
	EXPECT_EQ (busUtf8 (text), "In 5") << "a bus's pins before the clicked place keep theirs";
	pane->getCellText (rowAt (*pane, 1)->getLastChild ()->getObject (), KpxIOBusMatrixInformer::kPortColumn, text, false);
	EXPECT_EQ (busUtf8 (text), "Not Connected");
}

// One page goes through a whole editing session, and each step builds on the rows the step before
// left. A step added or changed in the middle alters the names and indexes expected further down.
TEST (BusMatrix, BusesAreAddedRenamedMovedAndRemoved)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (8);
	rig.mixer->createInputBusOfType (u"Stereo In", ASpeakerArrangement::kStereo, true);
	rig.mixer->createInputBusOfType (u"Stereo In 2", ASpeakerArrangement::kStereo, true);
	auto pane = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, true));
	GTreeView* view = pane->createTreeView (URect (0, 0, 600, 300));
	ASSERT_NE (view, nullptr);
	ASSERT_TRUE (pane->testCondition ("busEditing"));

	// Two buses hold "Stereo In": the new one is the third.
	ASSERT_NE (pane->addBus (ASpeakerArrangement::kStereo, false, nullptr), nullptr);
	EXPECT_EQ (rowNames (*pane), "Stereo In,Stereo In 2,Stereo In 3");
	pane->addBus (ASpeakerArrangement::kMonoType, false, u"Kick");
	EXPECT_EQ (rowNames (*pane), "Stereo In,Stereo In 2,Stereo In 3,Kick");

	// Three selected, renamed from the second row: it starts there and wraps.
	pane->selectRows ({rowAt (*pane, 0), rowAt (*pane, 1), rowAt (*pane, 3)});
	// The selection is rows 0, 1 and 3 and the edited row is 1, so the order is 1, 3, 0: they
	// become "Vox A", "Vox B", "Vox C". Row 2 is not selected and keeps its name.
	EXPECT_TRUE (pane->setEntryTitle (rowAt (*pane, 1), u"Vox A"));
	EXPECT_EQ (rowNames (*pane), "Vox C,Vox A,Stereo In 3,Vox B");
	EXPECT_EQ (busUtf8 (rig.mixer->getInputChannel (0)->getDisplayName ()), "Vox C") << "the channel took it";
	EXPECT_FALSE (pane->canRename (rowAt (*pane, 0)->getFirstChild ()->getObject ())) << "a pin keeps its name";
	// A name the 8-bit code page does not hold names the channel and the
	// bus alike (through 8 bits the bus's came out empty).
	const std::u16string choir = u"\u5408\u5531 \U0001F3A4";
	// The text mixes characters beyond 8 bits with one beyond 16 bits, which UTF-16 holds as two
	// units. Comparing the 16-bit text of channel and bus shows that neither was cut or converted
	// on the way.
	ASSERT_TRUE (pane->renameBus (rowAt (*pane, 2)->getObject (), String (choir.c_str ())));
	EXPECT_EQ (std::u16string (rig.mixer->getInputChannel (2)->getDisplayName ().text16 ()), choir);
	EXPECT_EQ (std::u16string (FCast<KpxOpBus> (rowAt (*pane, 2)->getObject ())->getName ().text16 ()), choir);
	// Puts the old name back, because the row lists compared below still expect it.
	ASSERT_TRUE (pane->renameBus (rowAt (*pane, 2)->getObject (), String (u"Stereo In 3")));

	// Moves: the row only, the mixer keeps its order; none past the ends,
	// where the button is grey, as it is with no bus selected.
	UValue* up = pane->getValue ("moveUp");
	UValue* down = pane->getValue ("moveDown");
	pane->selectRows ({});
	EXPECT_FALSE (up->isEnabled ()) << "no bus selected: nothing to move";
	EXPECT_FALSE (down->isEnabled ());
	pane->selectRows ({rowAt (*pane, 3)});
	EXPECT_TRUE (up->isEnabled ());
	EXPECT_FALSE (down->isEnabled ()) << "the last row";
	EXPECT_FALSE (pane->moveBus (false));
	EXPECT_TRUE (pane->moveBus (true));
	EXPECT_EQ (rowNames (*pane), "Vox C,Vox A,Vox B,Stereo In 3");
	// "Vox B" now stands in row 2 but is still channel 3. From here on a row index must not be
	// used as a channel index.
	EXPECT_EQ (busUtf8 (rig.mixer->getInputChannel (3)->getDisplayName ()), "Vox B");
	// No new selection was made: the moved row stays selected and the move itself refreshed the
	// two buttons.
	EXPECT_TRUE (down->isEnabled ()) << "moved up: a row below it now";
	pane->selectRows ({rowAt (*pane, 0)});
	EXPECT_FALSE (up->isEnabled ()) << "the first row";
	EXPECT_TRUE (down->isEnabled ());
	EXPECT_FALSE (pane->moveBus (true));

	// A pin row is never removed; a bus row goes with its channel and the
	// next row is selected.
	EXPECT_FALSE (pane->canRemoveBus (rowAt (*pane, 0)->getFirstChild ()->getObject ()));
	pane->selectRows ({rowAt (*pane, 1)});
	// Row 1 is "Vox A". Once it is gone "Vox B" moves up into row 1, so the selected row checked
	// below has the same index but is another bus.
	EXPECT_TRUE (pane->removeSelectedBus ());
	rig.mixer->idle ();
	EXPECT_EQ (rig.mixer->getInputChannelCount (), 3);
	EXPECT_EQ (rowNames (*pane), "Vox C,Vox B,Stereo In 3");
	std::vector<GTreeEntry*> selected;
	pane->collectSelectedBuses (nullptr, selected);
	ASSERT_EQ (selected.size (), 1u);
	EXPECT_EQ (selected[0], rowAt (*pane, 1));

	// Tab from a pin's row goes to the next bus; Shift-Tab at the top stays.
	EXPECT_TRUE (pane->onEntryKey (rowAt (*pane, 1)->getFirstChild (), nullptr, UKeyCode (0, kVKeyTab)));
	// The vector still holds the row found before. Comparing it with a list of exactly one entry
	// also shows that collectSelectedBuses replaces the content instead of appending to it.
	pane->collectSelectedBuses (nullptr, selected);
	EXPECT_EQ (selected, std::vector<GTreeEntry*> (1, rowAt (*pane, 2)));
	EXPECT_EQ (pane->nextBusRow (rowAt (*pane, 0), false), nullptr);
	EXPECT_EQ (pane->nextBusRow (rowAt (*pane, 2), true), nullptr);
	EXPECT_TRUE (pane->onEntryKey (rowAt (*pane, 0), nullptr, UKeyCode ('v'))) << "no type-ahead";
	// False passes the key on: a letter together with Shift is not swallowed, in contrast to the
	// plain letter.
	EXPECT_FALSE (pane->onEntryKey (rowAt (*pane, 0), nullptr, UKeyCode ('v', 0, kShiftModifier)));
}

// Checks the menu in three ways: the titles it shows, whether its entries can be chosen, and what
// choosing one does. The page answers the last two by the entry's tag, through separate messages.
TEST (BusMatrix, TheContextMenuOffersAddingAndRemoving)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (4);
	rig.mixer->createOutputBusOfType (u"Main", ASpeakerArrangement::kStereo, true);
	auto pane = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, false));
	pane->createTreeView (URect (0, 0, 600, 300));
	pane->selectRows ({rowAt (*pane, 0)});
	IPtr<UMenu> menu = contextMenuOf (*pane);
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu->countItems (); i++)
		if (!menu->getItem (i)->isSeparator ())
			titles.push_back (busUtf8 (menu->getItem (i)->getTitle ()));
	// The expected list stands in parentheses because the preprocessor would otherwise take the
	// commas inside the braces as separators of macro arguments.
	EXPECT_EQ (titles, (std::vector<std::string> {"Add Bus", "Set \"Main\" as Main Mix", "Remove Bus \"Main\""}));
	// Every entry can be chosen as the menu shows it (unanswered, all were
	// grey), the shapes of "Add Bus" too.
	for (int32 i = 0; i < menu->countItems (); i++)
		if (UMenuItem* item = menu->getItem (i); !item->isSeparator ())
		{
			EXPECT_TRUE (item->updateEnabled ()) << busUtf8 (item->getTitle ());
			if (UMenu* sub = item->getSubMenu ())
				for (int32 k = 0; k < sub->countItems (); k++)
				{
					EXPECT_TRUE (sub->getItem (k)->updateEnabled ()) << busUtf8 (sub->getItem (k)->getTitle ());
				}
		}

	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	// The tag carries the shape: a base for the command plus the arrangement type. The ranges of
	// different commands therefore must not overlap.
	select->setInt ("Tag", KpxIOBusMatrixInformer::kAddBusTag + ASpeakerArrangement::kMonoType);
	EXPECT_EQ (pane->handleMessage (select.get ()), 1);
	EXPECT_EQ (rowNames (*pane), "Main,Mono Out");
	select->setInt ("Tag", KpxIOBusMatrixInformer::kRemoveBusTag);
	EXPECT_EQ (pane->handleMessage (select.get ()), 1);
	rig.mixer->idle ();
	EXPECT_EQ (rowNames (*pane), "Main") << "the new row was selected, it went";
	// With no row selected, the entries for a selected bus stay grey.
	pane->selectRows ({});
	auto ask = IPtr<FMessage>::adopt (new FMessage ("MenuCanSelect"));
	for (int32 tag : {KpxIOBusMatrixInformer::kRemoveBusTag, KpxIOBusMatrixInformer::kDefaultBusTag})
	{
		ask->setInt ("Tag", tag);
		// Only an answer of 1 enables an entry, so any other result counts as grey and the exact
		// value is left open.
		EXPECT_NE (pane->handleMessage (ask.get ()), 1) << tag;
	}
}

/** A row's children as "title [child titles]" in tree order, one level deep
 * below each child. */
std::string rowTree (KpxIOBusMatrixInformer& pane, GTreeEntry* row)
{
	std::string text;
	String name;
	for (GTreeEntry* child = row->getFirstChild (); child; child = child->getNextSibling ())
	{
		pane.getCellText (child->getObject (), KpxIOBusMatrixInformer::kNameColumn, name, true);
		text += (text.empty () ? "" : ",") + busUtf8 (name);
		// Brackets appear only for a row with children. A pin has none, so the tests can look for
		// "[" to tell whether a child bus has a row.
		if (child->getFirstChild ())
			text += "[" + rowTree (pane, child) + "]";
	}
	return text;
}

// A surround bus gets a stereo child from its context menu: the child's row
// stands below the bus's pins with the pins of its two speakers; it is
// renamed and removed like a bus; a child of one speaker shows no row, and
// a stereo bus offers no child (it has no smaller shape of two speakers).
TEST (BusMatrix, ChildBusesStandBelowTheirBusWithThePinsOfTheirSpeakers)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (8);
	KpxOpTiroxBus* surround = rig.mixer->createOutputBusOfType (u"Surround", ASpeakerArrangement::k51, true);
	ASSERT_NE (surround, nullptr);
	auto pane = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, false));
	pane->createTreeView (URect (0, 0, 600, 300));
	pane->selectRows ({rowAt (*pane, 0)});
	IPtr<UMenu> menu = contextMenuOf (*pane);
	UMenu* children = nullptr;
	// The item is found by its full title, which includes the bus's name; the pointer stays null,
	// and the test stops, when the page does not offer child buses for this bus.
	for (int32 i = 0; i < menu->countItems (); i++)
		if (busUtf8 (menu->getItem (i)->getTitle ()) == "Add Child Bus to \"Surround\"")
			children = menu->getItem (i)->getSubMenu ();
	ASSERT_TRUE (children);
	std::vector<std::string> shapes;
	for (int32 i = 0; i < children->countItems (); i++)
		shapes.push_back (busUtf8 (children->getItem (i)->getTitle ()));
	EXPECT_NE (std::find (shapes.begin (), shapes.end (), "Stereo"), shapes.end ());
	EXPECT_EQ (std::find (shapes.begin (), shapes.end (), "5.1"), shapes.end ()) << "not the whole";
	EXPECT_EQ (std::find (shapes.begin (), shapes.end (), "Mono"), shapes.end ()) << "a pin is one speaker";

	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setInt ("Tag", KpxIOBusMatrixInformer::kAddChildBusTag + ASpeakerArrangement::kStereo);
	EXPECT_EQ (pane->handleMessage (select.get ()), 1);
	GTreeEntry* busRow = rowAt (*pane, 0);
	const std::string pins = rowTree (*pane, busRow);
	const size_t bracket = pins.find ('[');
	ASSERT_NE (bracket, std::string::npos) << pins;
	// The text is compared from the bracket to its end, so this also proves that nothing follows
	// the child bus and that it shows exactly two pins.
	EXPECT_EQ (pins.substr (bracket), "[Left,Right]") << pins;
	// The bus's own pins fill the places 0 to getPinCount () - 1, so the first child bus stands at
	// getPinCount ().
	GTreeEntry* childRow = busRow->getChildAt (surround->getPinCount ());
	ASSERT_TRUE (childRow && KpxIOBusMatrixInformer::isChildBus (childRow->getObject ()));
	String shape;
	pane->getCellText (childRow->getObject (), KpxIOBusMatrixInformer::kSpeakersColumn, shape, true);
	EXPECT_EQ (busUtf8 (shape), "Stereo");
	pane->getCellText (childRow->getObject (), KpxIOBusMatrixInformer::kDeviceColumn, shape, true);
	EXPECT_EQ (busUtf8 (shape), "") << "device and port belong to the device bus";

	EXPECT_TRUE (pane->renameBus (childRow->getObject (), String (u"\u524D \U0001F3A4")));
	EXPECT_EQ (std::u16string (FCast<KpxOpBus> (childRow->getObject ())->getName ().text16 ()), u"\u524D \U0001F3A4")
	    << "a child bus keeps a name beyond the 8-bit code page";
	// The simple name replaces the one just tested, since the title of the menu's remove entry is
	// compared with it below.
	EXPECT_TRUE (pane->renameBus (childRow->getObject (), String ("Fronts")));
	EXPECT_EQ (busUtf8 (FCast<KpxOpBus> (childRow->getObject ())->getName ()), "Fronts");
	pane->selectRows ({childRow});
	IPtr<UMenu> childMenu = contextMenuOf (*pane);
	ASSERT_GT (childMenu->countItems (), 0);
	UMenuItem* last = childMenu->getItem (childMenu->countItems () - 1);
	EXPECT_EQ (busUtf8 (last->getTitle ()), "Remove Bus \"Fronts\"");
	select->setInt ("Tag", KpxIOBusMatrixInformer::kRemoveBusTag);
	EXPECT_EQ (pane->handleMessage (select.get ()), 1);
	rig.mixer->idle ();
	// Building the rows again from the mixer shows that the child bus itself is gone, not just its
	// row. childRow must not be used from here on.
	pane->rebuildTree ();
	EXPECT_EQ (rowTree (*pane, rowAt (*pane, 0)).find ('['), std::string::npos);

	// A child of one speaker is one of the bus's pins: no row of its own.
	ASSERT_TRUE (rig.mixer->addChildBus (rig.mixer->getOutputChannel (0), u"Centre",
	                                     ASpeakerArrangement (ASpeakerArrangement::kMonoType)));
	pane->rebuildTree ();
	EXPECT_EQ (rowTree (*pane, rowAt (*pane, 0)).find ('['), std::string::npos);
}

// The round trip needs a mixed state: A and C open, B closed. A restore that merely opened or
// closed everything would fail on one of the three rows.
TEST (BusMatrix, ExpansionStatesComeBackAndShortOnesCollapseTheRest)
{
	MatrixSettingsScope settings;
	IOChannelRig rig (6);
	for (const char16* name : {u"A", u"B", u"C"})
		rig.mixer->createInputBusOfType (name, ASpeakerArrangement::kStereo, true);
	auto pane = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, true));
	GTree& tree = *pane->getTree ();
	tree.expandAll (true);
	tree.expandEntry (rowAt (*pane, 1), false);
	pane->saveExpansionState ();
	// Collapsing everything after saving makes sure that the open rows found below come from the
	// stored state and not from the tree as it was.
	tree.expandAll (false);
	pane->restoreExpansionState ();
	EXPECT_TRUE (rowAt (*pane, 0)->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (rowAt (*pane, 1)->testFlag (GTreeEntry::kExpanded));
	EXPECT_TRUE (rowAt (*pane, 2)->testFlag (GTreeEntry::kExpanded));

	// Rows past the stored text collapse; other characters count as closed.
	ASSERT_TRUE (KpxBusMatrixInformer::applyExpansionText (tree, "1xx"));
	EXPECT_TRUE (rowAt (*pane, 0)->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (rowAt (*pane, 1)->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (rowAt (*pane, 2)->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (KpxBusMatrixInformer::applyExpansionText (tree, nullptr));

	// The strip's buttons: Collapse All and Expand All through the viewer.
	pane->createTreeView (URect (0, 0, 600, 300));
	// The notification is what counts: it reaches the page as the value's target, and updateFrom
	// then acts on the tree.
	pane->getValue ("closeAll")->setValueAndNotify (1);
	EXPECT_FALSE (rowAt (*pane, 0)->testFlag (GTreeEntry::kExpanded));
	pane->getValue ("expandAll")->setValueAndNotify (1);
	EXPECT_TRUE (rowAt (*pane, 0)->testFlag (GTreeEntry::kExpanded));
	EXPECT_TRUE (rowAt (*pane, 2)->testFlag (GTreeEntry::kExpanded));
}

// The stored arrangement links the two dialogs: the restricted one writes mono when its result is
// taken, and the full one then starts with mono although the test never sets it there.
TEST (AddBusDialog, TheArrangementIsOfferedAgainAndStoredOnOk)
{
	MatrixSettingsScope settings;
	FDefaults* group = FDefaultPool::instance ().findGroup (PAddBusDialog::kSettingsGroup, 0, true);
	// The value is written straight into the group, past the dialog, to show that the restricted
	// dialog comes up with stereo instead of taking it over.
	group->setInt (PAddBusDialog::kArrangementKey, 5);
	{
		auto restricted = IPtr<PAddBusDialog>::adopt (new PAddBusDialog (u"Add", nullptr, false, true));
		EXPECT_EQ (restricted->getArrangementType (), ASpeakerArrangement::kStereo) << "mono or stereo only";
		EXPECT_FALSE (restricted->testCondition ("showName"));
		EXPECT_FALSE (restricted->testCondition ("showCount"));
		// Starting with "x" and -1 makes the checks meaningful: the empty name and the type found
		// afterwards must have been written by takeResult.
		String name (u"x");
		int32 type = -1;
		restricted->setArrangementType (ASpeakerArrangement::kMonoType);
		// A dialog without a count row accepts null for the count.
		restricted->takeResult (name, type, nullptr);
		EXPECT_EQ (type, ASpeakerArrangement::kMonoType);
		EXPECT_TRUE (name.isEmpty ()) << "no name row, no name";
	}
	EXPECT_EQ (PAddBusDialog::getStoredArrangement (), ASpeakerArrangement::kMonoType);

	auto full = IPtr<PAddBusDialog>::adopt (new PAddBusDialog (u"Add", u"Mic", true, false));
	EXPECT_TRUE (full->testCondition ("showName"));
	EXPECT_TRUE (full->testCondition ("showCount"));
	// 250 lies above the limit, so the result has to come back as kMaxCount, not as the number
	// set.
	full->setCount (250);
	String name;
	int32 type = -1, count = 0;
	full->takeResult (name, type, &count);
	EXPECT_EQ (count, PAddBusDialog::kMaxCount);
	EXPECT_EQ (busUtf8 (name), "Mic");
	EXPECT_EQ (type, ASpeakerArrangement::kMonoType);
}
