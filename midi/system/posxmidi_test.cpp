#include "midi/system/posxmidi.h"

#include "midi/interface/pmidinodes.h"
#include "midi/midi_testsupport.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "devices/ports/pportregistry.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

using miditest::Recorder;
using miditest::Seen;
using miditest::SystemRig;

/** A rig with one source (id 11) and one destination (id 22), a listener on
 * the source. */
struct posxInputRig
{
	SystemRig rig {false};
	uint32 source = rig.loopback.addEndpoint (true, "Keys", 11);
	uint32 destination = rig.loopback.addEndpoint (false, "Synth", 22);
	Recorder recorder;
	IPtr<PMidiInput> listener = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Listener", nullptr, &recorder, 0));

	posxInputRig ()
	{
		rig.device->openPorts ();
		EXPECT_TRUE (rig.source (11)->connectBoth (listener.get ()));
	}
	void send (double time, std::initializer_list<uint8> bytes)
	{
		std::vector<uint8> packet (bytes);
		EXPECT_TRUE (rig.loopback.inject (source, SystemRig::ns (time), packet.data (), (int32)packet.size ()));
	}
};

} // namespace

TEST (POSXMidi, PacketsBecomeEventsWithSysexAcrossPackets)
{
	posxInputRig r;
	ASSERT_TRUE (r.rig.loopback.isSourceConnected (r.source)) << "a connected socket of an open device is started";

	// One message over three packets, a clock byte inside it, a status byte
	// inside it whose data are its own.
	r.send (1.0, {0xF0, 0x43, 0x10});
	r.send (1.1, {0x4C, 0xF8, 0x00});
	r.send (1.2, {0xB0, 0x07, 0x64, 0x01, 0xF7});
	auto seen = r.recorder.take ();
	ASSERT_EQ (seen.size (), 3u);
	EXPECT_EQ (seen[0].status, 0xF8);
	EXPECT_DOUBLE_EQ (seen[0].start, 1.1);
	EXPECT_EQ (seen[1].status, 0xB0);
	EXPECT_EQ (seen[1].data1, 0x07);
	EXPECT_EQ (seen[1].data2, 0x64);
	EXPECT_EQ (seen[2].status, 0xF0);
	EXPECT_DOUBLE_EQ (seen[2].start, 1.0) << "the time of the packet that held 0xF0";
	EXPECT_EQ (seen[2].sysex, (std::vector<uint8>{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x01, 0xF7}));
	EXPECT_TRUE (seen[2].flags & PMidiEvent::kFromInput);

	// A second 0xF0 drops the pending message; data without a status, and
	// the statuses without events, make nothing.
	r.send (2.0, {0xF0, 0x43, 0xF0, 0x7E, 0xF7, 0x01, 0x02, 0xF6, 0xF9, 0xFD, 0xFF, 0xF4});
	seen = r.recorder.take ();
	ASSERT_EQ (seen.size (), 1u);
	EXPECT_EQ (seen[0].sysex, (std::vector<uint8>{0xF0, 0x7E, 0xF7}));

	// Cut off by the packet's end: missing data bytes are 0.
	r.send (3.0, {0x90});
	r.send (3.0, {0xC5});
	r.send (3.0, {0xF2, 0x10});
	seen = r.recorder.take ();
	ASSERT_EQ (seen.size (), 3u);
	EXPECT_EQ (seen[0].status, 0x90);
	EXPECT_EQ (seen[0].data1, 0);
	EXPECT_EQ (seen[0].data2, 0);
	EXPECT_EQ (seen[0].eventId, -1) << "a note off (velocity 0) without its note on";
	EXPECT_EQ (seen[1].status, 0xC5);
	EXPECT_EQ (seen[2].data1, 0x10);
	EXPECT_EQ (seen[2].data2, 0);
}

