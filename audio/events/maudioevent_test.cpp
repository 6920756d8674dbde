/*
 * Checks that an audio event comes back from its attribute, binary and duplicate forms with its
 * values, and that crossfade links, snap points, pitch and clip rates follow their rules. Events
 * are built in memory, written through an archive or an attribute set, read into fresh objects and
 * compared there. Some cases assemble the bytes by hand, to pin the layout or to imitate an older
 * class version. Linked pairs are unlinked at the end of a case, since the next partner is a
 * counted reference and the previous one a plain pointer.
 */
#include "audio/events/maudioevent.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "model/data/mstoragecontext.h"
#include "model/math/minterpolator.h"
#include "model/modelarchive_testsupport.h"
#include "model/nodes/mlistnode.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

IPtr<PAudioClip> memoryClip (float rate)
{
	// Only the rate and the frame count are set, no samples are written: the cases here compare
	// clip identity and scale times, and never read audio.
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (rate);
	memory->setFrameCount (1000);
	return adoptPtr (new PAudioClip (memory.get ()));
}

/** Both events of a pair written into one versioned archive and read back. */
std::vector<IPtr<MAudioEvent>> eventRoundTrip (std::vector<MAudioEvent*> events)
{
	FMemoryStream stream;
	{
		// The inner block ends the writer's life before the stream is rewound and read. One writer
		// takes the whole list, so an event already written inside its partner can be referred
		// back to instead of being written twice.
		FNewArchive writer (&stream, true);
		for (MAudioEvent* event : events)
			EXPECT_TRUE (writer.writeObject (event));
	}
	stream.rewind ();
	std::vector<IPtr<MAudioEvent>> loaded;
	FNewArchive reader (&stream, false);
	// Objects are read in the order they were written. A failed read leaves a null entry, so
	// callers check the entries before using them.
	for (size_t i = 0; i < events.size (); i++)
		loaded.push_back (IPtr<MAudioEvent>::adopt (FCast<MAudioEvent> (reader.readObject ("MAudioEvent"))));
	return loaded;
}

TEST (MAudioEvent, DefaultsAndTheAttributeForm)
{
	auto event = adoptPtr (new MAudioEvent);
	EXPECT_EQ (event->getVolume (), 1.f);
	EXPECT_EQ (event->getPriority (), -1);
	EXPECT_FALSE (event->getClip ());
	EXPECT_FALSE (event->getFadeIn ());
	// Values still at their default are left out of the set, so a missing attribute has to be read
	// as the default.
	FAttributes plain;
	ASSERT_TRUE (event->storeAttributes (plain));
	for (const char8* absent : {"Offset", "SnapPoint", "Lane", "Volume", "Description", "AudioClip", "FadeIn"})
		EXPECT_FALSE (plain.hasAttribute (absent)) << absent;

	auto clip = memoryClip (44100);
	auto full = adoptPtr (new MAudioEvent (clip.get ()));
	full->setStart (100);
	full->setLength (400);
	full->setOffset (20);
	// The raw position in the clip. With the offset at 20 it reads back relative to the start as
	// 50 - 20 = 30, which lies within the length of 400 and so is not clamped.
	full->setClipSnapPoint (50);
	full->setLane (2);
	full->setVolume (0.5f);
	full->setDescriptionText (u"Gesang");
	full->setFadeInLength (10);
	full->setAudioEventFlags (MAudioEvent::kEndUnlimited);
	full->setPitchFactor (2.0);
	FAttributes set;
	ASSERT_TRUE (full->storeAttributes (set));
	auto back = adoptPtr (new MAudioEvent);
	ASSERT_TRUE (back->loadAttributes (set));
	// Compared by pointer: the set hands over the very same clip, not an equal one.
	EXPECT_EQ (back->getClip (), clip.get ());
	EXPECT_EQ (back->getOffset (), 20);
	EXPECT_EQ (back->getSnapPoint (), 30);
	EXPECT_EQ (back->getLane (), 2);
	EXPECT_EQ (back->getVolume (), 0.5f);
	EXPECT_EQ (std::u16string (back->getDescriptionText ()), u"Gesang");
	EXPECT_DOUBLE_EQ (back->getFadeInLength (), 10);
	EXPECT_EQ (back->getAudioEventFlags (), MAudioEvent::kEndUnlimited);
	EXPECT_EQ (back->getTranspose (), 12);

	// An old set with a vertical position instead of a lane.
	FAttributes old;
	// The vertical position becomes the lane and also raises the priority by 65536 for each lane:
	// 5 + 3 * 65536 = 196613. Unlike the binary form of older versions, no extra lane is added
	// here.
	old.setInt ("Priority", 5);
	old.setInt ("Vertical", 3);
	auto older = adoptPtr (new MAudioEvent);
	older->loadAttributes (old);
	EXPECT_EQ (older->getLane (), 3);
	EXPECT_EQ (older->getPriority (), 5 + 3 * 65536);
}

