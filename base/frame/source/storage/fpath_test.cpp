/*
 * Checks how paths split into folder and name, walk up and down, compare, hash, give extensions
 * and copy their text into caller buffers. The table-driven tests set a SCOPED_TRACE for each
 * case, so a failure names the input that caused it. Plain FPath objects compare with case and
 * FNPath objects without it, and some tests build both from one text to pin that difference. Texts
 * go in through wide and come back through utf8, so the expectations can stay simple literals.
 */
#include "storage/fpath.h"

#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vdtest::utf8;
using vdtest::wide;

namespace {

// Owned UTF-8 copies of both halves, so an expectation against a literal compares characters and
// not pointers.
struct Parts
{
	std::string folder;
	std::string name;
};

Parts partsOf (const FPath& path)
{
	return {utf8 (path.getFolder ()), utf8 (path.getName ())};
}

// The first two constructor arguments stay null, so the extension tests depend on the two
// extensions alone.
FFileType typeWith (const char16* shortExtension, const char16* longExtension)
{
	return FFileType (nullptr, nullptr, shortExtension, longExtension);
}

} // namespace

TEST (FPath, SetPathSplitsFolderAndName)
{
	struct Case
	{
		const char* text;
		int16 kind;
		const char* folder;
		const char* name;
		int16 resultKind;
	};
	// "/a/b/" loses its last separator and is then split behind the one before "b": folder "/a/",
	// name "b". In "/a/b//" a separator is still last after that cut, so the split falls behind it
	// and the name is empty. "/" goes in as a file and comes back as a folder.
	const Case cases[] = {
	    {"/", FPath::kFile, "/", "", FPath::kFolder},
	    {"", FPath::kFile, "", "", FPath::kFile},
	    {"/a/b/", FPath::kFolder, "/a/", "b", FPath::kFolder},
	    {"/a/b", FPath::kFolder, "/a/", "b", FPath::kFolder},
	    {"/a/b//", FPath::kFolder, "/a/b/", "", FPath::kFolder}, // only one trailing "/" goes
	    {"file.txt", FPath::kFile, "", "file.txt", FPath::kFile},
	    {"/x", FPath::kLink, "/", "x", FPath::kLink},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		FPath path (wide (c.text), c.kind);
		EXPECT_EQ (partsOf (path).folder, c.folder);
		EXPECT_EQ (partsOf (path).name, c.name);
		EXPECT_EQ (path.getKind (), c.resultKind);
		// An empty name does not make a root: "/a/b//" and "" have one too, and both must answer
		// false.
		EXPECT_EQ (path.isRoot (), std::string (c.text) == "/");
	}
}

TEST (FPath, AscendAndDescendWalkTheFolders)
{
	FPath path (wide ("c"), wide ("/a/b/"), FPath::kFile);
	// Each ascend drops the name and splits the folder again: "/a/b/" with "c" becomes "/a/" with
	// "b", then "/" with "a", then the root with an empty name. Reaching the root still counts as
	// success; the call after it returns false.
	const Parts walk[] = {{"/a/", "b"}, {"/", "a"}, {"/", ""}};
	for (const Parts& step : walk)
	{
		ASSERT_TRUE (path.ascend ());
		EXPECT_EQ (partsOf (path).folder, step.folder);
		EXPECT_EQ (partsOf (path).name, step.name);
		EXPECT_TRUE (path.isFolder ());
	}
	EXPECT_FALSE (path.ascend ());

	// A name without a folder cannot go up, yet its kind still turns from file to folder: a false
	// result does not mean an unchanged path.
	FPath bare (wide ("x"), FPath::kFile);
	EXPECT_FALSE (bare.ascend ());
	EXPECT_EQ (bare.getKind (), FPath::kFolder);

	// At the top of a relative path the folder keeps its separator: the path
	// still names the same element, not "ab".
	for (const char* text : {"a/b", "a//b"})
	{
		SCOPED_TRACE (text);
		FPath relative (wide (text), FPath::kFile);
		EXPECT_FALSE (relative.ascend ());
		EXPECT_EQ (utf8 (relative.fullPath ()), text);
		FNPath native (wide (text).text16 (), FPath::kFile);
		EXPECT_FALSE (native.ascend ());
		EXPECT_EQ (utf8 (native.fullPath ()), text);
	}

	// Descending from an empty path starts at the root, so the result is absolute, "/docs".
	FPath empty;
	empty.descend (wide ("docs"), FPath::kFolder);
	EXPECT_EQ (partsOf (empty).folder, "/");
	EXPECT_EQ (partsOf (empty).name, "docs");

	// The old name moves into the folder with a separator behind it, and the kind becomes that of
	// the new element, here a file below a folder.
	FPath deeper (wide ("b"), wide ("/a/"), FPath::kFolder);
	deeper.descend (wide ("c"), FPath::kFile);
	EXPECT_EQ (partsOf (deeper).folder, "/a/b/");
	EXPECT_EQ (partsOf (deeper).name, "c");
	EXPECT_TRUE (deeper.isFile ());
}

