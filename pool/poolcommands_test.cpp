/*
 * Drives a pool through its media commands, imports, file renames, pasted lists and project
 * inserts, against real small files in a temporary folder. Commands travel as messages that carry
 * an action, so the tests see the same answers a menu would: 1, -1 or 0. The alert hook and the
 * insert target belong to the class and not to one pool, so a test that sets one puts the previous
 * one back before it ends.
 */
#include "pool/ppool.h"

#include "audio/clips/cliptestsupport.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "model/commands/commandtestsupport.h"
#include "model/data/mtransfermatrix.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

// The member order matters: project is built from folder, and pool is destroyed before folder, so
// the directory outlives the pool that works in it. The pool is made in the constructor body
// because the Audio folder is created first.
struct PoolCommandsTest : ::testing::Test
{
	vdtest::TempFolder folder;
	fs::path project = folder.path () / "Project";
	IPtr<PPool> pool;

	PoolCommandsTest ()
	{
		fs::create_directories (project / "Audio");
		pool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	}
	// Writes four bytes under Audio and returns the full path. The stream is a temporary, so it is
	// flushed and closed before the path is returned. The content is no real audio; these tests
	// need only a file that exists.
	std::string file (const std::string& name)
	{
		std::ofstream ((project / "Audio" / name).string ()) << "data";
		return (project / "Audio" / name).string ();
	}
	// With check set the pool is only asked whether the command is possible ("CanInterpret");
	// otherwise the command runs ("Interpret"). The result is the pool's own: 1 for yes or done,
	// -1 for a known command that cannot run now, 0 for one it does not know.
	int32 ask (const char* command, bool check)
	{
		auto action = adoptPtr (new GAction ("Media", command));
		auto message = adoptPtr (new FMessage (check ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		return pool->handleMessage (message.get ());
	}
};

TEST_F (PoolCommandsTest, MediaCommandsAreEnabledAsThePoolAllows)
{
	EXPECT_EQ (ask ("Empty Trash", true), -1);          // empty trash
	EXPECT_EQ (ask ("Prepare Archive", true), -1);      // no media
	EXPECT_EQ (ask ("Remove Unused Media", true), -1);
	EXPECT_EQ (ask ("Check Files", true), -1);          // nothing missing
	EXPECT_EQ (ask ("Import Medium", true), -1);        // no pool window shows the tree
	EXPECT_EQ (ask ("Import Medium", false), -1);
	EXPECT_EQ (ask ("Unknown", true), 0);

	auto present = adoptPtr (new PMediaDescriptor (nativePath (file ("a.wav")).get ()));
	pool->addMedium (present.get (), pool->getAudioFolderEntry ());
	EXPECT_EQ (ask ("Prepare Archive", true), 1);
	EXPECT_EQ (ask ("Remove Unused Media", true), 1);
	pool->moveToTrash (present.get ());
	EXPECT_EQ (ask ("Prepare Archive", true), -1); // every medium in the trash
	EXPECT_EQ (ask ("Empty Trash", true), 1);

	// This path is never written to disk, so the medium counts as missing as soon as it joins the
	// pool.
	auto missing = adoptPtr (new PMediaDescriptor (nativePath ((project / "gone.wav").string ()).get ()));
	pool->addMedium (missing.get (), pool->getAudioFolderEntry ());
	EXPECT_EQ (ask ("Check Files", true), 1);
	EXPECT_EQ (ask ("Prepare Archive", true), -1); // a medium is missing

	// "Empty Trash" with the trash switch on asks nothing and keeps the file.
	PPool::setMoveDeletedFilesToTrash (false);
	auto previous = PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) { return 2; });
	EXPECT_EQ (ask ("Empty Trash", false), -1); // "Cancel"
	PPool::setAlertHook (previous);
	EXPECT_TRUE (fs::exists (project / "Audio" / "a.wav"));
	// A message without an "Action" object is left unhandled, even though its name is one the pool
	// knows.
	auto other = adoptPtr (new FMessage ("Interpret"));
	EXPECT_EQ (pool->handleMessage (other.get ()), 0); // no action
}

