/*
 * Exercises resource packs end to end on real files: packing a folder, reading and extracting
 * entries, refusing damaged input, saving changes and mounting through the virtual file system.
 * Expected packs are built by hand from small byte helpers and compared with the file on disk, so
 * a change in the layout shows up at once. The fixture registers the compression engine and the
 * pack type before each test and gives it a temporary folder, where the pack sits at one fixed
 * path. Its packing helper leaves the file closed, and the tests then open it again through a new
 * archive object, so what they read comes from the file.
 */
#include "storage/fresourcearchive.h"

#include "components/zlibengine.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fvfilesystem.h"
#include "storage/sysfolders.h"
#include "vdtest/bytes.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using vdtest::Bytes;
using vdtest::chars;
using vdtest::join;

// Lowest byte first, whatever the byte order of the machine: le (25, 4) gives 19 00 00 00. Bits
// above the width are dropped.
Bytes le (uint64 value, int width)
{
	Bytes out;
	for (int i = 0; i < width; i++)
		out.push_back ((uint8)(value >> (8 * i)));
	return out;
}
// Negative values keep their two's complement bits, so -5 becomes FB FF FF FF; the negative offset
// case of the damaged packs relies on this.
Bytes le32 (int64 value) { return le ((uint64)value, 4); }
Bytes le64 (int64 value) { return le ((uint64)value, 8); }

Bytes fileBytes (const fs::path& path)
{
	std::string text = vdtest::readFile (path);
	return Bytes (text.begin (), text.end ());
}

FNPath folderPath (const fs::path& path)
{
	return FNPath (vdtest::wide (path.c_str ()).text16 (), FPath::kFolder);
}

FNPath filePath (const fs::path& path)
{
	return FNPath (vdtest::wide (path.c_str ()).text16 (), FPath::kFile);
}

// Paths inside a pack or mount start with "/". The kind is a file unless given, so folder lookups
// must pass kFolder.
FPath inner (const char* text, int16 kind = FPath::kFile)
{
	return FPath (vdtest::wide (text), kind);
}

std::string readPackAll (FFileSystem& system, const FPath& path)
{
	FStream* stream = system.openStream (path, kStreamRead, nullptr);
	if (!stream)
		return "<none>";
	std::string out;
	char buffer[4096];
	for (int64 n; (n = stream->readRaw (buffer, sizeof (buffer))) > 0;)
		out.append (buffer, (size_t)n);
	system.closeStream (stream);
	return out;
}

// 25 bytes without a closing NUL, which is why the first file's data starts at offset 25 in the
// expected directories.
const Bytes kPackHeader = chars ("Korvathen Resource File\r\n");

// Fixture of all the tests here; each one gets its own temporary folder and so its own pack.zrf.
class ResourcePacks : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The engine has to be registered before anything is packed with kCompress, as a pack
		// without a class ID takes the first compression engine it finds.
		ZLibEngine::registerEngine ();
		registerResourcePackType ();
		fs::create_directories (temp.path () / "tmp");
		SysFolders::setOverride (SysFolders::kTemporaryItems, (temp.path () / "tmp").c_str ());
	}
	// Runs before the temp member is destroyed, so the process-wide override does not outlive the
	// folder it points to.
	void TearDown () override { SysFolders::setOverride (SysFolders::kTemporaryItems, nullptr); }

	// Packs the folder into pack.zrf; the pack is left closed.
	bool pack (const fs::path& folder, int32 flags, const FUID* engine = nullptr)
	{
		IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (packPath ()));
		bool ok = archive->packFolder (folderPath (folder), flags, nullptr, engine);
		// close comes first on purpose: with the operands swapped, a failed packFolder would skip
		// it. It also finishes the file, so its own result counts as well.
		return archive->close () && ok;
	}
	FNPath packPath () const { return filePath (temp.path () / "pack.zrf"); }
	// Null stands for a pack that did not open, so callers check the pointer before using it.
	IPtr<FResourceArchive> openPack ()
	{
		auto archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (packPath ()));
		return archive->open () ? archive : IPtr<FResourceArchive> ();
	}

	vdtest::TempFolder temp;
};