// The file form pinned: MEvent's body, then priority, fades, snap point,
// description, 0, volume, lane.
TEST (MAudioEvent, BinaryFormIsPinnedAndLengthsAreMended)
{
	auto event = adoptPtr (new MAudioEvent);
	event->setStart (2);
	event->setLength (0.5);  // below 1: read back as 1
	event->setOffset (-3);   // negative: read back as 0
	event->setPriority (7);
	event->setVolume (0.25f);
	event->setLane (1);
	event->setAudioEventFlags (MAudioEvent::kAsymmetricFade);
	modeltest::Records expected;
	int32 lengthAt = expected.open (&MAudioEvent::metaClass);
	// The flags word travels as 'AEFl': key, value kind (integer), int64.
	expected.add (vdtest::join ({vdtest::be16 (0), modeltest::beDouble (2), modeltest::beDouble (0.5),
	                             modeltest::beDouble (-3), vdtest::be32 (0), vdtest::be32 (1)}));
	std::vector<uint8> bytes = modeltest::storeBigEndian (event.get ());
	ASSERT_GT (bytes.size (), expected.bytes.size ());
	const size_t headSize = expected.bytes.size ();
	// What follows the head is copied from the stored bytes, so the comparison below pins the head
	// and the record's length. The end of the body is compared on its own afterwards.
	expected.add (vdtest::Bytes (bytes.begin () + expected.here (), bytes.end ()));
	expected.close (lengthAt);  // the body's length is the whole rest
	EXPECT_EQ (bytes, expected.bytes);
	// In order: priority 7, two absent fades, snap point 0, empty description, the constant 0,
	// volume and lane 1. 0x3E800000 is 0.25 as a 32-bit float.
	vdtest::Bytes tail = vdtest::join ({vdtest::be32 (7), vdtest::be32 (0), vdtest::be32 (0), modeltest::beDouble (0),
	                            vdtest::be32 (0), vdtest::be32 (0), vdtest::be32 (0x3E800000), vdtest::be32 (1)});
	EXPECT_TRUE (std::equal (tail.begin (), tail.end (), bytes.end () - (ptrdiff_t)tail.size ()));
	EXPECT_FALSE (event->findAttribute (MAudioEvent::kFlagsKey));  // removed after storing

	// Mending happens on load, not on store: the bytes above still hold 0.5 and -3, and only the
	// event read from them has 1 and 0.
	auto back = modeltest::loadBigEndian<MAudioEvent> (bytes);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getLength (), 1.0);
	EXPECT_EQ (back->getOffset (), 0.0);
	EXPECT_EQ (back->getPriority (), 7);
	EXPECT_EQ (back->getLane (), 1);
	EXPECT_EQ (back->getVolume (), 0.25f);
	EXPECT_EQ (back->getAudioEventFlags (), MAudioEvent::kAsymmetricFade);
	EXPECT_FALSE (back->findAttribute (MAudioEvent::kFlagsKey));

	// A body cut anywhere fails its load.
	for (size_t cut : {bytes.size () - 1, bytes.size () - 9, headSize + 3})
	{
		// The cuts hit different places: one byte less breaks the lane, nine less drop lane and
		// volume and the last byte of the 0 before them, and headSize + 3 ends just after the
		// head.
		std::vector<uint8> shorter (bytes.begin (), bytes.begin () + (ptrdiff_t)cut);
		EXPECT_FALSE (modeltest::loadBigEndian<MAudioEvent> (shorter)) << cut;
	}
}

