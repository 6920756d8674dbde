#include "midi/devices/pmididevices.h"

#include "midi/midi_testsupport.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "devices/ports/pportregistry.h"
#include "midi/sync/tmtcreader.h"

#include "ui/app/uitestsupport.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/umatrixview.h"
#include "ui/views/uview.h"

#include "ui/controls/ucolumnlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using miditest::Recorder;
using miditest::SystemRig;

using devicesGroupScope = miditest::SettingsGroupScope;
using devicesTestDevice = miditest::TestMidiDevice;

void devicesFlush ()
{
	FMessenger::instance ()->dispatchPending ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

} // namespace

TEST (PMergedMidiInput, FollowsPortsAndExclusions)
{
	devicesGroupScope group {"All MIDI Inputs"};
	SystemRig rig (false);
	const uint32 keys = rig.loopback.addEndpoint (true, "Keys", 11);
	const uint32 pads = rig.loopback.addEndpoint (true, "Pads", 12);
	rig.loopback.addEndpoint (false, "Synth", 13);
	rig.device->openPorts ();
	rig.source (12)->setVisible (false);

	auto merged = IPtr<PMergedMidiInput>::adopt (new PMergedMidiInput);
	EXPECT_TRUE (merged->getMergedOutput ()->isRegistered ());
	EXPECT_FALSE (merged->getMergedInput ()->isRegistered ());
	Recorder consumer;
	auto listener = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Tap", nullptr, &consumer, 0));
	merged->getMergedOutput ()->connectBoth (listener.get ());
	merged->openPorts ();
	PMidiInput* input = merged->getMergedInput ();
	EXPECT_EQ (input->countConnections (), 2) << "visible and hidden sources, no destination";

	const uint8 note[] = {0x90, 60, 100};
	rig.loopback.inject (keys, SystemRig::ns (1.5), note, 3);
	rig.loopback.inject (pads, SystemRig::ns (1.6), note, 3);
	auto seen = consumer.take ();
	ASSERT_EQ (seen.size (), 2u);
	EXPECT_DOUBLE_EQ (seen[0].start, 1.5) << "passed on unchanged";

	// Excluding twice stores one entry; the port leaves the merge.
	merged->setExcluded (rig.source (12), true);
	merged->setExcluded (rig.source (12), true);
	EXPECT_EQ (merged->countExcluded (), 1);
	EXPECT_EQ (input->countConnections (), 1);
	rig.loopback.inject (pads, SystemRig::ns (1.7), note, 3);
	EXPECT_EQ (consumer.count (), 0u);
	merged->setExcluded (rig.source (11), false); // not excluded: nothing changes
	EXPECT_EQ (merged->countExcluded (), 1);

	// New and vanished inputs follow at the registry's next change.
	const uint32 drums = rig.loopback.addEndpoint (true, "Drums", 14);
	devicesFlush ();
	EXPECT_EQ (input->countConnections (), 2);
	rig.loopback.removeEndpoint (keys);
	devicesFlush ();
	EXPECT_EQ (input->countConnections (), 1);
	rig.loopback.inject (drums, SystemRig::ns (1.8), note, 3);
	EXPECT_EQ (consumer.count (), 1u);

	// The exclusions come back with the next open; including connects again.
	merged->closePorts ();
	EXPECT_EQ (input->countConnections (), 0);
	merged->openPorts ();
	EXPECT_EQ (merged->countExcluded (), 1);
	EXPECT_EQ (input->countConnections (), 1);
	merged->setExcluded (rig.source (12), false);
	EXPECT_EQ (input->countConnections (), 2);
	merged->closePorts ();
	rig.source (12)->setVisible (true); // the registry remembers it for later tests otherwise
}

