// The crossfade edits: the largest fade length around a fixed splice point
// (a splice ratio of 0 or 1 bounded by the one finite term), and volumes
// that move by one linear change and never below silence, as one step.
#include "editors/fades/crossfadeedits.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "editors/fades/crossfadecandidates.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct CrossfadeEditsTest : ::testing::Test
{
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	IPtr<PAudioClip> clip = clipOf (40);
	IPtr<PAudioClip> leftClip = clipOf (4);

	static IPtr<PAudioClip> clipOf (int32 seconds)
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (size_t (48000 * seconds), 1);
		memory->write ((int32)frames.size (), frames.data ());
		return adoptPtr (new PAudioClip (memory.get ()));
	}
	/** A left event from start for 2 s (audio from 1 s of a clip of 4 s,
	 * so its audio ends 3 s after start) into a right event 1.5 s later
	 * (audio from 3 s of a clip of 40 s), crossfaded over their 0.5 s. */
	IPtr<PCFEditCandidate> crossfade (double start)
	{
		auto* left = new MAudioEvent (leftClip.get ());
		left->setStart (start);
		left->setLength (2. * 48000.);
		left->setOffset (48000.);
		auto* right = new MAudioEvent (clip.get ());
		right->setStart (start + 1.5);
		right->setLength (2. * 48000.);
		right->setOffset (3. * 48000.);
		project.put (project.trackA, left);
		project.put (project.trackA, right);
		left->linkCrossfadePartner (right);
		left->setFadeOutLength (0.5 * 48000.);
		right->setFadeInLength (0.5 * 48000.);
		return IPtr<PCFEditCandidate>::adopt (new PCFEditCandidate (context.get (), left, right));
	}
};

} // namespace

TEST_F (CrossfadeEditsTest, TheLargestLengthStaysFiniteAtTheRatiosEdges)
{
	IPtr<PCFEditCandidate> c = crossfade (0);
	c->getLeft ()->setFlag2Clear (false); // asymmetric: the fade-out side alone
	const struct
	{
		double ratio;
		double splice;
		double largest;
	} cases[] = {
	    // The latest end the left event's audio allows is 3 s.
	    {0.5, 1.75, 2.5}, // min (inside 1.75 / 0.5, outside 1.25 / 0.5)
	    {0., 2., 2.},     // only the inside term: 2 / 1
	    {1., 1.5, 1.5},   // only the outside term: 1.5 / 1
	};
	for (const auto& k : cases)
	{
		SCOPED_TRACE (k.ratio);
		c->getLeft ()->setFadeOutSplice (k.ratio);
		double splice = 0., largest = 0.;
		ASSERT_TRUE (CrossfadeEdits::computeFadeLimit (*c, true, splice, largest));
		EXPECT_NEAR (splice, k.splice, 1e-9);
		EXPECT_NEAR (largest, k.largest, 1e-9);
		EXPECT_TRUE (std::isfinite (largest));
	}
}

TEST_F (CrossfadeEditsTest, VolumesMoveByOneChangeAndStopAtSilence)
{
	IPtr<PCFEditCandidate> a = crossfade (0);
	IPtr<PCFEditCandidate> b = crossfade (10);
	IPtr<PCFEditCandidate> c = crossfade (20);
	a->getRight ()->setVolume (0.5f);
	b->getRight ()->setVolume (0.5f);
	c->getRight ()->setVolume (0.25f);
	const commandtest::Bytes before = project.bytes ();
	std::vector<PCFEditCandidate*> all = {a.get (), b.get (), c.get ()};
	ASSERT_TRUE (CrossfadeEdits::setVolume (all, false, 0., project.root.get ()));
	EXPECT_NEAR (a->getRight ()->getVolume (), 1.0, 1e-6);
	EXPECT_NEAR (b->getRight ()->getVolume (), 1.0, 1e-6);
	EXPECT_NEAR (c->getRight ()->getVolume (), 0.75, 1e-6);
	EXPECT_EQ (project.history ()->countUndoSteps (), 1);

	// -60 dB on the first: the linear change would take the others below 0.
	ASSERT_TRUE (CrossfadeEdits::setVolume (all, false, -60., project.root.get ()));
	EXPECT_NEAR (a->getRight ()->getVolume (), 0.001, 1e-6);
	EXPECT_EQ (c->getRight ()->getVolume (), 0.f) << "0.75 - 0.999 held at silence";
	const int32 steps = project.history ()->countUndoSteps ();
	EXPECT_GE (steps, 1);
	for (int32 i = 0; i < steps; i++)
		ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
	EXPECT_FALSE (CrossfadeEdits::setVolume ({}, true, 0., project.root.get ()));
}