TEST (POSXMidi, RealTimeBytesPassAtOnceAndLeaveTheRunningMessageWhole)
{
	// Each packet alone; what comes out, as status and data bytes (or the
	// whole system-exclusive message).
	struct Case
	{
		const char* what;
		std::vector<uint8> packet;
		std::vector<std::vector<uint8>> out;
	};
	const Case cases[] = {
	    {"clock inside a note on", {0x90, 60, 0xF8, 100}, {{0xF8}, {0x90, 60, 100}}},
	    {"clock before a note on's first data byte", {0x91, 0xF8, 61, 99}, {{0xF8}, {0x91, 61, 99}}},
	    {"clock inside a system-exclusive message", {0xF0, 0x7E, 0xF8, 0x01, 0xF7}, {{0xF8}, {0xF0, 0x7E, 0x01, 0xF7}}},
	    {"clock after running status", {0x90, 60, 100, 0xF8, 62, 90}, {{0x90, 60, 100}, {0xF8}, {0x90, 62, 90}}},
	    {"clock inside a running-status message", {0x90, 60, 100, 62, 0xF8, 90},
	     {{0x90, 60, 100}, {0xF8}, {0x90, 62, 90}}},
	    {"active sensing inside a program change", {0xC1, 0xFE, 5, 6}, {{0xFE}, {0xC1, 5}, {0xC1, 6}}},
	    {"start and stop inside a song position", {0xF2, 0xFA, 0x10, 0xFC, 0x20}, {{0xFA}, {0xFC}, {0xF2, 0x10, 0x20}}},
	    {"undefined real-time bytes inside a note off make nothing", {0x80, 0xF9, 60, 0xFD, 0, 0xFF},
	     {{0x80, 60, 0}}},
	    {"a system common message ends running status", {0x90, 60, 100, 0xF1, 0x10, 62, 90},
	     {{0x90, 60, 100}, {0xF1, 0x10}}},
	    {"another status cuts a message short", {0x90, 60, 0xB0, 7, 100}, {{0x90, 60, 0}, {0xB0, 7, 100}}},
	};
	posxInputRig r;
	for (const Case& c : cases)
	{
		EXPECT_TRUE (r.rig.loopback.inject (r.source, SystemRig::ns (1.0), c.packet.data (), (int32)c.packet.size ()));
		std::vector<std::vector<uint8>> out;
		for (const Seen& seen : r.recorder.take ())
		{
			if (seen.status == 0xF0)
				out.push_back (seen.sysex);
			else if (seen.status >= 0xF8)
				out.push_back ({seen.status});
			else if ((seen.status & 0xF0) == 0xC0 || (seen.status & 0xF0) == 0xD0 || seen.status == 0xF1)
				out.push_back ({seen.status, seen.data1});
			else
				out.push_back ({seen.status, seen.data1, seen.data2});
		}
		EXPECT_EQ (out, c.out) << c.what;
	}
}

TEST (POSXMidi, NoteOffsCarryTheIdsOfTheirNoteOnsFirstInFirstOut)
{
	posxInputRig r;
	// Two notes on key 60, then two offs (one a note on with velocity 0).
	r.send (1.0, {0x91, 60, 100, 0x91, 60, 90});
	r.send (1.5, {0x81, 60, 0, 0x91, 60, 0});
	auto seen = r.recorder.take ();
	ASSERT_EQ (seen.size (), 4u);
	EXPECT_EQ (seen[2].eventId, seen[0].eventId);
	EXPECT_EQ (seen[3].eventId, seen[1].eventId);

	// Seventeen note ons of one key push the first out.
	std::vector<uint8> ons;
	for (int32 i = 0; i < 17; i++)
		ons.insert (ons.end (), {0x92, 40, 1});
	r.rig.loopback.inject (r.source, SystemRig::ns (2.0), ons.data (), (int32)ons.size ());
	std::vector<uint8> offs;
	for (int32 i = 0; i < 17; i++)
		offs.insert (offs.end (), {0x82, 40, 0});
	r.rig.loopback.inject (r.source, SystemRig::ns (3.0), offs.data (), (int32)offs.size ());
	seen = r.recorder.take ();
	ASSERT_EQ (seen.size (), 34u);
	for (int32 i = 0; i < 16; i++)
		EXPECT_EQ (seen[17 + i].eventId, seen[1 + i].eventId) << i;
	EXPECT_EQ (seen[33].eventId, -1);
	// Another channel's key is its own entry.
	r.send (4.0, {0x83, 40, 0});
	EXPECT_EQ (r.recorder.take ()[0].eventId, -1);
}

