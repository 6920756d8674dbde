/*
 * Checks commands that exchange a value of an audio event: do puts the command's value into the
 * event and takes the event's old one, and undo exchanges them again. The tests read the event
 * after each step, and the command where it holds what was taken. Quantizing and clip replacement
 * carry more than one value, so their tests also follow list order, anchor, offset and length.
 * Commands made without a node fail and leave the event alone.
 */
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

struct ValueCommands : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	MDataNode* node = nullptr;

	ValueCommands ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (2 * 44100, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		// The list that holds the events is the node the commands are given.
		node = project.list (project.trackA);
	}
	MAudioEvent* put (double start)
	{
		MAudioEvent* event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setStart (start);
		event->setLength (1000);
		return event;
	}
};

} // namespace

TEST_F (ValueCommands, FactorsSnapPointsAndCurvesExchangeAndComeBack)
{
	MAudioEvent* event = put (0);
	// A pitch of exactly 1 removes the attribute; undo brings the factor back.
	event->setPitchFactor (1.5);
	auto pitch = adoptPtr (new PAudioPitchCommand (event, node, 1.0));
	ASSERT_TRUE (pitch->execute ());
	EXPECT_EQ (event->findAttribute (MAudioEvent::kPitchKey), nullptr);
	ASSERT_TRUE (pitch->unexecute ());
	EXPECT_EQ (event->getPitchFactor (), 1.5);

	// The event has no stretch factor of its own, so undo has to lead back to the default of 1.0.
	auto stretch = adoptPtr (new PAudioStretchCommand (event, node, 2.0));
	ASSERT_TRUE (stretch->execute ());
	EXPECT_EQ (event->getStretchFactor (), 2.0);
	ASSERT_TRUE (stretch->unexecute ());
	EXPECT_EQ (event->getStretchFactor (), 1.0);

	auto snap = adoptPtr (new MSnapPointCommand (event, node, 123));
	ASSERT_TRUE (snap->execute ());
	EXPECT_EQ (event->getClipSnapPoint (false), 123);
	ASSERT_TRUE (snap->unexecute ());
	EXPECT_EQ (event->getClipSnapPoint (false), 0);

	// Volume curves: none to none is void; a null curve takes one away and
	// holds it for undo.
	auto none = adoptPtr (new MVolumeCurveCommand (event, node, nullptr));
	EXPECT_TRUE (none->execute ());
	// The do succeeds but changes nothing, and the silent state keeps such a command from being
	// kept for undo.
	EXPECT_EQ (none->getState (), GActionState::kSilent);
	MInterpolator* curve = MFade::createLinearFadeInCurve (1);
	event->setVolumeCurve (curve);
	auto take = adoptPtr (new MVolumeCurveCommand (event, node, nullptr));
	ASSERT_TRUE (take->execute ());
	EXPECT_EQ (event->getVolumeCurve (), nullptr);
	// The very curve object moves from the event to the command and back, so pointers are compared
	// here and after the undo.
	EXPECT_EQ (take->getCurve (), curve);
	ASSERT_TRUE (take->unexecute ());
	EXPECT_EQ (event->getVolumeCurve (), curve);
	auto lost = adoptPtr (new MVolumeCurveCommand (event, nullptr, nullptr));
	EXPECT_FALSE (lost->execute ());

	// Merging: a volume series merges, descriptions never.
	auto v1 = adoptPtr (new MAudioVolumeCommand (event, node, 0.5));
	auto v2 = adoptPtr (new MAudioVolumeCommand (event, node, 0.25));
	// Merging joins a run of changes of one kind into one undo step. The kind has to match: pitch
	// takes another pitch command below, but not a stretch.
	EXPECT_TRUE (v1->mergeWithCommand (v2.get ()));
	auto d1 = adoptPtr (new MAEDescriptionCommand (event, node, u"a"));
	auto d2 = adoptPtr (new MAEDescriptionCommand (event, node, u"b"));
	EXPECT_FALSE (d1->mergeWithCommand (d2.get ()));
	auto p2 = adoptPtr (new PAudioPitchCommand (event, node, 3.0));
	EXPECT_TRUE (pitch->mergeWithCommand (p2.get ()));
	EXPECT_FALSE (pitch->mergeWithCommand (stretch.get ()));
}