TEST (FPath, OrderPutsSeparatorFirstAndComparesCase)
{
	struct Case
	{
		const char* a;
		const char* b;
		int32 order;
	};
	// By character code "-" (0x2D) comes before "/" (0x2F), so a bare text comparison would give 1
	// for the first case. With the separator ranked lowest, "/a/b/c" sorts directly behind "/a/b"
	// and ahead of "/a/b-c". In the last case "A" (0x41) against "a" (0x61) decides at the second
	// character.
	const Case cases[] = {
	    {"/a/b/c", "/a/b-c", -1}, // "/" sorts before "-"
	    {"/a/b", "/a/b-c", -1},   // a prefix sorts first
	    {"/a/b-c", "/a/b/c", 1},
	    {"/a/b", "/a/b", 0},
	    {"/A/b.txt", "/a/B.TXT", -1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.a) + " vs " + c.b);
		FPath a (wide (c.a), FPath::kFile);
		FPath b (wide (c.b), FPath::kFile);
		EXPECT_EQ (a.compare (&b), c.order);
		EXPECT_EQ (a.isEqual (&b), c.order == 0);
	}
	FPath path (wide ("/a"), FPath::kFile);
	FFileType notAPath;
	// An object that is no path gives -1, the same value as "sorts before", so -1 alone proves no
	// order.
	EXPECT_EQ (path.compare (&notAPath), -1);
	EXPECT_FALSE (path.isEqual (&notAPath));
}

TEST (FPath, NativePathsCompareAndHashIgnoringCase)
{
	struct Case
	{
		const char* a;
		const char* b;
	};
	// "ß" folds to "ss", so the seven letters of "STRASSE" must match the six of "straße". A
	// comparison that checks lengths first or folds one character to one character would fail
	// here.
	const Case cases[] = {
	    {"/A/b.txt", "/a/B.TXT"},
	    {"/Mix/STRASSE.wav", "/mix/straße.WAV"}, // full case folding
	    {"/Ärger/Ölfass", "/ärger/ölfass"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.a);
		FNPath a (wide (c.a).text16 (), FPath::kFile);
		FNPath b (wide (c.b).text16 (), FPath::kFile);
		ASSERT_TRUE (a.isEqual (&b));
		// Equal paths must fall into the same bucket, or a hash table could not find them again.
		// With 7 buckets two different hashes can agree by chance, so larger sizes are tried as
		// well.
		for (uint32 size : {7u, 101u, 4096u, 65521u})
			EXPECT_EQ (a.hash (size), b.hash (size));
		FPath plainA (wide (c.a), FPath::kFile);
		FPath plainB (wide (c.b), FPath::kFile);
		EXPECT_FALSE (plainA.isEqual (&plainB));
	}
	FNPath path (u"/a/b", FPath::kFile);
	FPath plain (wide ("/a/b"), FPath::kFile);
	EXPECT_EQ (path.compare (&plain), -1); // a plain path is no native path
	// With one bucket 0 is the sole valid index; a size of 0 must give 0 too and not lead to a
	// division by zero.
	EXPECT_EQ (path.hash (1), 0u);
	EXPECT_EQ (plain.hash (1), 0u);
	EXPECT_EQ (plain.hash (0), 0u);
}