TEST_F (CrossfadeEditsTest, SymmetricCentresTheOverlapOnTheFadeOutsSplicePoint)
{
	IPtr<PCFEditCandidate> c = crossfade (0);
	MAudioEvent* left = c->getLeft ();
	MAudioEvent* right = c->getRight ();
	left->setFlag2Clear (false);
	left->setFadeOutSplice (0.8); // the splice point at 2 - 0.8 x 0.5 = 1.6 s
	const commandtest::Bytes before = project.bytes ();
	std::vector<PCFEditCandidate*> all = {c.get ()};
	ASSERT_TRUE (CrossfadeEdits::setSymmetric (all, true, project.root.get ()));
	EXPECT_TRUE (left->isFlag2Clear ());
	EXPECT_NEAR (context->getGlobalEnd (left), 1.85, 1e-9);
	EXPECT_NEAR (context->getGlobalStart (right), 1.35, 1e-9) << "not where the fade-out began (1.5 s)";
	EXPECT_NEAR (context->toGlobalLength (right, right->getFadeInLength ()), 0.5, 1e-9);
	// Both fades keep the splice point.
	EXPECT_NEAR (context->getGlobalEnd (left) - left->getFadeOutSplice () * 0.5, 1.6, 1e-9);
	EXPECT_NEAR (context->getGlobalStart (right) + right->getFadeInSplice () * 0.5, 1.6, 1e-9);
	EXPECT_FALSE (CrossfadeEdits::setSymmetric (all, true, project.root.get ())) << "symmetric already";
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (CrossfadeEditsTest, AFadeLengthIsCutToTheSmallestLimitOfAll)
{
	IPtr<PCFEditCandidate> a = crossfade (0);
	IPtr<PCFEditCandidate> b = crossfade (10);
	// The second left event's audio ends sooner: its latest end is 2.5 s
	// after its start, a fade-out around the splice 1.75 s in of at most
	// 2 x 0.75 s.
	b->getLeft ()->setOffset (1.5 * 48000.);
	std::vector<PCFEditCandidate*> all = {a.get (), b.get ()};
	for (PCFEditCandidate* c : all)
		c->getLeft ()->setFlag2Clear (false); // asymmetric: the left side alone
	double splice, largestA, largestB;
	ASSERT_TRUE (CrossfadeEdits::computeFadeLimit (*a, true, splice, largestA));
	ASSERT_TRUE (CrossfadeEdits::computeFadeLimit (*b, true, splice, largestB));
	ASSERT_LT (largestB, largestA);
	const double rightFadeIn = b->getRight ()->getFadeInLength ();
	const commandtest::Bytes before = project.bytes ();
	ASSERT_TRUE (CrossfadeEdits::setFadeLength (all, true, 10., project.root.get ()));
	for (PCFEditCandidate* c : all)
		EXPECT_NEAR (context->toGlobalLength (c->getLeft (), c->getLeft ()->getFadeOutLength ()), largestB, 1e-9);
	EXPECT_EQ (b->getRight ()->getFadeInLength (), rightFadeIn) << "asymmetric: the right side stays";
	EXPECT_EQ (project.history ()->countUndoSteps (), 1);
	EXPECT_FALSE (CrossfadeEdits::setFadeLength (all, true, 0., project.root.get ())) << "refused";
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}