TEST_F (ValueCommands, QuantizingMovesTheEventInItsListKeepingPriorityAndAnchor)
{
	MAudioEvent* first = put (0.0);
	MAudioEvent* moved = put (0.5);
	MAudioEvent* last = put (1.0);
	moved->setPriority (7);
	// The anchor is an absolute time. Moving the start from 0.5 to 1.5 therefore has to lower the
	// anchor offset by 1.0 to keep the sum.
	const double anchor = moved->getStart () + moved->getAnchorOffset ();
	auto quantize = adoptPtr (new PAudioQuantizeCommand (moved, node, 1.5));
	ASSERT_TRUE (quantize->execute ());
	EXPECT_EQ (moved->getStart (), 1.5);
	EXPECT_EQ (moved->getPriority (), 7);
	EXPECT_DOUBLE_EQ (moved->getStart () + moved->getAnchorOffset (), anchor);
	auto* list = project.list (project.trackA);
	ASSERT_TRUE (list);
	std::vector<MEvent*> order;
	for (int32 i = 0; i < list->countChildren (); i++)
		order.push_back (list->childAt (i));
	// The list is in order of start time: at 1.5 the moved event stands behind the one at 1.0, and
	// undo brings it back to index 1.
	EXPECT_EQ (order, (std::vector<MEvent*> {first, last, moved}));
	ASSERT_TRUE (quantize->unexecute ());
	EXPECT_EQ (moved->getStart (), 0.5);
	EXPECT_EQ (list->childAt (1), moved);

	// With an offset and no snap point, the snap point is pinned first.
	moved->setOffset (100);
	// An offset of 100 without a snap point gives a macro of two commands. The snap point has to
	// be set before the event moves, so its order inside the macro matters.
	auto* both = PAudioQuantizeCommand::newWithSnapPoint (moved, node, false, 2.0);
	auto held = adoptPtr (both);
	auto* macro = FCast<MMacroCommand> (both);
	ASSERT_TRUE (macro);
	EXPECT_TRUE (macro->getCommand (0)->isA ("MSnapPointCommand"));
	EXPECT_TRUE (macro->getCommand (1)->isA ("PAudioQuantizeCommand"));
	// With an offset of 0 there is nothing to pin, and the plain quantize command comes back
	// without a macro.
	moved->setOffset (0);
	auto alone = adoptPtr (PAudioQuantizeCommand::newWithSnapPoint (moved, node, false, 2.0));
	EXPECT_TRUE (alone->isA ("PAudioQuantizeCommand"));
}

// The second clip has only 500 frames, fewer than the event's length of 1000, so the cases differ
// in what becomes of offset and length.
TEST_F (ValueCommands, ClipReplaceExchangesTheClipWithItsTimes)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (500, 2);
	memory->write ((int32)frames.size (), frames.data ());
	auto shortClip = adoptPtr (new PAudioClip (memory.get ()));
	shortClip->setRoot (project.root.get ());

	// Plain: the event keeps the times the command was made with; undo gives
	// the first clip back with the times it had.
	MAudioEvent* event = put (0);
	event->setOffset (100);
	// The command notes offset 100 here. The do then swaps it with the 300 the event has by that
	// time, which is why undo gives 300 and not 100.
	auto plain = adoptPtr (new MAudioClipReplaceCommand (event, node, shortClip.get ()));
	event->setOffset (300); // changed after the command was made
	ASSERT_TRUE (plain->execute ());
	EXPECT_EQ (event->getClip (), shortClip.get ());
	EXPECT_EQ (event->getOffset (), 100);
	EXPECT_EQ (plain->getHeldClip (), clip.get ());
	ASSERT_TRUE (plain->unexecute ());
	EXPECT_EQ (event->getClip (), clip.get ());
	EXPECT_EQ (event->getOffset (), 300);
	EXPECT_EQ (event->getLength (), 1000);

	// Keep times: offset and length stay whatever they are.
	auto keep = adoptPtr (new MAudioClipReplaceCommand (event, node, shortClip.get ()));
	// With this flag the do exchanges the clip alone, so the event's offset of 7 stays and the 300
	// noted by the command is not used.
	keep->setCommandFlag (MAudioClipReplaceCommand::kKeepTimes, true);
	event->setOffset (7);
	ASSERT_TRUE (keep->execute ());
	EXPECT_EQ (event->getOffset (), 7);
	EXPECT_EQ (event->getLength (), 1000);
	ASSERT_TRUE (keep->unexecute ());
	// The cases below calculate with offset 300, which the previous case had changed to 7.
	event->setOffset (300);

	// Adjust: 1000 frames from offset 300 cannot come from 500 frames; the
	// event is cut to the audio's end and keeps its offset within it.
	auto adjusted = adoptPtr (new MAudioClipReplaceCommand (event, node, shortClip.get (), true));
	// From offset 300 only 500 - 300 = 200 frames are left, so the length falls from 1000 to 200.
	// The adjustment is made in the constructor, before any do.
	EXPECT_NEAR (adjusted->getHeldLength (), 200, 1e-6);
	EXPECT_NEAR (adjusted->getHeldOffset (), 300, 1e-6);
	event->setOffset (450);
	auto high = adoptPtr (new MAudioClipReplaceCommand (event, node, shortClip.get (), true));
	// Near the end only the bounds are tested: the part used must end within the 500 frames and
	// must not be empty.
	EXPECT_LE (high->getHeldOffset () + high->getHeldLength (), 500 + 1e-6);
	EXPECT_GT (high->getHeldLength (), 0);

	// Without the node's accessor nothing changes.
	auto lost = adoptPtr (new MAudioClipReplaceCommand (event, nullptr, shortClip.get ()));
	EXPECT_FALSE (lost->execute ());
	EXPECT_EQ (event->getClip (), clip.get ());
}