TEST (POSXMidi, AReceiverThatAnswersOneStopsTheEvent)
{
	posxInputRig r;
	Recorder second;
	auto after = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "After", nullptr, &second, 0));
	r.rig.source (11)->connectBoth (after.get ());
	r.send (1.0, {0xF8});
	EXPECT_EQ (second.count (), 1u);
	r.recorder.answer = 1;
	r.send (1.0, {0xF8});
	EXPECT_EQ (r.recorder.count (), 2u);
	EXPECT_EQ (second.count (), 1u) << "not offered to the port connected after it";
}

TEST (POSXMidi, EndpointsComeGetRenamedAndGoWhileSocketsKeepIdentity)
{
	posxInputRig r;
	POSXMidiInSocket* keys = r.rig.source (11);
	ASSERT_NE (keys, nullptr);
	EXPECT_STREQ (String (keys->getName ()).text8 (), "11");
	String shown;
	keys->getDisplayName (shown);
	EXPECT_STREQ (shown.text8 (), "Keys");
	String path;
	ASSERT_TRUE (keys->getPortPath (path));
	EXPECT_STREQ (path.text8 (), "I|MIDI System|11");
	EXPECT_EQ (PPortRegistry::instance ()->findPortByID (path), keys);
	EXPECT_NE (r.rig.device->findNode (keys, (uint32)-1), nullptr) << "a port node for every socket";

	// Renamed: same socket, same connection, new default name, told to the registry.
	struct Listener : IPortRegistryNotification
	{
		std::vector<int32> codes;
		void portChanged (IPort*, int32 code) override { codes.push_back (code); }
	} heard;
	PPortRegistry::instance ()->addListener (&heard);
	r.rig.loopback.renameEndpoint (r.source, "Keys Renamed");
	r.rig.followSetup ();
	EXPECT_EQ (r.rig.source (11), keys);
	EXPECT_TRUE (keys->isConnectedTo (keys, r.listener.get ()));
	keys->getDisplayName (shown);
	EXPECT_STREQ (shown.text8 (), "Keys Renamed");
	EXPECT_NE (std::find (heard.codes.begin (), heard.codes.end (), (int32)PPortRegistry::kUserNameChanged),
	           heard.codes.end ());
	PPortRegistry::instance ()->removeListener (&heard);

	// A new endpoint gets a socket, opened at once.
	const uint32 pads = r.rig.loopback.addEndpoint (true, "Pads", 33);
	r.rig.followSetup ();
	POSXMidiInSocket* padSocket = r.rig.source (33);
	ASSERT_NE (padSocket, nullptr);
	EXPECT_TRUE (padSocket->isOpen ());
	EXPECT_FALSE (padSocket->isStarted ()) << "no connection yet";
	Recorder padRecorder;
	auto padListener = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Pads", nullptr, &padRecorder, 0));
	padSocket->connectBoth (padListener.get ());
	EXPECT_TRUE (r.rig.loopback.isSourceConnected (pads));
	padListener->disconnectAll ();
	EXPECT_FALSE (r.rig.loopback.isSourceConnected (pads)) << "the last connection gone stops it";

	// A vanished endpoint's socket is disconnected and removed with its node.
	const int32 before = r.rig.device->countChildren ();
	r.rig.loopback.removeEndpoint (r.source);
	r.rig.followSetup ();
	EXPECT_EQ (r.rig.source (11), nullptr);
	EXPECT_EQ (r.listener->countConnections (), 0);
	EXPECT_EQ (r.rig.device->countChildren (), before - 1);
	EXPECT_EQ (PPortRegistry::instance ()->findPortByID (path), nullptr);
}

