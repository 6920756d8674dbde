/*
 * Exercises the bus operator and its child buses through the queues of test senders and through
 * stored forms. The processing tests share one path: build a bus, attach senders, resolve buffers,
 * publish blocks stamped with a position, run process and compare samples, return value and queue
 * indices. The remaining tests cover bus ids, names, stored attributes, the binary form and
 * latency. Bus ids come from a process-wide counter, so the tests that depend on its value set it
 * through a scoped guard. Marker values written into the outputs beforehand tell a cleared buffer
 * from an untouched one.
 */
#include "engine/bus/kpxopbus.h"

#include "engine/bus/kpxsenderqueue.h"
#include "engine/testsupport/busbinaryform.h"
#include "engine/testsupport/bustestsupport.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace
{
using namespace SpeakerType;

// Fixture for the tests that need a running engine setup. A test makes its bus first, then its
// senders, and calls resolve before it touches the output buffers; after a change of shape or of
// the child buses it resolves again.
struct Bus : ::testing::Test, BusFixture
{
	void SetUp () override { start (); }
	void TearDown () override { stop (); }

	// Gives the bus the same arrangement on both sides, so channel c of a sender made on the input
	// connection lands in output channel c.
	KpxOpBus* makeBus (const ASpeakerArrangement& arrangement)
	{
		auto* bus = add (new KpxOpBus ("bus", KpxBusType::kPlain));
		bus->applyArrangements (arrangement, arrangement);
		return bus;
	}
	// The sender takes its channels from the bus's input arrangement, so that must be applied
	// before. It owns a number of block sets, which a test fills and publishes by index. The
	// activity test builds its sender by hand instead, because it must see the state without the
	// open call made here.
	QueueSender* makeSender (KpxOpBus* bus, int32 sets = 4)
	{
		auto* sender = add (new QueueSender (*bus->getInputConnection (0), sets, frames));
		bus->addSender (sender);
		sender->open ();
		return sender;
	}
	/** Fills every sample of a bus channel with a marker. */
	void mark (KpxOpBus* bus, int32 channel, float value)
	{
		// Needs resolved buffers, since it writes through the bus's output pointers. A marker that
		// survives process proves the channel was not written.
		std::fill (bus->getOutputs (0)[channel], bus->getOutputs (0)[channel] + frames, value);
	}
};

/** Scoped value of the process-wide bus-ID counter. */
struct CounterAt
{
	// The member initialiser runs before the constructor body, so this holds the counter from
	// before the change, and the destructor puts it back even when an assertion leaves the test
	// early.
	int32 saved = KpxOpBus::getBusIdCounter ();
	explicit CounterAt (int32 value) { KpxOpBus::setBusIdCounter (value); }
	~CounterAt () { KpxOpBus::setBusIdCounter (saved); }
};
} // namespace

TEST_F (Bus, SumsTheDueBlocksOfItsSendersChannelByChannelAndClearsUnfedChannels)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft, kRight, kCenter}));
	QueueSender* a = makeSender (bus);
	QueueSender* b = makeSender (bus);
	// Only channels flagged here count as carrying a signal. The samples b puts in its other two
	// channels must not reach the sum, and the third channel is fed by nobody.
	b->live = {1, 0, 0}; // b carries a signal on the left only
	a->live = {1, 1, 0};
	resolve ({bus});
	const int64 pos = position ();
	for (int32 c = 0; c < 3; c++)
	{
		// The arguments are set, channel, first value and step. Sender a writes 1, 2, 3 and so on
		// into channel 0 and starts at 2 in channel 1, while b falls from 100 in steps of one.
		a->fill (2, c, 1.f + c, 1.f);
		b->fill (1, c, 100.f, -1.f);
	}
	// The senders publish different sets, neither of them set 0, so the bus has to read the set
	// number from the queue entry and cannot rely on the ring position.
	ASSERT_TRUE (a->publish (pos, 2));
	ASSERT_TRUE (b->publish (pos, 1));
	// The third channel starts dirty. With no live sender on it the bus must write zeros there, or
	// this 9 would stay audible.
	mark (bus, 2, 9.f);

	EXPECT_TRUE (bus->process ());
	float* const* out = bus->getOutputs (0);
	for (int32 i = 0; i < frames; i++)
	{
		// The two ramps cancel: at i = 10 the sum is 11 + 90 = 101, and it is 101 at every other
		// frame too. Channel 1 holds a's ramp alone, which shows that b's silent channel was
		// skipped.
		ASSERT_EQ (out[0][i], (1.f + i) + (100.f - i)) << i;
		ASSERT_EQ (out[1][i], 2.f + i) << i;
		ASSERT_EQ (out[2][i], 0.f) << i;
	}
	// Both blocks were handed back.
	EXPECT_EQ (a->getReadIndex (), 1);
	EXPECT_EQ (b->getReadIndex (), 1);
	// The left channel stands at 101, so 100 is exceeded and 200 is not. After clearing, a level
	// of 0 is not exceeded either, so the comparison is strict.
	EXPECT_TRUE (bus->exceedsLevel (100.f));
	EXPECT_FALSE (bus->exceedsLevel (200.f));
	bus->clearOutputs ();
	EXPECT_FALSE (bus->exceedsLevel (0.f));
}

