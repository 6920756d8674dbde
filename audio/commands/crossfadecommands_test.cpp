#include "audio/clips/paudioclip.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/math/minterpolator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CrossfadeCommands : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	MDataNode* node = nullptr;
	IPtr<MEditContext> context;

	CrossfadeCommands ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (4 * 44100, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		node = project.list (project.trackA);
		context = project.context (project.trackA);
	}
	MAudioEvent* put (double start)
	{
		MAudioEvent* event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setStart (start);
		event->setLength (44100);
		return event;
	}
	static MInterpolator* equalPower ()
	{
		auto* curve = new MEqualPowerInterpolator;
		return curve;
	}
};

// Reaches the held node of a remove command, to take the accessor away.
struct RemoveProbe : MCrossFadeRemoveCommand
{
	using MCrossFadeRemoveCommand::MCrossFadeRemoveCommand;
	void loseNode () { node = nullptr; }
};

} // namespace

TEST_F (CrossfadeCommands, ACrossfadeLinksAfterItsFadesAndUndoesWhole)
{
	MAudioEvent* left = put (0);
	MAudioEvent* right = put (0.5);
	MAudioEvent* other = put (0.75);
	left->linkCrossfadePartner (other);
	left->setFlag2Clear (false); // an asymmetric crossfade so far

	auto command = adoptPtr (new MCrossfadeCommand (left, right, context.get (), true));
	// The old link goes first; the fades each side lacks come with curves.
	ASSERT_EQ (command->countCommands (), 6);
	EXPECT_TRUE (command->getCommand (0)->isA ("MCrossFadeRemoveCommand"));
	EXPECT_TRUE (command->getCommand (1)->isA ("MFadeOutCurveCommand"));
	EXPECT_TRUE (command->getCommand (2)->isA ("MFadeOutLengthCommand"));
	EXPECT_TRUE (command->getCommand (3)->isA ("MFadeInCurveCommand"));
	EXPECT_TRUE (command->getCommand (4)->isA ("MFadeInLengthCommand"));
	EXPECT_TRUE (command->getCommand (5)->isA ("MCrossfadeSymmetricCommand"));
	ASSERT_TRUE (command->execute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), left);
	EXPECT_EQ (other->getPreviousCrossfadePartner (), nullptr);
	EXPECT_NEAR (left->getFadeOutLength (), context->lengthToEventEnd (left, context->getGlobalStart (right)), 1e-6);
	EXPECT_GT (right->getFadeInLength (), 0);
	EXPECT_TRUE (left->getFadeOutCurve () && right->getFadeInCurve ());

	ASSERT_TRUE (command->unexecute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), other);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), nullptr);
	EXPECT_EQ (right->getFadeInCurve (), nullptr);
	EXPECT_FALSE (left->isFlag2Clear ());
	ASSERT_TRUE (command->redoIt ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_TRUE (left->isFlag2Clear ());

	// A right event with a fade-in curve keeps its fade-in length.
	MAudioEvent* third = put (1.2);
	right->setFadeOutLength (100);
	third->setFadeInLength (777);
	auto kept = adoptPtr (new MCrossfadeCommand (right, third, context.get (), false));
	for (int32 i = 0; i < kept->countCommands (); i++)
		EXPECT_FALSE (kept->getCommand (i)->isA ("MFadeInLengthCommand"));
}

// Done on partners that are linked already, undo leaves them linked (it
// unlinked them: a crossfade undone away by an edit that kept it), and
// with nothing else changed nothing counts as done.
TEST_F (CrossfadeCommands, OnPartnersAlreadyLinkedUndoKeepsTheLink)
{
	MAudioEvent* left = put (0);
	MAudioEvent* right = put (0.5);
	auto made = adoptPtr (new MCrossfadeCommand (left, right, context.get (), true));
	ASSERT_TRUE (made->execute ());
	ASSERT_EQ (left->getNextCrossfadePartner (), right);
	const commandtest::Bytes crossfaded = project.bytes ();

	auto again = adoptPtr (new MCrossfadeCommand (left, right, context.get (), true));
	ASSERT_TRUE (again->execute ());
	EXPECT_EQ (again->getState (), GActionState::kSilent) << "the link was there: no change";
	ASSERT_TRUE (again->unexecute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), left);
	EXPECT_EQ (project.bytes (), crossfaded);
	ASSERT_TRUE (again->redoIt ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);

	// The first one undone still takes the link away.
	ASSERT_TRUE (made->unexecute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (right->getPreviousCrossfadePartner (), nullptr);
}