TEST (POSXMidi, PortIdsOfAnIdAndItsNegationDiffer)
{
	auto device = IPtr<POSXMidi>::adopt (new POSXMidi);
	struct Case
	{
		int32 id;
		uint8 first, last;
	};
	const Case cases[] = {{5, 0x00, 0x05}, {12345678, 0x00, 0x78}, {0, 0x00, 0x00}};
	for (const Case& c : cases)
	{
		POSXMidiInSocket socket (device.get (), 1, "x", c.id);
		FUID uid;
		ASSERT_TRUE (socket.getPortUID (uid));
		char bytes[16];
		uid.toBytes (bytes);
		EXPECT_EQ ((uint8)bytes[0], c.first) << c.id;
		EXPECT_EQ ((uint8)bytes[15], c.last) << c.id << ": non-negative ids keep their bytes";
	}
	POSXMidiInSocket plus (device.get (), 1, "x", 5);
	POSXMidiOutSocket minus (device.get (), 1, "x", -5);
	FUID a, b;
	plus.getPortUID (a);
	minus.getPortUID (b);
	EXPECT_FALSE (a == b);
}

TEST (POSXMidi, ARefusedClientLeavesTheDeviceWithoutSockets)
{
	SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.setRefuseClient (true);
	EXPECT_FALSE (rig.device->openPorts ());
	EXPECT_FALSE (rig.device->isOpen ());
	EXPECT_EQ (rig.device->countOutputs (), 0);
}

TEST (PMidiChannelNode, PortNodesHoldSixteenNamedChannels)
{
	SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (false, "Synth", 11);
	rig.device->openPorts ();
	PPort* in = rig.source (11);
	PPort* out = rig.destination (11);
	ASSERT_TRUE (in && out);
	auto* portNode = FCast<PMidiPortNode> (rig.device->findNode (in, (uint32)-1));
	ASSERT_NE (portNode, nullptr);
	EXPECT_STREQ (portNode->getName (), "11");
	ASSERT_EQ (portNode->countChildren (), 16);
	auto* third = FCast<PMidiChannelNode> (rig.device->findNode (in, 3));
	ASSERT_NE (third, nullptr);
	EXPECT_EQ (third->getChannel (), 3);
	EXPECT_STREQ (third->getName (), "Channel 4");
	EXPECT_FALSE (third->isInput ()) << "a source socket is an output port of the device";
	EXPECT_EQ (third->getDevice (), rig.device.get ());
	auto* outChannel = FCast<PMidiChannelNode> (rig.device->findNode (out, 3));
	ASSERT_NE (outChannel, nullptr);
	EXPECT_NE (outChannel, third) << "same name, other direction: its own node";
	EXPECT_TRUE (outChannel->isInput ());
	PMidiChannelNode orphan;
	EXPECT_FALSE (orphan.isInput ());
}

TEST (POSXMidi, WithoutAMidiServiceItOpensWithoutSocketsOrAlert)
{
	struct posxNoService : LoopbackMidiBackend
	{
		bool hasSystem () override { return false; }
	} none;
	transporttest::Rig transport;
	MidiBackendScope scope (none);
	static int32 alerts = 0;
	AlertHandler previous = setAlertHandler ([] (const char16*, const char16*, const char16*, const char16*, int32) {
		alerts++;
		return 1;
	});
	auto device = IPtr<POSXMidi>::adopt (new POSXMidi);
	EXPECT_TRUE (device->openPorts ());
	EXPECT_EQ (alerts, 0);
	EXPECT_EQ (device->countInputs () + device->countOutputs (), 0);
	device->closePorts ();
	setAlertHandler (previous);
}

namespace {

/** Keeps every system-exclusive event it is handed, or every other one
 * (sysex false), or a copy (of system exclusive one sharing its bytes), as
 * a slow receiver would; records the event and chunk addresses and the ids. */
class InputKeeper : public IMidiEventReceiver
{
public:
	explicit InputKeeper (bool sysex = true) : sysex (sysex) {}
	const bool sysex;
	bool copy = false;
	std::vector<PMidiEvent*> kept;
	std::vector<const void*> events;
	std::vector<const void*> chunks;
	std::vector<int32> ids;

