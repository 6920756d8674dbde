/*
 * Checks how a clip shared by two events is split into versions and how its edit history is
 * cleared. A fixture puts both events on one clip in a test project and swaps the program's alerts
 * for a hook that gives a preset answer. The tests then follow the versioner's order of calls,
 * prepare first and then buildCommands or commit, and look at the commands built, the clip each
 * event plays and the stored mode. The last test submits a real command and clears the history.
 */
#include "audio/clips/paudioedithistory.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/paudiocommand.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "components/fdefaults.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int32 versionAlertAnswer = 0;
bool versionAlertNotAgain = false;
int32 versionAlerts = 0;

// Stands in for the user: counts the question and returns the preset button. The out pointer may
// be null, so it is written only when given.
int32 answerVersionAlert (const char16*, const char16*, const char16*, const char16*, bool* notAgain)
{
	versionAlerts++;
	if (notAgain)
		*notAgain = versionAlertNotAgain;
	return versionAlertAnswer;
}

struct SharedClips : ::testing::Test
{
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	MAudioEvent* edited = nullptr;
	MAudioEvent* other = nullptr;
	// Installed while the members are initialised; the hook that was there before is kept so that
	// the destructor can put it back.
	PAudioEditHistory::AlertHook previousHook = PAudioEditHistory::setAlertHook (answerVersionAlert);

	SharedClips ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (1000, 3);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		clip->setRoot (project.root.get ());
		clip->setHistoryNumber (3);
		edited = project.put (project.trackA, new MAudioEvent (clip.get ()));
		other = project.put (project.trackB, new MAudioEvent (clip.get ()));
		versionAlerts = 0;
		versionAlertNotAgain = false;
	}
	~SharedClips () override
	{
		PAudioEditHistory::setAlertHook (previousHook);
		// The mode is a stored preference, so a value set by one test would otherwise steer the
		// next.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Audio", 0, false))
			group->removeValue ("New Version Mode");
	}
};

} // namespace

TEST_F (SharedClips, ANewVersionLeavesTheEditedEventAloneOnTheSharedClip)
{
	// Built with noPrompt: ask is passed as true below, yet no alert may have been counted at the
	// end.
	SharedClipVersioner versioner (true);
	versioner.prepare (edited);
	ASSERT_NE (versioner.getNewClip (), nullptr);
	// A reference of the test's own keeps the copy comparable whatever the versioner does with its
	// own.
	IPtr<PAudioClip> copy = IPtr<PAudioClip>::share (versioner.getNewClip ());
	auto macro = adoptPtr (new MMacroCommand);
	ASSERT_TRUE (versioner.buildCommands (*macro, true));
	ASSERT_EQ (macro->countCommands (), 2); // one replace, then the number exchange
	ASSERT_TRUE (macro->execute ());
	EXPECT_EQ (edited->getClip (), clip.get ());
	EXPECT_EQ (other->getClip (), copy.get ());
	EXPECT_EQ (copy->getHistoryNumber (), 3); // the copy carries the old number
	ASSERT_TRUE (macro->unexecute ());
	EXPECT_EQ (other->getClip (), clip.get ());
	EXPECT_EQ (clip->getHistoryNumber (), 3);
	EXPECT_EQ (versionAlerts, 0);
}

TEST_F (SharedClips, TheModeAndTheQuestionDecide)
{
	struct Case
	{
		const char* name;
		int32 mode, answer;
		bool notAgain, result;
		int32 commands, modeAfter;
	};
	// With answer 2 and "don't ask again", mode 0 turns into 1 and two commands are built; answer
	// 1 turns it into 2 and builds none.
	const Case cases[] = {
	    {"always", SharedClipVersioner::kAssumeNewVersions, 0, false, true, 2, 1},
	    {"asked: new version", SharedClipVersioner::kAsk, 2, false, true, 2, 0},
	    {"asked: continue, never again", SharedClipVersioner::kAsk, 1, true, true, 0, 2},
	    {"asked: new version, never again", SharedClipVersioner::kAsk, 2, true, true, 2, 1},
	    {"asked: cancelled", SharedClipVersioner::kAsk, 3, false, false, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		SharedClipVersioner::setMode (c.mode);
		versionAlertAnswer = c.answer;
		versionAlertNotAgain = c.notAgain;
		SharedClipVersioner versioner;
		versioner.prepare (edited);
		// The macro is never executed, so both events still share the clip when the next row
		// starts.
		auto macro = adoptPtr (new MMacroCommand);
		EXPECT_EQ (versioner.buildCommands (*macro, true), c.result);
		EXPECT_EQ (macro->countCommands (), c.commands);
		EXPECT_EQ (SharedClipVersioner::getMode (), c.modeAfter);
		EXPECT_FALSE (versioner.isPrepared ());
	}
	// Skipping makes no copy at all; one event alone never versions.
	SharedClipVersioner::setMode (SharedClipVersioner::kAssumeSkipping);
	SharedClipVersioner skipping;
	skipping.prepare (edited);
	EXPECT_EQ (skipping.getNewClip (), nullptr);
	SharedClipVersioner::setMode (SharedClipVersioner::kAssumeNewVersions);
	// Leaves the clip a single event; the mode asks for new versions, so the missing copy can only
	// come from that.
	ASSERT_TRUE (project.list (project.trackB)->removeChild (other));
	other->release ();
	SharedClipVersioner alone;
	alone.prepare (edited);
	EXPECT_EQ (alone.getNewClip (), nullptr);
}

TEST_F (SharedClips, ACommittedVersionJoinsTheAction)
{
	SharedClipVersioner versioner (true);
	auto action = adoptPtr (new GAction ("Audio", "Process"));
	versioner.prepare (edited);
	ASSERT_TRUE (versioner.commit (action.get (), true));
	EXPECT_EQ (action->countTargets (), 1);
	SharedClipVersioner idle (true);
	EXPECT_TRUE (idle.commit (nullptr, true));
}

TEST_F (SharedClips, ClearingTheHistoryTakesItsUndoStepsAlong)
{
	auto command = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 10, 5));
	ASSERT_TRUE (command->submit (u"Remove", project.root.get ()));
	// Both places must hold the edit first, or finding them empty after the clear would prove
	// nothing.
	ASSERT_EQ (clip->getEditHistoryCount (), 1);
	ASSERT_NE (project.history ()->getUndoAction (), nullptr);
	clip->clearEditHistory ();
	EXPECT_EQ (clip->getEditHistoryCount (), 0);
	EXPECT_EQ (project.history ()->getUndoAction (), nullptr);
}
