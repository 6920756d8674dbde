/*
 * Feeds hand-made events into MIDI out-sockets and input ports and checks what comes out, in which
 * order and with which time stamp. Most out-socket tests use a rig that joins a sender port to a
 * loopback destination on a manual clock: send fills the socket's queue, running the clock or
 * calling wake empties it, and sent takes the packets handed over since its last call. The
 * dispatch test replaces sendNow with a recorder and sets the limits itself. The input port tests
 * send messages and read a Recorder.
 */
#include "midi/interface/pmidiinterface.h"

#include "midi/midi_testsupport.h"

#include "core/fmessage.h"

#include <gtest/gtest.h>

namespace {

using miditest::Recorder;
using miditest::SystemRig;

/** A rig with one destination (id 22) fed by a free sender port. */
struct ifaceOutputRig
{
	// Members initialise in this order: the rig starts closed, the endpoint is added to its
	// loopback, and the constructor body then opens the ports. The endpoint thus exists by the
	// time destination (22) is looked up and dereferenced.
	SystemRig rig {false};
	uint32 destination = rig.loopback.addEndpoint (false, "Synth", 22);
	IPtr<PMidiOutput> sender = IPtr<PMidiOutput>::adopt (new PMidiOutput (nullptr, "Sender", nullptr));

	ifaceOutputRig ()
	{
		rig.device->openPorts ();
		EXPECT_TRUE (sender->connectBoth (rig.destination (22)));
		EXPECT_TRUE (rig.destination (22)->isStarted ());
	}
	// Takes over the caller's reference and releases it, so a test must not touch the event
	// afterwards. What waits in the socket's queue is a copy.
	void send (PMidiEvent* event)
	{
		sender->sendEvent (event->asUnknown ());
		event->release ();
	}
	// The event comes back with the reference from its creation, which send gives up. A negative
	// start means "now"; a note on with a length above 0 makes the socket queue a note off at
	// start + length.
	static PMidiEvent* make (uint8 status, uint8 data1, uint8 data2, double start, double length = 0)
	{
		auto* event = new PMidiEvent (status, data1, data2);
		event->setStart (start);
		event->setLength (length);
		return event;
	}
	std::vector<LoopbackMidiBackend::Sent> sent () { return rig.loopback.takeSent (); }
};

/** An out-socket without a device that records what it sends. */
class ifaceRecordingSocket : public PMidiOutSocket
{
public:
	std::vector<std::pair<uint8, double>> sentEvents;
	ifaceRecordingSocket () : PMidiOutSocket (nullptr, "Recording") {}
	// Runs with the queue lock held, so it only records and must not call back into the socket's
	// locking methods.
	void sendNow (PMidiEvent& event) override { sentEvents.push_back ({event.getStatus (), event.getStart ()}); }
};

} // namespace

