/*
 * Tests the native file system against real files, and the archive location helpers against plain
 * strings. The tests of the NativeFiles fixture each work in a temporary folder of their own: they
 * set up files with small helpers, call the file system and then read the disk back independently
 * of it. Changes the file system reports go through a sink function into one shared list, which
 * tests clear just before the step whose notices they count. The remaining tests need no folder
 * and run tables of inputs and expected results.
 */
#include "storage/fnfilesystem.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/sysfolders.h"
#include "storage/ffilestream.h"
#include "storage/uprogresshook.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vdtest::utf8;
using vdtest::wide;

namespace {

// One reported change, kept as UTF-8 text so that it can be compared with at () and outlives the
// path objects passed to the sink.
struct Notice
{
	int32 kind;
	std::string path;
	std::string other;
};
// At namespace scope because the sink is a plain function without a context argument. It outlives
// the single test, so SetUp has to empty it.
std::vector<Notice> notices;

// A null path is stored as an empty string. The second path matters for renames, where it holds
// the old location.
void recordNotice (int32 kind, const FPath* path, const FPath* other)
{
	notices.push_back ({kind, path ? utf8 (path->fullPath ()) : "", other ? utf8 (other->fullPath ()) : ""});
}

// A temporary folder; the change notices of the native file system are
// recorded while a test runs.
class NativeFiles : public ::testing::Test
{
protected:
	// The temporary folder is a member and so already exists here; its creation is not recorded.
	void SetUp () override
	{
		notices.clear ();
		FNFileSystem::setChangeSink (recordNotice);
	}
	// Runs before the members are destroyed, so the removal of the temporary folder no longer
	// reaches the sink.
	void TearDown () override { FNFileSystem::setChangeSink (nullptr); }

	std::string at (const std::string& name) const { return temp.file (name); }
	// The kind is what the caller claims, not what is on disk. Several tests pass a kind that does
	// not fit on purpose, to see whether the file system looks for itself.
	FNPath path (const std::string& name, int16 kind = FPath::kFile) const
	{
		return FNPath (wide (at (name).c_str ()).text16 (), kind);
	}
	void write (const std::string& name, const std::string& content) const
	{
		// The temporary stream is destroyed at the end of the statement, which flushes and closes
		// the file before the next line of a test runs. Missing parent folders are not made, so
		// they have to exist first.
		std::ofstream (at (name), std::ios::binary) << content;
	}
	std::string read (const std::string& name) const { return vdtest::readFile (at (name)); }
	// Uses lstat so that a dangling link counts as present; stat would follow the link and report
	// nothing there.
	bool present (const std::string& name) const
	{
		struct stat info;
		return ::lstat (at (name).c_str (), &info) == 0;
	}

	// The one shared instance, so its state carries over from test to test; only the folder below
	// is new each time.
	FNFileSystem& fs = FNFileSystem::instance ();
	vdtest::TempFolder temp;
};

// Cancels once the value passes a limit.
class CancellingHook : public UProgressHook
{
public:
	// Sets the flag at the first value above zero, so a copy is stopped after it has begun and not
	// before. The flag is tested for null because it is there only while an operation has attached
	// one.
	void setValue (int32 newValue) override
	{
		UProgressHook::setValue (newValue);
		if (newValue > 0 && cancelFlag)
			*cancelFlag = true;
	}
};

} // namespace

TEST (FNFileSystemErrors, CodesAndTexts)
{
	struct Case
	{
		int32 error;
		int32 code;
		const char* text;
	};
	// Positive numbers are errno values, negative ones are a separate set of system codes that
	// have texts of their own. The two sets share texts: ENOSPC and -34 both give the full disk
	// message.
	const Case cases[] = {
	    {0, 0, "No error occurred."},
	    {EPERM, -2006, "This operation is not allowed."},
	    {EACCES, -2006, "This operation is not allowed."},
	    {ENOENT, -2002, "The file/folder could not be found at this location."},
	    {EIO, -2001, "A reading/writing error occurred. This disk is not working normaly."},
	    {ENOSPC, -2004, "This disk is full."},
	    {EROFS, -2005, "This disk is read only."},
	    {ENAMETOOLONG, -2003, "This name is too long."},
	    {-43, -2000, "The file/folder could not be found at this location."},
	    {-34, -2000, "This disk is full."},
	    {-61, -2000, "This operation is not allowed."},
	    {-39, -2000, "No error occurred."},
	    {-9999, -2000, "An unexpected error occurred. The system's description is: "},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.error);
		// Negative numbers are no errno values, so only their text is checked and the code in
		// their rows is not compared.
		if (c.error >= 0)
		{
			EXPECT_EQ (FNFileSystem::errorCodeFromErrno (c.error), c.code);
		}
		String text;
		FNFileSystem::getErrorText (c.error, text);
		EXPECT_EQ (utf8 (text), c.text);
	}
	// An errno without a mapping of its own falls back to the general code -2000, and its text
	// gets the description from strerror appended. For -9999 above, nothing follows the colon.
	EXPECT_EQ (FNFileSystem::errorCodeFromErrno (EBUSY), -2000);
	String busy;
	FNFileSystem::getErrorText (EBUSY, busy);
	EXPECT_EQ (utf8 (busy), std::string ("An unexpected error occurred. The system's description is: ") +
	                            std::strerror (EBUSY));
}

