/*
 * Pins how native paths are split, stored, compared, made relative, numbered and looked up on
 * disk, mostly by running tables of inputs against literal results. The plain tests work on text
 * and bytes alone, while those on the fixture create real files, folders and links in a temporary
 * folder that also takes the place of two well-known folders. Several cases go there and back,
 * from text to path to text or from stored bytes to path, so a change to one direction shows up as
 * a mismatch with the other. The stored forms are written out byte by byte and must keep loading.
 */
#include "storage/fnpath.h"

#include "core/nativetext.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/sysfolders.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vdtest::utf8;
using vdtest::wide;

namespace {

// Widens the UTF-8 text first and goes through the 16-bit constructor, so paths built here take
// another entry than those given to setNativePath directly.
FNPath nativePath (const std::string& text, int16 kind = FPath::kFile)
{
	return FNPath (wide (text.c_str ()).text16 (), kind);
}

// The stream is a temporary that closes at the end of the statement, so the one-byte file is
// complete on disk when this returns.
void touch (const std::string& file)
{
	std::ofstream (file) << "x";
}

// A temporary folder that also stands in for the well-known folders.
class FNPathFiles : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// Neither folder is created here: the tests on well-known folders depend on both being
		// absent at first.
		SysFolders::setOverride (SysFolders::kPreferences, temp.file ("prefs").c_str ());
		SysFolders::setOverride (SysFolders::kTemporaryItems, temp.file ("tmp").c_str ());
	}
	// The overrides are set through static calls and would outlast the fixture, leading later
	// tests into a folder that is gone.
	void TearDown () override
	{
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		SysFolders::setOverride (SysFolders::kTemporaryItems, nullptr);
	}
	std::string at (const std::string& name) const { return temp.file (name); }

	// As a member it outlives TearDown, so the overrides are taken back before the folder object
	// is destroyed.
	vdtest::TempFolder temp;
};

} // namespace

TEST (FNPath, NativeTextIsNormalised)
{
	struct Case
	{
		const char* text;
		const char* folder;
		const char* name;
	};
	const Case cases[] = {
	    {"c:\\Temp\\x.wav", "C:/Temp/", "x.wav"},
	    {"./a/b/", "a/", "b"},
	    {"/x", "/", "x"},
	    {"/", "/", ""},
	    {"take.wav", "", "take.wav"},
	    {"/Takes/Caf\xC3\xA9.wav", "/Takes/", "Caf\xC3\xA9.wav"},
	    {"/Takes/Cafe\xCC\x81.wav", "/Takes/", "Cafe\xCC\x81.wav"}, // decomposed stays: another name on this host
	    {"/srv/shows//", "/srv/", "shows"},                             // every trailing "/" goes
	    {"//", "/", ""},
	    {"././Gig.vxpr", "", "Gig.vxpr"}, // every leading "./" goes
	    {".//Gig.vxpr", "", "Gig.vxpr"}, // "./" and the slashes after it: this folder, not the root
	    {"././/Takes//", "", "Takes"},
	    {".\\m:", "", "M:"}, // the drive letter raised once the "./" went
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		FNPath path;
		path.setNativePath (c.text);
		EXPECT_EQ (utf8 (path.getFolder ()), c.folder);
		EXPECT_EQ (utf8 (path.getName ()), c.name);
		// A folder part of "/" alone does not make a root: "/x" has it too, but also has a name.
		EXPECT_EQ (path.isRoot (), std::string (c.folder) == "/" && !*c.name);
		// Told and taken again, it is the same path.
		char8 told[FNPath::kNativePathSize] = {};
		ASSERT_TRUE (path.getNativePath (told));
		FNPath again;
		again.setNativePath (told);
		char8 second[FNPath::kNativePathSize] = {};
		ASSERT_TRUE (again.getNativePath (second));
		// The two told texts are compared with each other and not with the input, which may change
		// on the way in: "./a/b/" is told as "a/b", and from then on must stay that.
		EXPECT_STREQ (told, second);
	}
	FNPath root;
	root.setNativePath ("/");
	// The path was constructed as a file, so taking the root text has to change its kind as well.
	EXPECT_TRUE (root.isFolder ());
}