TEST (PMidiOutSocket, OutputGoesOutStampedAheadWithItsNoteOff)
{
	ifaceOutputRig r;
	auto* noteOn = ifaceOutputRig::make (0x91, 60, 100, 2.0, 0.5);
	noteOn->setOffVelocity (40);
	r.send (noteOn);
	EXPECT_EQ (r.rig.destination (22)->countQueued (), 2) << "the note on and its note off";
	EXPECT_TRUE (r.sent ().empty ());

	// The two stops bracket the hand-over: 0.1 s ahead of 2.0 is 1.9, so 1.85 is too early and
	// 1.95 late enough. The note off at 2.0 + 0.5 = 2.5 follows the same way by 2.45.
	r.rig.transport.runUntil (1.85);
	EXPECT_TRUE (r.sent ().empty ()) << "not within the look-ahead yet";
	r.rig.transport.runUntil (1.95);
	auto sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u) << "handed over 0.1 s ahead, stamped with its own time";
	EXPECT_EQ (sent[0].hostTime, SystemRig::ns (2.0));
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0x91, 60, 100}));
	r.rig.transport.runUntil (2.45);
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].hostTime, SystemRig::ns (2.5));
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0x81, 60, 40})) << "the note off carries the off velocity";

	// Flags that say no note off; a time of 0 or less goes at once, stamped 0.
	auto* noOff = ifaceOutputRig::make (0x90, 61, 1, 5.0, 0.5);
	noOff->flags |= PMidiEvent::kNoNoteOff;
	r.send (noOff);
	auto* noOffZero = ifaceOutputRig::make (0x90, 62, 1, 5.0, 0);
	noOffZero->flags |= PMidiEvent::kNoAutoNoteOff;
	r.send (noOffZero);
	// The first note and its off have already left the queue, so 2 means the two flagged note ons
	// alone; an automatic note off would raise the count.
	EXPECT_EQ (r.rig.destination (22)->countQueued (), 2);
	r.send (ifaceOutputRig::make (0xB0, 7, 0, -1));
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].hostTime, 0);
	r.send (ifaceOutputRig::make (0xF6, 0, 0, -1));
	r.send (ifaceOutputRig::make (0xF8, 0, 0, -1));
	r.send (ifaceOutputRig::make (0xC3, 9, 0, 0));
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 3u);
	EXPECT_TRUE (sent[0].bytes.empty ()) << "a system type without bytes: an empty packet";
	EXPECT_EQ (sent[1].bytes, (std::vector<uint8>{0xF8}));
	// A program change has one data byte, so the packet ends after the 9 and the third value
	// passed to make does not appear.
	EXPECT_EQ (sent[2].bytes, (std::vector<uint8>{0xC3, 9}));

	// Events without the MIDI flag or not transmittable are refused.
	auto* notation = new PDynamic;
	// Calls the socket directly to see its answer: 0 for a refusal, where a queued event gives 1.
	EXPECT_EQ (r.rig.destination (22)->receiveEvent (notation->asUnknown ()), 0);
	notation->release ();
}

TEST (PMidiOutSocket, SysexGoesOutInPiecesWithOneStamp)
{
	ifaceOutputRig r;
	std::vector<uint8> bytes (500, 0x11);
	bytes.front () = 0xF0;
	bytes.back () = 0xF7;
	auto* sysex = new PSysexEvent (bytes.data (), 500);
	sysex->setStart (3.0);
	r.send (sysex);
	r.rig.transport.runUntil (2.95);
	auto sent = r.sent ();
	// 500 bytes leave as 230 + 230 + 40. The pieces share the stamp 3.0, and their order matters
	// because the start byte sits in the first and the end byte in the last.
	ASSERT_EQ (sent.size (), 3u);
	EXPECT_EQ (sent[0].bytes.size (), 230u);
	EXPECT_EQ (sent[1].bytes.size (), 230u);
	EXPECT_EQ (sent[2].bytes.size (), 40u);
	for (const auto& packet : sent)
		EXPECT_EQ (packet.hostTime, SystemRig::ns (3.0));
	EXPECT_EQ (sent[0].bytes.front (), 0xF0);
	EXPECT_EQ (sent[2].bytes.back (), 0xF7);
}

