/*
 * Exercises the archive base class on a small real file whose bytes are three entries laid end to
 * end, while the directory is handed over in memory instead of being parsed. Fixture tests get an
 * opened archive from openPack, act on it through entry paths, and then compare bytes read back,
 * files in the cache or target folder, or the archive file itself. The temporary folder is
 * redirected before an archive exists, because cache folders are made below it. The last two tests
 * need no archive: they check stream windows and the progress hook on objects in memory.
 */
#include "storage/ffilearchive.h"

#include "core/iptr.h"
#include "objects/cmtime.h"
#include "storage/fnfilesystem.h"
#include "storage/sysfolders.h"
#include "vdtest/onewaystream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The node class of the test archive: name, kind, offset and sizes.
class PackNode : public FFileArchiveNode
{
public:
	PackNode (bool folder = false) : folder (folder) {}
	bool isFolder () const override { return folder; }
	void getName (String& out) const override { out.assign (name); }
	void setName (const ConstString& text) override { name.assign (text); }
	int64 getOffset () const override { return offset; }
	int64 getSize () const override { return size; }
	// A negative storedSize means "same as size", so a test can inflate the progress total of an
	// entry without changing how many bytes are read from it.
	int64 getStoredSize () const override { return storedSize >= 0 ? storedSize : size; }

	bool folder;
	String name;
	int64 offset = -1, size = 0, storedSize = -1;
};

// A test archive: the file holds the entries' bytes one after the other; the
// directory (as a real archive would read from its file) is given by the test,
// names as they are, so hostile names can be tried.
class Pack : public FFileArchive
{
public:
	using FFileArchive::FFileArchive;

	// The base makes missing entries and folders through this; with the base's null answer
	// createStream could add nothing.
	FFileArchiveNode* newNode (bool isFolder) override { return new PackNode (isFolder); }

	// Adds an entry below the folder named by the components, made as needed.
	PackNode* add (const std::vector<std::string>& folders, const std::string& name, int64 offset, int64 size)
	{
		// The root is made on the first add and must be a folder node; it stays unnamed.
		if (!getRoot ())
			setRoot (newNode (true));
		FFileArchiveNode* node = getRoot ();
		for (const std::string& f : folders)
		{
			FFileArchiveNode* child = node->findChild (vdtest::wide (f.c_str ()));
			if (!child)
			{
				auto* made = new PackNode (true);
				made->name = vdtest::wide (f.c_str ());
				// The tree takes over the reference from new, so nothing is released here and the
				// pointer stays usable as long as the tree holds the node.
				node->addChild (made);
				child = made;
			}
			node = child;
		}
		auto* file = new PackNode (false);
		file->name = vdtest::wide (name.c_str ());
		file->offset = offset;
		file->size = size;
		node->addChild (file);
		// Borrowed: the tree owns the node. Tests use the pointer to alter the entry afterwards.
		return file;
	}
};

class FileArchives : public ::testing::Test
{
protected:
	void SetUp () override
	{
		fs::create_directories (temp.path () / "tmp");
		// Must come before an archive asks for its cache folder, or the cache would land in the
		// real temporary folder of the machine.
		SysFolders::setOverride (SysFolders::kTemporaryItems, (temp.path () / "tmp").c_str ());
		writeFile (temp.path () / "pack.tpk", kContents);
	}
	// Set through a static function, the override would otherwise reach the tests that run after
	// this one.
	void TearDown () override { SysFolders::setOverride (SysFolders::kTemporaryItems, nullptr); }

	static void writeFile (const fs::path& file, const std::string& bytes)
	{
		// The stream closes at the end of the function, so the bytes are on disk before an archive
		// opens the file. Binary mode keeps offsets equal to string positions.
		std::ofstream out (file, std::ios::binary);
		out << bytes;
	}

	FNPath nativePath (const fs::path& p, int16 kind) { return FNPath (vdtest::wide (p.c_str ()).text16 (), kind); }

	// skin.xml at 0 (10 bytes), skin/images/knob.png at 10 (5), readme at 15 (6).
	std::unique_ptr<Pack> openPack (int32 extraFlags = 0)
	{
		auto pack = std::make_unique<Pack> (nativePath (temp.path () / "pack.tpk", FPath::kFile));
		// Or-ing keeps kBuffered, which the path constructor has set. The flags must be complete
		// before open, which picks the kind of stream by them.
		pack->setFlags (pack->getFlags () | extraFlags);
		EXPECT_TRUE (pack->open ());
		// The order of these calls is the order in which listings and the tree dump show the
		// entries; the expected texts rely on it.
		pack->add ({}, "skin.xml", 0, 10);
		pack->add ({"skin", "images"}, "knob.png", 10, 5);
		pack->add ({}, "readme", 15, 6);
		return pack;
	}