TEST (FNPath, NamesThatAreNoUtf8LeadBackToTheSameBytes)
{
	// Latin-1 names, a stray continuation byte, a truncated sequence, an
	// encoded surrogate: each byte outside a valid sequence is kept as it is.
	const char* texts[] = {
	    "/Takes/Caf\xE9.wav",
	    "/Takes/\xC3\xA9t\xE9/x\x80y",
	    "/a/\xE2\x82",
	    ("/a/\xED\xA0\x80" "b"),
	    "/Caf\xC3\xA9/\xFF\xFE",
	};
	char8 buffer[FNPath::kNativePathSize];
	for (const char* text : texts)
	{
		SCOPED_TRACE (text);
		FNPath path;
		path.setNativePath (text);
		ASSERT_TRUE (path.getNativePath (buffer));
		// Here the result is compared with the input itself, which works because none of these
		// texts has a backslash, a leading "./" or a trailing "/" to be normalised.
		EXPECT_STREQ (buffer, text);
		// Through the 16-bit text and a copy made from it.
		FNPath again (path.fullPath ().text16 (), FPath::kFile);
		ASSERT_TRUE (again.getNativePath (buffer));
		EXPECT_STREQ (buffer, text);
		EXPECT_TRUE (again.isEqual (&path));
	}
	// The lone byte E9 is kept as U+DCE9, while the pair C3 A9 decodes to U+00E9. The two names
	// may look alike on screen but must not compare equal.
	FNPath latin1;
	latin1.setNativePath ("/Takes/Caf\xE9.wav");
	FNPath utf8Name = nativePath ("/Takes/Caf\xC3\xA9.wav");
	EXPECT_FALSE (latin1.isEqual (&utf8Name)) << "another name on disk";
}

// An 8-bit text the default code page cannot widen (a leading zero byte) is
// taken byte for byte up to its first zero: the native bytes never read past
// what the text holds.
TEST (FNPath, TextThatCannotBeWidenedGivesOnlyWhatItHolds)
{
	FNPath path;
	// The length is given explicitly because the literal begins with a zero, where a length found
	// by searching for the terminator would be 0.
	path.setPath (String ("\0ab", 3, false), FPath::kFile);
	std::vector<char8> bytes;
	EXPECT_TRUE (textToNativeBytes (String ("\0ab", 3, false), bytes));
	// Nothing comes before the first zero, so the result is the terminator alone and neither "a"
	// nor "b" may appear.
	EXPECT_EQ (bytes, std::vector<char8> {0});
}

TEST (FNPath, NativeTextFitsItsBuffer)
{
	char8 buffer[FNPath::kNativePathSize];
	FNPath path = nativePath ("/a/Caf\xC3\xA9.wav");
	ASSERT_TRUE (path.getNativePath (buffer));
	EXPECT_STREQ (buffer, "/a/Caf\xC3\xA9.wav");

	// 400 characters of three UTF-8 bytes each do not fit 1024 bytes.
	std::string wideName = "/";
	for (int i = 0; i < 400; i++)
		wideName += "\xE2\x82\xAC";
	// The text has only 401 characters but 1 + 400 * 3 = 1201 bytes: the limit counts bytes, not
	// characters.
	EXPECT_FALSE (nativePath (wideName).getNativePath (buffer));
	// The buffer still holds the path from the earlier call, so an empty text shows that a failure
	// clears it and leaves no stale path behind.
	EXPECT_STREQ (buffer, "");
	// 1024 characters do not fit either; 1023 do.
	EXPECT_FALSE (nativePath ("/" + std::string (1023, 'a')).getNativePath (buffer));
	// The slash and 1022 letters make 1023 bytes, which with the terminating zero fill the buffer
	// exactly.
	EXPECT_TRUE (nativePath ("/" + std::string (1022, 'a')).getNativePath (buffer));
}