TEST (FPath, ExtensionRule)
{
	struct Case
	{
		const char* name;
		const char16* shortExtension; // null: no file type
		const char16* longExtension;
		bool has;
		const char* extension;
		const char* withoutExtension; // type check on
	};
	// A set type is matched without case, but the extension comes back as written: "WAV" for
	// "wav". A space behind the dot or a dot in first place makes no extension, while a final dot
	// makes an empty one: "a." gives true, "" and the base "a". "backup.xml.backup" ends in
	// "backup", which is neither "xml" nor "xml.backup".
	const Case cases[] = {
	    {"take.WAV", nullptr, nullptr, true, "WAV", "take"},
	    {"take.WAV", u"wav", u"wav", true, "WAV", "take"},
	    {"take.WAV", u"aif", u"aiff", false, "", "take.WAV"},
	    {"take.bak", u"wav", u"wav", false, "", "take.bak"},
	    {"archive.tar gz", nullptr, nullptr, false, "", "archive.tar gz"},
	    {"my file.old version", nullptr, nullptr, false, "", "my file.old version"},
	    {".profile", nullptr, nullptr, false, "", ".profile"},
	    {"a.", nullptr, nullptr, true, "", "a"},
	    {"backup.xml.backup", u"xml", u"xml.backup", false, "", "backup.xml.backup"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FPath path (wide (c.name), FPath::kFile);
		if (c.shortExtension)
			path.setFileType (typeWith (c.shortExtension, c.longExtension));
		String extension;
		EXPECT_EQ (path.getExtension (extension), c.has);
		if (c.has)
		{
			EXPECT_EQ (utf8 (extension), c.extension);
		}
		String base;
		// Succeeds without an extension as well; the base is then the whole name.
		EXPECT_TRUE (path.getNameWithoutExtension (base, true));
		EXPECT_EQ (utf8 (base), c.withoutExtension);
	}
}

TEST (FPath, TypingFromTheName)
{
	FPath file (wide ("/x/Take.WAV"), FPath::kFile);
	// No type was set, so it is worked out from the name, with the extension in lower case.
	const FFileType& type = file.getFileType ();
	EXPECT_EQ (utf8 (type.getShortExtension ()), "wav");
	EXPECT_EQ (utf8 (type.getLongExtension ()), "wav");

	FPath noExtension (wide ("/x/README"), FPath::kFile);
	EXPECT_EQ (utf8 (noExtension.getFileType ().getShortExtension ()), "???");

	FPath folder (wide ("/x/y"), FPath::kFolder);
	EXPECT_EQ (utf8 (folder.getFileType ().getDescription ()), "Directory");
	// Asking for a folder's type does not store it in the path.
	EXPECT_FALSE (folder.getStoredFileType ().isSet ());
}

TEST (FPath, InsideAFolder)
{
	struct Case
	{
		const char* path;
		const char* folder;
		int16 folderKind;
		bool inside;
	};
	// A common beginning counts just where a separator follows it: "/a/bc" begins with "/a/b" but
	// lies beside it. The holder must be a folder or package, so the same two texts give false
	// with kFile.
	const Case cases[] = {
	    {"/a/bc", "/a/b", FPath::kFolder, false},
	    {"/a/b/c", "/a/b", FPath::kFolder, true},
	    {"/a/b/c", "/a/b", FPath::kPackage, true},
	    {"/a/b/c", "/a/b", FPath::kFile, false},
	    {"/a/b", "/a/b", FPath::kFolder, false}, // not shorter
	    {"/a/b/c", "/", FPath::kFolder, true},
	    {"/A/b/c", "/a/b", FPath::kFolder, false}, // case-sensitive
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.path) + " in " + c.folder);
		FPath path (wide (c.path), FPath::kFile);
		FPath folder (wide (c.folder), c.folderKind);
		// Set again because the constructor can change the kind by the text, as it does for "/".
		folder.setKind (c.folderKind);
		EXPECT_EQ (path.isInside (folder), c.inside);
	}
	// Native paths ignore case, and both sides must agree on that.
	FNPath native (u"/A/b/c", FPath::kFile);
	FNPath nativeFolder (u"/a/b", FPath::kFolder);
	EXPECT_TRUE (native.isInside (nativeFolder));
	FPath plainFolder (wide ("/A/b"), FPath::kFolder);
	// The texts agree here even in case, so the false comes from mixing a native and a plain path.
	EXPECT_FALSE (native.isInside (plainFolder));
}