// An offset of 0 reached by negating a length was -0 and stored so in the
// project: it is written as +0, and a file written then reads it as +0.
TEST (MAudioEvent, AnOffsetOfMinusZeroIsWrittenAndReadAsZero)
{
	auto event = adoptPtr (new MAudioEvent);
	event->setStart (2);
	event->setLength (500);
	event->setOffset (0.0);
	// The bytes are compared because -0.0 == 0.0 holds for doubles, so comparing the values would
	// not notice a stored sign.
	const std::vector<uint8> plain = modeltest::storeBigEndian (event.get ());
	event->setOffset (-0.0);
	EXPECT_EQ (modeltest::storeBigEndian (event.get ()), plain) << "written as +0";

	// An older file's -0: the offset's eight bytes follow start and length.
	const vdtest::Bytes times = vdtest::join ({modeltest::beDouble (2), modeltest::beDouble (500)});
	// The sixteen bytes of start 2 and length 500 serve as a landmark, and the eight bytes after
	// them are overwritten with -0. The check that the result differs from the plain bytes proves
	// that the patch took effect.
	std::vector<uint8> older = plain;
	auto at = std::search (older.begin (), older.end (), times.begin (), times.end ());
	ASSERT_NE (at, older.end ());
	const vdtest::Bytes minusZero = modeltest::beDouble (-0.0);
	std::copy (minusZero.begin (), minusZero.end (), at + (ptrdiff_t)times.size ());
	ASSERT_NE (older, plain);
	auto back = modeltest::loadBigEndian<MAudioEvent> (older);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getOffset (), 0.0);
	EXPECT_FALSE (std::signbit (back->getOffset ())) << "read as +0";
	EXPECT_EQ (back->getLength (), 500.0);
}

TEST (MAudioEvent, CrossfadePartnersSurviveLoadsButNotCopies)
{
	auto first = adoptPtr (new MAudioEvent);
	auto second = adoptPtr (new MAudioEvent);
	first->setLength (10);
	second->setStart (8);
	second->setLength (10);
	// One call sets both directions: the counted link from first to second and the plain pointer
	// back. The events overlap from 8 to 10.
	first->linkCrossfadePartner (second.get ());
	EXPECT_EQ (second->getPreviousCrossfadePartner (), first.get ());
	EXPECT_TRUE (first->isCrossfadePartner (second.get ()));
	EXPECT_TRUE (second->isCrossfadePartner (first.get ()));

	// A copy that took over the next partner would leave two events claiming the same one, so it
	// starts without a link, and the back pointer of second must still name the original.
	auto copy = adoptPtr (first->clone ());
	EXPECT_FALSE (copy->getNextCrossfadePartner ());
	EXPECT_EQ (second->getPreviousCrossfadePartner (), first.get ());

	// Writing first also writes second, as its stored partner. The second read must therefore
	// return the object already made inside the first, which the pointer comparison shows.
	auto loaded = eventRoundTrip ({first.get (), second.get ()});
	ASSERT_TRUE (loaded[0] && loaded[1]);
	EXPECT_EQ (loaded[0]->getNextCrossfadePartner (), loaded[1].get ());
	EXPECT_EQ (loaded[1]->getPreviousCrossfadePartner (), loaded[0].get ());

	first->linkCrossfadePartner (nullptr);
	EXPECT_FALSE (second->getPreviousCrossfadePartner ());
	// Gives up the counted reference and clears the back pointer while both loaded events still
	// exist.
	loaded[0]->linkCrossfadePartner (nullptr);
}

// A track's list of two crossfaded events: the right one is written inside
// its left partner first and the list's record refers back to it. Both come
// back into the list, linked again (the right one was once left out).
TEST (MAudioEvent, CrossfadedEventsLoadBackIntoTheirList)
{
	auto list = IPtr<MListNode>::adopt (new MListNode (u"Track"));
	auto* left = new MAudioEvent;
	auto* right = new MAudioEvent;
	left->setLength (10);
	right->setStart (8);
	right->setLength (10);
	ASSERT_TRUE (list->insertChild (left));
	ASSERT_TRUE (list->insertChild (right));
	left->linkCrossfadePartner (right);
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (list.get ()));
	}
	// The bytes are already written, so taking the source pair apart does not affect what is
	// loaded below.
	left->linkCrossfadePartner (nullptr);
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto loaded = IPtr<MListNode>::adopt (FCast<MListNode> (reader.readObject ("MListNode")));
	ASSERT_TRUE (loaded);
	ASSERT_EQ (loaded->countChildren (), 2);
	auto* first = FCast<MAudioEvent> (loaded->childAt (0));
	auto* second = FCast<MAudioEvent> (loaded->childAt (1));
	ASSERT_TRUE (first && second);
	EXPECT_EQ (second->getStart (), 8.);
	// The right event is created while its partner is being read, before the list reaches it, so
	// its parent is checked as well as its presence among the children.
	EXPECT_EQ (second->getParentNode (), loaded.get ());
	EXPECT_EQ (first->getNextCrossfadePartner (), second);
	EXPECT_EQ (second->getPreviousCrossfadePartner (), first);
	first->linkCrossfadePartner (nullptr);
}