TEST (FNPath, BinaryFormIsPinned)
{
	FNPath path = nativePath ("/x/a.wav");
	const std::vector<uint8> expected = {
	    0x09, 0, 0, 0, 'a', '.', 'w', 'a', 'v', 0, 0xEF, 0xBB, 0xBF, // name (16-bit form)
	    0, 0, 0, 0,                                                   // type code
	    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           // extensions, description
	    2, 0, 0, 0,                                                   // format
	    0, 0,                                                         // kind
	    0x07, 0, 0, 0, '/', 'x', '/', 0, 0xEF, 0xBB, 0xBF,           // folder
	};
	bool ok = false;
	// The byte order is named because the integer fields would be laid out the other way round in
	// big-endian order and miss the expected bytes.
	EXPECT_EQ (vdtest::storeBody (path, kLittleEndian, &ok), expected);
	EXPECT_TRUE (ok);

	FNPath back;
	ASSERT_TRUE (vdtest::loadBody (back, expected));
	EXPECT_TRUE (back.isEqual (&path));

	// A short body is a failed load, never a half-read success.
	for (size_t cut : {size_t (3), size_t (20), expected.size () - 1})
	{
		SCOPED_TRACE (cut);
		FNPath partial;
		// The cuts end inside the name, inside the file type fields and one byte before the end of
		// the folder, so a failure is wanted early, midway and at the very last read.
		EXPECT_FALSE (vdtest::loadBody (partial, std::vector<uint8> (expected.begin (), expected.begin () + (long)cut)));
	}
}

TEST (FNPath, OlderBinaryFormsStillLoad)
{
	// Format 1: 8-bit texts with "\" separators.
	const std::vector<uint8> format1 = {
	    0x02, 0, 0, 0, 'x', 0,
	    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	    1, 0, 0, 0,
	    0, 0,
	    0x0A, 0, 0, 0, '\\', 'U', 's', 'e', 'r', 's', '\\', 'x', '\\', 0,
	};
	FNPath one;
	ASSERT_TRUE (vdtest::loadBody (one, format1));
	// The separators are turned while loading: "\Users\x\" has to arrive as "/Users/x/", since the
	// rest of the class splits at "/" only.
	EXPECT_EQ (utf8 (one.getFolder ()), "/Users/x/");
	EXPECT_EQ (utf8 (one.getName ()), "x");

	// Format 0: a platform record instead of the folder; it is skipped.
	std::vector<uint8> format0 = {
	    0x02, 0, 0, 0, 'y', 0,
	    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	    0, 0, 0, 0,
	    1, 0,
	    7, 0, 1, 2, 3, 4, 5, 0,
	};
	// The filler lengthens the platform record with bytes that would be noticed if they were read
	// as a folder; the folder must come out empty.
	format0.resize (format0.size () + 32, 0xAA);
	FNPath zero;
	ASSERT_TRUE (vdtest::loadBody (zero, format0));
	EXPECT_EQ (utf8 (zero.getFolder ()), "");
	EXPECT_EQ (utf8 (zero.getName ()), "y");
	// The kind stands before the record and is still taken over, so skipping the record must not
	// lose it.
	EXPECT_TRUE (zero.isFolder ());
}

TEST (FNPath, AttributeForm)
{
	FNPath path = nativePath ("/Audio/Takes/take.wav");
	// Without a type set here, the check of the nested "FileType" values further down would
	// compare nothing but defaults.
	path.setFileType (FFileType (u"Wave File", u"WAVE", u"wav", u"wav"));
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	ASSERT_TRUE (path.storeAttributes (*set));
	EXPECT_EQ (set->getInt64Value ("PathType"), 2);
	EXPECT_FALSE (set->hasAttribute ("Type")); // kind 0 is not written
	FNPath back;
	ASSERT_TRUE (back.loadAttributes (*set));
	EXPECT_TRUE (back.isEqual (&path));
	// Equality looks at folder and name only, so the file type needs checks of its own.
	EXPECT_EQ (back.getStoredFileType ().getTypeCode (), path.getStoredFileType ().getTypeCode ());
	EXPECT_EQ (utf8 (back.getStoredFileType ().getShortExtension ()), "wav");

	// Written by an older version: no "PathType", "\\" separators, no final separator.
	IPtr<FAttributes> old = adoptPtr (new FAttributes);
	old->setString ("Name", wide ("take.wav"));
	old->setString ("Path", wide ("Audio\\Takes"));
	old->setInt ("Type", FPath::kFile);
	FNPath legacy;
	ASSERT_TRUE (legacy.loadAttributes (*old));
	// Besides turning the separators, loading has to add the missing last one: "Audio\Takes"
	// becomes "Audio/Takes/", because a folder part ends in "/" and the name is appended straight
	// after it.
	EXPECT_EQ (utf8 (legacy.getFolder ()), "Audio/Takes/");
	EXPECT_EQ (utf8 (legacy.getName ()), "take.wav");
}