TEST (PMidiOutSocket, StopAndAllNotesOffFlushTheQueue)
{
	ifaceOutputRig r;
	// A note whose on went out (its off still queued), and one still queued.
	r.send (ifaceOutputRig::make (0x90, 60, 100, 1.5, 10.0));
	// 1.45 is within 0.1 s of the note on at 1.5, while its note off at 11.5 stays queued.
	r.rig.transport.runUntil (1.45);
	ASSERT_EQ (r.sent ().size (), 1u);
	r.send (ifaceOutputRig::make (0x90, 64, 100, 8.0, 1.0));
	// The waiting events are the off of key 60 at 11.5, the on of key 64 at 8.0 and its off at
	// 9.0.
	EXPECT_EQ (r.rig.destination (22)->countQueued (), 3);

	// Controller 123 is "all notes off"; with start -1 it counts as now, so the flush runs before
	// the controller itself is sent.
	r.send (ifaceOutputRig::make (0xB0, 123, 0, -1));
	auto sent = r.sent ();
	// Key 60 has sounded, so its off moves from 11.5 up to 1.5 + 0.1 = 1.6. Key 64 never went out,
	// so neither its on nor its off may appear.
	ASSERT_EQ (sent.size (), 2u) << "the sounding note's off, then the controller";
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0x80, 60, 0}));
	EXPECT_EQ (sent[0].hostTime, SystemRig::ns (1.6)) << "last sent time + 0.1";
	EXPECT_EQ (sent[1].bytes, (std::vector<uint8>{0xB0, 123, 0}));
	EXPECT_EQ (r.rig.destination (22)->countQueued (), 0) << "the queued note and its off are dropped";

	// The transport's stop flushes the same way.
	r.send (ifaceOutputRig::make (0x90, 65, 100, 2.0, 10.0));
	r.rig.transport.runUntil (1.95);
	ASSERT_EQ (r.sent ().size (), 1u);
	r.rig.transport.transport->start ();
	r.rig.transport.runUntil (2.5);
	r.rig.transport.transport->stop ();
	r.rig.transport.runUntil (2.6);
	// The off of key 65 would be due at 12.0; finding it by 2.6 shows that stop flushed it.
	sent = r.sent ();
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].bytes, (std::vector<uint8>{0x80, 65, 0}));
	EXPECT_EQ (r.rig.destination (22)->countQueued (), 0);
}

TEST (PMidiOutSocket, DispatchSendsWhatStartsBeforeTheLimit)
{
	// Scheduling compares each start with the transport's clock. The rig has to exist before the
	// first event arrives, with its clock earlier than 11.0, or the events would go out at once
	// instead of queuing.
	transporttest::Rig transport;
	ifaceRecordingSocket socket;
	for (double t : {12.0, 11.0, 11.9})
	{
		auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0xF8, 0, 0));
		event->setStart (t);
		EXPECT_EQ (socket.receiveEvent (event->asUnknown ()), 1);
	}
	// The limit is exclusive: 11.0 and 11.9 go out, 12.0 stays, and the answer is the start of the
	// last event sent.
	EXPECT_DOUBLE_EQ (socket.dispatchUntil (12.0), 11.9);
	ASSERT_EQ (socket.sentEvents.size (), 2u);
	EXPECT_DOUBLE_EQ (socket.sentEvents[0].second, 11.0) << "in time order";
	EXPECT_EQ (socket.countQueued (), 1);
	// This call sends the event at 12.0 but empties the queue, so it answers kNothingPending
	// instead of 12.0. The next call finds nothing and leaves the last sent time at 12.0.
	EXPECT_DOUBLE_EQ (socket.dispatchUntil (13.0), PMidiOutSocket::kNothingPending);
	EXPECT_DOUBLE_EQ (socket.dispatchUntil (14.0), PMidiOutSocket::kNothingPending);
	EXPECT_DOUBLE_EQ (socket.getLastSentTime (), 12.0);

	// Purging a source takes its events (note offs go out at once).
	int32 owner = 0;
	// Serves purely as an identity to compare; no object stands behind the pointer, so nothing may
	// call through it.
	auto* source = reinterpret_cast<FUnknown*> (&owner);
	for (uint8 status : {0x90, 0x80})
	{
		auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (status, 60, 0));
		event->setStart (20.0);
		event->source = source;
		// Keeps the socket from adding a note off of its own to the note on, so the purge meets
		// exactly one on and one off.
		event->flags |= PMidiEvent::kNoNoteOff;
		socket.receiveEvent (event->asUnknown ());
	}
	socket.sentEvents.clear ();
	socket.purgeSourceFromPeer (source);
	EXPECT_EQ (socket.countQueued (), 0);
	ASSERT_EQ (socket.sentEvents.size (), 1u);
	EXPECT_EQ (socket.sentEvents[0].first, 0x80);
}

TEST (PMidiOutSocket, WhileDrivenFromOutsideWakeUpsHandOutNothing)
{
	ifaceOutputRig r;
	r.send (ifaceOutputRig::make (0xF8, 0, 0, 1.5));
	r.rig.device->setTransportMode (ITransport::kExternal);
	r.rig.device->wake (1.45);
	EXPECT_TRUE (r.sent ().empty ());
	r.rig.device->setTransportMode (ITransport::kInternal);
	// The same wake time now sends the event, which shows that the external mode held it in the
	// queue and did not drop it.
	r.rig.device->wake (1.45);
	EXPECT_EQ (r.sent ().size (), 1u);
}