TEST (FPath, InterfaceFace)
{
	IPtr<FPath> path = adoptPtr (new FPath (wide ("/a/take.wav"), FPath::kFile));
	IPath2* face = nullptr;
	IPath2* viaBase = nullptr;
	// A successful query adds a reference that the test has to release; the one from new belongs
	// to path.
	ASSERT_EQ (path->queryInterface (IPath2::iid, reinterpret_cast<void**> (&face)), kResultOk);
	ASSERT_EQ (path->queryInterface (IPath::iid, reinterpret_cast<void**> (&viaBase)), kResultOk);
	EXPECT_EQ (face, viaBase);
	viaBase->release ();

	char16 buffer[IPath2::kPathBufferSize];
	face->getFullPathText (buffer);
	EXPECT_EQ (utf8 (ConstString (buffer)), "/a/take.wav");
	face->getNameWithoutExtensionText (buffer);
	EXPECT_EQ (utf8 (ConstString (buffer)), "take");
	EXPECT_EQ (face->getExtensionText (buffer), kResultOk);
	EXPECT_EQ (utf8 (ConstString (buffer)), "wav");

	// Kinds other than 1, 2 and 3 become 0; getElementKind reports a package as 3.
	const int32 kinds[][2] = {{7, 0}, {-1, 0}, {1, 1}, {2, 2}, {3, 3}};
	for (const auto& kind : kinds)
	{
		SCOPED_TRACE (kind[0]);
		face->setPathText (u"/a/b", kind[0]);
		// Starts at a value that no case expects, so a call that writes nothing is noticed.
		int32 out = -5;
		face->getElementKind (&out);
		EXPECT_EQ (out, kind[1]);
	}

	// A 32-character extension is refused and nothing is written.
	face->setNameText (wide ("x.abcdefghijklmnopqrstuvwxyz012345").text16 ());
	buffer[0] = u'#';
	EXPECT_EQ (face->getExtensionText (buffer), kResultFalse);
	EXPECT_EQ (buffer[0], u'#');

	// The extension is stored in lower case, "WaV" as "wav", while the description keeps its case.
	FileTypeInfo info {0x57415645, "WaV", "Wave File"};
	face->setFileTypeInfo (&info);
	FileTypeInfo back {};
	face->getFileTypeInfo (&back);
	EXPECT_EQ (back.typeCode, 0x57415645u);
	EXPECT_STREQ (back.shortExtension, "wav");
	EXPECT_STREQ (back.description, "Wave File");

	IPath2* copy = nullptr;
	ASSERT_EQ (face->clonePath (&copy), kResultOk);
	FPath fromInterface (copy);
	// The new path is read after this release, so it must not rely on the caller keeping its
	// source alive.
	copy->release ();
	EXPECT_TRUE (fromInterface.isEqual (path.get ()));
	EXPECT_EQ (fromInterface.getStoredFileType ().getTypeCode (), 0x57415645u);
	face->release ();
}

TEST (FPath, CopiesIntoCallerBuffersStayInTheirSize)
{
	// A full path longer than the buffer callers give is cut, not written past it.
	std::string longFolder = "/";
	// 300 rounds of 8 characters behind the first "/" give a folder text of 2401 characters.
	for (int i = 0; i < 300; i++)
		longFolder += "abcdefg/";
	FPath path (wide ("name"), wide (longFolder.c_str ()), FPath::kFile);
	// The 16 units behind the promised size hold "#", so the first write past the end changes one
	// of them. The last unit inside must be the terminator, even for a text that was cut.
	std::vector<char16> buffer (IPath2::kPathBufferSize + 16, u'#');
	path.getFullPathText (buffer.data ());
	EXPECT_EQ (buffer[IPath2::kPathBufferSize - 1], 0);
	EXPECT_EQ (buffer[IPath2::kPathBufferSize], u'#');
	path.getFolderText (buffer.data ());
	EXPECT_EQ (buffer[IPath2::kPathBufferSize], u'#');
}

// A name the default code page cannot widen (here a leading zero byte) is
// widened byte for byte up to its first zero: nothing hands out more units
// than the text holds.
TEST (FPath, NamesThatCannotBeWidenedHoldOnlyWhatTheyHave)
{
	// The length is given because one counted up to the first zero would be 0 and lose "ab".
	const String leadingZero ("\0ab", 3, false);
	FPath path (leadingZero, wide ("/folder/"), FPath::kFile);
	EXPECT_TRUE (path.getName ().isEmpty ());
	std::vector<char16> buffer (IPath2::kPathBufferSize, u'#');
	EXPECT_EQ (path.getNameText (buffer.data ()), kResultOk);
	EXPECT_EQ (buffer[0], 0);
	path.getFullPathText (buffer.data ());
	EXPECT_EQ (std::u16string (buffer.data ()), u"/folder/");
	// The bytes behind the zero may enter neither hash nor order: the path must equal one with an
	// empty name.
	FPath same (wide (""), wide ("/folder/"), FPath::kFile);
	EXPECT_EQ (path.hash (101), same.hash (101));
	EXPECT_EQ (path.compare (&same), 0);

	// setPath splits a whole text, a second way in for the same bytes, and has to stop at the zero
	// too.
	FPath set;
	set.setPath (leadingZero, FPath::kFile);
	set.getNameText (buffer.data ());
	EXPECT_EQ (buffer[0], 0);
}