TEST_F (PoolCommandsTest, ImportedFilesBecomeMediaAndRenamesKeepTheExtension)
{
	std::vector<IPtr<CmObject>> items {IPtr<CmObject> (nativePath (file ("take.wav"))),
	                                   IPtr<CmObject> (nativePath ((project / "none.wav").string ()))};
	std::vector<IPtr<PMediaDescriptor>> added;
	auto previous = PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) { return 1; });
	// One usable file is enough for a result of 1; the failure of the other item shows only in the
	// import status. The hook answers the alert, so no dialog blocks the test.
	EXPECT_EQ (pool->importMedia (items, false, nullptr, &added), 1);
	EXPECT_EQ (PPool::getImportStatus (), 3); // the missing file: not supported, the list went on
	PPool::setAlertHook (previous);
	ASSERT_EQ (added.size (), 1u);
	// Imported again: the same medium.
	std::vector<IPtr<PMediaDescriptor>> again;
	// The path object is a new one, so the match rests on the file it names. The existing
	// descriptor is handed back and the count stays at 1.
	EXPECT_EQ (pool->importMedia ({IPtr<CmObject> (nativePath ((project / "Audio" / "take.wav").string ()))}, false,
	                              nullptr, &again),
	           1);
	EXPECT_EQ (again.at (0).get (), added[0].get ());
	EXPECT_EQ (pool->countAllMedia (), 1);

	PMediaDescriptor* take = added[0].get ();
	EXPECT_TRUE (pool->renameMediumFile (take, u"mix.aif", false));
	EXPECT_TRUE (fs::exists (project / "Audio" / "mix.aif.wav"));
	EXPECT_TRUE (pool->renameMediumFile (take, u"mix.aif", false)); // its own name again
	// This file exists on disk but not in the pool. "taken" gets the extension .wav and meets it,
	// so the rename is refused rather than overwriting.
	file ("taken.wav");
	EXPECT_FALSE (pool->renameMediumFile (take, u"taken", false));
	EXPECT_FALSE (pool->renameMediumFile (take, u"..", false));
	pool->moveToTrash (take);
	EXPECT_FALSE (pool->renameMediumFile (take, u"fresh", false)); // not from the trash
}

TEST_F (PoolCommandsTest, PastedMediaOfAnotherPoolComeInAsTheirCopies)
{
	// Both pools work on the same folder, so only the owning pool tells the two media apart.
	auto other = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	auto foreign = adoptPtr (new PMediaDescriptor (nativePath (file ("theirs.wav")).get ()));
	other->addMedium (foreign.get (), other->getAudioFolderEntry ());
	auto own = adoptPtr (new PMediaDescriptor (nativePath (file ("ours.wav")).get ()));
	pool->addMedium (own.get (), pool->getAudioFolderEntry ());
	auto list = adoptPtr (new MTransferMatrix);
	for (PMediaDescriptor* medium : {foreign.get (), own.get ()})
	{
		MTransferEvent record;
		record.position = 2.5;
		// The pointer goes through FObject on its way to FUnknown, and the checks below cast back
		// by the same route.
		record.object = IPtr<FUnknown>::share (static_cast<FObject*> (medium));
		list->addEvent (record);
	}
	// The list is rewritten in place: the foreign medium's event now holds this pool's copy, while
	// the own medium's event keeps its object. Positions are untouched, and the pool ends with two
	// media.
	ASSERT_TRUE (pool->insertMediaList (list.get ()));
	ASSERT_EQ (list->countMediaEvents (), 2);
	auto* copy = FCast<PMediaDescriptor> (static_cast<FObject*> (list->getMediaEvent (0)->object.get ()));
	ASSERT_TRUE (copy);
	EXPECT_NE (copy, foreign.get ());
	EXPECT_EQ (copy->getPool (), pool.get ());
	EXPECT_DOUBLE_EQ (list->getMediaEvent (0)->position, 2.5);
	EXPECT_EQ (static_cast<FObject*> (list->getMediaEvent (1)->object.get ()), static_cast<FObject*> (own.get ()));
	EXPECT_EQ (pool->countAllMedia (), 2);
	EXPECT_EQ (foreign->getPool (), other.get ()); // the source stays where it was
	EXPECT_FALSE (pool->insertMediaList (nullptr));
}

