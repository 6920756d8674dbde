/*
 * Checks the byte and event conversions and the ID hash without a sequencer, the ALSA back end
 * against a real one where it opens, and the loopback wholly in memory. The conversion tests send
 * bytes through a sequencer event and back, so one comparison covers both directions. The live
 * test opens a client, counts setup callbacks across a scan, then sends a note to a port that
 * loops back and waits for it. Its results cross threads in atomics, while the loopback calls back
 * on the test's own thread and plain fields will do.
 */
#include "devices/ports/alsamidibackend.h"
#include "devices/ports/loopbackmidibackend.h"

#include "core/fthread.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

// An empty result means that either step gave nothing. The bytes are taken by value and the answer
// is copied while they, the event and the scratch buffer still exist, so it does not matter which
// of them the output pointer refers to.
std::vector<uint8> backendRoundTrip (std::vector<uint8> bytes)
{
	snd_seq_event_t event;
	if (!alsaEventFromBytes (bytes.data (), (int32)bytes.size (), event))
		return {};
	uint8 scratch[12];
	const uint8* out = nullptr;
	const int32 n = alsaEventToBytes (event, scratch, &out);
	return std::vector<uint8> (out, out + n);
}

// Asks for reading and writing, so a device node without the permission counts as no sequencer,
// just like a missing one.
bool backendSequencerOpens ()
{
	const int fd = ::open ("/dev/snd/seq", O_RDWR);
	if (fd < 0)
		return false;
	::close (fd);
	return true;
}

} // namespace

TEST (AlsaMidiBackend, MessagesSurviveTheSequencersEventForm)
{
	// The pitch bends carry the low seven bits first: {0, 64} is 64 << 7 = 8192, the centre, and
	// {0, 0} and {127, 127} are the two ends. {0x01, 0x02, 0xF7} begins with a data byte, as a
	// later piece of a system-exclusive message does.
	const std::vector<std::vector<uint8>> messages = {
	    {0x90, 60, 100}, {0x8F, 0, 127}, {0xA3, 10, 20}, {0xB5, 7, 99},  {0xC2, 5},       {0xD9, 64},
	    {0xE0, 0, 64},   {0xE1, 127, 127}, {0xE2, 0, 0}, {0xF2, 0x10, 0x20}, {0xF3, 3},   {0xF1, 0x35},
	    {0xF6},          {0xF8},          {0xFA},        {0xFB},          {0xFC},         {0xFE},
	    {0xFF},          {0xF0, 0x43, 0x12, 0xF7},       {0x01, 0x02, 0xF7},
	    // The last piece of a system-exclusive message one byte longer than
	    // whole pieces of 230: its end alone.
	    {0xF7}};
	for (const auto& message : messages)
		EXPECT_EQ (backendRoundTrip (message), message) << std::hex << (int)message[0];

	// Nothing to send: no bytes, statuses without an event.
	for (const std::vector<uint8>& nothing : std::vector<std::vector<uint8>>{{0xF4}, {0xF9}, {0xFD}})
		EXPECT_TRUE (backendRoundTrip (nothing).empty ()) << std::hex << (int)nothing[0];
	snd_seq_event_t empty;
	EXPECT_FALSE (alsaEventFromBytes (nullptr, 0, empty));

	// A 14-bit controller is the two messages it stands for.
	snd_seq_event_t wide;
	snd_seq_ev_clear (&wide);
	wide.type = SND_SEQ_EVENT_CONTROL14;
	wide.data.control.channel = 2;
	wide.data.control.param = 7;
	// 12805 in all: the upper seven bits (100) are expected on controller 7, the lower seven (5)
	// on its fine partner 7 + 32 = 39.
	wide.data.control.value = (100 << 7) | 5;
	uint8 scratch[12];
	const uint8* bytes = nullptr;
	ASSERT_EQ (alsaEventToBytes (wide, scratch, &bytes), 6);
	EXPECT_EQ (std::vector<uint8> (bytes, bytes + 6), (std::vector<uint8>{0xB2, 7, 100, 0xB2, 39, 5}));
	// A parameter number is its four controller messages, non-registered
	// and registered.
	for (const bool registered : {false, true})
	{
		snd_seq_event_t parameter;
		snd_seq_ev_clear (&parameter);
		parameter.type = registered ? SND_SEQ_EVENT_REGPARAM : SND_SEQ_EVENT_NONREGPARAM;
		parameter.data.control.channel = 3;
		// Parameter 265 splits into 2 and 9, the value 8193 into 64 and 1. Four messages of three
		// bytes fill the scratch buffer exactly.
		parameter.data.control.param = (2 << 7) | 9;
		parameter.data.control.value = (64 << 7) | 1;
		ASSERT_EQ (alsaEventToBytes (parameter, scratch, &bytes), 12) << registered;
		const uint8 high = registered ? 101 : 99;
		EXPECT_EQ (std::vector<uint8> (bytes, bytes + 12),
		           (std::vector<uint8>{0xB3, high, 2, 0xB3, (uint8)(high - 1), 9, 0xB3, 6, 64, 0xB3, 38, 1}));
	}
	// Announcements carry no MIDI bytes.
	wide.type = SND_SEQ_EVENT_PORT_START;
	// The controller fields are still set from above, so the 0 has to come from the event type.
	EXPECT_EQ (alsaEventToBytes (wide, scratch, &bytes), 0);
}

