#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/math/minterpolator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FadeCommands : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	MAudioEvent* event = nullptr;
	MDataNode* node = nullptr;

	FadeCommands ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (44100, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setLength (44100);
		node = project.list (project.trackA);
	}
};

} // namespace

TEST_F (FadeCommands, ValuesExchangeAndQuickSeriesMerge)
{
	// Length and splice commands: do, undo and redo exchange one value.
	auto length = adoptPtr (new MFadeInLengthCommand (event, node, 1000));
	ASSERT_TRUE (length->execute ());
	EXPECT_EQ (event->getFadeInLength (), 1000);
	auto splice = adoptPtr (new MFadeInSpliceCommand (event, node, 0.25));
	ASSERT_TRUE (splice->execute ());
	EXPECT_EQ (event->getFadeInSplice (), 0.25);
	ASSERT_TRUE (splice->unexecute ());
	EXPECT_EQ (event->getFadeInSplice (), 0.5);
	ASSERT_TRUE (length->unexecute ());
	EXPECT_EQ (event->getFadeInLength (), 0);
	ASSERT_TRUE (length->execute ());
	EXPECT_EQ (event->getFadeInLength (), 1000);

	// The value in place, or a splice of a fade the event lacks: void.
	struct Void
	{
		IPtr<MCommand> command;
	} voids[] = {{adoptPtr<MCommand> (new MFadeInLengthCommand (event, node, 1000))},
	             {adoptPtr<MCommand> (new MFadeOutSpliceCommand (event, node, 0.5))},
	             {adoptPtr<MCommand> (new MFadeOutCurveCommand (event, node, nullptr))},
	             {adoptPtr<MCommand> (new MFadeOutRemoveCommand (event))}};
	for (auto& v : voids)
	{
		EXPECT_TRUE (v.command->execute ()) << v.command->getClassName ();
		EXPECT_EQ (v.command->getState (), GActionState::kSilent) << v.command->getClassName ();
	}
	EXPECT_EQ (event->getFadeOut (), nullptr);

	// Merging: the same class on the same event and node only.
	auto a = adoptPtr (new MFadeInLengthCommand (event, node, 1));
	auto b = adoptPtr (new MFadeInLengthCommand (event, node, 2));
	auto curve = adoptPtr (new MFadeInCurveCommand (event, node, MFade::createLinearFadeInCurve (1)));
	auto removal = adoptPtr (new MFadeInRemoveCommand (event));
	auto otherRemoval = adoptPtr (new MFadeInRemoveCommand (event));
	EXPECT_TRUE (a->mergeWithCommand (b.get ()));
	EXPECT_FALSE (a->mergeWithCommand (curve.get ()));
	EXPECT_FALSE (removal->mergeWithCommand (otherRemoval.get ()));
	auto out = adoptPtr (new MFadeOutLengthCommand (event, node, 2));
	EXPECT_FALSE (a->mergeWithCommand (out.get ()));
}

TEST_F (FadeCommands, CurvesAndRemovalKeepTheVeryObjects)
{
	// A curve for an event without fade-out makes one that holds it.
	MInterpolator* shape = MFade::createLinearFadeOutCurve (1);
	auto curve = adoptPtr (new MFadeOutCurveCommand (event, node, shape));
	ASSERT_TRUE (curve->execute ());
	ASSERT_TRUE (event->getFadeOut ());
	EXPECT_EQ (event->getFadeOutCurve (), shape);
	EXPECT_EQ (curve->getCurve (), nullptr);
	ASSERT_TRUE (curve->unexecute ());
	EXPECT_EQ (event->getFadeOutCurve (), nullptr);
	EXPECT_EQ (curve->getCurve (), shape); // held again, outside the event
	ASSERT_TRUE (curve->execute ());
	EXPECT_EQ (event->getFadeOutCurve (), shape);

	// Remove and undo give back the same fade object; redo takes it again.
	MFadeOut* fade = event->getFadeOut ();
	fade->setSplice (0.3);
	auto removal = adoptPtr (new MFadeOutRemoveCommand (event));
	ASSERT_TRUE (removal->execute ());
	EXPECT_EQ (event->getFadeOut (), nullptr);
	EXPECT_EQ (removal->getHeldFade (), fade);
	ASSERT_TRUE (removal->unexecute ());
	EXPECT_EQ (event->getFadeOut (), fade);
	EXPECT_EQ (event->getFadeOutCurve (), shape);
	EXPECT_EQ (event->getFadeOutSplice (), 0.3);
	ASSERT_TRUE (removal->execute ());
	EXPECT_EQ (event->getFadeOut (), nullptr);
	// Undone twice, the second undo holds nothing and changes nothing.
	ASSERT_TRUE (removal->unexecute ());
	EXPECT_TRUE (removal->undoIt ());
	EXPECT_EQ (event->getFadeOut (), fade);

	// Without a node a curve command changes nothing.
	auto lost = adoptPtr (new MFadeInCurveCommand (event, nullptr, MFade::createLinearFadeInCurve (1)));
	EXPECT_FALSE (lost->execute ());
	EXPECT_EQ (event->getFadeIn (), nullptr);
}
