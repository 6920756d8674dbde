#include "editors/midi/pmidisetupview.h"

#include "midi/midi_testsupport.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/devices/pportvalue.h"
#include "editors/midi/midiviews_testsupport.h"
#include "editors/midi/pmidideviceportcontroller.h"
#include "editors/midi/pmidiportmatrixdef.h"
#include "midi/devices/pmididevices.h"
#include "midi/sync/tmtcreader.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/umatrixview.h"
#include "ui/controls/uoptionmenu.h"

#include <gtest/gtest.h>

namespace {

using miditest::SystemRig;

using midiViewsGroupScope = miditest::SettingsGroupScope;
using midiViewsTestDevice = miditest::TestMidiDevice;

using midiViewsMakerScope = miditest::MidiMakersScope;

} // namespace

// The start-up hook installs the maker, its shut-down takes it away.
TEST (PMidiSetupView, TheStartUpInstallsTheMaker)
{
	PMidiDevice::ViewMaker before = PMidiDevice::setViewMaker (nullptr);
	PMidiDevice::ChoiceValueMaker choicesBefore = PMidiDevice::setChoiceValueMaker (nullptr);
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PMidiSetupView", 50));
	EXPECT_EQ (PMidiDevice::setViewMaker (nullptr), &makeMidiDeviceView);
	EXPECT_EQ (PMidiDevice::setChoiceValueMaker (nullptr), &makeMidiChoiceValue);
	PMidiDevice::setViewMaker (makeMidiDeviceView);
	PMidiDevice::setChoiceValueMaker (makeMidiChoiceValue);
	EXPECT_TRUE (OneTimeProcedure::runRegistered (false, "PMidiSetupView", 50));
	EXPECT_EQ (PMidiDevice::setViewMaker (before), nullptr) << "removed";
	EXPECT_EQ (PMidiDevice::setChoiceValueMaker (choicesBefore), nullptr) << "removed";
}

// A MIDI device's setup view: its menus show where the device is
// connected; a pick changes nothing until "Apply" (the view only tells its
// change), which stores the choice and reconnects the device. Two views
// apply independently; the last wins.
TEST (PMidiSetupView, KeepsTheChoiceUntilApplied)
{
	uitest::HeadlessScope headless;
	midiViewsMakerScope maker;
	midiViewsGroupScope group {"Test MIDI Device"};
	SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (true, "Pads", 12);
	rig.device->openPorts ();
	auto device = IPtr<midiViewsTestDevice>::adopt (new midiViewsTestDevice);
	storePortSelection ("Test MIDI Device", rig.source (11), true);
	device->openPorts ();

	EXPECT_EQ (device->createView (1), nullptr);
	auto made = IPtr<CmObject>::adopt (device->createView (PDevice::kSetupViewKind));
	auto* view = dynamic_cast<PMidiSetupView*> (made.get ());
	ASSERT_TRUE (view);
	EXPECT_EQ (view->countChildren (), 2) << "MIDI Input and MIDI Output";
	ASSERT_TRUE (view->getInputChoice ());
	EXPECT_EQ (view->getInputChoice ()->getSelectedPort (), rig.source (11));

	struct Listener : CmObject
	{
		void updateFrom (CmObject*, int32 message) override { heard += message == 1; }
		int32 heard = 0;
	};
	auto listener = adoptPtr (new Listener);
	view->addDependent (listener.get ());
	view->getInputChoice ()->selectPort (rig.source (12));
	view->getInputChoice ()->notifyTarget ();
	EXPECT_EQ (listener->heard, 1) << "the change is told";
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), rig.source (11)) << "nothing stored before Apply";
	EXPECT_TRUE (PPort::isConnectedTo (device->getInput (0), rig.source (11)));
	auto apply = adoptPtr (new FMessage ("Apply"));
	EXPECT_EQ (view->handleMessage (apply.get ()), 1);
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), rig.source (12));
	EXPECT_TRUE (PPort::isConnectedTo (device->getInput (0), rig.source (12)));

	// A second view still showing Pads picks Keys and applies: the last wins.
	auto other = IPtr<CmObject>::adopt (device->createView (PDevice::kSetupViewKind));
	auto* second = dynamic_cast<PMidiSetupView*> (other.get ());
	ASSERT_TRUE (second);
	EXPECT_EQ (second->getInputChoice ()->getSelectedPort (), rig.source (12));
	second->getInputChoice ()->selectPort (rig.source (11));
	second->getInputChoice ()->notifyTarget ();
	EXPECT_TRUE (second->apply ());
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), rig.source (11));
	view->removeDependent (listener.get ());
	made = nullptr;
	other = nullptr;
	device->closePorts ();
}