TEST (AlsaMidiBackend, UniqueIdsFollowNamesAndOrdinals)
{
	const int32 id = MidiBackend::makeUniqueId ("Keys", "Port 1");
	EXPECT_EQ (MidiBackend::makeUniqueId ("Keys", "Port 1", 1), id) << "the first keeps the plain id";
	EXPECT_NE (MidiBackend::makeUniqueId ("Keys", "Port 1", 2), id) << "a second of equal names";
	// The two hashes part at the first ordinal byte. Each later step, an exclusive or with the
	// same byte and an odd multiplication, is reversible in 32 bits, so they cannot meet again.
	EXPECT_NE (MidiBackend::makeUniqueId ("Keys", "Port 1", 2), MidiBackend::makeUniqueId ("Keys", "Port 1", 3));
}

TEST (AlsaMidiBackend, ListsConnectsSendsAndReceivesWhereASequencerExists)
{
	if (!backendSequencerOpens ())
		GTEST_SKIP () << "no ALSA sequencer here (/dev/snd/seq does not open): only the conversions are tested";
	MidiBackend& alsa = alsaMidiBackend ();
	ASSERT_TRUE (alsa.rescan ());
	ASSERT_TRUE (alsa.hasSystem ());
	std::vector<MidiBackend::Endpoint> sources;
	std::vector<MidiBackend::Endpoint> destinations;
	alsa.collect (true, sources);
	alsa.collect (false, destinations);
	// The sequencer's own loop port, when there, is both a source and a destination.
	uint32 loop = 0;
	for (const auto& source : sources)
		for (const auto& destination : destinations)
			if (source.handle == destination.handle)
				loop = source.handle;
	// Written by the back end's read thread while the test polls, hence the atomics.
	struct Heard
	{
		std::atomic<int32> bytes {0};
		std::atomic<int64> stamp {0};
	} heard;
	auto read = [] (void* context, void*, int64 hostTime, const uint8*, int32 n) {
		auto* h = static_cast<Heard*> (context);
		// The stamp goes in before the count, so once the test sees three bytes the stamp is there
		// too.
		h->stamp.store (hostTime);
		h->bytes.fetch_add (n);
	};
	// Static because a lambda passed as a plain function pointer cannot capture, and the context
	// already carries the heard data.
	static std::atomic<int32> setupChanges {0};
	ASSERT_TRUE (alsa.openClient ("Velora Dozu test", read, [] (void*) { setupChanges.fetch_add (1); }, &heard));
	// A scan with the client open is no setup change: answering each change
	// with a scan would go on without end.
	FThread::sleep (200);
	// Opening the client may itself be announced; the pause lets that arrive before the counting
	// starts.
	setupChanges.store (0);
	ASSERT_TRUE (alsa.rescan ());
	FThread::sleep (200);
	EXPECT_EQ (setupChanges.load (), 0) << "the scan was announced as a change";
	if (!loop)
	{
		// The skip returns from the test, and the client must not outlive the local object it
		// holds as context.
		alsa.closeClient ();
		GTEST_SKIP () << "the sequencer has no port that loops back (snd-seq-dummy)";
	}
	ASSERT_TRUE (alsa.connectSource (loop, &heard));
	const uint8 note[] = {0x90, 60, 100};
	const int64 at = MidiBackend::hostTime () + 20000000; // 20 ms ahead
	EXPECT_TRUE (alsa.send (loop, at, note, 3));
	// Waits at most 100 times 10 ms, about a second, and stops as soon as the note is complete.
	for (int32 i = 0; i < 100 && heard.bytes.load () < 3; i++)
		FThread::sleep (10);
	EXPECT_EQ (heard.bytes.load (), 3);
	// Allows 5 ms of earliness. A note delivered at once would be stamped nearly 20 ms before the
	// requested time and fail.
	EXPECT_GE (heard.stamp.load (), at - 5000000) << "scheduled ahead, stamped on the same clock";
	alsa.disconnectSource (loop);
	alsa.closeClient ();
}