// Class version 2: the crossfade object after the fades becomes a fade-out
// here, a fade-in on the linked event and the partner links.
TEST (MAudioEvent, OldCrossfadeBecomesFadesAndPartners)
{
	auto later = adoptPtr (new MAudioEvent);
	modeltest::Records records;
	// The records are marked with the old class versions, which makes the loader take the path for
	// the old layout.
	records.versions[&MAudioEvent::metaClass] = 2;
	records.versions[&MEvent::metaClass] = 1;
	int32 laterAt = records.open (&MAudioEvent::metaClass);
	auto eventHead = [] { return vdtest::join ({vdtest::be16 (0), modeltest::beDouble (0), modeltest::beDouble (4),
	                                           modeltest::beDouble (0), vdtest::be32 (0), vdtest::be32 (0)}); };
	// In this layout the lane stands between description and volume and a 0 comes last, whereas
	// version 4 has the 0 there and the lane at the end.
	auto eventTail = [] (int32 lane) {
		return vdtest::join ({modeltest::beDouble (0), vdtest::be32 (0), vdtest::be32 (lane), vdtest::be32 (0x3F800000),
		                      vdtest::be32 (0)});
	};
	records.add (eventHead ());
	records.add (vdtest::join ({vdtest::be32 (0), vdtest::be32 (0), vdtest::be32 (0)}));  // priority, no fades
	records.add (vdtest::be32 (0));  // no crossfade
	records.add (eventTail (0));
	records.close (laterAt);
	int32 earlierAt = records.open (&MAudioEvent::metaClass);
	records.add (eventHead ());
	records.add (vdtest::join ({vdtest::be32 (0), vdtest::be32 (0), vdtest::be32 (0)}));
	int32 crossfadeAt = records.open (&MCrossFade::metaClass);
	// The first curve falls from (0, 1) to (2, 0) and becomes the fade-out, the second rises from
	// (0, 0) to (2, 1) and becomes the fade-in. Both span 2, the fade length expected below.
	for (double y0 : {1., 0.})
	{
		int32 curveAt = records.open (&MLinearInterpolator::metaClass);
		records.add (vdtest::join ({vdtest::be32 (2), modeltest::beDouble (0), modeltest::beDouble (y0),
		                            modeltest::beDouble (2), modeltest::beDouble (1 - y0), modeltest::beDouble (0),
		                            modeltest::beDouble (2), modeltest::beDouble (0), modeltest::beDouble (1)}));
		records.close (curveAt);
	}
	records.add (vdtest::be32 (laterAt));  // the linked event: a back reference
	records.close (crossfadeAt);
	records.add (eventTail (1));
	records.close (earlierAt);

	FMemoryStream stream;
	// The records were put together with big-endian helpers, so the stream has to be told before
	// it is read.
	stream.byteOrder = kBigEndian;
	stream.writeBytes (records.bytes.data (), (int64)records.bytes.size ());
	stream.rewind ();
	FNewArchive reader (&stream, false);
	// Record order, not playing order: the first object read is the linked, later event, and the
	// second one holds the crossfade.
	auto first = IPtr<MAudioEvent>::adopt (FCast<MAudioEvent> (reader.readObject ("MAudioEvent")));
	auto second = IPtr<MAudioEvent>::adopt (FCast<MAudioEvent> (reader.readObject ("MAudioEvent")));
	ASSERT_TRUE (first && second);
	EXPECT_EQ (second->getNextCrossfadePartner (), first.get ());
	EXPECT_EQ (first->getPreviousCrossfadePartner (), second.get ());
	EXPECT_DOUBLE_EQ (second->getFadeOutLength (), 2);
	EXPECT_DOUBLE_EQ (first->getFadeInLength (), 2);
	// Stored priority 0 plus (lane 1 + 1) * 65536 = 131072.
	EXPECT_EQ (second->getPriority (), 2 * 65536);  // old vertical 1
	second->linkCrossfadePartner (nullptr);
}