TEST (FNFileSystemNames, LegalNamesAndFolderTexts)
{
	struct Case
	{
		const char* name;
		char16 replacement;
		bool trim;
		const char* result;
		bool changed;
	};
	// With replacement 0 the illegal characters become underscores: " a/b*c? " turns into "a_b_c_"
	// once the outer spaces are trimmed. Without trimming the spaces stay, as in " a-b-c- ".
	// Spaces inside a name are legal, and the return value tells whether the name was altered.
	const Case cases[] = {
	    {" a/b*c? ", 0, true, "a_b_c_", true},
	    {" a/b*c? ", u'-', false, " a-b-c- ", true},
	    {"Take 1.wav", 0, true, "Take 1.wav", false},
	    {"  x  ", 0, true, "x", true},
	};
	FNFileSystem& fs = FNFileSystem::instance ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		String name = wide (c.name);
		EXPECT_EQ (fs.makeLegalName (name, c.replacement, c.trim), c.changed);
		EXPECT_EQ (utf8 (name), c.result);
	}
	String longName = wide (std::string (1500, 'n').c_str ());
	// Cutting an overlong name counts as a change too: 1500 characters are reduced to 1024
	// although each of them is legal.
	EXPECT_TRUE (fs.makeLegalName (longName, 0, false));
	EXPECT_EQ (longName.length (), 1024);

	// Folder texts keep their slashes. With replacement 0 each illegal character has its own
	// substitute, here '*' becomes 'x' and '?' becomes 'S'; a given replacement is used for both.
	String folder = wide ("/a*/b?/");
	EXPECT_TRUE (FNFileSystem::makeLegalPathChars (folder, 0));
	EXPECT_EQ (utf8 (folder), "/ax/bS/");
	String other = wide ("/a*/b?/");
	EXPECT_TRUE (FNFileSystem::makeLegalPathChars (other, u'_'));
	EXPECT_EQ (utf8 (other), "/a_/b_/");

	// Both rules meet in a full path: the folder part is treated as folder text ("Sessions?"
	// becomes "SessionsS"), the last part as a name that is trimmed and gets underscores.
	FNPath path (u"/Sessions?/ my*take ", FPath::kFile);
	path.makeLegalName (0);
	EXPECT_EQ (utf8 (path.fullPath ()), "/SessionsS/my_take");
}

TEST_F (NativeFiles, CreateFolderMakesTheMissingParents)
{
	// Given a file path, createFolder makes the folders leading to it, but not the file.
	FNPath file = path ("a/b/c/file.txt");
	EXPECT_TRUE (fs.createFolder (file));
	EXPECT_TRUE (file.isFile ()); // the file path itself is untouched
	// Claimed to be a file on purpose: folderExists finds a folder on disk and corrects the kind
	// in the path object.
	FNPath folder = path ("a/b/c", FPath::kFile);
	EXPECT_TRUE (fs.folderExists (folder));
	EXPECT_TRUE (folder.isFolder ());
	// Asserted, since the loop below indexes three entries. Parents are reported before their
	// children, as they have to be made in that order.
	ASSERT_EQ (notices.size (), 3u);
	const char* created[] = {"a", "a/b", "a/b/c"};
	for (size_t i = 0; i < 3; i++)
	{
		EXPECT_EQ (notices[i].kind, FNFileSystem::kChangeCreated);
		EXPECT_EQ (notices[i].path, at (created[i]));
	}
	FNPath again = path ("a/b/c", FPath::kFolder);
	EXPECT_TRUE (fs.createFolder (again)); // an existing folder is fine
	FNPath bare (u"x", FPath::kFolder);
	EXPECT_FALSE (fs.createFolder (bare)); // no folder part
}