TEST (FNPath, SetExtensionFromTheType)
{
	struct Case
	{
		const char* name;
		bool replace;
		const char* result;
	};
	// The last row shows that an extension is matched ignoring case: "song.WAV" already fits the
	// type and keeps its capitals even when replacing.
	const Case cases[] = {
	    {"song", false, "song.wav"},
	    {"song.aif", true, "song.wav"},
	    {"song.aif", false, "song.aif.wav"},
	    {"song.WAV", true, "song.WAV"},
	};
	FFileType wave (u"Wave File", u"WAVE", u"wav", u"wav");
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FNPath path = nativePath (std::string ("/a/") + c.name);
		path.setFileType (wave);
		path.setExtension (c.replace);
		EXPECT_EQ (utf8 (path.getName ()), c.result);
	}
	// The name keeps within 1024 characters with its extension.
	FNPath longName = nativePath ("/a/" + std::string (1100, 'n'));
	longName.setFileType (wave);
	longName.setExtension (false);
	EXPECT_EQ (longName.getName ().length (), 1024);
}

TEST (FNPath, RelativePaths)
{
	struct Case
	{
		const char* base;
		const char* target;
		const char* folder;
		const char* name;
	};
	// One "../" stands for each folder of the base that the target does not share. From "/A/B",
	// "/A/C/f.txt" leaves B and gives "../C/", while "/f.txt" leaves both B and A and gives
	// "../../".
	const Case cases[] = {
	    {"/A/B", "/A/C/f.txt", "../C/", "f.txt"},
	    {"/A/B", "/A/B/C/f.txt", "C/", "f.txt"},
	    {"/A/B", "/A/B/f.txt", "", "f.txt"},
	    {"/a/x", "/a/b/c.txt", "../b/", "c.txt"},
	    {"/A/B", "/f.txt", "../../", "f.txt"},
	    {"/A/B", "/a/b/f.txt", "", "f.txt"}, // native paths ignore case
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.target) + " from " + c.base);
		FNPath base = nativePath (c.base, FPath::kFolder);
		FNPath target = nativePath (c.target);
		FNPath relative (base, target);
		EXPECT_EQ (utf8 (relative.getFolder ()), c.folder);
		EXPECT_EQ (utf8 (relative.getName ()), c.name);
		EXPECT_FALSE (relative.isAbsolute ());

		// The resolved path is a new object that the caller has to release, which adoptPtr takes
		// over.
		IPtr<FNPath> resolved = adoptPtr (relative.resolveRelative (base));
		ASSERT_TRUE (resolved);
		// The comparison has to ignore case: "/a/b/f.txt" seen from "/A/B" is just "f.txt" and
		// resolves to "/A/B/f.txt", so the target's own letter case is not brought back.
		EXPECT_TRUE (resolved->isEqual (&target)) << utf8 (resolved->fullPath ());
	}

	FNPath folder = nativePath ("/A/B", FPath::kFolder);
	FNPath same (folder, folder);
	// A target equal to the base would leave no text at all, so it is written as ".".
	EXPECT_EQ (utf8 (same.getName ()), ".");
	EXPECT_EQ (utf8 (same.getFolder ()), "");

	FNPath result = nativePath ("/unchanged");
	EXPECT_FALSE (result.makeRelativeTo (nativePath ("/A/file.txt"), nativePath ("/A/x"))); // base is a file
	EXPECT_FALSE (result.makeRelativeTo (folder, nativePath ("rel/x")));                  // target is relative
	// Both refused calls come before this check, so it proves that neither of them touched the
	// path.
	EXPECT_EQ (utf8 (result.fullPath ()), "/unchanged");

	EXPECT_EQ (folder.resolveRelative (folder), nullptr); // already absolute
	// Each ".." takes one name off the base, so "/a/b/c" goes by way of "/a/b" to "/a".
	FNPath up = nativePath ("../..", FPath::kFolder);
	IPtr<FNPath> top = adoptPtr (up.resolveRelative (nativePath ("/a/b/c", FPath::kFolder)));
	ASSERT_TRUE (top);
	EXPECT_EQ (utf8 (top->fullPath ()), "/a");
}