	static std::string read (FFileSystem& system, const FPath& path)
	{
		FStream* stream = system.openStream (path, kStreamRead, nullptr);
		if (!stream)
			return "<none>";
		std::string out;
		char buffer[64];
		int64 n;
		while ((n = stream->readRaw (buffer, sizeof buffer)) > 0)
			out.append (buffer, (size_t)n);
		system.closeStream (stream);
		return out;
	}

	static FPath entry (const char16* text, int16 kind = FPath::kFile) { return FPath (ConstString (text), kind); }

	// 10 + 5 + 6 = 21 bytes. The tests compare the archive file with this text to show that
	// deleting, writing and replacing entries leave it alone.
	static constexpr const char* kContents = "<skin/>...PNG..readme";
	vdtest::TempFolder temp;
};

TEST_F (FileArchives, EntriesAreFoundIgnoringCaseAndOuterSpacesAndReadFromTheArchive)
{
	auto pack = openPack ();
	EXPECT_EQ (read (*pack, entry (u"/skin.xml")), "<skin/>...");
	EXPECT_EQ (read (*pack, entry (u"/ skin.xml ")), "<skin/>...");
	EXPECT_EQ (read (*pack, entry (u"/SKIN/Images/KNOB.png")), "PNG..");
	EXPECT_TRUE (pack->fileExists (entry (u"/readme")));
	EXPECT_FALSE (pack->fileExists (entry (u"/missing")));
	EXPECT_EQ (pack->getFileSize (entry (u"/readme")), 6);
	EXPECT_EQ (pack->getFileSize (entry (u"/skin", FPath::kFolder)), 0);

	FFileIterator* iterator = pack->newIterator (FPath (u"", u"/", FPath::kFolder), 0);
	ASSERT_TRUE (iterator);
	std::string listed;
	// The text is copied out in each round because the next call fills the same path object again.
	// Only direct children come out, so images and knob.png are absent from the expected list.
	while (FPath* p = iterator->next ())
		listed += vdtest::utf8 (p->fullPath ()) + (p->isFolder () ? "/;" : ";");
	iterator->release ();
	EXPECT_EQ (listed, "/skin.xml;/skin/;/readme;");
	// An unknown folder gives no iterator at all, unlike an existing folder without entries.
	EXPECT_EQ (pack->newIterator (entry (u"/nothing", FPath::kFolder), 0), nullptr);

	String tree;
	pack->dumpTree (tree);
	EXPECT_EQ (vdtest::utf8 (tree), "<root>\n"
	                                "\t\"skin.xml\" size = 10 Bytes, offset = 0\n"
	                                "\t<skin>\n"
	                                "\t\t<images>\n"
	                                "\t\t\t\"knob.png\" size = 5 Bytes, offset = 10\n"
	                                "\t\"readme\" size = 6 Bytes, offset = 15\n");
	String name;
	pack->getArchiveName (name);
	EXPECT_EQ (vdtest::utf8 (name), "pack.tpk");
	int64 stored = 0;
	// Three files plus the folders skin and images; the root itself is not counted. The stored
	// sizes fall back to the plain sizes, so their sum is 21.
	EXPECT_EQ (pack->countFiles (pack->getRoot (), true, true, &stored), 5);
	EXPECT_EQ (stored, 21);
}

TEST_F (FileArchives, RemovedEntriesAreGoneWhileTheArchiveStaysUnchanged)
{
	auto pack = openPack ();
	EXPECT_TRUE (pack->deleteFile (entry (u"/readme")));
	EXPECT_FALSE (pack->fileExists (entry (u"/readme")));
	EXPECT_EQ (read (*pack, entry (u"/readme")), "<none>");
	EXPECT_FALSE (pack->deleteFile (entry (u"/never")));
	EXPECT_EQ (vdtest::readFile (temp.path () / "pack.tpk"), kContents);
}