TEST_F (Bus, DropsStaleBlocksTakesTheDueOneAndKeepsBlocksNotYetDue)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft}));
	QueueSender* late = makeSender (bus);
	QueueSender* early = makeSender (bus);
	resolve ({bus});
	// Moving the reference 512 samples ahead leaves room for a block that is already stale when
	// the queue is asked.
	const int64 pos = position () + 512;
	// Stamped 0, 512 and 1024 in sets 0, 1 and 2 (positions relative to pos - 512).
	for (int32 set = 0; set < 3; set++)
	{
		late->fill (set, 0, static_cast<float> (set), 0.f);
		ASSERT_TRUE (late->publish (pos - 512 + 512 * set, set));
	}
	EXPECT_EQ (late->getWriteIndex (), 3);
	for (int32 k = 0; k < 3; k++)
		EXPECT_EQ (late->getRingEntry (k), k);
	// This block starts 64 samples after the asked position. A block that is a little early has to
	// wait just like one that is a whole block early.
	early->fill (0, 0, 50.f, 0.f);
	ASSERT_TRUE (early->publish (pos + 64, 0));

	// Looking for the due set passes over the stale block in set 0 and stops at set 1, whose stamp
	// equals pos. The read index stands at 1 because the due block stays in the queue until it is
	// released.
	EXPECT_EQ (late->findDueSet (pos), 1);
	EXPECT_EQ (late->getReadIndex (), 1); // the stale block went back
	EXPECT_EQ (late->getReadingSet (), 1);
	EXPECT_EQ (early->findDueSet (pos), -1);
	EXPECT_EQ (early->getReadIndex (), 0); // not due yet: kept
	// Releasing moves the read index from 1 to 2. The next look finds the block stamped 1024,
	// which is still ahead, so it answers -1 and leaves the index alone.
	late->releaseBlock ();
	EXPECT_EQ (late->findDueSet (pos), -1); // 1024 is not due at 512
	EXPECT_EQ (late->getReadIndex (), 2);
}