// Entry flags are sums: 9 is a folder (1) with the name form (8), 10 a file (2 + 8), 14 a packed
// file (2 + 4 + 8). In the second pack the entries take 14, 14 and 15 bytes with their names and
// NULs, so the trailer's directory size is 43.
TEST_F (ResourcePacks, LayoutsArePinnedByteForByte)
{
	// An empty folder: the header, no directory, a 16-byte trailer.
	fs::create_directories (temp.path () / "empty");
	ASSERT_TRUE (pack (temp.path () / "empty", FResourceArchive::kIncludeSubfolders));
	EXPECT_EQ (fileBytes (temp.path () / "pack.zrf"), join ({kPackHeader, le32 (0), le32 (0), le32 (16), chars ("ZRFF")}));

	// A folder a holding a file b: three entries, the closing ".." included.
	vdtest::writeFileWithFolders (temp.path () / "one" / "a" / "b", "xyz");
	ASSERT_TRUE (pack (temp.path () / "one", FResourceArchive::kIncludeSubfolders));
	Bytes directory = join ({le32 (9), le32 (0), le32 (0), chars ("a", true),        // folder a
	                         le32 (10), le32 (25), le32 (3), chars ("b", true),      // file b at 25
	                         le32 (9), le32 (0), le32 (0), chars ("..", true)});     // end of a
	EXPECT_EQ (fileBytes (temp.path () / "pack.zrf"),
	           join ({kPackHeader, chars ("xyz"), directory, le32 ((int64)directory.size ()), le32 (3), le32 (16),
	                  chars ("ZRFF")}));

	// Compressed: version 3 with the engine's class ID; the file that
	// compresses is packed (flag 4 and its unpacked size), the one that does
	// not is stored as it is.
	vdtest::writeFileWithFolders (temp.path () / "packed" / "t", std::string (64, 'a'));
	ASSERT_TRUE (pack (temp.path () / "packed", FResourceArchive::kCompress, &kZLibEngineClassId));
	// zlib at level 4 (the pack's level 0.5), as Python's zlib.compress (data, 4) gives it.
	const Bytes zlibBytes = {0x78, 0x5E, 0x4B, 0x4C, 0xA4, 0x0C, 0x00, 0x00, 0x14, 0x8D, 0x18, 0x41};
	// Version 3 widens offset and sizes to 64 bits, and the packed flag adds the unpacked size: 4
	// + 3 * 8 + 2 name bytes give a 30-byte entry. The trailer grows from 16 to 48 bytes by the 32
	// characters of the class ID.
	Bytes packedDirectory = join ({le32 (14), le64 (25), le64 ((int64)zlibBytes.size ()), le64 (64), chars ("t", true)});
	EXPECT_EQ (fileBytes (temp.path () / "pack.zrf"),
	           join ({kPackHeader, zlibBytes, packedDirectory, chars ("443752F15680439CAC5CB48A13A8D6DE"),
	                  le32 ((int64)packedDirectory.size ()), le32 (1), le32 (48), chars ("ZRF3")}));
	auto archive = openPack ();
	ASSERT_TRUE (archive);
	// The reader must get the 64 original bytes, not the 12 stored ones.
	EXPECT_EQ (readPackAll (*archive, inner ("/t")), std::string (64, 'a'));
}

TEST_F (ResourcePacks, PackedFilesReadBackListAndExtract)
{
	// Repeatable binary content that includes zero bytes: i = 0 gives 0, i = 1 gives 989, of which
	// the low byte 221 is kept. At 5000 bytes it is longer than the 4096-byte buffer of
	// readPackAll.
	std::string noise;
	for (int i = 0; i < 5000; i++)
		noise.push_back ((char)((i * 7919) >> 3));
	vdtest::writeFileWithFolders (temp.path () / "src" / "skin.xml", std::string (3000, 'x'));
	// The literal is split after \xB6 because a hexadecimal escape takes every hex digit that
	// follows, and the "b" of the name is one.
	vdtest::writeFileWithFolders (temp.path () / "src" / "img" / "kn\xC3\xB6" "b.png", noise);
	vdtest::writeFileWithFolders (temp.path () / "src" / "empty.txt", "");
	fs::create_directories (temp.path () / "src" / "nothing");
	// No class ID is passed, so the pack picks the engine itself.
	ASSERT_TRUE (pack (temp.path () / "src", FResourceArchive::kIncludeSubfolders | FResourceArchive::kCompress |
	                                           FResourceArchive::kSkipEmptyFolders));
	auto archive = openPack ();
	ASSERT_TRUE (archive);
	EXPECT_EQ (archive->getVersion (), 3);
	EXPECT_EQ (readPackAll (*archive, inner ("/skin.xml")), std::string (3000, 'x'));
	EXPECT_EQ (readPackAll (*archive, inner ("/img/kn\xC3\xB6" "b.png")), noise); // a UTF-8 name
	// Only the ASCII letters change case here; the two bytes of the non-ASCII letter stay the
	// same.
	EXPECT_EQ (readPackAll (*archive, inner ("/IMG/KN\xC3\xB6" "B.PNG")), noise); // names ignore case
	EXPECT_FALSE (archive->fileExists (inner ("/empty.txt")));                 // empty files are left out
	EXPECT_FALSE (archive->fileExists (inner ("/nothing", FPath::kFolder)));   // so are empty folders
	auto* packed = FCast<FResourceEntry> (archive->findNode (inner ("/skin.xml")));
	ASSERT_TRUE (packed);
	EXPECT_TRUE (packed->isPacked ());
	EXPECT_LT (packed->storedSize, 3000);
	// The size is asked of the archive because the stored size is smaller: a packed entry has to
	// report the 3000 bytes a reader will get.
	FStream* stream = archive->openStream (inner ("/skin.xml"), kStreamRead, nullptr);
	EXPECT_EQ (archive->getStreamSize (stream), 3000);
	archive->closeStream (stream);

	ASSERT_TRUE (archive->extractAll (folderPath (temp.path () / "out"), nullptr));
	EXPECT_EQ (vdtest::readFile (temp.path () / "out" / "skin.xml"), std::string (3000, 'x'));
	EXPECT_EQ (vdtest::readFile (temp.path () / "out" / "img" / "kn\xC3\xB6" "b.png"), noise);

	// 34 counts the literal's closing NUL: 25 header bytes, 8 for "anything" and 1. The second
	// call stops at 22 bytes, inside the header line, and so must find no type.
	EXPECT_NE (detectResourcePack ((const uint8*)"Korvathen Resource File\r\nanything", 34), nullptr);
	EXPECT_EQ (detectResourcePack ((const uint8*)"Korvathen Resource Fil", 22), nullptr);
}