	int32 receiveMidiEvent (int32, PMidiEvent* event) override
	{
		if ((event->getStatus () == 0xF0) != sysex)
			return 0;
		events.push_back (event);
		chunks.push_back (event->getChunk ());
		ids.push_back (event->getEventId ());
		if (copy)
			kept.push_back (sysex ? new PSysexEvent (*event) : new PMidiEvent (*event));
		else
		{
			event->addRef ();
			kept.push_back (event);
		}
		return 0;
	}
	void letGo ()
	{
		for (PMidiEvent* event : kept)
			event->release ();
		kept.clear ();
	}
	~InputKeeper () { letGo (); }
};

size_t distinct (std::vector<const void*> list)
{
	std::sort (list.begin (), list.end ());
	return (size_t)(std::unique (list.begin (), list.end ()) - list.begin ());
}

std::vector<uint8> sysexMessage (size_t dataBytes, uint8 seed)
{
	std::vector<uint8> bytes {0xF0};
	for (size_t i = 0; i < dataBytes; i++)
		bytes.push_back ((uint8)((seed + i) & 0x7F));
	bytes.push_back (0xF7);
	return bytes;
}

} // namespace

TEST (POSXMidi, SysexInputReusesAPoolMadeBeforehandAndCountsWhatAFullPoolLoses)
{
	posxInputRig r;
	InputKeeper keeper;
	auto keeping = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Keeper", nullptr, &keeper, 0));
	POSXMidiInSocket* socket = r.rig.source (11);
	ASSERT_TRUE (socket->connectBoth (keeping.get ()));
	keeper.letGo ();

	// Many messages, each let go by the receivers: all arrive, exact, from
	// the pool's few events and chunks.
	for (int32 i = 0; i < 200; i++)
	{
		const std::vector<uint8> message = sysexMessage ((size_t)(i % 40), (uint8)i);
		r.rig.loopback.inject (r.source, SystemRig::ns (1.0 + i * 0.001), message.data (), (int32)message.size ());
		ASSERT_EQ (r.recorder.take ().at (0).sysex, message) << i;
		keeper.letGo ();
	}
	EXPECT_LE (distinct (keeper.events), (size_t)PSysexInputPool::kMessages);
	EXPECT_LE (distinct (keeper.chunks), (size_t)PSysexInputPool::kMessages);
	EXPECT_EQ (socket->countLostSysex (), 0u);

	// Long messages in packets of 1,000 bytes: one of 300,000 bytes whole,
	// one beyond the maximum cut to it with its end kept, counted once.
	for (size_t length : {(size_t)300000, (size_t)PSysexChunk::kMaximumSize + 5000})
	{
		const std::vector<uint8> message = sysexMessage (length, 3);
		for (size_t at = 0; at < message.size (); at += 1000)
			r.rig.loopback.inject (r.source, SystemRig::ns (2.0), message.data () + at,
			                       (int32)std::min<size_t> (1000, message.size () - at));
		const auto seen = r.recorder.take ();
		ASSERT_EQ (seen.size (), 1u);
		if (length < PSysexChunk::kMaximumSize)
			EXPECT_EQ (seen[0].sysex, message);
		else
		{
			ASSERT_EQ (seen[0].sysex.size (), (size_t)PSysexChunk::kMaximumSize);
			EXPECT_EQ (seen[0].sysex.back (), 0xF7);
			EXPECT_TRUE (std::equal (seen[0].sysex.begin (), seen[0].sysex.end () - 1, message.begin ()));
		}
		keeper.letGo ();
	}
	EXPECT_EQ (socket->countCutSysex (), 1u);

	// A full pool: held events, or copies sharing their bytes, keep their
	// messages; the rest are lost and counted, other events still pass,
	// and a message let go is taken again.
	for (bool copy : {false, true})
	{
		keeper.copy = copy;
		const uint32 lostBefore = socket->countLostSysex ();
		for (int32 i = 0; i < PSysexInputPool::kMessages + 4; i++)
		{
			const std::vector<uint8> message = sysexMessage (10, (uint8)i);
			r.send (3.0, {0xF8});
			r.rig.loopback.inject (r.source, SystemRig::ns (3.0), message.data (), (int32)message.size ());
		}
		const auto seen = r.recorder.take ();
		EXPECT_EQ (std::count_if (seen.begin (), seen.end (), [] (const Seen& s) { return s.status == 0xF0; }),
		           PSysexInputPool::kMessages)
		    << copy;
		EXPECT_EQ (std::count_if (seen.begin (), seen.end (), [] (const Seen& s) { return s.status == 0xF8; }),
		           PSysexInputPool::kMessages + 4);
		EXPECT_EQ (socket->countLostSysex () - lostBefore, 4u);
		keeper.letGo ();
		r.send (4.0, {0xF0, 0x01, 0xF7});
		EXPECT_EQ (r.recorder.take ().size (), 1u);
		keeper.letGo ();
	}

	// Told once, in an alert, with the counts.
	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*,
	                                             int32) {
		alerts.push_back (message);
		return 1;
	});
	EXPECT_TRUE (r.rig.device->reportInputLosses ());
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_NE (alerts[0].find (u"lost 8 system-exclusive"), std::u16string::npos);
	EXPECT_NE (alerts[0].find (u"cut 1 system-exclusive"), std::u16string::npos);
	keeper.copy = false;
	for (int32 i = 0; i <= PSysexInputPool::kMessages; i++)
		r.send (5.0, {0xF0, 0x02, 0xF7});
	EXPECT_EQ (socket->countLostSysex (), 9u);
	EXPECT_FALSE (r.rig.device->reportInputLosses ());
	EXPECT_EQ (alerts.size (), 1u) << "once per run";
	setAlertHandler (previous);
}