// The panel variant of the setup view: the menus stacked 300 pixels wide
// from the top, each taking the style, the title width and the next label
// pair; a menu past the labels keeps its own title. The time-code reader's
// panel is its one "MTC Input" menu.
TEST (PMidiCustomSetupView, LaysOutTheMenusWithTheLabels)
{
	uitest::HeadlessScope headless;
	midiViewsMakerScope maker;
	midiViewsGroupScope group {"Test MIDI Device"};
	auto device = IPtr<midiViewsTestDevice>::adopt (new midiViewsTestDevice);
	const PMidiCustomSetupView::Label labels[] = {{u"Keys In", u"The keyboard's port"}, {nullptr, nullptr}};
	auto view = IPtr<PMidiCustomSetupView>::adopt (new PMidiCustomSetupView (device.get (), labels, 0x20, 160));
	ASSERT_EQ (view->countChildren (), 2);
	auto* first = dynamic_cast<UOptionMenu*> (view->getChildAt (0));
	auto* second = dynamic_cast<UOptionMenu*> (view->getChildAt (1));
	ASSERT_TRUE (first && second);
	EXPECT_EQ (first->getName (), String (u"Keys In"));
	EXPECT_EQ (first->getTooltipText (), String (u"The keyboard's port"));
	EXPECT_EQ (second->getName (), String (u"MIDI Output")) << "no pair left: its own title";
	const URect& a = first->getFrame ();
	const URect& b = second->getFrame ();
	EXPECT_EQ (a.left, 0);
	EXPECT_EQ (a.top, 0);
	EXPECT_EQ (a.right - a.left, 300);
	EXPECT_EQ (b.top, a.bottom + 3);
	for (UOptionMenu* menu : {first, second})
	{
		EXPECT_EQ (menu->getStyle () & 0x20u, 0x20u);
		EXPECT_EQ (menu->getDisplayWidth (), 140);
	}

	auto reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	auto panel = IPtr<CmObject>::adopt (reader->createView (TMtcReader::kParameterViewKind));
	auto* readerView = dynamic_cast<PMidiCustomSetupView*> (panel.get ());
	ASSERT_TRUE (readerView);
	ASSERT_EQ (readerView->countChildren (), 1) << "the reader only receives";
	EXPECT_EQ (readerView->getChildAt (0)->getName (), String (u"MTC Input"));
	EXPECT_EQ (makeMidiDeviceView (*device, TMtcReader::kParameterViewKind), nullptr) << "only the reader's panel";
	EXPECT_EQ (makeMidiDeviceView (*reader, 1), nullptr);
	auto setup = IPtr<CmObject>::adopt (reader->createView (PDevice::kSetupViewKind));
	EXPECT_TRUE (dynamic_cast<PMidiSetupView*> (setup.get ()) && !dynamic_cast<PMidiCustomSetupView*> (setup.get ()));
}

// The MIDI port setup's panel: the port setup's matrix of every system MIDI
// port without the "Device" column; while there is no port the table says
// so in words, and the first port that comes back is listed at the next
// drawing, the words gone.
TEST (PMidiPortSetupDevice, ThePanelListsThePortsOrSaysThereAreNone)
{
	uitest::HeadlessScope headless;
	midiViewsMakerScope maker;
	SystemRig rig (false);
	const uint32 keysEndpoint = rig.loopback.addEndpoint (true, "Keys", 11);
	const uint32 synthEndpoint = rig.loopback.addEndpoint (false, "Synth", 22);
	rig.device->openPorts ();
	auto setup = IPtr<PMidiPortSetupDevice>::adopt (new PMidiPortSetupDevice);
	auto view = IPtr<CmObject>::adopt (setup->createView (PDevice::kSetupViewKind));
	auto* panel = FCast<UView> (view.get ());
	ASSERT_TRUE (panel);
	EXPECT_EQ (panel->getFrame ().getHeight (), 350);
	auto* matrix = panel->countChildren () == 2 ? FCast<UMatrixView> (panel->getChildAt (0)) : nullptr;
	ASSERT_TRUE (matrix);
	EXPECT_EQ (matrix->getRowCount (), 2);
	// The port setup's columns but "Device" (every row is a system port).
	ASSERT_TRUE (matrix->getColumns ());
	EXPECT_EQ (matrix->getColumns ()->countVisible (), PPortSetupDef::kColumns - 1);
	EXPECT_EQ (matrix->getColumns ()->getVisibleColumnNumber (0), PPortSetupDef::kDirection);
	auto* rowsShown = FCast<PMidiPortMatrixDef> (matrix->getDefinition ());
	ASSERT_TRUE (rowsShown);
	ULabel* none = rowsShown->noPortsLabel ();
	ASSERT_TRUE (none);
	EXPECT_EQ (std::string (none->getName ().text8 ()), PMidiPortMatrixDef::kNoPortsText);
	EXPECT_FALSE (none->isShown ()) << "ports listed: no words";

	// Every port gone: no rows, and the table says so; the first port that
	// comes back is listed at the next drawing, the words gone.
	rig.loopback.removeEndpoint (keysEndpoint);
	rig.loopback.removeEndpoint (synthEndpoint);
	rig.followSetup ();
	rowsShown->beginDraw ();
	EXPECT_EQ (matrix->getRowCount (), 0);
	EXPECT_TRUE (none->isShown ());
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.followSetup ();
	rowsShown->beginDraw ();
	EXPECT_EQ (matrix->getRowCount (), 1);
	EXPECT_FALSE (none->isShown ());
}