TEST_F (NativeFiles, StreamsWriteReadAndReportChanges)
{
	// The folder "new" does not exist yet; createStream has to make it.
	FNPath file = path ("new/take.bin");
	int32 error = 0;
	FStream* out = fs.createStream (file, kStreamWrite, &error);
	ASSERT_NE (out, nullptr);
	EXPECT_EQ (out->writeRaw ("hello", 5), 5);
	// Drops the notices from creating the folder and the file, so that the count below covers the
	// closing alone.
	notices.clear ();
	EXPECT_TRUE (fs.closeStream (out));
	ASSERT_EQ (notices.size (), 1u); // a written file is reported once
	EXPECT_EQ (notices[0].kind, FNFileSystem::kChangeCreated);
	EXPECT_EQ (read ("new/take.bin"), "hello");
	EXPECT_TRUE (fs.fileExists (file));
	EXPECT_EQ (fs.getFileSize (file), 5);

	notices.clear ();
	FStream* in = fs.openStream (file, kStreamRead, &error);
	ASSERT_NE (in, nullptr);
	char buffer[8] = {};
	// Asks for 8 bytes of a 5 byte file: a short read returns the number of bytes actually read.
	EXPECT_EQ (in->readRaw (buffer, 8), 5);
	EXPECT_EQ (fs.getStreamSize (in), 5);
	fs.closeStream (in);
	EXPECT_TRUE (notices.empty ()); // reading changes nothing

	FNPath missing = path ("missing.bin");
	EXPECT_EQ (fs.openStream (missing, kStreamRead, &error), nullptr);
	// The error argument receives the raw errno, not the -2000 range code that errorCodeFromErrno
	// would make of it.
	EXPECT_EQ (error, ENOENT);
	FNPath folder = path ("new", FPath::kFolder);
	EXPECT_EQ (fs.openStream (folder, kStreamRead, &error), nullptr); // folders are not opened
	// The same existing file as before, but held in the base path class; the type of the path
	// object alone makes the call fail.
	FPath plain (wide (at ("new/take.bin").c_str ()), FPath::kFile);
	EXPECT_EQ (fs.openStream (plain, kStreamRead, nullptr), nullptr); // only native paths

	EXPECT_TRUE (fs.deleteFile (file));
	EXPECT_FALSE (fs.fileExists (file));
	EXPECT_FALSE (fs.deleteFile (file));
}

TEST_F (NativeFiles, MoveNeverOverwrites)
{
	write ("source.wav", "source");
	write ("taken.wav", "taken");
	// The target is never created, so opening the link fails although its name is taken. An
	// existence check by opening would miss it.
	ASSERT_EQ (::symlink (at ("nowhere").c_str (), at ("dangling.wav").c_str ()), 0);

	FNPath source = path ("source.wav");
	// An existing destination, readable or not (a dangling link cannot be
	// opened), is never replaced.
	for (const char* destination : {"taken.wav", "dangling.wav"})
	{
		SCOPED_TRACE (destination);
		EXPECT_FALSE (fs.moveElement (source, path (destination), true));
	}
	EXPECT_EQ (read ("taken.wav"), "taken");
	EXPECT_TRUE (present ("dangling.wav"));

	EXPECT_FALSE (fs.moveElement (source, path ("missing/moved.wav"), false)); // no such folder
	FNPath destination = path ("moved.wav");
	EXPECT_TRUE (fs.moveElement (source, destination, true));
	// The last argument asks for the source path to follow the file. The refused moves above
	// passed true as well and must have left it alone, or this move would not find its source.
	EXPECT_TRUE (source.isEqual (&destination)); // updatePath
	EXPECT_EQ (read ("moved.wav"), "source");
	EXPECT_FALSE (present ("source.wav"));
}