TEST (PMidiDevice, ReconnectsItsStoredChoiceWhenItOpens)
{
	devicesGroupScope group {"Test MIDI Device"};
	SystemRig rig (false);
	const uint32 keys = rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (false, "Synth", 22);
	rig.device->openPorts ();

	auto device = IPtr<devicesTestDevice>::adopt (new devicesTestDevice);
	device->openPorts ();
	EXPECT_EQ (device->getInput (0)->countConnections (), 0) << "nothing stored yet";
	device->applyPortChoice (rig.source (11), rig.destination (22));
	EXPECT_TRUE (PPort::isConnectedTo (device->getInput (0), rig.source (11)));
	EXPECT_TRUE (PPort::isConnectedTo (device->getOutput (0), rig.destination (22)));
	const uint8 clock[] = {0xF8};
	rig.loopback.inject (keys, SystemRig::ns (1.0), clock, 1);
	EXPECT_EQ (device->recorder.count (), 1u);

	// The store names ports by device and port name; a reopened device
	// finds them again, a choice of nothing stores "Not Connected".
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), rig.source (11));
	device->closePorts ();
	EXPECT_EQ (device->getInput (0)->countConnections (), 0);
	device->openPorts ();
	EXPECT_TRUE (PPort::isConnectedTo (device->getInput (0), rig.source (11)));
	device->applyPortChoice (nullptr, rig.destination (22));
	EXPECT_EQ (device->getInput (0)->countConnections (), 0);
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), nullptr);
	EXPECT_STREQ (FDefaultPool::instance ().getObject ("Test MIDI Device", "InputPort", "CmString", 0)->getClassName (),
	              "CmString");

	// A stored port that is gone leaves the side unconnected.
	storePortSelection ("Test MIDI Device", rig.source (11), true);
	rig.loopback.removeEndpoint (keys);
	rig.followSetup ();
	device->resetDevice ();
	EXPECT_EQ (device->getInput (0)->countConnections (), 0);
	device->closePorts ();
}

TEST (PMidiPortSetupDevice, ResetShowsEveryPortAndClearsNamesOnlyWhenConfirmed)
{
	SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (false, "Synth", 22);
	rig.device->openPorts ();
	rig.source (11)->setVisible (false);
	rig.destination (22)->setUserName (u"Lead");
	struct devicesShownAgain
	{
		SystemRig& rig;
		~devicesShownAgain ()
		{
			rig.source (11)->setVisible (true);
			rig.destination (22)->setUserName (u"");
		}
	} shownAgain {rig};

	// The names have no undo: Cancel is the default (1, what Return
	// answers; before, Return reset them), "Reset" the second answer.
	static int32 answer = 0;
	static std::u16string byDefault;
	AlertHandler previous = setAlertHandler ([] (const char16*, const char16* button1, const char16*, const char16*, int32) {
		byDefault = button1 ? button1 : u"";
		return answer;
	});
	auto setup = IPtr<PMidiPortSetupDevice>::adopt (new PMidiPortSetupDevice);
	for (int32 kept : {1, 0}) // Return, closed unanswered
	{
		answer = kept;
		EXPECT_TRUE (setup->resetDevice ());
		EXPECT_EQ (byDefault, u"Cancel");
		EXPECT_FALSE (rig.source (11)->isVisible ()) << kept;
		EXPECT_EQ (String (rig.destination (22)->getUserName ()), String (u"Lead")) << kept;
	}
	answer = 2; // "Reset"
	EXPECT_TRUE (setup->resetDevice ());
	EXPECT_TRUE (rig.source (11)->isVisible ());
	EXPECT_TRUE (rig.destination (22)->getUserName ().isEmpty ());
	setAlertHandler (previous);
	EXPECT_EQ (setup->createView (1), nullptr) << "only the setup view's kind";
}

