/*
 * Runs the auto save against real files in a temporary folder and judges it by the folder's names
 * and the files' bytes. Time is passed to step as plain numbers, so no test waits. Failures are
 * injected through the project writer's fault hook, which reaches the running test's AsFaultState
 * through a global pointer. The fixture supplies the project, the writer and the recorded dialogs;
 * a test that installs the hook also has to remove it.
 */
#include "app/project/autosave.h"

#include "app/project/projecttestsupport.h"
#include "platform/headless/headlesseventhandler.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;

// A file that cannot be opened gives an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string asFileBytes (const std::filesystem::path& path)
{
	std::ifstream in (path, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

void asWriteFile (const std::filesystem::path& path, const std::string& bytes)
{
	// The stream is a temporary: it replaces the old content and is flushed and closed at the end
	// of this statement, before the code under test looks at the file.
	std::ofstream (path, std::ios::binary) << bytes;
}

// "Song.bak" for 1, else "Song-NN.bak".
std::string asBackupName (const std::string& stem, int number)
{
	char suffix[16];
	std::snprintf (suffix, sizeof (suffix), "-%02d", number);
	return stem + (number <= 1 ? std::string () : std::string (suffix)) + ".bak";
}

// What the fault hook saw: the newest backup's bytes at each stage.
struct AsFaultState
{
	// While this is empty the hook records nothing.
	std::filesystem::path watched;
	std::vector<std::string> seen;
	// With error left at 0 the hook lets every stage pass, whatever stage is named here.
	int32 failStage = 0;
	int32 error = 0;
};
// The hook gets only a stage and a text, so it finds the test's state here. It points to a local
// of the test, and the fixture clears it before and after each one.
AsFaultState* gAsFaults = nullptr;
int32 asFaultHook (int32 stage, const char8*)
{
	if (!gAsFaults)
		return 0;
	if (!gAsFaults->watched.empty ())
		gAsFaults->seen.push_back (std::filesystem::exists (gAsFaults->watched) ? asFileBytes (gAsFaults->watched)
		                                                                         : std::string ("<none>"));
	return stage == gAsFaults->failStage ? gAsFaults->error : 0;
}

// The scope is declared first and therefore destroyed last, after the folder and the version are
// gone.
struct AutoSaveTest : ::testing::Test
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	IPtr<PAppVersion> version = testVersion ();
	AutoSaveTest () { gAsFaults = nullptr; }
	~AutoSaveTest () override { gAsFaults = nullptr; }

	ProjectWriteOptions options ()
	{
		ProjectWriteOptions written;
		// A borrowed pointer: the fixture's version member keeps the object alive while the
		// options are used.
		written.version = version.get ();
		written.programName.assign (u"Velora Dozu Version 1.1.1");
		return written;
	}
	AutoSave::Writer writer ()
	{
		// The writer captures the fixture, so it must not be kept beyond the test.
		return [this] (PArrangement& document, FNPath& path) { return writeProjectFile (document, path, options ()); };
	}
	// A project saved as Song.vxpr in the folder.
	IPtr<PArrangement> savedSong ()
	{
		// The folder becomes the project's working folder, which is where backups go while there
		// is no file yet.
		IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
		IPtr<FNPath> path = cliptest::nativePath (folder.file ("Song.vxpr"));
		EXPECT_TRUE (writeProjectFile (*document, *path, options ()));
		return document;
	}
	std::vector<std::u16string>& asked () { return scope.dialogs.asked; }
};

} // namespace