TEST_F (CrossfadeCommands, AFailedChildLeavesTheEventsUnlinked)
{
	MAudioEvent* left = put (0);
	MAudioEvent* right = put (0.5);
	auto command = adoptPtr (new MCrossfadeCommand (left, right, context.get (), false));
	// A child that cannot run (no node for its curve) fails the crossfade.
	command->addCommand (new MFadeInCurveCommand (right, nullptr, MFade::createLinearFadeInCurve (1)));
	EXPECT_FALSE (command->execute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (left->getFadeOutCurve (), nullptr); // the children done before were undone
}

TEST_F (CrossfadeCommands, RemovalWithResetTakesOnlyEqualPowerCurvesAndUndoReportsFailure)
{
	MAudioEvent* left = put (0);
	MAudioEvent* right = put (0.5);
	left->linkCrossfadePartner (right);
	left->setFadeOutLength (500);
	right->setFadeInLength (600);
	MInterpolator* powerCurve = equalPower ();
	left->getFadeOut ()->setCurve (powerCurve);
	MInterpolator* plainCurve = right->getFadeInCurve ();

	auto removal = adoptPtr (new RemoveProbe (left, node, true));
	ASSERT_TRUE (removal->execute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (left->getFadeOutLength (), 0);
	EXPECT_EQ (right->getFadeInLength (), 0);
	EXPECT_EQ (left->getFadeOutCurve (), nullptr);
	ASSERT_TRUE (removal->unexecute ());
	EXPECT_EQ (left->getNextCrossfadePartner (), right);
	EXPECT_EQ (left->getFadeOutLength (), 500);
	EXPECT_EQ (right->getFadeInLength (), 600);
	EXPECT_EQ (left->getFadeOutCurve (), powerCurve);
	EXPECT_EQ (right->getFadeInCurve (), plainCurve); // not equal-power: never taken

	// Without the accessor the undo brings nothing back and says so.
	ASSERT_TRUE (removal->redoIt ());
	removal->loseNode ();
	EXPECT_FALSE (removal->undoIt ());
	EXPECT_EQ (left->getNextCrossfadePartner (), nullptr);

	// Nothing to remove, the symmetric flag in place: void.
	auto none = adoptPtr (new MCrossFadeRemoveCommand (left, node, false));
	EXPECT_TRUE (none->execute ());
	EXPECT_EQ (none->getState (), GActionState::kSilent);
	auto flag = adoptPtr (new MCrossfadeSymmetricCommand (left, node, left->isFlag2Clear ()));
	EXPECT_TRUE (flag->execute ());
	EXPECT_EQ (flag->getState (), GActionState::kSilent);
}

TEST_F (CrossfadeCommands, PassAndLinkMoveTheLinkAndBack)
{
	MAudioEvent* event = put (0);
	MAudioEvent* partner = put (0.5);
	MAudioEvent* taker = put (0.1);
	event->linkCrossfadePartner (partner);
	event->setFadeOutLength (300);
	auto pass = adoptPtr (new MCrossFadePassCommand (event, taker, node));
	ASSERT_TRUE (pass->execute ());
	EXPECT_EQ (event->getNextCrossfadePartner (), nullptr);
	EXPECT_EQ (taker->getNextCrossfadePartner (), partner);
	EXPECT_EQ (taker->getFadeOutLength (), 300);
	ASSERT_TRUE (pass->unexecute ());
	EXPECT_EQ (event->getNextCrossfadePartner (), partner);
	EXPECT_EQ (taker->getNextCrossfadePartner (), nullptr);

	// The new partner takes the old one's fade-in length on the first do only.
	partner->setFadeInLength (250);
	auto link = adoptPtr (new MCrossFadeLinkCommand (event, taker, node));
	ASSERT_TRUE (link->execute ());
	EXPECT_EQ (taker->getFadeInLength (), 250);
	ASSERT_TRUE (link->unexecute ());
	EXPECT_EQ (event->getNextCrossfadePartner (), partner);
	taker->setFadeInLength (10);
	ASSERT_TRUE (link->redoIt ());
	EXPECT_EQ (taker->getFadeInLength (), 10);
}