TEST (LoopbackMidiBackend, InjectsRecordsAndWires)
{
	LoopbackMidiBackend loopback;
	// The last arguments are unique ids; the calls below use the returned handles.
	const uint32 source = loopback.addEndpoint (true, "In", 1);
	const uint32 destination = loopback.addEndpoint (false, "Out", 2);
	struct Heard
	{
		int32 setups = 0;
		std::vector<int64> stamps;
	} heard;
	const uint8 clock[] = {0xF8};
	EXPECT_FALSE (loopback.inject (source, 5, clock, 1)) << "no client yet";
	ASSERT_TRUE (loopback.openClient (
	    "test",
	    [] (void* context, void* connection, int64 stamp, const uint8*, int32) {
		    static_cast<Heard*> (context)->stamps.push_back (stamp);
	    },
	    [] (void* context) { static_cast<Heard*> (context)->setups++; }, &heard));
	EXPECT_FALSE (loopback.inject (source, 5, clock, 1)) << "not connected";
	ASSERT_TRUE (loopback.connectSource (source, &heard));
	EXPECT_TRUE (loopback.inject (source, 5, clock, 1));
	loopback.wire (destination, source);
	// The wire carries the stamp 7 to the connected source, so the callback hears the injected 5
	// first and then 7.
	EXPECT_TRUE (loopback.send (destination, 7, clock, 1));
	EXPECT_EQ (heard.stamps, (std::vector<int64>{5, 7}));
	auto sent = loopback.takeSent ();
	// The injected byte is not among the sent ones; only the send was recorded.
	ASSERT_EQ (sent.size (), 1u);
	EXPECT_EQ (sent[0].hostTime, 7);
	EXPECT_FALSE (loopback.send (source, 0, clock, 1)) << "a source takes no sends";
	loopback.renameEndpoint (source, "In 2");
	loopback.removeEndpoint (destination);
	// Both endpoints were added before the client opened, which leaves the rename and the removal
	// to be counted.
	EXPECT_EQ (heard.setups, 2);
	std::vector<MidiBackend::Endpoint> list;
	loopback.collect (true, list);
	ASSERT_EQ (list.size (), 1u);
	EXPECT_STREQ (list[0].name.text8 (), "In 2");
	loopback.closeClient ();
	EXPECT_FALSE (loopback.isSourceConnected (source));
}