TEST_F (FileArchives, WritingAnEntryGoesToThePrivateCacheFirst)
{
	fs::path cache;
	{
		auto pack = openPack ();
		// Opening an archived entry for writing makes it local: its ten bytes are copied into the
		// cache and the stream works on that copy.
		FStream* out = pack->openStream (entry (u"/skin.xml"), kStreamWrite | kStreamReadWrite, nullptr);
		ASSERT_TRUE (out);
		char old[10] = {};
		EXPECT_EQ (out->readRaw (old, 7), 7) << "the old content was copied out first";
		EXPECT_EQ (std::string (old, 7), "<skin/>");
		// Reading left the position at 7. Back at 0, the six new bytes cover "<skin/" and leave
		// ">...", which gives "<new/>>...".
		out->seek (0, IBStream::kSeekSet);
		out->writeRaw ("<new/>", 6);
		EXPECT_TRUE (pack->closeStream (out));
		EXPECT_EQ (read (*pack, entry (u"/skin.xml")), "<new/>>...") << "the rest of the old content stays";
		EXPECT_EQ (vdtest::readFile (temp.path () / "pack.tpk"), kContents);

		// Neither the entry nor its folder exists yet: both are made in the tree, and the folder
		// also appears on disk in the cache.
		FStream* added = pack->createStream (entry (u"/new/notes.txt"), kStreamWrite, nullptr);
		ASSERT_TRUE (added);
		added->writeRaw ("hello", 5);
		pack->closeStream (added);
		EXPECT_EQ (read (*pack, entry (u"/new/notes.txt")), "hello");

		// Copied as text while the archive lives, since the path object belongs to it and the
		// check after the block still needs the location.
		cache = vdtest::utf8 (pack->getCacheFolder ()->fullPath ());
		struct stat status;
		ASSERT_EQ (::stat (cache.parent_path ().c_str (), &status), 0);
		// The mask drops the file type bits, leaving the permissions: access for the owner and
		// nobody else.
		EXPECT_EQ (status.st_mode & 0777, 0700u) << "the user's cache folders are private";
		EXPECT_EQ (cache.parent_path ().filename ().string (), "~Cache-" + std::to_string (::getuid ()));
		EXPECT_TRUE (fs::exists (cache / "new" / "notes.txt"));
	}
	EXPECT_FALSE (fs::exists (cache)) << "a cache that is not persistent goes with its archive";
}

TEST_F (FileArchives, PersistentCacheIsFoundAgainByItsName)
{
	fs::path first;
	{
		// The block ends the first archive before the second one opens, so the content can't come
		// from a tree still in memory.
		auto pack = openPack (FFileArchive::kPersistentCache);
		FStream* out = pack->createStream (entry (u"/extra.txt"), kStreamWrite, nullptr);
		ASSERT_TRUE (out);
		out->writeRaw ("kept", 4);
		pack->closeStream (out);
		first = vdtest::utf8 (pack->getCacheFolder ()->fullPath ());
		EXPECT_EQ (first.filename ().string ().substr (0, 1), "(");
	}
	EXPECT_TRUE (fs::exists (first / "extra.txt"));
	// The new directory again lists just the three packed entries, so extra.txt can be supplied
	// only by the file left in the cache folder.
	auto again = openPack (FFileArchive::kPersistentCache);
	EXPECT_EQ (read (*again, entry (u"/extra.txt")), "kept") << "taken in from the persistent cache";
	EXPECT_EQ (fs::path (vdtest::utf8 (again->getCacheFolder ()->fullPath ())), first);
}

TEST_F (FileArchives, ACacheFolderThatIsNotOursIsRefused)
{
	fs::create_directories (temp.path () / "elsewhere");
	// The link sits exactly where the user's cache parent would be made, and has to be there
	// before the archive first asks for its cache.
	fs::create_directory_symlink (temp.path () / "elsewhere",
	                              temp.path () / "tmp" / ("~Cache-" + std::to_string (::getuid ())));
	auto pack = openPack ();
	EXPECT_EQ (pack->getCacheFolder (), nullptr);
	EXPECT_EQ (pack->createStream (entry (u"/x"), kStreamWrite, nullptr), nullptr);
	// Shows that nothing was created through the link before the refusal.
	EXPECT_TRUE (fs::is_empty (temp.path () / "elsewhere"));
}

TEST_F (FileArchives, ExtractingTheRootRecreatesTheTreeWithProgressInUnits)
{
	auto pack = openPack ();
	// The stored sizes now add up to 10 + 5 + 4999999985 = 5000000000, too much for the 32-bit
	// progress range. In units of 10 the maximum is 500000000, which fits. The entry's size stays
	// 6, so the extracted file is still "readme".
	static_cast<PackNode*> (pack->findNode (entry (u"/readme")))->storedSize = 5000000000 - 15;
	fs::path out = temp.path () / "out";
	fs::create_directories (out);
	UProgressHook progress;
	EXPECT_TRUE (pack->extractAll (nativePath (out, FPath::kFolder), &progress));
	EXPECT_EQ (progress.getUnitSize (), 10);
	EXPECT_EQ (progress.getMaximum (), 500000000);
	EXPECT_EQ (progress.getCancelFlag (), nullptr) << "the extraction's flag is not left behind";
	EXPECT_EQ (vdtest::readFile (out / "skin.xml"), "<skin/>...");
	EXPECT_EQ (vdtest::readFile (out / "skin" / "images" / "knob.png"), "PNG..");
	EXPECT_EQ (vdtest::readFile (out / "readme"), "readme");

	fs::path folderOut = temp.path () / "folder";
	fs::create_directories (folderOut);
	// Unlike the root, a named folder is recreated itself, hence the extra "skin" level below the
	// destination. A null progress hook is accepted.
	EXPECT_TRUE (pack->extractFolder (entry (u"/skin", FPath::kFolder), nativePath (folderOut, FPath::kFolder), nullptr));
	EXPECT_EQ (vdtest::readFile (folderOut / "skin" / "images" / "knob.png"), "PNG..");
}