TEST (FNPath, AbsoluteAndRootTexts)
{
	struct Case
	{
		const char* text;
		bool absolute;
	};
	const Case cases[] = {{"/a/b", true}, {"a/b", false}, {"../a/b", false}, {"b", false}, {"/", true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		EXPECT_EQ (nativePath (c.text).isAbsolute (), c.absolute);
	}
}

TEST_F (FNPathFiles, WellKnownFolders)
{
	// The application's folder and the subfolder are both missing at this point, so the call has
	// to create the whole chain and not just the last folder.
	FNPath settings (wide ("Settings.xml"), FNPath::kApplicationPreferences, FPath::kFile, u"Layouts", true);
	EXPECT_EQ (utf8 (settings.fullPath ()), at ("prefs/Velora Dozu/Layouts/Settings.xml"));
	struct stat info;
	EXPECT_EQ (::stat (at ("prefs/Velora Dozu/Layouts").c_str (), &info), 0);
	EXPECT_TRUE (S_ISDIR (info.st_mode));

	// Without create, a missing folder is reported but the path is built all the same.
	FNPath scratch;
	// This call must come before the creating one below, which makes the folder and would turn the
	// expected false into true.
	EXPECT_FALSE (scratch.setWellKnownFolder (wide ("x.tmp"), FNPath::kTemporaryItems, FPath::kFile, nullptr, false));
	EXPECT_EQ (utf8 (scratch.fullPath ()), at ("tmp/x.tmp"));
	EXPECT_TRUE (scratch.setWellKnownFolder (wide ("x.tmp"), FNPath::kTemporaryItems, FPath::kFile, nullptr, true));

	FNPath spare;
	// Kind 4 stands for the root, which needs no creating, so the call succeeds even without
	// create.
	EXPECT_TRUE (spare.setWellKnownFolder (wide ("x"), FNPath::kSpareFolder, FPath::kFile, nullptr, false));
	EXPECT_EQ (utf8 (spare.fullPath ()), "/x");
	FNPath unknown;
	// An unknown kind fails even with create, and the path is left with the bare name and no
	// folder.
	EXPECT_FALSE (unknown.setWellKnownFolder (wide ("x"), 9, FPath::kFile, nullptr, true));
	EXPECT_EQ (utf8 (unknown.fullPath ()), "x");
}

TEST_F (FNPathFiles, MakeUniqueContinuesTheNumbering)
{
	struct Case
	{
		std::vector<std::string> existing;
		const char* name;
		const char* unique;
	};
	// The first two rows differ on purpose of the table: with an extension the first free number
	// is taken, so 02 although 07 exists; without one the count goes on behind the highest, so 08.
	// The number 2147483647 is the largest int32 and cannot be raised, so "-01" is appended to the
	// whole name instead.
	const Case cases[] = {
	    {{"Take.wav", "Take-01.wav", "Take-07.wav"}, "Take.wav", "Take-02.wav"},
	    {{"Take", "Take-01", "Take-07"}, "Take", "Take-08"},
	    {{"take-07.wav"}, "take-07.wav", "take-08.wav"},
	    {{"Mix"}, "Mix", "Mix-01"},
	    {{}, "Free.wav", "Free.wav"},
	    {{"Untitled"}, "", "Untitled-01"},
	    {{".wav"}, ".wav", ".wav-01"}, // a dot name has no extension
	    {{"take-2147483647.wav"}, "take-2147483647.wav", "take-2147483647-01.wav"}, // too large to count on
	    {{"take-99999999999999999999"}, "take-99999999999999999999", "take-99999999999999999999-01"},
	};
	int run = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		// Each case gets a folder of its own (u0, u1, ...), so files left by one row cannot take
		// up numbers in the next.
		std::string folder = at ("u" + std::to_string (run++));
		::mkdir (folder.c_str (), 0700);
		for (const std::string& file : c.existing)
			touch (folder + "/" + file);
		FNPath path = nativePath (folder + "/x");
		// The name is set separately because an empty one cannot be written in the text: the
		// trailing "/" would be dropped and the folder's own name taken instead.
		path.setName (wide (c.name));
		EXPECT_TRUE (path.makeUnique ());
		EXPECT_EQ (utf8 (path.getName ()), c.unique);
	}

	// A folder path looks for a free folder name and never scans the folder.
	::mkdir (at ("Mix").c_str (), 0700);
	::mkdir (at ("Mix-01").c_str (), 0700);
	// This entry would push the result to "Mix-06" if the folder were scanned for the highest
	// number; trying the names in turn stops at "Mix-02".
	touch (at ("Mix-05"));
	FNPath folder = nativePath (at ("Mix"), FPath::kFolder);
	folder.makeUnique ();
	EXPECT_EQ (utf8 (folder.getName ()), "Mix-02");
}