TEST_F (NativeFiles, MovesAcrossVolumesRemoveTheSourceOnlyAfterAWholeCopy)
{
	// A temporary folder on another volume, when the shared-memory file
	// system is one.
	std::unique_ptr<vdtest::TempFolder> elsewhere;
	const char* tmp = std::getenv ("TMPDIR");
	// Copied before setenv, which may invalidate the text that getenv returned. Afterwards the
	// pointer is only tested for null, to tell an unset variable from an empty one.
	const std::string savedTmp = tmp ? tmp : "";
	::setenv ("TMPDIR", "/dev/shm", 1);
	// If no folder can be made there, the pointer stays null and the test is skipped further down.
	try
	{
		elsewhere = std::make_unique<vdtest::TempFolder> ();
	}
	catch (...)
	{
	}
	// Restored at once, before the checks that may leave the test early, because the environment
	// is shared by the whole process.
	tmp ? ::setenv ("TMPDIR", savedTmp.c_str (), 1) : ::unsetenv ("TMPDIR");
	struct stat here, there;
	// Equal device numbers mean one volume, where a plain rename could do the move and the copying
	// would go untested.
	if (!elsewhere || ::stat (temp.path ().c_str (), &here) != 0 ||
	    ::stat (elsewhere->path ().c_str (), &there) != 0 || here.st_dev == there.st_dev)
		GTEST_SKIP () << "no second volume for temporary files";

	write ("take.wav", "recorded take");
	FNPath source = path ("take.wav");
	FNPath destination (wide (elsewhere->file ("take.wav").c_str ()).text16 (), FPath::kFile);
	{
		// The copy cannot be completed (the disk is full): the take stays.
		vdtest::FileSizeLimit limit (4);
		// The take has 13 bytes, so a limit of 4 stops the copy partway. The limit ends with this
		// block, which lets the second move write the whole file.
		ASSERT_TRUE (limit.isActive ());
		EXPECT_FALSE (fs.moveElement (source, destination, true));
	}
	EXPECT_EQ (read ("take.wav"), "recorded take");
	// The incomplete copy has to be gone, otherwise the second move would find its destination
	// taken.
	EXPECT_FALSE (fs.fileExists (destination));
	EXPECT_EQ (utf8 (source.fullPath ()), at ("take.wav"));

	notices.clear ();
	EXPECT_TRUE (fs.moveElement (source, destination, true));
	EXPECT_FALSE (present ("take.wav"));
	EXPECT_EQ (vdtest::readFile (elsewhere->file ("take.wav")), "recorded take");
	EXPECT_TRUE (source.isEqual (&destination)); // updatePath
	ASSERT_EQ (notices.size (), 2u);
	// The order matters: the copy is reported before the source is removed, so a listener sees the
	// take in at least one place throughout.
	EXPECT_EQ (notices[0].kind, FNFileSystem::kChangeCreated);
	EXPECT_EQ (notices[0].path, elsewhere->file ("take.wav"));
	EXPECT_EQ (notices[1].kind, FNFileSystem::kChangeRemoved);
	EXPECT_EQ (notices[1].path, at ("take.wav"));
}

TEST_F (NativeFiles, CopyNeverOverwritesAndCopiesIntoFolders)
{
	write ("take.wav", "abc");
	::mkdir (at ("Backup").c_str (), 0700);
	ASSERT_EQ (::symlink (at ("nowhere").c_str (), at ("dangling.wav").c_str ()), 0);
	FNPath source = path ("take.wav");

	// The destination is a folder, so the copy goes into it under the source's name. The returned
	// path belongs to the caller, hence the adoption.
	IPtr<FPath> copy = adoptPtr (fs.copyElement (source, path ("Backup", FPath::kFolder), nullptr, nullptr));
	ASSERT_TRUE (copy);
	EXPECT_EQ (utf8 (copy->fullPath ()), at ("Backup/take.wav"));
	EXPECT_EQ (read ("Backup/take.wav"), "abc");
	// Once more into the same folder: the file is there, nothing is copied.
	EXPECT_EQ (fs.copyElement (source, path ("Backup", FPath::kFolder), nullptr, nullptr), nullptr);
	// Writing through the link would create "nowhere"; the copy is refused and the link itself
	// stays.
	EXPECT_EQ (fs.copyElement (source, path ("dangling.wav"), nullptr, nullptr), nullptr);
	EXPECT_TRUE (fs.isSymbolicLink (path ("dangling.wav")));
	EXPECT_EQ (fs.copyElement (source, path ("NoSuchFolder", FPath::kFolder), nullptr, nullptr), nullptr);
	// A folder as the source is refused; whole trees go through copyFolderContents.
	EXPECT_EQ (fs.copyElement (path ("Backup", FPath::kFolder), path ("x"), nullptr, nullptr), nullptr);
}

TEST_F (NativeFiles, CopyWithProgressCancelAndEmptyFiles)
{
	write ("empty.wav", "");
	UProgressHook hook;
	// An empty file still yields a path and a real, empty copy, so success cannot be judged by the
	// bytes moved.
	IPtr<FPath> empty = adoptPtr (FFileSystem::copyFileBetween (fs, path ("empty.wav"), fs, path ("empty copy.wav"),
	                                                            &hook, false, nullptr));
	ASSERT_TRUE (empty);
	EXPECT_EQ (read ("empty copy.wav"), "");
	EXPECT_EQ (hook.getMaximum (), 0); // no progress for an empty file
	EXPECT_FALSE (hook.isActive ());

	// Three pieces, so that progress is reported with data still left to copy and the canceller
	// can stop it in between.
	write ("big.wav", std::string (3 * FFileSystem::kCopyPieceSize, 'x'));
	CancellingHook canceller;
	EXPECT_EQ (FFileSystem::copyFileBetween (fs, path ("big.wav"), fs, path ("partial.wav"), &canceller, false, nullptr),
	           nullptr);
	EXPECT_FALSE (present ("partial.wav")); // a cancelled copy leaves nothing
	// The copy has detached its cancel flag again, so the hook keeps no pointer to it after the
	// call.
	EXPECT_EQ (canceller.getCancelFlag (), nullptr);

	UProgressHook progress;
	IPtr<FPath> full = adoptPtr (
	    FFileSystem::copyFileBetween (fs, path ("big.wav"), fs, path ("full.wav"), &progress, false, nullptr));
	ASSERT_TRUE (full);
	// Progress counts bytes, not pieces, and ends exactly at the maximum.
	EXPECT_EQ (progress.getValue (), 3 * FFileSystem::kCopyPieceSize);
	EXPECT_EQ (progress.getMaximum (), 3 * FFileSystem::kCopyPieceSize);

	write ("other.wav", "keep");
	EXPECT_EQ (FFileSystem::copyFileBetween (fs, path ("big.wav"), fs, path ("other.wav"), nullptr, false, nullptr),
	           nullptr);
	EXPECT_EQ (read ("other.wav"), "keep");
}