TEST_F (PoolCommandsTest, MediaInsertAtCursorOriginAndTimeCode)
{
	struct Place
	{
		// Both times are seconds of the day. The position is origin minus start: 5000.5 - 3600
		// gives 1400.5, while 3600 - 82800 is negative and refused. 86500 - 100 is a whole day and
		// counts as 0.
		double origin, start;
		int32 result;
		double time;
	} places[] = {
	    {0, 0, 1, 0},                      // no origin, project at midnight
	    {0, 3600, -1, 0},                  // no origin, project later in the day
	    {3600, 82800, -1, 0},              // next day's 01:00 for a project at 23:00
	    {1800, 3600, -1, 0},               // 00:30 for a project at 01:00
	    {86400 + 100, 100, 1, 0},          // exactly one day: 0
	    {5000.5, 3600, 1, 1400.5},
	};
	for (const Place& p : places)
	{
		// No row expects -7, so a call that returns 1 without setting the time fails the check
		// below.
		double time = -7;
		EXPECT_EQ (PPool::placeAtOrigin (p.origin, p.start, time), p.result) << p.origin << " " << p.start;
		if (p.result > 0)
		{
			EXPECT_DOUBLE_EQ (time, p.time);
		}
	}

	commandtest::Project project;
	auto own = adoptPtr (new PPool (project.root.get ()));
	auto medium = adoptPtr (new PMediaDescriptor);
	medium->setOriginTime (7200);
	std::vector<IPtr<CmObject>> items {IPtr<CmObject>::share (medium.get ())};

	// The insert target is a lambda without captures, so it can reach the list only because this
	// is static. It is cleared since a static outlives one run of the test.
	static std::vector<IPtr<GAction>> sent;
	sent.clear ();
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Cursor", items, false, 0), 0); // no window
	auto previous = PPool::setInsertTarget ([] (MRoot&, FMessage* message) {
		auto* action = FCast<GAction> (message->getCmObject ("Action"));
		sent.push_back (IPtr<GAction>::share (action));
	});
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Cursor", {}, false, 0), 0);
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Cursor", items, true, 0), 1);
	EXPECT_TRUE (sent.empty ()); // checking sends nothing
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Cursor", items, false, 0), 1);
	// Origin 7200 with the project starting at 3600 gives position 3600, checked below. A start of
	// 9000 lies after the origin, so the next insert is refused and sends nothing; hence two
	// actions in all.
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Origin", items, false, 3600), 1);
	auto refusal = PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) { return 1; });
	EXPECT_EQ (PPool::insertIntoProject (own.get (), "Insert into Project at Origin", items, false, 9000), -1);
	PPool::setAlertHook (refusal);
	PPool::setInsertTarget (previous);

	ASSERT_EQ (sent.size (), 2u);
	EXPECT_EQ (sent[0]->getCategory ().compare (ConstString ("Edit")), 0);
	EXPECT_EQ (sent[0]->getName ().compare (ConstString ("Insert")), 0);
	EXPECT_EQ (sent[0]->getIntAttribute ("SelectedTrack"), 1);
	EXPECT_EQ (sent[0]->getObjectAttribute ("Time"), nullptr); // the window chooses the cursor
	auto* matrix = FCast<MTransferMatrix> (sent[1]->getObjectAttribute ("Transfer"));
	ASSERT_TRUE (matrix);
	ASSERT_EQ (matrix->countMediaEvents (), 1);
	EXPECT_DOUBLE_EQ (matrix->getMediaEvent (0)->position, 3600);
	EXPECT_EQ (matrix->getMediaEvent (0)->index, -1);
	EXPECT_TRUE (sent[1]->getObjectAttribute ("Time"));
}

} // namespace
