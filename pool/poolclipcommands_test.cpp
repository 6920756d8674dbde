// The pool side of the clip commands: a replace that manages its new clip's
// place in the pool, and renaming a clip's file through its pool.
#include "pool/ppool.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "framework/tree/gtree.h"
#include "model/commands/commandtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct PoolClipCommands : ::testing::Test
{
	cliptest::ClipFiles files;
	commandtest::Project project;
	IPtr<PPool> pool = adoptPtr (new PPool (cliptest::nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
	GTreeEntry* takes = pool->getTree ()->addFolder (pool->getAudioFolderEntry (), u"Takes");

	IPtr<PAudioClip> clipOver (const char* name, int32 frames)
	{
		auto clip = adoptPtr (new PAudioClip (files.wave (name, frames, 0).get ()));
		clip->setRoot (project.root.get ());
		return clip;
	}
};

} // namespace

TEST_F (PoolClipCommands, AManagedReplaceKeepsTheNewClipInThePoolOnlyWhileDone)
{
	IPtr<PAudioClip> old = clipOver ("old.wav", 2000);
	ASSERT_TRUE (pool->addMedium (old.get (), takes));
	auto* event = project.put (project.trackA, new MAudioEvent (old.get ()));
	event->setLength (1000);
	IPtr<PAudioClip> made = clipOver ("made.wav", 2000);
	made->setFlag4 (); // made for the edit, never saved
	const fs::path madeFile = files.pathOf ("made.wav");

	{
		auto command = adoptPtr (new MAudioClipReplaceCommand (event, project.list (project.trackA), made.get ()));
		command->setCommandFlag (MAudioClipReplaceCommand::kManagesPool, true);
		ASSERT_TRUE (command->perform (0));
		EXPECT_EQ (event->getClip (), made.get ());
		ASSERT_NE (pool->findMediumEntry (made.get ()), nullptr);
		EXPECT_EQ (pool->findMediumEntry (made.get ())->getParentEntry (), takes); // the old clip's folder
		EXPECT_EQ (made->getPool (), pool.get ());

		ASSERT_TRUE (command->perform (1)); // undo: out of the pool, its entry kept
		EXPECT_EQ (event->getClip (), old.get ());
		EXPECT_EQ (pool->findMediumEntry (made.get ()), nullptr);
		EXPECT_EQ (made->getPool (), nullptr);

		ASSERT_TRUE (command->perform (2)); // redo: back in the same folder
		ASSERT_NE (pool->findMediumEntry (made.get ()), nullptr);
		EXPECT_EQ (pool->findMediumEntry (made.get ())->getParentEntry (), takes);
		EXPECT_EQ (made->getPool (), pool.get ());
		ASSERT_TRUE (command->perform (1));
		EXPECT_TRUE (fs::exists (madeFile));
	}
	// The command went undone: the clip made for it takes its file along.
	EXPECT_FALSE (fs::exists (madeFile));
	EXPECT_TRUE (fs::exists (files.pathOf ("old.wav")));
}

TEST_F (PoolClipCommands, ADoneReplaceLeavesTheFilesAlone)
{
	IPtr<PAudioClip> old = clipOver ("old.wav", 2000);
	ASSERT_TRUE (pool->addMedium (old.get (), takes));
	auto* event = project.put (project.trackA, new MAudioEvent (old.get ()));
	IPtr<PAudioClip> made = clipOver ("made.wav", 2000);
	made->setFlag4 ();
	{
		auto command = adoptPtr (new MAudioClipReplaceCommand (event, project.list (project.trackA), made.get ()));
		command->setCommandFlag (MAudioClipReplaceCommand::kManagesPool, true);
		ASSERT_TRUE (command->perform (0));
	}
	EXPECT_TRUE (fs::exists (files.pathOf ("made.wav")));
	EXPECT_TRUE (fs::exists (files.pathOf ("old.wav")));
}

TEST_F (PoolClipCommands, RenamingAClipGoesThroughItsPoolAndBack)
{
	IPtr<PAudioClip> clip = clipOver ("take.wav", 100);
	auto orphan = adoptPtr (new MAudioClipRenameCommand (clip.get (), u"mix"));
	EXPECT_FALSE (orphan->perform (0)); // no pool
	EXPECT_TRUE (fs::exists (files.pathOf ("take.wav")));

	ASSERT_TRUE (pool->addMedium (clip.get (), takes));
	auto rename = adoptPtr (new MAudioClipRenameCommand (clip.get (), u"mix"));
	ASSERT_TRUE (rename->perform (0));
	EXPECT_TRUE (fs::exists (files.pathOf ("mix.wav")));
	EXPECT_FALSE (fs::exists (files.pathOf ("take.wav")));
	EXPECT_EQ (rename->getHeldName (), String (u"take"));
	ASSERT_TRUE (rename->perform (1));
	EXPECT_TRUE (fs::exists (files.pathOf ("take.wav")));
	ASSERT_TRUE (rename->perform (2));
	EXPECT_TRUE (fs::exists (files.pathOf ("mix.wav")));

	// A name the folder holds already: refused (the pool alerts), nothing moves.
	files.wave ("taken.wav", 10, 0);
	auto previous = PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) { return 1; });
	auto clash = adoptPtr (new MAudioClipRenameCommand (clip.get (), u"taken"));
	EXPECT_FALSE (clash->perform (0));
	PPool::setAlertHook (previous);
	EXPECT_TRUE (fs::exists (files.pathOf ("mix.wav")));
}

// An undone replace deletes the clip it made as the pool deletes files: a
// file another clip of an open pool plays stays, and deleted files follow
// the pool's Trash switch.
TEST_F (PoolClipCommands, AnUndoneReplaceDeletesOnlyFilesNoOtherClipPlays)
{
	const bool trashBefore = PPool::getMoveDeletedFilesToTrash ();
	PPool::setMoveDeletedFilesToTrash (false);
	PMediaDescriptor::FileDeletionRules rules;
	rules.isFileUsedElsewhere = &PPool::isFileUsedElsewhere;
	rules.moveToTrash = &PPool::getMoveDeletedFilesToTrash;
	PMediaDescriptor::setFileDeletionRules (rules);
	for (bool shared : {true, false})
	{
		SCOPED_TRACE (shared);
		IPtr<PAudioClip> old = clipOver (shared ? "old1.wav" : "old2.wav", 2000);
		ASSERT_TRUE (pool->addMedium (old.get (), takes));
		auto* event = project.put (project.trackA, new MAudioEvent (old.get ()));
		const char* name = shared ? "made1.wav" : "made2.wav";
		IPtr<PAudioClip> made = clipOver (name, 2000);
		made->setFlag4 ();
		IPtr<PAudioClip> sharer;
		if (shared)
		{
			sharer = adoptPtr (new PAudioClip (cliptest::nativePath (files.pathOf (name)).get ()));
			ASSERT_TRUE (pool->addMedium (sharer.get (), takes));
		}
		{
			auto command = adoptPtr (new MAudioClipReplaceCommand (event, project.list (project.trackA), made.get ()));
			command->setCommandFlag (MAudioClipReplaceCommand::kManagesPool, true);
			ASSERT_TRUE (command->perform (0));
			ASSERT_TRUE (command->perform (1));
		}
		EXPECT_EQ (fs::exists (files.pathOf (name)), shared);
	}
	PMediaDescriptor::setFileDeletionRules ({});
	PPool::setMoveDeletedFilesToTrash (trashBefore);
}