TEST_F (NativeFiles, RenameStaysInItsFolderAndKeepsOtherFiles)
{
	write ("a.wav", "a");
	write ("b.wav", "b");
	FNPath file = path ("a.wav");
	// A new name must be a single, non-empty name. Separators and ".." would take the file out of
	// its folder, and "b.wav" is already taken.
	for (const char* name : {"b.wav", "../escaped.wav", "sub/x.wav", "..", ""})
	{
		SCOPED_TRACE (name);
		EXPECT_FALSE (fs.renameElement (file, wide (name).text16 ()));
		// A refused rename leaves the path object as it was, which the next round and the
		// successful rename below depend on.
		EXPECT_EQ (utf8 (file.getName ()), "a.wav");
	}
	EXPECT_EQ (read ("b.wav"), "b");
	notices.clear ();
	EXPECT_TRUE (fs.renameElement (file, u"c.wav"));
	EXPECT_EQ (utf8 (file.fullPath ()), at ("c.wav"));
	EXPECT_EQ (read ("c.wav"), "a");
	ASSERT_EQ (notices.size (), 1u);
	EXPECT_EQ (notices[0].kind, FNFileSystem::kChangeRenamed);
	// The first path is the new location, the second the old one.
	EXPECT_EQ (notices[0].path, at ("c.wav"));
	EXPECT_EQ (notices[0].other, at ("a.wav"));
}

TEST_F (NativeFiles, CountingAndIterating)
{
	write ("one.wav", "1");
	write ("two.txt", "22");
	::mkdir (at ("sub").c_str (), 0700);
	write ("sub/a", "aaa");
	write ("sub/b", "b");
	write ("sub/c", "c");
	// An empty name stands for the temporary folder itself.
	FNPath folder = path ("", FPath::kFolder);

	struct Case
	{
		bool includeFolders;
		bool recursive;
		int32 count;
		int64 size;
	};
	// The top level holds two files of 1 + 2 = 3 bytes; "sub" adds three files of 3 + 1 + 1 = 5
	// bytes. Folders raise the count but not the size: all levels with folders give 5 + 1 = 6
	// entries and still 8 bytes.
	const Case cases[] = {{false, false, 2, 3}, {true, false, 3, 3}, {false, true, 5, 8}, {true, true, 6, 8}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (::testing::Message () << c.includeFolders << c.recursive);
		int64 size = 0;
		EXPECT_EQ (fs.countFiles (folder, c.includeFolders, c.recursive, &size), c.count);
		EXPECT_EQ (size, c.size);
	}

	// Entries: a file, a folder, a dangling link and a hidden file; "." and ".." never.
	ASSERT_EQ (::symlink (at ("nowhere").c_str (), at ("link").c_str ()), 0);
	write (".hidden", "h");
	FNFileIterator iterator (folder, false, false);
	int found = 0;
	while (FPath* entry = iterator.next ())
	{
		std::string name = utf8 (entry->getName ());
		SCOPED_TRACE (name);
		found++;
		// The folder text of an entry ends with exactly one slash, whether or not at ("") already
		// has one.
		EXPECT_EQ (utf8 (entry->getFolder ()), at ("") + (at ("").back () == '/' ? "" : "/"));
		if (name == "sub")
		{
			EXPECT_EQ (entry->getKind (), FPath::kFolder);
		}
		else if (name == "link")
		{
			// The kind describes the entry itself; a link is not reported as its target, which
			// does not even exist here.
			EXPECT_EQ (entry->getKind (), FPath::kLink);
		}
		else if (name == ".hidden")
		{
			EXPECT_FALSE (entry->isVisible ());
		}
		else
		{
			EXPECT_EQ (entry->getKind (), FPath::kFile);
			EXPECT_TRUE (entry->isVisible ());
			// The entries of this iterator are native paths, which the cast relies on. Their size
			// is available without asking the file system again.
			EXPECT_EQ (static_cast<FNPath*> (entry)->getCachedSize (), name == "one.wav" ? 1 : 2);
			EXPECT_EQ (utf8 (entry->getStoredFileType ().getShortExtension ()), name == "one.wav" ? "wav" : "txt");
		}
	}
	EXPECT_EQ (found, 5);
	EXPECT_EQ (iterator.current (), nullptr);
	iterator.reset ();
	// After the end there is no current entry; reset brings back the first one without a call to
	// next.
	EXPECT_NE (iterator.current (), nullptr);
	EXPECT_FALSE (fs.isFolderEmpty (folder));
	FNPath sub = path ("sub", FPath::kFolder);
	IPtr<FFileIterator> viaInterface = adoptPtr (fs.newIterator (sub, 0));
	ASSERT_TRUE (viaInterface);
	EXPECT_NE (viaInterface->next (), nullptr);
}