TEST_F (ResourcePacks, DamagedPacksDoNotOpen)
{
	// The 32-bit entry form without an unpacked size, so it suits unpacked entries under the
	// "ZRFF" tag only.
	auto entry = [] (int32 flags, int64 offset, int64 size, const char* name) {
		return join ({le32 (flags), le32 (offset), le32 (size), chars (name, true)});
	};
	// The directory size is computed, but the count and the tag are the caller's, so a case can
	// state a wrong count over a correct directory.
	auto packOf = [] (const Bytes& data, const Bytes& directory, int32 count, const char* tag = "ZRFF") {
		return join ({kPackHeader, data, directory, le32 ((int64)directory.size ()), le32 (count), le32 (16), chars (tag)});
	};
	Bytes fine = packOf (chars ("abc"), entry (10, 25, 3, "f"), 1);
	// 300 folders, each inside the one before, against the limit of 256. The count passed with
	// them matches the bytes.
	Bytes nested;
	for (int i = 0; i < 300; i++)
		nested = join ({nested, entry (9, 0, 0, "d")});
	// The sound pack holds its data at 25 to 27 and its directory from 28. The changed header
	// keeps its 25 bytes, so the offsets still fit; a size of 300 runs from 25 far past 28; the
	// cut at 30 bytes leaves two directory bytes and no trailer.
	struct Case
	{
		const char* what;
		Bytes bytes;
		bool opens;
	} cases[] = {
	    {"a sound pack", fine, true},
	    {"another header", join ({chars ("Korvathen Resource Fila\r\n"), Bytes (fine.begin () + 25, fine.end ())}), false},
	    {"an unknown tag", packOf (chars ("abc"), entry (10, 25, 3, "f"), 1, "ZRF9"), false},
	    {"more entries than the directory holds", packOf (chars ("abc"), entry (10, 25, 3, "f"), 1000000), false},
	    {"data beyond the data area", packOf (chars ("abc"), entry (10, 25, 300, "f"), 1), false},
	    {"a negative offset", packOf (chars ("abc"), entry (10, -5, 3, "f"), 1), false},
	    {"a directory larger than the file",
	     join ({kPackHeader, entry (10, 25, 3, "f"), le32 (100000), le32 (1), le32 (16), chars ("ZRFF")}), false},
	    {"a trailer of the wrong size", join ({kPackHeader, le32 (0), le32 (0), le32 (48), chars ("ZRFF")}), false},
	    {"folders nested too deep", packOf (Bytes (), nested, 300), false},
	    {"cut off", Bytes (fine.begin (), fine.begin () + 30), false},
	};
	for (const Case& c : cases)
	{
		// The temporary stream is closed at the end of the statement, so the bytes are on disk
		// before openPack reads them. trunc removes the rest of a longer case before it.
		std::ofstream (temp.path () / "pack.zrf", std::ios::binary | std::ios::trunc)
		    .write ((const char*)c.bytes.data (), (std::streamsize)c.bytes.size ());
		EXPECT_EQ ((bool)openPack (), c.opens) << c.what;
	}

	// Names that would leave a folder on disk are dropped, with what they hold.
	Bytes sound = join ({entry (10, 25, 3, ".."), entry (10, 25, 3, "a/b"), entry (9, 0, 0, "."), entry (10, 25, 3, "x"),
	                     entry (9, 0, 0, ".."), entry (10, 25, 3, "ok")});
	// The first ".." has file flags, so it is an entry with a bad name and closes nothing. The
	// second has folder flags and closes ".", which takes "x" with it; "ok" is therefore back at
	// the root. The count of 6 includes the closing entry.
	Bytes bytes = packOf (chars ("abc"), sound, 6);
	std::ofstream (temp.path () / "pack.zrf", std::ios::binary | std::ios::trunc)
	    .write ((const char*)bytes.data (), (std::streamsize)bytes.size ());
	auto archive = openPack ();
	ASSERT_TRUE (archive);
	String tree;
	archive->dumpTree (tree);
	EXPECT_EQ (vdtest::utf8 (tree), "<root>\n\t\"ok\" size = 3 Bytes, offset = 25\n");
	ASSERT_TRUE (archive->extractAll (folderPath (temp.path () / "out"), nullptr));
	EXPECT_EQ (vdtest::readFile (temp.path () / "out" / "ok"), "abc");
	EXPECT_FALSE (fs::exists (temp.path () / "x"));
}