// Follows the activity counter through one resume and one suspend. Odd values mean the bus is
// active, even values that it is not, and the sender's owner has to acknowledge a value before
// blocks flow under it. Between the change and the acknowledgement the bus must leave the queue
// alone, because the owner may still be working with the old state.
TEST_F (Bus, ReadsNoQueueWhoseOwnerHasNotAcknowledgedTheBusActivity)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft}));
	auto* sender = add (new QueueSender (*bus->getInputConnection (0), 2, frames));
	bus->addSender (sender);
	resolve ({bus});
	const int64 pos = position ();

	// Nothing is published before the owner took over an odd activity.
	EXPECT_FALSE (sender->publish (pos, 0));
	// Resuming raises the counter from 0 to 1. Publishing works only after the owner has
	// acknowledged that 1.
	bus->resume ();
	EXPECT_EQ (sender->getActivityCounter (), 1);
	sender->acknowledgeActivity ();
	sender->fill (0, 0, 1.f, 0.f);
	ASSERT_TRUE (sender->publish (pos, 0));
	// The counter goes to 2 while the owner still stands at 1, with a due block left in the queue.
	bus->suspend ();
	EXPECT_EQ (sender->getActivityCounter (), 2);
	mark (bus, 0, 7.f);
	// The marker 7 and the read index 0 show that process neither wrote the output nor took the
	// block.
	EXPECT_FALSE (bus->process ()); // due block, but not acknowledged: not read
	EXPECT_EQ (bus->getOutputs (0)[0][0], 7.f);
	EXPECT_EQ (sender->getReadIndex (), 0);

	// Acknowledging the suspend drops the pending block.
	sender->acknowledgeActivity ();
	// Equal indices mean an empty queue. Without this drop the old block would be waiting when the
	// bus resumes. The next publish is refused because the acknowledged value 2 is even.
	EXPECT_EQ (sender->getReadIndex (), sender->getWriteIndex ());
	EXPECT_FALSE (sender->publish (pos, 1));
}

// A bus with nothing to play reports false and does not clear its buffers, so a caller must go by
// the return value and not by the content.
TEST_F (Bus, WithoutBlocksLeavesItsBuffersUnlessAChildBusRuns)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft, kRight}));
	resolve ({bus});
	mark (bus, 0, 3.f);
	EXPECT_FALSE (bus->process ());
	EXPECT_EQ (bus->getOutputs (0)[0][frames - 1], 3.f);

	// With a child bus the channels are cleared and the child's answer counts.
	bus->createChildBus ("child", speakers ({kLeft}));
	// The new child writes into its parent's buffers, so they have to be resolved again before the
	// next process.
	resolve ({bus});
	mark (bus, 0, 3.f);
	// The child has no sender and reports nothing, so the answer stays false. The buffers are
	// zeroed all the same, since a child adds to what is there and needs a clean start.
	EXPECT_FALSE (bus->process ());
	EXPECT_EQ (bus->getOutputs (0)[0][frames - 1], 0.f);
}