TEST_F (NativeFiles, RecursiveDeleteRemovesLinksNotTheirTargets)
{
	::mkdir (at ("keep").c_str (), 0700);
	write ("keep/precious.wav", "p");
	::mkdir (at ("trash").c_str (), 0700);
	::mkdir (at ("trash/deeper").c_str (), 0700);
	write ("trash/deeper/x", "x");
	// The link sits two levels down, so the recursion itself has to unlink it instead of
	// descending into "keep".
	ASSERT_EQ (::symlink (at ("keep").c_str (), at ("trash/deeper/to-keep").c_str ()), 0);

	FNPath trash = path ("trash", FPath::kFolder);
	EXPECT_FALSE (fs.deleteFolder (trash, false)); // not empty
	EXPECT_TRUE (fs.deleteFolder (trash, true));
	EXPECT_FALSE (present ("trash"));
	EXPECT_EQ (read ("keep/precious.wav"), "p");

	// Nor is a link given as the folder itself followed into its target.
	ASSERT_EQ (::symlink (at ("keep").c_str (), at ("alias").c_str ()), 0);
	// The call fails although recursion is asked for; deleting the target's contents through the
	// alias would lose files outside the given folder.
	EXPECT_FALSE (fs.deleteFolder (path ("alias", FPath::kFolder), true));
	EXPECT_EQ (read ("keep/precious.wav"), "p");
}

TEST_F (NativeFiles, FolderTrees)
{
	::mkdir (at ("src").c_str (), 0700);
	::mkdir (at ("src/a").c_str (), 0700);
	::mkdir (at ("src/a/b").c_str (), 0700);
	write ("src/top.wav", "t");
	write ("src/a/b/deep.wav", "d");
	::mkdir (at ("src/empty").c_str (), 0700);
	::mkdir (at ("src/empty/inner").c_str (), 0700);

	FNPath structure = path ("structure", FPath::kFolder);
	fs.createFolder (structure);
	EXPECT_TRUE (fs.copyFolderStructure (path ("src", FPath::kFolder), structure));
	EXPECT_TRUE (present ("structure/a/b"));
	EXPECT_TRUE (present ("structure/empty/inner"));
	EXPECT_FALSE (present ("structure/top.wav"));
	// A destination inside the source is not copied into itself.
	FNPath inside = path ("src/a/mirror", FPath::kFolder);
	// Here the destination lies in the tree being walked and does not exist beforehand. If the
	// walk picked up the folders it creates, it would nest "mirror" in itself again and again.
	EXPECT_TRUE (fs.copyFolderStructure (path ("src", FPath::kFolder), inside));
	EXPECT_TRUE (present ("src/a/mirror/a/b"));
	EXPECT_TRUE (present ("src/a/mirror/empty/inner"));
	EXPECT_FALSE (present ("src/a/mirror/a/mirror"));
	// The source has to be back in its first shape before it is copied below.
	EXPECT_TRUE (fs.deleteFolder (inside, true));

	FNPath copy = path ("copy", FPath::kFolder);
	fs.createFolder (copy);
	// A depth of -1 sets no limit. The depth of 1 further down copies "a" but nothing beneath it.
	EXPECT_TRUE (fs.copyFolderContents (path ("src", FPath::kFolder), copy, -1));
	EXPECT_EQ (read ("copy/a/b/deep.wav"), "d");
	EXPECT_EQ (read ("copy/top.wav"), "t");

	FNPath shallow = path ("shallow", FPath::kFolder);
	fs.createFolder (shallow);
	EXPECT_TRUE (fs.copyFolderContents (path ("src", FPath::kFolder), shallow, 1));
	EXPECT_TRUE (present ("shallow/a"));
	EXPECT_FALSE (present ("shallow/a/b"));

	// False means that files remain, not that nothing was done: "empty" is removed although it
	// held a subfolder, so the innermost folders have to go first.
	EXPECT_FALSE (fs.removeEmptySubfolders (path ("src", FPath::kFolder))); // files below
	EXPECT_FALSE (present ("src/empty"));
	EXPECT_TRUE (present ("src/a/b/deep.wav"));
}