TEST (POSXMidi, ChannelAndSystemInputReusesAPoolMadeBeforehandAndCountsWhatAFullPoolLoses)
{
	// A pool of 8 events, filled before the source is connected: every event
	// comes from it, exact and as new (its own id, no flags of its last use),
	// while receivers let go; a held pool loses what it cannot take, counted,
	// while system exclusive still passes; told once a run in one alert.
	SystemRig rig (false);
	const uint32 source = rig.loopback.addEndpoint (true, "Keys", 11);
	rig.device->openPorts ();
	POSXMidiInSocket* socket = rig.source (11);
	ASSERT_NE (socket, nullptr);
	constexpr int32 kPool = 8;
	socket->fillInputPools (4, 256, kPool);
	Recorder recorder;
	InputKeeper keeper (false);
	auto listener = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Listener", nullptr, &recorder, 0));
	auto keeping = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "Keeper", nullptr, &keeper, 0));
	ASSERT_TRUE (socket->connectBoth (keeping.get ()));
	ASSERT_TRUE (socket->connectBoth (listener.get ()));
	auto send = [&] (double time, std::vector<uint8> packet) {
		EXPECT_TRUE (rig.loopback.inject (source, SystemRig::ns (time), packet.data (), (int32)packet.size ()));
	};

	for (int32 i = 0; i < 100; i++)
	{
		send (1.0 + i * 0.001, {0x91, (uint8)(i & 0x7F), 100, 0xF8, 0xC2, (uint8)i});
		const auto seen = recorder.take ();
		ASSERT_EQ (seen.size (), 3u) << i;
		EXPECT_EQ (seen[0].status, 0x91);
		EXPECT_EQ (seen[0].data1, i & 0x7F);
		EXPECT_EQ (seen[0].data2, 100);
		EXPECT_EQ (seen[1].status, 0xF8);
		EXPECT_EQ (seen[2].status, 0xC2);
		EXPECT_EQ (seen[2].data1, i & 0x7F);
		for (PMidiEvent* event : keeper.kept)
		{
			EXPECT_EQ (event->getStart (), 1.0 + i * 0.001);
			EXPECT_EQ (event->flags, PMidiEvent::kMidi | PMidiEvent::kFromInput);
		}
		keeper.letGo ();
	}
	EXPECT_LE (distinct (keeper.events), (size_t)kPool);
	std::vector<int32> ids = keeper.ids;
	std::sort (ids.begin (), ids.end ());
	EXPECT_EQ (std::unique (ids.begin (), ids.end ()), ids.end ()) << "every use is a new event";
	EXPECT_EQ (socket->countLostEvents (), 0u);

	// A held pool: held events and copies keep their bytes; the rest are
	// lost and counted, system exclusive still passes, and an event let go
	// is taken again.
	for (bool copy : {false, true})
	{
		keeper.copy = copy;
		const uint32 lostBefore = socket->countLostEvents ();
		for (int32 i = 0; i < kPool + 3; i++)
			send (2.0, {0xB0, 7, (uint8)i, 0xF0, 0x01, 0xF7});
		const auto seen = recorder.take ();
		const auto controllers =
		    std::count_if (seen.begin (), seen.end (), [] (const Seen& s) { return s.status == 0xB0; });
		EXPECT_EQ (controllers, copy ? kPool + 3 : kPool) << copy;
		EXPECT_EQ (std::count_if (seen.begin (), seen.end (), [] (const Seen& s) { return s.status == 0xF0; }),
		           kPool + 3);
		EXPECT_EQ (socket->countLostEvents () - lostBefore, copy ? 0u : 3u);
		for (int32 i = 0; i < (int32)keeper.kept.size (); i++)
			EXPECT_EQ (keeper.kept[(size_t)i]->getData2 (), i) << "a held event keeps its bytes";
		keeper.letGo ();
		send (3.0, {0xFA});
		EXPECT_EQ (recorder.take ().size (), 1u);
		keeper.letGo ();
	}

	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*,
	                                             int32) {
		alerts.push_back (message);
		return 1;
	});
	EXPECT_TRUE (rig.device->reportInputLosses ());
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts[0], u"MIDI input lost 3 event(s): more arrived at once than could be taken in.");
	keeper.copy = false;
	for (int32 i = 0; i <= kPool; i++)
		send (4.0, {0xFE});
	EXPECT_EQ (socket->countLostEvents (), 4u);
	EXPECT_FALSE (rig.device->reportInputLosses ());
	EXPECT_EQ (alerts.size (), 1u) << "once per run";
	setAlertHandler (previous);
	socket->disconnectAll ();
}