TEST_F (FileArchives, ExtractionRefusesNamesThatLeaveTheTargetFolder)
{
	for (const char* hostile : {"..", ".", "", "../escaped", "/escaped", "sub\\..\\..\\escaped"})
	{
		SCOPED_TRACE (hostile);
		auto pack = openPack ();
		pack->add ({}, hostile, 0, 10);
		pack->add ({hostile}, "escaped", 0, 10);
		// Two levels deep, so a name that climbs one level would land in "target", still inside
		// the test's own folder, where the checks below can see it.
		fs::path out = temp.path () / "target" / "inner";
		fs::create_directories (out);
		EXPECT_FALSE (pack->extractAll (nativePath (out, FPath::kFolder), nullptr));
		EXPECT_FALSE (fs::exists (temp.path () / "target" / "escaped"));
		EXPECT_FALSE (fs::exists (temp.path () / "escaped"));
		EXPECT_FALSE (fs::exists ("/escaped"));
		// Nor may such an entry get a place in the cache.
		FFileArchiveNode* bad = pack->getRoot ()->findChild (vdtest::wide (hostile));
		if (bad && !bad->isFolder ())
		{
			FNPath local;
			EXPECT_FALSE (pack->getLocalPath (bad, local));
		}
		// Each name starts with an empty target; a file left by one round would otherwise fail the
		// next.
		fs::remove_all (temp.path () / "target");
	}
	auto pack = openPack ();
	EXPECT_EQ (pack->createNode (entry (u"/a/../../x")), nullptr);
	String deep;
	// 300 folders pass the limit of 256. Each name is acceptable by itself, so depth alone can
	// cause the refusal.
	for (int i = 0; i < 300; i++)
		deep.append (u"/d");
	deep.append (u"/file");
	EXPECT_EQ (pack->createNode (FPath (deep, FPath::kFile)), nullptr) << "deeper than any real tree";
	// The explicit length 3 keeps the NUL inside the name; measured as a C string it would be just
	// "a", which is acceptable.
	EXPECT_FALSE (FFileArchive::isSafeEntryName (ConstString (u"a\0b", 3)));
	EXPECT_TRUE (FFileArchive::isSafeEntryName (ConstString (u"..hidden")));
}

TEST_F (FileArchives, SiblingFolderReplacesEntries)
{
	// The folder is named like pack.tpk without its extension and lies beside it, which is how the
	// archive finds it.
	fs::create_directories (temp.path () / "pack" / "skin" / "images");
	writeFile (temp.path () / "pack" / "skin" / "images" / "knob.png", "loose");
	writeFile (temp.path () / "pack" / "added.txt", "new file");
	auto pack = openPack ();
	EXPECT_TRUE (pack->takeOverSiblingFolder (false));
	EXPECT_EQ (read (*pack, entry (u"/skin/images/knob.png")), "loose");
	EXPECT_FALSE (pack->fileExists (entry (u"/added.txt")));
	// A second call on the same archive may add what the first one skipped.
	EXPECT_TRUE (pack->takeOverSiblingFolder (true));
	EXPECT_EQ (read (*pack, entry (u"/added.txt")), "new file");
	EXPECT_EQ (vdtest::readFile (temp.path () / "pack.tpk"), kContents);
}