TEST_F (NativeFiles, FileSizeTexts)
{
	struct Case
	{
		int64 size;
		int32 largestUnit;
		const char* text;
	};
	// The unit steps are 1024: 3500000 / 1048576 gives 3.338 MB. The last number caps the unit, so
	// with 2 the same size stays at 3500000 / 1024 = 3417.969 KB, and with 1 in bytes. A size of
	// exactly 1024 is still shown in bytes.
	const Case cases[] = {
	    {3500000, 4, "3.338 MB"},
	    {2000, 4, "1.953 KB"},
	    {3500000, 2, "3417.969 KB"},
	    {3500000, 1, "3500000 Bytes"},
	    {1000, 4, "1000 Bytes"}, // the byte count itself
	    {1024, 4, "1024 Bytes"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		write ("sized", "");
		// Extends the empty file to the wanted length, so no content has to be written.
		ASSERT_EQ (::truncate (at ("sized").c_str (), c.size), 0);
		String text;
		EXPECT_TRUE (fs.formatFileSize (path ("sized"), text, c.largestUnit));
		EXPECT_EQ (utf8 (text), c.text);
	}
	write ("zero", "");
	String text;
	// An empty file gives no size text; callers have to handle the false result.
	EXPECT_FALSE (fs.formatFileSize (path ("zero"), text, 4));
}

TEST_F (NativeFiles, PermissionsVolumesAndLinks)
{
	write ("file", "f");
	FNPath file = path ("file");
	EXPECT_TRUE (fs.setWritable (file, false));
	struct stat info;
	::stat (at ("file").c_str (), &info);
	EXPECT_EQ (info.st_mode & S_IWUSR, 0u);
	EXPECT_TRUE (fs.setWritable (file, true));
	EXPECT_TRUE (fs.isWritable (file));

	uint64 freeBytes = 0, totalBytes = 0;
	EXPECT_TRUE (fs.getVolumeSpace (file, &freeBytes, &totalBytes));
	EXPECT_GT (totalBytes, 0u);
	// The path does not exist; its volume is still found.
	IPtr<FNPath> root = adoptPtr (fs.getVolumeRoot (path ("not/there")));
	ASSERT_TRUE (root);
	EXPECT_TRUE (root->isFolder ());
	EXPECT_NE (fs.getVolumeKindName (fs.getVolumeKind (file)), nullptr);
	// A kind without a name gives null, so callers must check before using the text.
	EXPECT_EQ (fs.getVolumeKindName (64), nullptr);

	ASSERT_TRUE (FNFileSystem::createSymbolicLink (file, path ("link")));
	FNPath link = path ("link");
	EXPECT_TRUE (FNFileSystem::isSymbolicLink (link));
	// Rewrites the path object in place to the target. On something that is no link it returns
	// false.
	EXPECT_TRUE (FNFileSystem::resolveLink (link));
	EXPECT_EQ (utf8 (link.fullPath ()), at ("file"));
	FNPath plain = path ("file");
	EXPECT_FALSE (FNFileSystem::resolveLink (plain));

	::mkdir (at ("deep").c_str (), 0700);
	write ("deep/file", "second");
	CmArray found;
	// The array takes ownership of the paths that the search adds, so they are released with it.
	found.ownership = CmContainer::kOwns;
	EXPECT_TRUE (fs.findByName (u"file", path ("", FPath::kFolder), found));
	// The search goes into subfolders: "file" and "deep/file" match, while "link" does not,
	// although it points to one of them.
	EXPECT_EQ (found.size (), 2);
	CmArray none;
	none.ownership = CmContainer::kOwns;
	EXPECT_FALSE (fs.findByName (u"FILE", path ("", FPath::kFolder), none)); // exact names only

	FNPath mixed = path ("FILE");
	// Looks for an entry that differs only in upper and lower case and corrects the name in the
	// path object.
	EXPECT_TRUE (fs.matchNameCase (mixed));
	EXPECT_EQ (utf8 (mixed.getName ()), "file");

	EXPECT_TRUE (fs.isHidden (nullptr));
	FNPath profile (u"/a/.profile", FPath::kFile);
	EXPECT_TRUE (fs.isHidden (&profile));
	EXPECT_FALSE (fs.isHidden (&file));
	// Neither file is written in this test, so the answer comes from the path and not from any
	// content.
	EXPECT_FALSE (fs.isPlainFile (path ("edit.AAF")));
	EXPECT_TRUE (fs.isPlainFile (path ("edit.wav")));
}

TEST_F (NativeFiles, TrashKeepsBothItemsOfOneName)
{
	// Sends the trash into the temporary folder, away from the user's own. The override is shared
	// by the process and has to be reset with null, or later calls would use a folder that is
	// gone.
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, at ("share").c_str ());
	::mkdir (at ("share").c_str (), 0700);
	write ("Take.wav", "first");
	EXPECT_TRUE (fs.moveToTrash (path ("Take.wav")));
	write ("Take.wav", "second");
	EXPECT_TRUE (fs.moveToTrash (path ("Take.wav")));
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, nullptr);

	EXPECT_FALSE (present ("Take.wav"));
	EXPECT_EQ (read ("share/Trash/files/Take.wav"), "first");
	// The info file records where the item came from, which is what a later restore needs.
	EXPECT_NE (read ("share/Trash/info/Take.wav.trashinfo").find ("Path=" + at ("Take.wav")), std::string::npos);
	FNPath files = path ("share/Trash/files", FPath::kFolder);
	FNFileIterator iterator (files, false, true);
	int count = 0;
	while (FPath* entry = iterator.next ())
	{
		std::string name = utf8 (entry->getName ());
		count++;
		// The first item keeps its plain name; the second gets the time inserted before the
		// extension, so its file type is still recognisable.
		if (name != "Take.wav")
		{
			// "Take h-m-s.wav"
			EXPECT_EQ (name.rfind ("Take ", 0), 0u) << name;
			EXPECT_EQ (name.substr (name.size () - 4), ".wav");
			EXPECT_EQ (read ("share/Trash/files/" + name), "second");
		}
	}
	EXPECT_EQ (count, 2);
	EXPECT_FALSE (fs.moveToTrash (path ("Take.wav"))); // nothing left to move

	// A third and fourth of that name within the same second get a count.
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, at ("share").c_str ());
	// The time alone no longer tells these two apart when both fall into one second. If the clock
	// moves on between them, their names differ anyway and the test still holds.
	for (const char* text : {"third", "fourth"})
	{
		write ("Take.wav", text);
		EXPECT_TRUE (fs.moveToTrash (path ("Take.wav"))) << text;
	}
	SysFolders::setOverride (SysFolders::kUserApplicationSupport, nullptr);
	FNFileIterator again (files, false, true);
	count = 0;
	while (again.next ())
		count++;
	EXPECT_GE (count, 4);
}