// A device unplugged and plugged in again before the setup change is
// followed comes back with the same unique id, under another handle (the
// sequencer numbers its client anew) or the same: its socket stays, with
// its connections, and listens to the handle.
TEST (POSXMidi, AnEndpointThatComesBackKeepsItsSocketAndItsInput)
{
	posxInputRig r;
	POSXMidiInSocket* keys = r.rig.source (11);
	ASSERT_NE (keys, nullptr);
	String path;
	ASSERT_TRUE (keys->getPortPath (path));
	PPort* synth = r.rig.device->findSocketById (22, false);
	ASSERT_NE (synth, nullptr);
	r.rig.loopback.removeEndpoint (r.source);
	r.rig.loopback.removeEndpoint (r.destination);
	const uint32 again = r.rig.loopback.addEndpoint (true, "Keys", 11);
	const uint32 synthAgain = r.rig.loopback.addEndpoint (false, "Synth", 22);
	ASSERT_NE (again, r.source);
	r.rig.followSetup ();
	EXPECT_EQ (r.rig.source (11), keys);
	EXPECT_EQ (r.rig.device->findSocketById (22, false), synth);
	EXPECT_EQ (POSXMidi::socketEndpoint (synth), synthAgain);
	int32 named = 0;
	for (int32 i = 0; i < r.rig.device->countOutputs (); i++)
		named += String (r.rig.device->getOutput (i)->getName ()).compare (String ("11")) == 0 ? 1 : 0;
	EXPECT_EQ (named, 1) << "one socket of that id";
	EXPECT_TRUE (keys->isConnectedTo (keys, r.listener.get ()));
	EXPECT_EQ (PPortRegistry::instance ()->findPortByID (path), keys);
	EXPECT_TRUE (r.rig.loopback.isSourceConnected (again));
	const uint8 note[] = {0x90, 60, 100};
	EXPECT_TRUE (r.rig.loopback.inject (again, SystemRig::ns (2.0), note, 3));
	EXPECT_EQ (r.recorder.take ().size (), 1u);

	// Back under the same handle (the sequencer gave the client its old
	// number): the source lost its connection with the port and is connected again.
	r.rig.loopback.removeEndpoint (again);
	ASSERT_EQ (r.rig.loopback.addEndpoint (true, "Keys", 11, again), again);
	EXPECT_FALSE (r.rig.loopback.isSourceConnected (again));
	r.rig.followSetup ();
	EXPECT_EQ (r.rig.source (11), keys);
	EXPECT_TRUE (r.rig.loopback.isSourceConnected (again));
	EXPECT_TRUE (r.rig.loopback.inject (again, SystemRig::ns (3.0), note, 3));
	EXPECT_EQ (r.recorder.take ().size (), 1u);
}