// Follows one mark through the whole cycle: started at 5000, due at 65000, found unchanged at
// 125000, due again at 195000. Each limit is tried one millisecond early and then exactly.
TEST_F (AutoSaveTest, WritesAtTheIntervalNeverTheProjectFileAndWaitsLongerWhenUnchanged)
{
	IPtr<PArrangement> document = savedSong ();
	const std::string project = asFileBytes (folder.file ("Song.vxpr"));
	const AutoSave::Settings settings{60000, 3};
	std::vector<PArrangement*> list{document.get ()};
	// 0 makes the first step start the interval instead of saving.
	document->setAutoSaveMark (0);
	document->setModified ();

	AutoSave::step (list, 5000, settings, writer ()); // the mark starts
	AutoSave::step (list, 5000 + 59999, settings, writer ());
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Song.vxpr"});
	AutoSave::step (list, 5000 + 60000, settings, writer ());
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Song.bak", "Song.vxpr"}));
	EXPECT_EQ (asFileBytes (folder.file ("Song.vxpr")), project);
	ASSERT_TRUE (document->getPath ());
	EXPECT_EQ (document->getPath ()->fullPath (), cliptest::nativePath (folder.file ("Song.vxpr"))->fullPath ());
	// The auto save does not make the project look saved.
	EXPECT_TRUE (document->hasUnsavedChanges (false));
	// With true the question also takes the auto save into account, which is what step asks; with
	// false only the project file counts.
	EXPECT_FALSE (document->hasUnsavedChanges (true));

	// Unchanged since the auto save: the next check comes 10 s plus one
	// interval later.
	const int64 checked = 5000 + 120000;
	AutoSave::step (list, checked, settings, writer ());
	EXPECT_EQ (document->getAutoSaveMark (), checked + AutoSave::kUnchangedDelay);
	// Changed again during the longer wait: the change alone does not bring the next backup
	// forward.
	document->setModified ();
	AutoSave::step (list, checked + AutoSave::kUnchangedDelay + 59999, settings, writer ());
	EXPECT_FALSE (std::filesystem::exists (folder.file ("Song-02.bak")));
	AutoSave::step (list, checked + AutoSave::kUnchangedDelay + 60000, settings, writer ());
	EXPECT_TRUE (std::filesystem::exists (folder.file ("Song-02.bak")));
	EXPECT_EQ (asFileBytes (folder.file ("Song.vxpr")), project);
	EXPECT_TRUE (asked ().empty ());
}

TEST_F (AutoSaveTest, RotationKeepsTheSetNumberAndMovesEachCopyOneUp)
{
	struct Case
	{
		int32 keep;
		int existing;
		int remaining;
	};
	// Covers a full sequence, one with room, one longer than the number to keep, a single kept
	// copy with one or several present, and no backup at all. For {3, 5, 3} the copies 03 to 05
	// are deleted and the first two move up.
	const Case cases[] = {{10, 10, 10}, {10, 3, 4}, {3, 5, 3}, {1, 1, 1}, {1, 4, 1}, {2, 0, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "keep " << c.keep << ", existing " << c.existing);
		// A folder for each case, so that no numbered file of the case before joins the sequence.
		vdtest::TempFolder local;
		IPtr<PArrangement> document = makeProject (1, local.path ().string ());
		IPtr<FNPath> path = cliptest::nativePath (local.file ("Song.vxpr"));
		ASSERT_TRUE (writeProjectFile (*document, *path, options ()));
		for (int n = 1; n <= c.existing; n++)
			asWriteFile (local.path () / asBackupName ("Song", n), "old" + std::to_string (n));
		IPtr<FNPath> backup = AutoSave::getBackupPath (*document, false);
		ASSERT_TRUE (backup);
		document->setModified ();
		ASSERT_TRUE (AutoSave::saveBackup (*document, *backup, c.keep, writer ()));

		std::vector<std::string> expected{"Song.vxpr"};
		for (int n = 1; n <= c.remaining; n++)
			expected.push_back (asBackupName ("Song", n));
		std::sort (expected.begin (), expected.end ());
		EXPECT_EQ (projecttest::folderNames (local.path ()), expected);
		const std::string newest = asFileBytes (local.path () / "Song.bak");
		EXPECT_FALSE (newest.empty ());
		// rfind with position 0 can match only at the start, so this says that the newest file is
		// not one of the old copies.
		EXPECT_EQ (newest.rfind ("old", 0), std::string::npos);
		// Each remaining copy must hold the content of the number below it: "Song-02.bak" now
		// reads "old1".
		for (int n = 2; n <= c.remaining; n++)
			EXPECT_EQ (asFileBytes (local.path () / asBackupName ("Song", n)), "old" + std::to_string (n - 1));
	}
}