TEST_F (FileArchives, SeparateStreamsAndWindows)
{
	auto pack = openPack (FFileArchive::kSeparateStreams);
	FStream* a = pack->openStream (entry (u"/readme"), kStreamRead, nullptr);
	FStream* b = pack->openStream (entry (u"/skin.xml"), kStreamRead, nullptr);
	ASSERT_TRUE (a && b);
	// Each entry stream has opened the archive file for itself, so reading one does not move the
	// other.
	EXPECT_EQ (pack->countOpenSubStreams (), 2);
	EXPECT_EQ (pack->getStreamSize (a), 6);
	char c[8] = {};
	EXPECT_EQ (a->readRaw (c, 3), 3);
	EXPECT_EQ (b->readRaw (c + 3, 2), 2);
	EXPECT_EQ (std::string (c, 5), "rea<s");
	// Closing a sub-stream counts it off on the archive, so both must be closed while the pack is
	// alive.
	pack->closeStream (a);
	pack->closeStream (b);
	EXPECT_EQ (pack->countOpenSubStreams (), 0);

	// A window reads and seeks only inside itself.
	FMemoryStream inner;
	inner.writeRaw ("0123456789", 10);
	// The window covers "23456". Writing left the inner stream at its end, which doesn't matter:
	// the window places it before each transfer. The inner stream is declared first and so
	// outlives the windows that borrow it.
	IPtr<FStreamProxy> window = IPtr<FStreamProxy>::adopt (new FStreamProxy (&inner, 2, 5));
	EXPECT_EQ (window->seek (10, IBStream::kSeekSet), 5);
	EXPECT_EQ (window->seek (-2, IBStream::kSeekEnd), 3);
	// The position is 3 after the seek, byte 5 of the inner stream, so only two of the eight
	// requested bytes remain.
	EXPECT_EQ (window->readRaw (c, 8), 2);
	EXPECT_EQ (std::string (c, 2), "56");
	int64 size = 0;
	EXPECT_EQ (window->getStreamSize (&size), kResultOk);
	EXPECT_EQ (size, 5);
	EXPECT_EQ (window->setStreamSize (1), kNotImplemented);
	IPtr<FStreamProxy> rest = IPtr<FStreamProxy>::adopt (new FStreamProxy (&inner, 7, 0));
	EXPECT_EQ (rest->windowSize (), 3) << "size 0 reaches to the inner stream's end";

	// An entry whose window lies outside the archive file is refused.
	PackNode* broken = pack->add ({}, "broken", 15, 1000);
	// The entry starts inside the file at 15 but would end at 1015, far beyond its 21 bytes.
	EXPECT_EQ (pack->openNodeStream (broken), nullptr);
}

TEST (StreamWindows, FailuresAreErrorsNotTheWindowsEnd)
{
	// A window that cannot reach its bytes says so (-1): a caller reading a
	// member must not take a failed read for the member's end.
	char c[8] = {};
	FStreamProxy detached;
	EXPECT_EQ (detached.readRaw (c, 4), -1);
	EXPECT_EQ (detached.writeRaw (c, 4), -1);
	EXPECT_EQ (detached.seek (0, IBStream::kSeekSet), -1);
	EXPECT_EQ (detached.tell (), -1);

	FMemoryStream inner;
	inner.writeRaw ("0123456789", 10);
	FStreamProxy window (&inner, 2, 5);
	EXPECT_EQ (window.readRaw (c, -1), -1) << "a negative count";
	// Zero bytes is a valid request and answers 0 without moving the position, so the next read
	// still gets the full five.
	EXPECT_EQ (window.readRaw (c, 0), 0);
	EXPECT_EQ (window.readRaw (c, 8), 5);
	EXPECT_EQ (window.readRaw (c, 8), 0) << "the window's end";

	vdtest::OneWayStream unseekable ({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
	// The window begins at byte 2, so even the first transfer has to seek the inner stream, which
	// this one refuses.
	FStreamProxy onPipe (&unseekable, 2, 5);
	EXPECT_EQ (onPipe.readRaw (c, 2), -1) << "the inner stream cannot be placed";
	EXPECT_EQ (onPipe.writeRaw (c, 2), -1);
	// The failed transfers left the position at the window's begin.
	EXPECT_EQ (onPipe.tell (), 0);
}

TEST (FileArchiveHooks, LocalHookOffsetsValuesIntoTheWholeExtraction)
{
	UProgressHook whole;
	whole.setMaximum (100);
	// Base 40 stands for what earlier files have contributed: a local 5 shows as 45 in the whole,
	// and reading it back subtracts 40 again.
	UFileArchiveLocalHook local (&whole, 40);
	local.setValue (5);
	EXPECT_EQ (whole.getValue (), 45);
	EXPECT_EQ (local.getValue (), 5);
	// Passed on, a single file's maximum would shrink the range of the whole extraction from 100
	// to 7.
	local.setMaximum (7);
	local.setText (u"ignored");
	EXPECT_EQ (whole.getMaximum (), 100);
	bool cancel = true;
	whole.setCancelFlag (&cancel);
	// Cancelling is forwarded unchanged, so code that sees only the local hook still notices that
	// the whole extraction was cancelled.
	EXPECT_TRUE (local.isCanceled ());
}

} // namespace
