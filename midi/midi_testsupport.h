// Test helpers of the MIDI library: a receiver that records what reaches it,
// a system MIDI device on a loopback back end, and the transport rig.
#pragma once

#include "midi/devices/pmididevices.h"
#include "midi/events/pmidievent.h"
#include "midi/ports/pmidiports.h"
#include "midi/sync/tmtcgenerator.h"
#include "midi/system/posxmidi.h"

#include "components/fdefaults.h"
#include "core/flock.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "devices/ports/loopbackmidibackend.h"
#include "ports/testsupport/portsetupscope.h"
#include "transport/transport_testsupport.h"

#include <string>
#include <vector>

namespace miditest {

/** What a receiver saw of one event. */
struct Seen
{
	uint8 status = 0, data1 = 0, data2 = 0;
	int32 eventId = 0;
	double start = 0;
	std::vector<uint8> sysex;
	uint16 flags = 0;
};

/** Records every event; answers a fixed value. Any thread. */
class Recorder : public IMidiEventReceiver
{
public:
	int32 answer = 0;

	int32 receiveMidiEvent (int32 tag, PMidiEvent* event) override
	{
		Seen seen;
		seen.status = event->getStatus ();
		seen.data1 = event->getData1 ();
		seen.data2 = event->getData2 ();
		seen.eventId = event->getEventId ();
		seen.start = event->getStart ();
		seen.flags = event->flags;
		const uint8* bytes = event->getSysexData ();
		seen.sysex.assign (bytes, bytes + event->getSysexSize ());
		FGuard guard (lock);
		events.push_back (seen);
		return answer;
	}
	std::vector<Seen> take ()
	{
		FGuard guard (lock);
		std::vector<Seen> out;
		out.swap (events);
		return out;
	}
	size_t count ()
	{
		FGuard guard (lock);
		return events.size ();
	}

private:
	FLock lock;
	std::vector<Seen> events;
};

/** Drops a settings group when the test ends. */
struct SettingsGroupScope
{
	const char8* name;
	~SettingsGroupScope () { FDefaultPool::instance ().removeGroup (name, 0); }
};

/** A MIDI device "Test MIDI Device" with one input port (into its recorder)
 * and one output port. */
class TestMidiDevice : public PMidiDevice
{
public:
	Recorder recorder;
	TestMidiDevice () : PMidiDevice ("Test MIDI Device")
	{
		addInput (new PMidiInput (this, "In", nullptr, &recorder, 0));
		addOutput (new PMidiOutput (this, "Out", nullptr));
	}
};

/** A loopback back end with the system MIDI device open on it, on the
 * transport rig's manual clock. The settings its ports leave in the port
 * registry (user names, visibility) are put back at the end. */
class SystemRig
{
public:
	PortSetupScope portSetup;
	transporttest::Rig transport;
	LoopbackMidiBackend loopback;
	MidiBackendScope scope {loopback};
	IPtr<POSXMidi> device;

	explicit SystemRig (bool open = true)
	{
		device = IPtr<POSXMidi>::adopt (new POSXMidi);
		if (open)
			device->openPorts ();
	}
	~SystemRig ()
	{
		device->closePorts ();
		device = nullptr;
	}
	/** Delivers the setup change the back end posted. */
	void followSetup () { FMessenger::instance ()->dispatchPending (); }
	POSXMidiInSocket* source (int32 uniqueId)
	{
		return static_cast<POSXMidiInSocket*> (device->findSocketById (uniqueId, true));
	}
	POSXMidiOutSocket* destination (int32 uniqueId)
	{
		return static_cast<POSXMidiOutSocket*> (device->findSocketById (uniqueId, false));
	}
	static int64 ns (double seconds) { return (int64)(seconds * 1e9 + 0.5); }
	/** Time codes two frames apart at 25 fps from a frame count, as a
	 * console sends them: each code's eight quarter frames arrive at the
	 * loopback source, stamped with the clock, and pass(0.01) lets 10 ms
	 * of the clock run after each. */
	template <typename Pass>
	void sendTimeCode (uint32 source, int32 startFrame, int32 count, Pass pass)
	{
		for (int32 i = 0; i < count; i++)
		{
			const int32 f = startFrame + 2 * i;
			const int64 fields[7] = {0, f / 90000, (f / 1500) % 60, (f / 25) % 60, f % 25, 0, 0};
			for (int32 piece = 0; piece < 8; piece++)
			{
				const uint8 bytes[2] = {0xF1, TMTCGenerator::quarterFrameData (fields, piece, TTimeDomain::kFrames25)};
				loopback.inject (source, ns (transport.now ()), bytes, 2);
				pass (0.01);
			}
		}
	}
};

} // namespace miditest