TEST_F (FNPathFiles, ListedNamesStillFindTheirFiles)
{
	// Latin-1 bytes, and a decomposed name beside its composed twin (two
	// files on this host).
	::mkdir (at ("list").c_str (), 0700);
	touch (at ("list/Caf\xE9.wav"));
	touch (at ("list/Cafe\xCC\x81.aif"));
	touch (at ("list/Caf\xC3\xA9.aif"));
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	FNPath folder = nativePath (at ("list"), FPath::kFolder);
	FFileIterator* iterator = fileSystem.newIterator (folder, 0);
	ASSERT_NE (iterator, nullptr);
	// A set of the raw native texts: two entries that led back to the same bytes would merge, and
	// the count would fall below three.
	std::set<std::string> natives;
	while (FPath* entry = iterator->next ())
	{
		EXPECT_TRUE (fileSystem.fileExists (*entry));
		char8 native[FNPath::kNativePathSize];
		ASSERT_TRUE (static_cast<FNPath*> (entry)->getNativePath (native));
		natives.insert (native);
	}
	// The iterator comes with a reference for the caller; the entries it hands out are not
	// released here.
	iterator->release ();
	EXPECT_EQ (natives.size (), 3u) << "each entry names its own file";
}

TEST_F (FNPathFiles, NegativeKindClassifiesWhatIsOnDisk)
{
	touch (at ("file"));
	::mkdir (at ("folder").c_str (), 0700);
	ASSERT_EQ (::symlink (at ("file").c_str (), at ("link").c_str ()), 0);
	ASSERT_EQ (::symlink (at ("nowhere").c_str (), at ("dangling").c_str ()), 0);
	struct Case
	{
		const char* name;
		int32 kind;
	};
	// A link counts as kind 2 whether or not its target exists, so the link itself is examined and
	// not followed. A missing element falls back to 0.
	const Case cases[] = {{"file", 0}, {"folder", 1}, {"link", 2}, {"dangling", 2}, {"missing", 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FNPath path;
		IPath2* face = &path;
		// The kind -1 asks for the lookup on disk; a kind of 0 or more would be taken as given.
		face->setPathText (wide (at (c.name).c_str ()).text16 (), -1);
		EXPECT_EQ (path.getKind (), c.kind);
	}
}

TEST (FNPath, CreatedByInterfaceId)
{
	IPtr<FUnknown> made = adoptPtr (ClassFactory::instance ()->createInstance (IPath2::iid));
	ASSERT_TRUE (made);
	IPath2* face = nullptr;
	ASSERT_EQ (made->queryInterface (IPath2::iid, reinterpret_cast<void**> (&face)), kResultOk);
	face->setPathText (u"/a/b.txt", 0);
	char16 buffer[IPath2::kPathBufferSize];
	face->getNameText (buffer);
	EXPECT_EQ (utf8 (ConstString (buffer)), "b.txt");
	// Gives back the reference that queryInterface added; the one from createInstance is held by
	// the smart pointer, so the object lives until the end of the test.
	face->release ();
	const MetaClass* record = ClassFactory::instance ()->findByName ("FNPath");
	ASSERT_NE (record, nullptr);
	EXPECT_TRUE (record->isKindOf ("FPath"));
}