// A child bus has no buffers of its own: its channel pointers are those of the parent's matching
// speakers, and its senders are added on top of the parent's mix. The test asks for speakers in a
// different order than the parent's and looks indices up by speaker, so a match by plain index
// would fail.
TEST_F (Bus, ChildBusAddsItsSendersIntoTheParentsSpeakers)
{
	ASpeakerArrangement surround (ASpeakerArrangement::k51);
	KpxOpBus* bus = makeBus (surround);
	ASSERT_EQ (bus->getOutputChannels (), 6);
	KpxOpChildBus* child = bus->createChildBus ("front", speakers ({kRight, kLeft, kTopMiddle}));
	// A speaker the parent lacks is not taken.
	EXPECT_EQ (child->getOutputChannels (), 2);
	EXPECT_EQ (child->getBusType (), bus->getBusType ());
	EXPECT_EQ (bus->indexOfChild (child), 0);
	QueueSender* parentSender = makeSender (bus);
	auto* childSender = add (new QueueSender (*child->getInputConnection (0), 4, frames));
	child->addSender (childSender);
	childSender->open ();
	resolve ({bus});

	const int32 left = surround.indexOfSpeaker (kLeft);
	const int32 right = surround.indexOfSpeaker (kRight);
	const int32 centre = surround.indexOfSpeaker (kCenter);
	// The child's channels are the parent's buffers, matched by speaker.
	const int32 childLeft = child->getOutputConnection (0)->indexOfSpeaker (kLeft);
	const int32 childRight = child->getOutputConnection (0)->indexOfSpeaker (kRight);
	EXPECT_EQ (child->getOutputs (0)[childRight], bus->getOutputs (0)[right]);
	EXPECT_EQ (child->getOutputs (0)[childLeft], bus->getOutputs (0)[left]);

	const int64 pos = position ();
	// Each parent channel starts at ten times its index and rises by one per frame, so a swapped
	// channel shows in the sum. A channel at index 1 fed by the child's left would read 10 + i +
	// 2000.
	for (int32 c = 0; c < 6; c++)
		parentSender->fill (0, c, 10.f * c, 1.f);
	childSender->fill (0, childRight, 1000.f, 0.f);
	childSender->fill (0, childLeft, 2000.f, 0.f);
	ASSERT_TRUE (parentSender->publish (pos, 0));
	ASSERT_TRUE (childSender->publish (pos, 0));
	EXPECT_TRUE (bus->process ());
	float* const* out = bus->getOutputs (0);
	for (int32 i = 0; i < frames; i++)
	{
		ASSERT_EQ (out[left][i], 10.f * left + i + 2000.f) << i;
		ASSERT_EQ (out[right][i], 10.f * right + i + 1000.f) << i;
		// The child has no centre, so this channel must show the parent's sender alone.
		ASSERT_EQ (out[centre][i], 10.f * centre + i) << i;
	}
	EXPECT_EQ (childSender->getReadIndex (), 1);

	// Senders count through the children, the parent's first.
	EXPECT_EQ (bus->getConnectionCount (), 2);
	// The index runs over the parent's own senders and then over those of its children. An index
	// outside that range, on either side, gives null and not a wrapped or clamped entry.
	EXPECT_EQ (bus->getSenderAt (0), parentSender);
	EXPECT_EQ (bus->getSenderAt (1), childSender);
	EXPECT_EQ (bus->getSenderAt (2), nullptr);
	EXPECT_EQ (bus->getSenderAt (-1), nullptr);
	EXPECT_TRUE (bus->containsBus (child));
	EXPECT_FALSE (child->containsBus (bus));

	// Reshaped without the right speaker, the child skips it until resolved again.
	bus->applyArrangements (speakers ({kLeft, kCenter}), speakers ({kLeft}));
	// The output now has the left speaker only, so resolving leaves the child's right channel
	// without a buffer and marks it as not wanted. The child keeps its two channels and must check
	// for the missing pointer when it mixes.
	resolve ({bus});
	EXPECT_EQ (child->getOutputs (0)[childRight], nullptr);
	EXPECT_FALSE (child->getOutputWantedAt (0, childRight));
	EXPECT_EQ (child->getOutputs (0)[childLeft], bus->getOutputs (0)[0]);
	childSender->fill (1, 0, 5.f, 0.f);
	childSender->fill (1, 1, 5.f, 0.f);
	// The earlier block was released, so set 1 can be published at the same position and is due at
	// once. Processing the child directly must succeed with one of its two channels missing.
	ASSERT_TRUE (childSender->publish (pos, 1));
	EXPECT_TRUE (child->process ());

	bus->removeChildBus (child);
	EXPECT_EQ (bus->getChildBusCount (), 0);
	EXPECT_EQ (bus->countChildren (), 0);
}

// A child bus carries speakers of its bus; one asked for speakers the bus
// lacks would carry none: it is refused, never made as a routing target that
// plays nothing.
TEST_F (Bus, AChildBusOfNoSpeakerOfItsBusIsRefused)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft, kRight}));
	EXPECT_EQ (bus->createChildBus ("rear", speakers ({kLeftSurround, kRightSurround})), nullptr);
	EXPECT_EQ (bus->getChildBusCount (), 0);
	// A partial match is enough: the surround speaker is dropped and the child is made with the
	// left one alone.
	KpxOpChildBus* left = bus->createChildBus ("left", speakers ({kLeft, kLeftSurround}));
	ASSERT_NE (left, nullptr);
	EXPECT_EQ (left->getOutputChannels (), 1);
	EXPECT_EQ (bus->getChildBusCount (), 1);
}

