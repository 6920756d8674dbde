#include "audio/events/maudiopart.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"
#include "transport/time/ttimedomain.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

// A track-like container of the parts under test.
class PartTrack : public MPartEvent
{
	DECLARE_CMCLASS (PartTrack, MPartEvent)
public:
	PartTrack () = default;
	PartTrack (const PartTrack& other) = default;
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isTrack () const override { return true; }
};
MetaClass PartTrack::metaClass ("PartTrack", nullptr, nullptr, &MPartEvent::metaClass, 0);

namespace {

constexpr double kPartRate = 44100.;

struct AudioParts : ::testing::Test
{
	IPtr<PAudioClip> clip;
	IPtr<MPartNode> content = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
	IPtr<PartTrack> track = adoptPtr (new PartTrack);
	MContext context {track.get ()};
	MAudioPartEvent* part = nullptr;

	AudioParts ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate ((float)kPartRate);
		std::vector<int16> frames (44100 * 4, 100);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		track->setChildNode (content.get ());
		track->setLength (3600);
		part = new MAudioPartEvent (u"Part", TTimeDomain (TTimeDomain::kSeconds, 0.));
		part->setStart (1);
		part->setLength (3);
		EXPECT_TRUE (content->insertChild (part));
	}
	~AudioParts () override
	{
		clearPartners (part);
		content->removeChild (part);
		part->release ();
		track->setChildNode (nullptr);
	}
	static void clearPartners (MEvent* container)
	{
		MDataNode* node = container ? container->getChildNode () : nullptr;
		for (int32 i = 0; node && i < node->countChildren (); i++)
			if (auto* e = FCast<MAudioEvent> (node->childAt (i)))
				e->linkCrossfadePartner (nullptr);
	}
	/** An audio event in the part at start seconds (part time), length in samples. */
	MAudioEvent* add (double start, double samples)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (samples);
		EXPECT_TRUE (part->getChildNode ()->insertChild (event));
		return event;
	}
	static int32 count (MEvent* half) { return half && half->getChildNode () ? half->getChildNode ()->countChildren () : -1; }
};

TEST_F (AudioParts, SplitsSortChildrenAndKeepCrossfades)
{
	MAudioEvent* a = add (0, 1.5 * kPartRate);  // 1..2.5 globally
	MAudioEvent* b = add (1.25, 1.5 * kPartRate); // 2.25..3.75, crossfading from a
	a->linkCrossfadePartner (b);
	add (2, 0.5 * kPartRate); // 3..3.5: starts where we cut below

	MEvent *left = nullptr, *right = nullptr;
	EXPECT_FALSE (part->split (context, left, right, 1)); // at its own start
	EXPECT_FALSE (part->split (context, left, right, 4)); // at its end

	// Exactly at a child's start: the child goes wholly right.
	ASSERT_TRUE (part->split (context, left, right, 3));
	EXPECT_EQ (count (left), 2);  // a, b's left piece
	EXPECT_EQ (count (right), 2); // b's right piece, the third whole
	clearPartners (left);
	clearPartners (right);
	left->release ();
	right->release ();

	// Through b, after the crossfade: the copy of a stays linked to b's left piece.
	ASSERT_TRUE (part->split (context, left, right, 3.2));
	MContext leftContext (&context, left);
	MAudioEvent* partner = nullptr;
	for (int32 i = 0; i < left->getChildNode ()->countChildren (); i++)
		if (auto* e = FCast<MAudioEvent> (left->getChildNode ()->childAt (i)); e && e->getNextCrossfadePartner ())
			partner = e;
	ASSERT_TRUE (partner);
	EXPECT_NEAR (leftContext.getGlobalStart (partner), 1, 1e-9);
	EXPECT_NEAR (leftContext.getGlobalStart (partner->getNextCrossfadePartner ()), 2.25, 1e-9);
	EXPECT_NEAR (leftContext.getGlobalEnd (partner->getNextCrossfadePartner ()), 3.2, 1e-9);
	clearPartners (left);
	clearPartners (right);
	left->release ();
	right->release ();
}

TEST_F (AudioParts, GluingAnEarlierEventReachesOverIt)
{
	auto* event = new MAudioEvent (clip.get ());
	event->setStart (0.5);
	event->setLength (kPartRate);
	ASSERT_TRUE (content->insertChild (event));
	IPtr<MEvent> glued = adoptPtr (event->mergeWith (context, part));
	ASSERT_TRUE (glued);
	EXPECT_NEAR (context.getGlobalStart (glued.get ()), 0.5, 1e-9);
	EXPECT_NEAR (context.getGlobalEnd (glued.get ()), 4, 1e-9);
	ASSERT_EQ (count (glued.get ()), 1);
	MContext inside (&context, glued.get ());
	EXPECT_NEAR (inside.getGlobalStart (glued->getChildNode ()->childAt (0)), 0.5, 1e-9);
	content->removeChild (event);
	event->release ();
	EXPECT_EQ (part->mergeWith (context, track.get ()), nullptr);
}

