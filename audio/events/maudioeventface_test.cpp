/*
 * Tests editing an audio event through its IAudioEvent interface, on a real event in a test
 * project. The fixture builds a one-second clip and an event of the same length, then fetches the
 * interface by queryInterface. One test follows values through an immediate and a collecting edit,
 * including undo and redo; the other covers refused arguments, the default length from a clip and
 * crossfade links. Interface lengths are in seconds, while the event itself counts in samples.
 */
#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/iaudioevent.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/pprojectedit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The face pointer is a counted reference, given back in the destructor body and so before the
// members, the project among them, are destroyed.
struct EventFace : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	MAudioEvent* event = nullptr;
	IAudioEvent* face = nullptr;
	IPtr<MEditContext> context;

	EventFace ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (44100, 1);
		// The stream needs its rate and frames before the clip is made from it; 44100 frames at
		// 44.1 kHz make one second, which keeps the expected numbers simple.
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setLength (44100);
		EXPECT_EQ (event->queryInterface (IAudioEvent::iid, reinterpret_cast<void**> (&face)), kResultOk);
		context = project.context (project.trackA);
	}
	~EventFace () override
	{
		if (face)
			face->release ();
	}
	// Gives a borrowed pointer; the fixture's context member keeps the object alive.
	IProjectContext* ctx () { return static_cast<IProjectContext*> (context.get ()); }
	IPtr<PProjectEdit> edit (int32 mode)
	{
		auto result = adoptPtr (new PProjectEdit);
		result->setEditMode (mode);
		return result;
	}
};

TEST_F (EventFace, ValuesAtOnceOrAsCommandsByTheEditsMode)
{
	auto immediate = edit (PProjectEdit::kImmediate);
	EXPECT_EQ (face->setVolume (ctx (), 0.5f, static_cast<FObject*> (immediate.get ())), 0);
	EXPECT_EQ (event->getVolume (), 0.5f);
	EXPECT_EQ (immediate->getPendingMacro (false), nullptr); // no command

	auto collecting = edit (PProjectEdit::kExecuteAndCollect);
	EXPECT_EQ (face->setVolume (ctx (), 0.25f, static_cast<FObject*> (collecting.get ())), 0);
	// This mode carries the change out as well as recording it, so the new value is visible before
	// anyone runs the macro.
	EXPECT_EQ (event->getVolume (), 0.25f);
	EXPECT_EQ (face->setDescription (ctx (), u"Vocal", static_cast<FObject*> (collecting.get ())), 0);
	EXPECT_EQ (face->setFadeInLength (ctx (), 0.5, static_cast<FObject*> (collecting.get ())), 0);
	// 0.5 s at 44100 samples per second is 22050 samples; the getter below turns it back into 0.5.
	EXPECT_NEAR (event->getFadeInLength (), 22050, 1e-6);
	EXPECT_NEAR (face->getFadeInLength (ctx ()), 0.5, 1e-9);
	MMacroCommand* macro = collecting->getPendingMacro (false);
	ASSERT_TRUE (macro);
	// Volume, description and fade-in; the immediate volume change before them is not among the
	// three.
	EXPECT_EQ (macro->countCommands (), 3);
	ASSERT_TRUE (macro->undoIt ());
	// Undo returns to the 0.5 set by the immediate edit, not to the volume the event was created
	// with.
	EXPECT_EQ (event->getVolume (), 0.5f);
	EXPECT_EQ (face->getDescription (), nullptr);
	EXPECT_NEAR (event->getFadeInLength (), 0, 1e-9);
	ASSERT_TRUE (macro->redoIt ());
	EXPECT_EQ (event->getVolume (), 0.25f);

	// Setting what is there already is void and leaves nothing to record.
	auto again = adoptPtr (new MAudioVolumeCommand (event, project.list (project.trackA), 0.25));
	EXPECT_TRUE (again->execute ());
	EXPECT_EQ (again->getState (), GActionState::kSilent);
}

TEST_F (EventFace, ArgumentsTheFaceRefuses)
{
	EXPECT_EQ (face->setFadeInLength (nullptr, 1, nullptr), 2); // a fade needs a context
	EXPECT_EQ (face->setFadeOutLength (nullptr, 1, nullptr), 2);
	// A track is an object but no clip, so it must be refused rather than treated like null, which
	// would clear the clip.
	EXPECT_EQ (face->setClip (ctx (), static_cast<FObject*> (project.trackB), nullptr), 2); // no clip
	auto collecting = edit (PProjectEdit::kExecuteAndCollect);
	// Volume needs a context only when it becomes a command, so the refusal shows up with a
	// collecting edit.
	EXPECT_EQ (face->setVolume (nullptr, 1, static_cast<FObject*> (collecting.get ())), 2);

	// With no edit at all the value is applied directly, just as with an immediate one.
	EXPECT_EQ (face->setFadeOutLength (ctx (), 0.25, nullptr), 0);
	EXPECT_NEAR (face->getFadeOutLength (ctx ()), 0.25, 1e-9);
	EXPECT_EQ (face->getClip (), static_cast<IAudioClip*> (clip.get ()));

	// A clip for an empty event gives it the clip's length.
	auto* empty = project.put (project.trackA, new MAudioEvent);
	// getFace adds no reference, so unlike the fixture's face this pointer is not released.
	IAudioEvent* other = empty->getFace ();
	EXPECT_EQ (other->setClip (ctx (), static_cast<FObject*> (clip.get ()), nullptr), 0);
	EXPECT_EQ (empty->getLength (), 44100);

	// Partners: an event links, anything else unlinks.
	EXPECT_EQ (face->setNextCrossfadePartner (ctx (), static_cast<FObject*> (empty), nullptr), 0);
	// Comparing addresses works because an event keeps a single face, whichever way it is reached.
	EXPECT_EQ (face->getNextCrossfadePartner (), other);
	EXPECT_EQ (other->getPreviousCrossfadePartner (), face);
	// The clip is a valid object but not an event, so it counts as no partner: the call succeeds
	// and the link is gone.
	EXPECT_EQ (face->setNextCrossfadePartner (ctx (), static_cast<FObject*> (clip.get ()), nullptr), 0);
	EXPECT_EQ (face->getNextCrossfadePartner (), nullptr);
}

} // namespace