// A clone keeps id, user tag, channels and senders but starts without child buses. Its sender list
// is its own, so removing a sender from the original leaves the copy's entry in place.
TEST_F (Bus, SendersAreListedOnceAndCopiesKeepTheirIdentity)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft, kRight}));
	QueueSender* sender = makeSender (bus);
	// The helper has already added this sender. A second entry would make the bus take two blocks
	// per cycle from one queue, so the repeat must be ignored.
	bus->addSender (sender);
	EXPECT_EQ (bus->getSenderCount (), 1);
	bus->createChildBus ("child", speakers ({kLeft}));
	bus->setUserTag (77);

	auto copy = IPtr<KpxOpBus>::adopt (bus->clone ());
	const int32 counter = KpxOpBus::getBusIdCounter ();
	EXPECT_EQ (copy->getBusId (), bus->getBusId ());
	EXPECT_EQ (KpxOpBus::getBusIdCounter (), counter);
	EXPECT_EQ (copy->getUserTag (), 77u);
	EXPECT_EQ (copy->getSenderCount (), 1);
	EXPECT_EQ (copy->getSenderAt (0), sender);
	EXPECT_EQ (copy->getChildBusCount (), 0);
	EXPECT_EQ (copy->getOutputChannels (), 2);

	bus->removeSender (sender);
	// Removing a sender that is no longer listed has no effect.
	bus->removeSender (sender);
	EXPECT_EQ (bus->getSenderCount (), 0);
	EXPECT_EQ (copy->getSenderCount (), 1);
}

TEST (BusIds, ComeFromTheCounterAndRetireToNegative)
{
	// The counter holds the next free id: the first bus takes 40 and leaves 41 for the second.
	CounterAt counter (40);
	auto first = IPtr<KpxOpBus>::adopt (new KpxOpBus);
	auto second = IPtr<KpxOpBus>::adopt (new KpxOpBus ("b", KpxBusType::kGroup));
	EXPECT_EQ (first->getBusId (), 40);
	EXPECT_EQ (second->getBusId (), 41);
	EXPECT_EQ (first->getBusType (), KpxBusType::kPlain);
	EXPECT_EQ (first->getBusFlags (), 1);
	second->setBusId (7);
	// Retiring makes the id negative and must not flip it back when it is repeated: 7 becomes -7
	// and stays -7.
	EXPECT_EQ (second->retireBusId (), -7);
	EXPECT_EQ (second->retireBusId (), -7);
}

// After loading, the counter must lie beyond the stored id so that a new bus does not get the same
// one. The id 1000005 counts as 5 here, which lifts a counter of 3 to 6 but leaves 9 alone. A
// plain 4 lifts it to 5, and a retired, negative id changes nothing.
TEST (BusIds, LoadingMovesTheCounterPastTheStoredIdWithoutItsFamily)
{
	struct Case
	{
		int32 counter, stored, expected;
	};
	for (Case c : {Case {3, 1000005, 6}, Case {9, 1000005, 9}, Case {3, 4, 5}, Case {3, -8, 3}})
	{
		CounterAt counter (c.counter);
		FAttributes attributes;
		attributes.setInt ("Bus UID", c.stored);
		KpxOpBus bus;
		// Constructing the bus has just taken an id and moved the counter on, so the start value
		// of the case is set again before loading.
		KpxOpBus::setBusIdCounter (c.counter);
		EXPECT_TRUE (bus.loadAttributes (attributes));
		EXPECT_EQ (bus.getBusId (), c.stored);
		EXPECT_EQ (KpxOpBus::getBusIdCounter (), c.expected) << c.stored << " at " << c.counter;
	}
}

// A name the 8-bit code page does not hold (CJK, an emoji) stays the bus's
// name, in its stored attributes and in a copy: through 8 bits it came out
// empty.
TEST (BusAttributes, ANameBeyondTheCodePageIsKeptStoredAndCopied)
{
	CounterAt counter (1);
	// The emoji lies outside the basic plane and takes a surrogate pair, so these four characters
	// are five UTF-16 units. Comparing whole strings catches a lost half as well as a lost name.
	const std::u16string named = u"\u5408\u5531 \U0001F3A4";
	KpxOpBus source;
	source.setName (String (named.c_str ()));
	EXPECT_EQ (std::u16string (source.getName ().text16 ()), named);
	FAttributes stored;
	ASSERT_TRUE (source.storeAttributes (stored));
	KpxOpBus loaded;
	ASSERT_TRUE (loaded.loadAttributes (stored));
	EXPECT_EQ (std::u16string (loaded.getName ().text16 ()), named);
	IPtr<KpxOpBus> copy = adoptPtr (source.clone ());
	ASSERT_TRUE (copy);
	EXPECT_EQ (std::u16string (copy->getName ().text16 ()), named);
	// An 8-bit name stays 8-bit.
	source.setName ("Group 1");
	EXPECT_FALSE (source.getName ().isWide ());
}