TEST_F (AutoSaveTest, WithOneToKeepTheOldBackupSurvivesUntilTheNewOneIsWhole)
{
	IPtr<PArrangement> document = savedSong ();
	asWriteFile (folder.path () / "Song.bak", "previous");
	IPtr<FNPath> backup = AutoSave::getBackupPath (*document, false);
	AsFaultState faults;
	// The hook reads the old backup while the staging file is being written, which shows that the
	// old one is replaced only afterwards.
	faults.watched = folder.path () / "Song.bak";
	gAsFaults = &faults;
	ProjectWriteFaults::hook () = asFaultHook;
	document->setModified ();
	ASSERT_TRUE (AutoSave::saveBackup (*document, *backup, 1, writer ()));
	ProjectWriteFaults::hook () = nullptr;
	// At every stage of the write the old copy was still there, whole.
	ASSERT_EQ (faults.seen.size (), 2u);
	// The writer called the hook at two stages, and one record was made at each.
	EXPECT_EQ (faults.seen[0], "previous");
	EXPECT_EQ (faults.seen[1], "previous");
	EXPECT_NE (asFileBytes (folder.path () / "Song.bak"), "previous");
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Song.bak", "Song.vxpr"}));

	// A write that fails leaves every backup as it was.
	asWriteFile (folder.path () / "Song.bak", "previous");
	asWriteFile (folder.path () / "Song-02.bak", "older");
	// Resets the same object, so gAsFaults stays valid; the watched path is now empty and nothing
	// more is recorded.
	faults = {};
	faults.failStage = ProjectWriteFaults::kBeforeRename;
	faults.error = ENOSPC;
	ProjectWriteFaults::hook () = asFaultHook;
	EXPECT_FALSE (AutoSave::saveBackup (*document, *backup, 2, writer ()));
	ProjectWriteFaults::hook () = nullptr;
	// The exact list also proves that no staging file was left behind.
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Song-02.bak", "Song.bak", "Song.vxpr"}));
	EXPECT_EQ (asFileBytes (folder.path () / "Song.bak"), "previous");
	EXPECT_EQ (asFileBytes (folder.path () / "Song-02.bak"), "older");
	EXPECT_EQ (document->getPath ()->fullPath (), cliptest::nativePath (folder.file ("Song.vxpr"))->fullPath ());
}

// Three failures give one message, a success ends the silence, and two more failures give the
// second message.
TEST_F (AutoSaveTest, AFailedAutoSaveIsToldOnceAndTriedAgainLater)
{
	IPtr<PArrangement> document = savedSong ();
	const AutoSave::Settings settings{1000, 10};
	std::vector<PArrangement*> list{document.get ()};
	AsFaultState faults;
	faults.failStage = ProjectWriteFaults::kWritten;
	faults.error = ENOSPC;
	gAsFaults = &faults;
	ProjectWriteFaults::hook () = asFaultHook;
	// Not 0, which would only start the interval: from 1 the document is due at 1001.
	document->setAutoSaveMark (1);
	document->setModified ();
	for (int64 now : {1001, 2001, 3001})
	{
		AutoSave::step (list, now, settings, writer ());
		// A failure moves the mark as well, so the next attempt waits a whole interval.
		EXPECT_EQ (document->getAutoSaveMark (), now);
		// The changes are in no file: the project still looks changed.
		EXPECT_TRUE (document->hasUnsavedChanges (true));
	}
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_NE (asked ()[0].find (u"Auto Save failed, because:\n"), std::u16string::npos);
	// The reason is the system's text for the injected ENOSPC, carried from the writer through the
	// save context.
	EXPECT_NE (asked ()[0].find (u"This disk is full."), std::u16string::npos);
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Song.vxpr"});

	// The disk has room again: the next interval writes the backup.
	ProjectWriteFaults::hook () = nullptr;
	// This success clears the failed flag, without which the failure at 5001 would stay untold.
	AutoSave::step (list, 4001, settings, writer ());
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Song.bak", "Song.vxpr"}));
	// A later failure is told again, once.
	ProjectWriteFaults::hook () = asFaultHook;
	for (int64 now : {5001, 6001})
	{
		// Needed after the good backup at 4001: an unchanged document would be put off and the
		// writer not called.
		document->setModified ();
		AutoSave::step (list, now, settings, writer ());
	}
	EXPECT_EQ (asked ().size (), 2u);
}