TEST (PMidiInput, ResetMidiFollowsTheTable)
{
	Recorder recorder;
	auto input = IPtr<PMidiInput>::adopt (new PMidiInput (nullptr, "In", nullptr, &recorder, 0));
	auto all = IPtr<FMessage>::adopt (new FMessage ("Reset MIDI"));
	EXPECT_EQ (input->handleMessage (all.get ()), 1);
	auto seen = recorder.take ();
	// 16 channels with 7 messages each, channel by channel. For example, i = 17 is row 17 % 7 = 3
	// on channel index 17 / 7 = 2: status 0xB2, controller 121.
	ASSERT_EQ (seen.size (), 112u);
	const uint8 rows[7][3] = {{0xB0, 1, 0}, {0xB0, 2, 0}, {0xB0, 64, 0}, {0xB0, 121, 0},
	                          {0xB0, 123, 0}, {0xD0, 0, 127}, {0xE0, 0, 64}};
	for (int32 i = 0; i < 112; i++)
	{
		EXPECT_EQ (seen[i].status, rows[i % 7][0] | (i / 7)) << i;
		EXPECT_EQ (seen[i].data1, rows[i % 7][1]) << i;
		EXPECT_EQ (seen[i].data2, rows[i % 7][2]) << i;
		EXPECT_DOUBLE_EQ (seen[i].start, -1.);
		EXPECT_EQ (seen[i].flags & 0x0110, 0x0110);
	}
	auto one = IPtr<FMessage>::adopt (new FMessage ("Reset MIDI"));
	one->setInt ("Channel", 3);
	one->setInt ("Reduced", 1);
	input->handleMessage (one.get ());
	seen = recorder.take ();
	// "Channel" counts from 1, so 3 gives status 0xB2, and "Reduced" leaves controllers 121 and
	// 123 of the seven rows.
	ASSERT_EQ (seen.size (), 2u);
	EXPECT_EQ (seen[0].status, 0xB2);
	EXPECT_EQ (seen[0].data1, 121);
	EXPECT_EQ (seen[1].data1, 123);
	auto other = IPtr<FMessage>::adopt (new FMessage ("Other"));
	EXPECT_EQ (input->handleMessage (other.get ()), 0) << "no device to pass it to";
}

TEST (PDecoupledMidiInput, QueuesForTheMainThreadInOrder)
{
	Recorder recorder;
	auto input = IPtr<PDecoupledMidiInput>::adopt (new PDecoupledMidiInput (nullptr, "Proxy", &recorder, 0));
	EXPECT_STREQ (input->getKind (), "proxy");
	for (int32 i = 0; i < 1000; i++)
	{
		auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0xB0, 1, (uint8)(i & 0x7F)));
		// The start doubles as a sequence number, because the data byte wraps after 128 events and
		// could not prove the order of 1000.
		event->setStart (i);
		EXPECT_EQ (input->receiveEvent (event->asUnknown ()), 1);
	}
	// Receiving only queues; the recorder stays empty until the "Idle" message makes the port
	// deliver.
	EXPECT_EQ (recorder.count (), 0u);
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	input->handleMessage (idle.get ());
	auto seen = recorder.take ();
	ASSERT_EQ (seen.size (), 1000u);
	for (int32 i = 0; i < 1000; i++)
		EXPECT_DOUBLE_EQ (seen[i].start, i);

	// Without a receiver nothing is queued; queued events go with the port.
	auto deaf = IPtr<PDecoupledMidiInput>::adopt (new PDecoupledMidiInput (nullptr, "Deaf", nullptr, 0));
	auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0xF8, 0, 0));
	EXPECT_EQ (deaf->receiveEvent (event->asUnknown ()), 0);
	input->receiveEvent (event->asUnknown ());
	input = nullptr; // releases the queued reference (the leak checker would tell)
}