TEST (BusAttributes, RoundTripAndDropChildrenWithForeignSpeakers)
{
	CounterAt counter (1);
	ASpeakerArrangement quad = speakers ({SpeakerType::kLeft, SpeakerType::kRight, SpeakerType::kLeftSurround,
	                                      SpeakerType::kRightSurround});
	KpxOpBus source ("Group 1", KpxBusType::kGroup);
	source.applyArrangements (quad, quad);
	// Both children fit the quad arrangement, so the plain round trip keeps them in order with two
	// channels and one.
	source.createChildBus ("rear", speakers ({SpeakerType::kLeftSurround, SpeakerType::kRightSurround}));
	source.createChildBus ("left", speakers ({SpeakerType::kLeft}));
	FAttributes stored;
	ASSERT_TRUE (source.storeAttributes (stored));

	KpxOpBus loaded;
	ASSERT_TRUE (loaded.loadAttributes (stored));
	String name = loaded.getName ();
	EXPECT_STREQ (name.text8 (), "Group 1");
	EXPECT_EQ (loaded.getBusId (), source.getBusId ());
	EXPECT_EQ (loaded.getBusType (), KpxBusType::kGroup);
	EXPECT_TRUE (loaded.getOutputConnection (0)->equals (quad));
	ASSERT_EQ (loaded.getChildBusCount (), 2);
	EXPECT_EQ (loaded.getChildBus (0)->getOutputChannels (), 2);
	EXPECT_EQ (loaded.getChildBus (1)->getOutputChannels (), 1);

	// Loaded into a stereo bus, the rear child holds speakers the bus lacks
	// and goes; "DeviceNode Name" stands in for a missing name.
	FAttributes narrow;
	ASpeakerArrangement stereo = speakers ({SpeakerType::kLeft, SpeakerType::kRight});
	narrow.storeObject ("Input Arrangement", &stereo);
	narrow.setString ("DeviceNode Name", String ("Device"));
	// The child entries are taken over one after the other, so the narrow set holds the rear child
	// first and the left child second.
	for (int32 i = 0; i < 2; i++)
		narrow.addSubAttributes ("Child Bus", stored.nextSubAttributes ("Child Bus"));
	stored.resetCursors ();
	KpxOpBus small;
	EXPECT_TRUE (small.loadAttributes (narrow));
	name = small.getName ();
	EXPECT_STREQ (name.text8 (), "Device");
	// The narrow set has no entry for the type, so the bus ends up plain although the children
	// came from a group bus.
	EXPECT_EQ (small.getBusType (), KpxBusType::kPlain);
	ASSERT_EQ (small.getChildBusCount (), 1);
	EXPECT_EQ (small.getChildBus (0)->getOutputConnection (0)->getSpeakerType (0), SpeakerType::kLeft);
}