TEST (MAudioEvent, ValuesSnapPointsAndRates)
{
	auto event = adoptPtr (new MAudioEvent);
	event->setOffset (10);
	event->setLength (5);
	// The played stretch runs from 10 to 15 in the clip. A snap point of 0 lies before it and
	// gives 0 and 10, one of 20 lies past it and gives the length 5 and the end 15. The row with
	// 10 is last, so the drop below starts from a point inside.
	struct
	{
		double snap;
		double relative;
		double clamped;
	} snaps[] = {{0, 0, 10}, {12, 2, 12}, {20, 5, 15}, {10, 0, 10}};
	for (const auto& c : snaps)
	{
		event->setClipSnapPoint (c.snap);
		EXPECT_EQ (event->getSnapPoint (), c.relative) << c.snap;
		EXPECT_EQ (event->getClipSnapPoint (true), c.clamped) << c.snap;
	}
	event->dropSnapPointOutside ();
	EXPECT_EQ (event->getClipSnapPoint (false), 10);

	// Twelve semitones double the factor, and 1.0594630943592953 is the twelfth root of 2, one
	// semitone. The smallest positive double checks that an extreme factor ends at the int16
	// minimum instead of wrapping.
	struct
	{
		double factor;
		int16 transpose;
	} pitches[] = {{1.0, 0}, {2.0, 12}, {0.5, -12}, {1.0594630943592953, 1}, {4.9e-324, INT16_MIN}};
	for (const auto& c : pitches)
	{
		event->setPitchFactor (c.factor);
		EXPECT_EQ (event->getTranspose (), c.transpose) << c.factor;
	}
	EXPECT_FALSE (event->findAttribute (MAudioEvent::kPitchKey) == nullptr);
	event->setPitchFactor (1.0);
	event->setStretchFactor (1.0);
	EXPECT_FALSE (event->findAttribute (MAudioEvent::kPitchKey));
	EXPECT_EQ (event->getStretchFactor (), 1.0);

	// The anchor stands at 100 + 4 = 104. Moving the start to 98 leaves it there, so its offset
	// grows to 104 - 98 = 6.
	event->setStart (100);
	event->setAnchorOffset (4);
	event->setStartKeepAnchor (98);
	EXPECT_EQ (event->getAnchorOffset (), 6);

	// A clip of twice the rate doubles the times.
	auto slow = memoryClip (44100);
	auto fast = memoryClip (88200);
	auto placed = adoptPtr (new MAudioEvent);
	placed->setClip (slow.get ());
	placed->setOffset (10);
	placed->setLength (20);
	placed->setClipSnapPoint (15);
	placed->setFadeOutLength (4);
	placed->setClip (fast.get ());
	EXPECT_EQ (placed->getOffset (), 20);
	EXPECT_EQ (placed->getLength (), 40);
	EXPECT_EQ (placed->getClipSnapPoint (false), 30);
	EXPECT_DOUBLE_EQ (placed->getFadeOutLength (), 8);
	// The fade-out start counts in the clip, from the offset and not from the event's start: 20 +
	// 40 - 8 = 52.
	EXPECT_DOUBLE_EQ (placed->getFadeOutStart (), 20 + 40 - 8);

	// Muted events count as deleted only with the setting.
	placed->setMuted (true);
	EXPECT_TRUE (placed->isAudible ());
	MAudioEvent::setMutedLikeDeleted (true);
	EXPECT_FALSE (placed->isAudible ());
	// The setting is static and outlives this case, so it is put back for the ones that run later.
	MAudioEvent::setMutedLikeDeleted (false);
}

TEST (MAudioEvent, DuplicatesShareTheClipOnlyThroughRememberedIdentities)
{
	auto clip = memoryClip (48000);
	auto event = adoptPtr (new MAudioEvent (clip.get ()));
	event->setLength (100);
	std::vector<uint8> bytes;
	{
		// The scope switches the archive to the duplicate form, in which the clip travels as an
		// identity within this process. The copy is read while the writer's scope is still open,
		// so the identity can be resolved.
		MStorageContextScope scope (0, 0, MStorageContext::kDuplicating);
		bytes = modeltest::storeBigEndian (event.get ());
		auto copy = modeltest::loadBigEndian<MAudioEvent> (bytes);
		ASSERT_TRUE (copy);
		EXPECT_EQ (copy->getClip (), clip.get ());
	}
	// The same bytes once the writer's scope ended: no clip, no pointer.
	MStorageContextScope later (0, 0, MStorageContext::kDuplicating);
	auto stray = modeltest::loadBigEndian<MAudioEvent> (bytes);
	// An identity that is no longer known costs the event its clip but does not fail the load.
	ASSERT_TRUE (stray);
	EXPECT_FALSE (stray->getClip ());
}

} // namespace