// The MIDI devices' views come from the maker the editors install: without
// one no view is made (a headless build shows none); with one, the setup
// kind of every MIDI device and the reader's panel kind ask it with the
// device, other kinds never do.
TEST (PMidiDevice, ViewsComeFromTheInstalledMaker)
{
	struct Asked
	{
		PDevice* device = nullptr;
		int32 kind = 0;
		int32 times = 0;
	};
	static Asked asked;
	asked = Asked {};
	PMidiDevice::ViewMaker before = PMidiDevice::setViewMaker (nullptr);
	auto device = IPtr<devicesTestDevice>::adopt (new devicesTestDevice);
	auto reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	auto portSetup = IPtr<PMidiPortSetupDevice>::adopt (new PMidiPortSetupDevice);
	EXPECT_EQ (device->createView (PDevice::kSetupViewKind), nullptr) << "no maker: no view";
	EXPECT_EQ (portSetup->createView (PDevice::kSetupViewKind), nullptr);
	EXPECT_EQ (reader->createView (TMtcReader::kParameterViewKind), nullptr);

	PMidiDevice::setViewMaker ([] (PDevice& of, int32 kind) -> CmObject* {
		asked = Asked {&of, kind, asked.times + 1};
		return new CmObject;
	});
	const struct
	{
		PDevice* device;
		int32 kind;
		bool made;
	} cases[] = {
	    {portSetup.get (), PDevice::kSetupViewKind, true},
	    {portSetup.get (), 1, false},
	    {device.get (), PDevice::kSetupViewKind, true},
	    {device.get (), TMtcReader::kParameterViewKind, false}, // not a reader's panel
	    {device.get (), 1, false},
	    {reader.get (), TMtcReader::kParameterViewKind, true},
	    {reader.get (), PDevice::kSetupViewKind, true},
	    {reader.get (), 1, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.kind);
		asked = Asked {};
		auto view = IPtr<CmObject>::adopt (c.device->createView (c.kind));
		EXPECT_EQ (view != nullptr, c.made);
		EXPECT_EQ (asked.times, c.made ? 1 : 0);
		if (c.made)
		{
			EXPECT_EQ (asked.device, c.device);
			EXPECT_EQ (asked.kind, c.kind);
		}
	}
	EXPECT_NE (PMidiDevice::setViewMaker (before), nullptr);
}

// A choice port stands where the device's port is connected, else where its
// stored choice points; a side the device lacks has none; the value over it
// comes from the installed maker, and a value over no port is none.
TEST (PMidiDevice, ChoicePortsFollowTheConnectionOrTheStore)
{
	devicesGroupScope group {"Test MIDI Device"};
	SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (true, "Pads", 12);
	rig.device->openPorts ();
	auto device = IPtr<devicesTestDevice>::adopt (new devicesTestDevice);
	storePortSelection ("Test MIDI Device", rig.source (11), true);
	auto owner = adoptPtr (new CmObject);
	auto release = [] (PPort* port) {
		port->disconnectAll ();
		port->release ();
	};
	PPort* stored = device->makeChoicePort (true, owner.get ());
	ASSERT_TRUE (stored);
	EXPECT_TRUE (PPort::isConnectedTo (stored, rig.source (11))) << "closed device: the stored choice";
	release (stored);
	device->connectInputTo (rig.source (12));
	PPort* connected = device->makeChoicePort (true, owner.get ());
	EXPECT_TRUE (PPort::isConnectedTo (connected, rig.source (12))) << "the connection wins over the store";
	// The value over it is the installed maker's (the editors' menu value),
	// asked with the port, the side, the target and the tag; none without a
	// maker or a port.
	struct Asked
	{
		PPort* choice = nullptr;
		bool input = false;
		CmObject* target = nullptr;
		int32 tag = 0;
		int32 times = 0;
	};
	static Asked asked;
	asked = Asked {};
	PMidiDevice::ChoiceValueMaker before = PMidiDevice::setChoiceValueMaker (nullptr);
	EXPECT_EQ (PMidiDevice::makeChoiceValue (connected, true, owner.get (), 7), nullptr) << "no maker: no value";
	static PPortValue* const made = reinterpret_cast<PPortValue*> (&asked);
	PMidiDevice::setChoiceValueMaker ([] (PPort* choice, bool input, CmObject* target, int32 tag) {
		asked = Asked {choice, input, target, tag, asked.times + 1};
		return made;
	});
	EXPECT_EQ (PMidiDevice::makeChoiceValue (connected, true, owner.get (), 7), made);
	EXPECT_EQ (asked.choice, connected);
	EXPECT_TRUE (asked.input);
	EXPECT_EQ (asked.target, owner.get ());
	EXPECT_EQ (asked.tag, 7);
	EXPECT_EQ (PMidiDevice::makeChoiceValue (nullptr, true, owner.get (), 7), nullptr);
	EXPECT_EQ (asked.times, 1) << "no port: the maker is not asked";
	PMidiDevice::setChoiceValueMaker (before);
	release (connected);
	auto bare = IPtr<PMidiDevice>::adopt (new PMidiDevice ("Bare MIDI Device"));
	EXPECT_EQ (bare->makeChoicePort (true, owner.get ()), nullptr) << "no input: no choice";
	device->closePorts ();
}