TEST_F (ResourcePacks, LargeOffsetsAreWrittenAs64Bit)
{
	// Only the directory and trailer are written, so the expected bytes have no header line, and
	// the large size is merely stated in the entry without any data behind it.
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (memory.get ()));
	FResourceEntry* root = archive->createEntry (true);
	FResourceEntry* big = archive->createEntry (false);
	big->setName (u"big");
	big->offset = 25;
	// 0x90000000 is 2415919104, above the 31-bit limit of 2147483647. One such entry is enough to
	// switch the whole directory to 64-bit fields.
	big->storedSize = big->unpackedSize = 0x90000000LL; // beyond 31 bits
	root->addChild (big);
	archive->setRoot (root);
	ASSERT_TRUE (archive->writeDirectory ());
	EXPECT_EQ (archive->getVersion (), 3);
	Bytes written (memory->getData (), memory->getData () + memory->getSize ());
	Bytes directory = join ({le32 (10), le64 (25), le64 (0x90000000LL), chars ("big", true)});
	EXPECT_EQ (written, join ({directory, Bytes (32, 0), le32 ((int64)directory.size ()), le32 (1), le32 (48), chars ("ZRF3")}));
}

TEST_F (ResourcePacks, SavingAndReplacingEntries)
{
	vdtest::writeFileWithFolders (temp.path () / "src" / "a.txt", "first file");
	vdtest::writeFileWithFolders (temp.path () / "src" / "b.txt", "second");
	vdtest::writeFileWithFolders (temp.path () / "src" / "c.txt", "third one");
	// Flags 0 store the files uncompressed and take no subfolders.
	ASSERT_TRUE (pack (temp.path () / "src", 0));
	{
		auto archive = openPack ();
		ASSERT_TRUE (archive);
		EXPECT_TRUE (archive->deleteFile (inner ("/b.txt")));
		// The folder "/new" does not exist yet; creating the stream has to add it to the tree too.
		// The stream is closed before save, which then stores its content.
		FStream* created = archive->createStream (inner ("/new/d.txt"), kStreamWrite, nullptr);
		ASSERT_TRUE (created);
		created->writeRaw ("added", 5);
		archive->closeStream (created);
		ASSERT_TRUE (archive->save (0, nullptr, nullptr));
		// The same archive object must stay usable after save and show the new state, before the
		// file is opened afresh below.
		EXPECT_FALSE (archive->fileExists (inner ("/b.txt")));
		EXPECT_EQ (readPackAll (*archive, inner ("/new/d.txt")), "added");
	}
	// The temporary file beside the pack must be gone once it has replaced it.
	EXPECT_FALSE (fs::exists (temp.path () / "~pack.zrf"));
	auto reread = openPack ();
	ASSERT_TRUE (reread);
	EXPECT_FALSE (reread->fileExists (inner ("/b.txt")));
	EXPECT_EQ (readPackAll (*reread, inner ("/a.txt")), "first file");
	EXPECT_EQ (readPackAll (*reread, inner ("/new/d.txt")), "added");
	// Lets go of the open pack before its file is rewritten in place.
	reread = nullptr;

	// In place: a longer and then a shorter content; the entries behind move.
	for (const std::string& content : {std::string (100000, 'L'), std::string ("s")})
	{
		// "/a.txt" grows from 10 to 100000 bytes, more than one copy block of 65536, and then
		// shrinks to 1. The other entries must still be found at their new offsets each time.
		vdtest::writeFileWithFolders (temp.path () / "replacement", content);
		ASSERT_TRUE (replaceResourcePackEntry (packPath (), inner ("/a.txt"), filePath (temp.path () / "replacement")));
		auto archive = openPack ();
		ASSERT_TRUE (archive);
		EXPECT_EQ (readPackAll (*archive, inner ("/a.txt")), content);
		EXPECT_EQ (readPackAll (*archive, inner ("/c.txt")), "third one");
		EXPECT_EQ (readPackAll (*archive, inner ("/new/d.txt")), "added");
	}
}