TEST_F (AudioParts, StoredLanesAndOlderVerticalPositions)
{
	part->setVertical (2);
	part->setPriority (5);
	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (part));
	}
	stream.rewind ();
	{
		FNewArchive in (&stream, false);
		auto back = adoptPtr (FCast<MAudioPartEvent> (in.readObject ("MAudioPartEvent")));
		ASSERT_TRUE (back);
		EXPECT_EQ (back->getVertical (), 2);
		EXPECT_EQ (back->getPriority (), 5);
		EXPECT_FALSE (back->hasAttribute (MAudioPartEvent::kLaneKey));
	}
	// An older file: the lane in the part's own field, no 'Lane'.
	auto older = adoptPtr (new MAudioPartEvent (u"Old", TTimeDomain (TTimeDomain::kSeconds, 0.)));
	older->setPriority (3);
	FMemoryStream oldStream;
	{
		older->setVertical (2);
		// The part's body as older versions wrote it: the vertical value as is.
		FNewArchive out (&oldStream, true);
		ASSERT_TRUE (out.writeObject (older.get ()));
	}
	std::vector<uint8> bytes (oldStream.getData (), oldStream.getData () + oldStream.getSize ());
	// Rename 'Lane' to another key so the reader sees no lane attribute, and
	// put 2 into 'Vert'.
	bool renamed = false;
	for (size_t i = 0; i + 4 <= bytes.size () && !renamed; i++)
		if (bytes[i] == 'L' && bytes[i + 1] == 'a' && bytes[i + 2] == 'n' && bytes[i + 3] == 'e')
		{
			bytes[i] = 'X';
			renamed = true;
		}
	ASSERT_TRUE (renamed);
	for (size_t i = 0; i + 4 + 2 + 8 <= bytes.size (); i++)
		if (bytes[i] == 'V' && bytes[i + 1] == 'e' && bytes[i + 2] == 'r' && bytes[i + 3] == 't')
			bytes[i + 4 + 2] = 2; // the integer after the entry's flags
	FMemoryStream edited;
	edited.writeBytes (bytes.data (), (int64)bytes.size ());
	edited.rewind ();
	FNewArchive in (&edited, false);
	auto back = adoptPtr (FCast<MAudioPartEvent> (in.readObject ("MAudioPartEvent")));
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getVertical (), 2);
	EXPECT_EQ (back->getPriority (), 3 + 131072);
}

TEST_F (AudioParts, StoredFormIsPinned)
{
	MAudioPartEvent plain; // no node: the node record is the null object
	plain.setStart (1);
	plain.setLength (3);
	plain.setVertical (1);
	plain.setPriority (7);
	FMemoryStream stream;
	{
		FSimpleArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (&plain));
	}
	// Class "MAudioPartEvent" version 0; MEvent's body: flags 0, start 1,
	// length 3, offset 0, no node, two integer attributes ('Lane' 1, then
	// 'Vert' 0 as the part writes its vertical field); then zOrder 7.
	EXPECT_EQ (vdtest::hexOf (vdtest::bytesOf (stream)),
	           "FFFFFFFF100000004D417564696F506172744576656E7400"
	           "0000"
	           "0000"
	           "000000000000F03F"
	           "0000000000000840"
	           "0000000000000000"
	           "00000000"
	           "02000000"
	           "4C616E6501000100000000000000"
	           "5665727401000000000000000000"
	           "07000000");
}

TEST_F (AudioParts, PartNodesThroughTheInterface)
{
	auto empty = adoptPtr (new MAudioPartEvent);
	IAudioPart* face = nullptr;
	ASSERT_EQ (empty->queryInterface (IAudioPart::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->createPartNode (u"P", nullptr), 2);
	EXPECT_EQ (face->createPartNode (u"P", static_cast<FObject*> (part)), 0);
	EXPECT_TRUE (FCast<MAudioPart> (empty->getChildNode ()));
	EXPECT_EQ (face->createPartNode (u"P", static_cast<FObject*> (part)), 5);
	face->release ();
	EXPECT_TRUE (part->isKind ("Audio"));
	EXPECT_TRUE (part->getEditMethods ()->canAccept (static_cast<FObject*> (clip.get ()), context));
	EXPECT_FALSE (part->getEditMethods ()->canAccept (static_cast<FObject*> (track.get ()), context));
}

} // namespace