TEST_F (NativeFiles, ReplaceFileSwapsInOneRenameWithinOneFolder)
{
	write ("old.wav", "old");
	write ("new.wav", "new");
	::mkdir (at ("Sub").c_str (), 0700);
	write ("Sub/other.wav", "other");
	::mkdir (at ("Folder").c_str (), 0700);
	EXPECT_FALSE (fs.replaceFile (path ("Sub/other.wav"), path ("old.wav"))); // another folder
	// The path claims to be a file, but "Folder" is a folder on disk, and that decides.
	EXPECT_FALSE (fs.replaceFile (path ("Folder"), path ("old.wav")));        // no plain file
	EXPECT_FALSE (fs.replaceFile (path ("none.wav"), path ("old.wav")));
	EXPECT_EQ (read ("old.wav"), "old");
	EXPECT_TRUE (fs.replaceFile (path ("new.wav"), path ("old.wav")));
	// The first path replaces the second: the new content now has the old name, and the new name
	// is gone.
	EXPECT_EQ (read ("old.wav"), "new");
	EXPECT_FALSE (present ("new.wav"));
}

TEST (ArchiveLocations, SchemeSeparatorAndRoots)
{
	struct Case
	{
		const char16* text;
		int32 separator;
		bool root;
	} cases[] = {
	    {u"zrf://skin.zrf", 3, true},
	    {u"zrf://skin.zrf/", 3, true},
	    {u"zrf://skin.zrf/inner", 3, false},
	    {u"zrf://", 3, false},
	    {u"://name", 0, false},
	    {u"z/rf://name", -1, false},
	    {u"/usr/share", -1, false},
	    {u"", -1, false},
	    {u"abcdefghijklmnop://name", -1, false}, // past the first 15 characters
	    {u"abcdefghijkl://name", 12, true},
	    {u"archive:/name", -1, false},
	};
	for (const Case& c : cases)
	{
		ConstString text (c.text);
		EXPECT_EQ (findSchemeSeparator (text), c.separator) << vdtest::utf8 (text);
		EXPECT_EQ (isArchiveRoot (text), c.root) << vdtest::utf8 (text);
	}
}