TEST_F (ResourcePacks, VirtualFileSystemsOverFoldersAndPacks)
{
	vdtest::writeFileWithFolders (temp.path () / "skin" / "skin.xml", "<skin/>");
	vdtest::writeFileWithFolders (temp.path () / "skin" / "img" / "knob.png", "png");
	fs::create_directories (temp.path () / "skin" / "folder.ext");

	FVFileSystem folder (folderPath (temp.path () / "skin"), false);
	ASSERT_TRUE (folder.isMounted ());
	EXPECT_EQ (readPackAll (folder, inner ("/img/knob.png")), "png");
	// The name has a dot like a file's, so the kind must come from the path given and survive the
	// translation; the way back must give the same path.
	IPtr<FPath> translated = IPtr<FPath>::adopt (folder.toInner (inner ("/folder.ext", FPath::kFolder)));
	EXPECT_TRUE (translated->isFolder ());
	IPtr<FPath> outer = IPtr<FPath>::adopt (folder.toOuter (*translated));
	EXPECT_EQ (vdtest::utf8 (outer->fullPath ()), "/folder.ext");
	// Listing "/" lists the folder itself.
	FFileIterator* iterator = folder.newIterator (inner ("/", FPath::kFolder), 0);
	ASSERT_TRUE (iterator);
	// A set, since the order of the listing is not part of the check. "/img/knob.png" is not
	// expected, as the iteration does not go into subfolders.
	std::set<std::string> names;
	while (FPath* entry = iterator->next ())
		names.insert (vdtest::utf8 (entry->fullPath ()));
	iterator->release ();
	EXPECT_EQ (names, (std::set<std::string> {"/skin.xml", "/img", "/folder.ext"}));
	// Nothing outside the mount is reached.
	vdtest::writeFileWithFolders (temp.path () / "secret", "no");
	// The file really exists beside the mounted folder, so a mount that followed ".." would find
	// it. The second path first enters "/img" and then climbs two levels.
	EXPECT_FALSE (folder.fileExists (inner ("/../secret")));
	EXPECT_EQ (readPackAll (folder, inner ("/img/../../secret")), "<none>");

	// Read-only: no changes, and no copies into it either.
	FVFileSystem readOnly (folderPath (temp.path () / "skin"), true);
	FPath made = inner ("/made", FPath::kFolder);
	EXPECT_FALSE (readOnly.createFolder (made));
	EXPECT_EQ (readOnly.copyElement (inner ("/skin.xml"), inner ("/copy.xml"), nullptr, nullptr), nullptr);
	EXPECT_FALSE (fs::exists (temp.path () / "skin" / "copy.xml"));
	EXPECT_EQ (readOnly.createStream (inner ("/x"), kStreamWrite, nullptr), nullptr);
	// The same path works on the writable mount of the same folder, so the refusal above comes
	// from the read-only setting.
	EXPECT_TRUE (folder.createFolder (made));
	EXPECT_TRUE (fs::is_directory (temp.path () / "skin" / "made"));

	// A pack mounts through the handler of its type.
	ASSERT_TRUE (pack (temp.path () / "skin", FResourceArchive::kIncludeSubfolders));
	// Works only because SetUp registered the pack type together with its handler.
	FVFileSystem packed (packPath (), true);
	ASSERT_TRUE (packed.isMounted ());
	EXPECT_EQ (readPackAll (packed, inner ("/skin.xml")), "<skin/>");
	EXPECT_EQ (readPackAll (packed, inner ("/img/knob.png")), "png");

	// A file of a type without a handler mounts nothing.
	FVFileSystem none (filePath (temp.path () / "skin" / "skin.xml"), true);
	// skin.xml exists on disk, so it is the missing handler that keeps this unmounted. Calls on an
	// unmounted system must still answer, here with false.
	EXPECT_FALSE (none.isMounted ());
	EXPECT_FALSE (none.fileExists (inner ("/skin.xml")));
}

} // namespace
