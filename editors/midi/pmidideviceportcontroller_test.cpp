#include "editors/midi/pmidideviceportcontroller.h"

#include "midi/midi_testsupport.h"

#include "core/iptr.h"
#include "editors/midi/midiviews_testsupport.h"
#include "editors/devices/pportvalue.h"
#include "midi/devices/pmididevices.h"

#include <gtest/gtest.h>

namespace {

/** The editors' makers, the test device's settings group, a loopback with
 * the inputs "Keys" (11) and "Pads" (12), and a closed test device. */
struct ChoiceRig
{
	miditest::MidiMakersScope makers;
	miditest::SettingsGroupScope group {"Test MIDI Device"};
	miditest::SystemRig rig {false};
	IPtr<miditest::TestMidiDevice> device;

	ChoiceRig ()
	{
		rig.loopback.addEndpoint (true, "Keys", 11);
		rig.loopback.addEndpoint (true, "Pads", 12);
		rig.device->openPorts ();
		device = IPtr<miditest::TestMidiDevice>::adopt (new miditest::TestMidiDevice);
	}
	~ChoiceRig () { device->closePorts (); }
};

} // namespace

// The controller's two choices show where the device's ports are connected;
// a pick is stored and the reset device reconnects there, "Not Connected"
// stores no port.
TEST (PMidiDevicePortController, ChoicesShowAndApplyTheDevicesPorts)
{
	ChoiceRig r;
	auto& rig = r.rig;
	auto& device = r.device;
	storePortSelection ("Test MIDI Device", rig.source (11), true);
	device->openPorts ();

	auto controller = IPtr<PMidiDevicePortController>::adopt (new PMidiDevicePortController (device.get ()));
	auto* input = FCast<PPortValue> (controller->findValue ("inputPort"));
	ASSERT_NE (input, nullptr);
	EXPECT_EQ (input->getSelectedPort (), rig.source (11)) << "shows where the device's input is connected";
	EXPECT_EQ (controller->findValue ("inputPort"), input) << "made once";
	EXPECT_NE (controller->findValue ("outputPort"), nullptr);
	EXPECT_EQ (controller->findValue ("other"), nullptr);

	// The user picks "Pads": stored, and the reset device reconnects there.
	input->selectPort (rig.source (12));
	ASSERT_EQ (input->getSelectedPort (), rig.source (12));
	input->notifyTarget ();
	EXPECT_EQ (findStoredPort ("Test MIDI Device", true), rig.source (12));
	EXPECT_TRUE (PPort::isConnectedTo (device->getInput (0), rig.source (12)));
	EXPECT_FALSE (PPort::isConnectedTo (device->getInput (0), rig.source (11)));
	// "Not Connected" stores no port.
	input->setValue (0);
	input->notifyTarget ();
	EXPECT_EQ (device->getInput (0)->countConnections (), 0);
	controller = nullptr;
}

// The MIDI devices' choice value lists the MIDI ports of the other
// direction, no virtual or proxy ports, shows where its port is connected
// and tells the target with the tag; no port, no value.
TEST (PMidiDevicePortController, TheChoiceValueOffersTheOtherDirectionsMidiPorts)
{
	ChoiceRig r;
	auto& rig = r.rig;
	auto& device = r.device;
	auto owner = adoptPtr (new CmObject);
	device->connectInputTo (rig.source (12));
	PPort* connected = device->makeChoicePort (true, owner.get ());
	ASSERT_TRUE (connected);
	auto* value = PMidiDevice::makeChoiceValue (connected, true, owner.get (), 7);
	ASSERT_TRUE (value);
	EXPECT_EQ (value->getSelectedPort (), rig.source (12));
	EXPECT_EQ (value->getTargetObject (), owner.get ());
	EXPECT_EQ (value->getTag (), 7);
	EXPECT_EQ (value->getQuery ().direction, PPortQuery::kOutputs) << "an input chooses among outputs";
	value->release ();
	connected->disconnectAll ();
	connected->release ();
	EXPECT_EQ (makeMidiChoiceValue (nullptr, true, owner.get (), 7), nullptr);
}