namespace
{
/** Reads a composed binary form into a fresh bus. */
bool readForm (const BusForm& form, KpxOpBus& bus)
{
	FMemoryStream stream;
	{
		// The inner scope ends the writer before the stream is rewound, so nothing it does on
		// destruction can disturb the reading position.
		FNewArchive writer (&stream, true);
		writeBusForm (writer, form);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return bus.load (reader);
}

BusForm stereoForm ()
{
	BusForm form;
	form.busId = 2000012;
	form.busType = KpxBusType::kOutput;
	form.input = {SpeakerType::kLeft, SpeakerType::kRight};
	form.output = form.input;
	form.name = "Stereo Out";
	return form;
}

BusForm childForm (std::initializer_list<int32> types)
{
	BusForm child;
	child.input = types;
	child.output = child.input;
	child.name = "";
	return child;
}
} // namespace

// The tail sits ahead of the child buses, so taking one byte too many or too few would misread the
// child count. Three correct children behind each tail prove that the reader stopped at the right
// place.
TEST (BusBinaryForm, ReadsEveryMarkerShapeAndItsChildren)
{
	CounterAt counter (1);
	struct Case
	{
		std::vector<char> tail;
		const char* what;
	};
	// Marker 2 with and without the int32 after its flag, marker 0 seeing a
	// flag byte, marker 0 seeing none (the child count follows at once), a
	// negative marker.
	for (const Case& c : {Case {{2, 1, 9, 9, 9, 9}, "flag and value"}, Case {{3, 0}, "flag only"},
	                      Case {{0, 1, 5, 5, 5, 5}, "peeked flag"}, Case {{0}, "nothing peeked"},
	                      Case {{-1}, "negative"}})
	{
		BusForm form = stereoForm ();
		form.tail = c.tail;
		form.children = {childForm ({SpeakerType::kLeft}), childForm ({SpeakerType::kCenter}),
		                 childForm ({SpeakerType::kRight})};
		KpxOpBus bus;
		ASSERT_TRUE (readForm (form, bus)) << c.what;
		String name = bus.getName ();
		EXPECT_STREQ (name.text8 (), "Stereo Out") << c.what;
		EXPECT_EQ (bus.getBusId (), 2000012);
		EXPECT_EQ (bus.getBusType (), KpxBusType::kOutput);
		EXPECT_EQ (bus.getOutputChannels (), 2);
		// The centre child holds a speaker the bus lacks.
		ASSERT_EQ (bus.getChildBusCount (), 2) << c.what;
		// With the centre child dropped, the right one moves up to index 1. Reading has to go on
		// after a refused child and not stop there.
		EXPECT_EQ (bus.getChildBus (1)->getOutputConnection (0)->getSpeakerType (0), SpeakerType::kRight);
		// The id 2000012 counts as 12, so the next free id is at least 13.
		EXPECT_GE (KpxOpBus::getBusIdCounter (), 13);
	}
}

TEST (BusBinaryForm, FailsOnAMissingChildKeepingTheChildrenReadBefore)
{
	CounterAt counter (1);
	BusForm form = stereoForm ();
	form.children = {childForm ({SpeakerType::kLeft})};
	// The form announces far more children than it carries. Reading must end at the first one that
	// is missing and must not trust the count; the child read before stays on the bus.
	form.extraChildren = 1000000;
	KpxOpBus bus;
	EXPECT_FALSE (readForm (form, bus));
	EXPECT_EQ (bus.getChildBusCount (), 1);

	// A child bus with children of its own is refused, not read deeper.
	BusForm nested = stereoForm ();
	nested.children = {childForm ({SpeakerType::kLeft})};
	// The only child carries a child itself, so it is refused and the bus ends up with none.
	nested.children[0].children = {childForm ({SpeakerType::kLeft})};
	KpxOpBus other;
	EXPECT_FALSE (readForm (nested, other));
	EXPECT_EQ (other.getChildBusCount (), 0);
}

TEST_F (Bus, LatencyHooksReachTheChildBusesAndCollectTheLatestPath)
{
	KpxOpBus* bus = makeBus (speakers ({kLeft, kRight}));
	KpxOpChildBus* child = bus->createChildBus ("child", speakers ({kLeft}));
	QueueSender* sender = makeSender (bus);
	const double rate = bus->getSampleRate ();
	ASSERT_GT (rate, 0.0);

	// Latency goes in as seconds and comes out as samples. The division is inexact for many rates,
	// so the way back must still land on 64 and not on 63.
	bus->applyLatencyCompensation (64 / rate);
	EXPECT_EQ (bus->getLatencySamples (), 64);
	EXPECT_EQ (child->getLatencySamples (), 64);
	sender->setLatencySeconds (100 / rate);
	EXPECT_EQ (bus->collectLatencyState (), 100);
	child->setLatencySeconds (300 / rate);
	// The bus reports the longest path, not a sum: its sender still asks for 100 samples, the
	// child now for 300, and the answer is 300.
	EXPECT_EQ (bus->collectLatencyState (), 300);

	bus->resetLatencyCompensation ();
	EXPECT_EQ (bus->getLatencySamples (), 0);
	EXPECT_EQ (child->getLatencySamples (), 0);
}