// The project has no file at first, so its backups carry the title and lie in the working folder.
// After the first save they take the file's names, around a backup that is already there.
TEST_F (AutoSaveTest, AnUntitledProjectsBackupsFollowItsFileWithoutReplacingAny)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	const std::string title = String (document->GDocument::getTitle ()).text8 ();
	const AutoSave::Settings settings{1000, 10};
	std::vector<PArrangement*> list{document.get ()};
	document->setAutoSaveMark (1);
	for (int64 now : {1001, 2001})
	{
		// The first backup leaves nothing new for the auto save, so the second needs another
		// change.
		document->setModified ();
		AutoSave::step (list, now, settings, writer ());
	}
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{title + "-02.bak", title + ".bak"}));
	EXPECT_FALSE (document->getPath ());
	const std::string newest = asFileBytes (folder.path () / (title + ".bak"));
	const std::string older = asFileBytes (folder.path () / (title + "-02.bak"));

	// Another project's backup holds the file's first name already.
	asWriteFile (folder.path () / "Song.bak", "theirs");
	// Taken before the project gets its file, then handed to renameBackups as the old place of the
	// copies.
	IPtr<FNPath> titleBackup = AutoSave::getBackupPath (*document, true);
	ASSERT_TRUE (titleBackup);
	IPtr<FNPath> path = cliptest::nativePath (folder.file ("Song.vxpr"));
	ASSERT_TRUE (writeProjectFile (*document, *path, options ()));
	AutoSave::renameBackups (*document, *titleBackup);
	EXPECT_EQ (projecttest::folderNames (folder.path ()),
	           (std::vector<std::string>{"Song-02.bak", "Song-03.bak", "Song.bak", "Song.vxpr"}));
	EXPECT_EQ (asFileBytes (folder.path () / "Song.bak"), "theirs");
	EXPECT_EQ (asFileBytes (folder.path () / "Song-02.bak"), older);
	// The older copy goes first and finds "Song-02.bak" free. The newest then finds "Song.bak"
	// taken and gets the next free name, "Song-03.bak".
	EXPECT_EQ (asFileBytes (folder.path () / "Song-03.bak"), newest);
}

TEST_F (AutoSaveTest, TheMarkDoesNotWrapPast32BitsOfMilliseconds)
{
	IPtr<PArrangement> document = savedSong ();
	const AutoSave::Settings settings{60000, 10};
	std::vector<PArrangement*> list{document.get ()};
	// One second below 2^32, so the interval of 60000 ends beyond the 32-bit range; a mark cut to
	// 32 bits would miss these limits.
	const int64 start = (int64 (1) << 32) - 1000;
	document->setAutoSaveMark (start);
	document->setModified ();
	AutoSave::step (list, start + 59999, settings, writer ());
	EXPECT_FALSE (std::filesystem::exists (folder.file ("Song.bak")));
	AutoSave::step (list, start + 60000, settings, writer ());
	EXPECT_TRUE (std::filesystem::exists (folder.file ("Song.bak")));
	EXPECT_EQ (document->getAutoSaveMark (), start + 60000);

	// The clock itself runs on across the tick count's wrap.
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	platform.setClock (0xFFFFFF00u);
	// Read after the clock was set, so the jump to the new value is already counted and only the
	// advance is measured.
	const int64 before = AutoSave::milliseconds ();
	platform.advance (0x300);
	// The tick count went from 0xFFFFFF00 to 0x200, yet the sum grew by just 0x300.
	EXPECT_EQ (AutoSave::milliseconds () - before, 0x300);
}

TEST_F (AutoSaveTest, ARevertDiscardsOnlyBackupsNewerThanTheFile)
{
	IPtr<PArrangement> document = savedSong ();
	asWriteFile (folder.path () / "Song.bak", "newer");
	asWriteFile (folder.path () / "Song-02.bak", "older");
	const auto fileTime = std::filesystem::last_write_time (folder.file ("Song.vxpr"));
	// The times are set by hand, 30 seconds either way, because files written in quick succession
	// could not be told apart reliably.
	std::filesystem::last_write_time (folder.path () / "Song.bak", fileTime + std::chrono::seconds (30));
	std::filesystem::last_write_time (folder.path () / "Song-02.bak", fileTime - std::chrono::seconds (30));
	AutoSave::discardNewerBackups (*document);
	// "Song-02.bak" is older than the file and stays, although the newer copy before it in the
	// sequence was deleted.
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Song-02.bak", "Song.vxpr"}));
}
