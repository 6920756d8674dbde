/*
 * Pins the byte layout of FContainerFile and checks that reading, editing and failing leave the
 * file in the promised state. The fixture writes containers through the native file system, closes
 * the stream and then compares the bytes on disk with chunks built by hand. Edits run through the
 * one-operation helpers, each of which reads the table of roots afresh from the stream. Failures
 * are provoked by objects that cannot be stored, by memory streams that cannot be cut and by a
 * file size limit.
 */
#include "storage/fcontainerfile.h"

#include "core/iptr.h"
#include "storage/ffilestream.h"
#include "storage/fnewarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/chunklister.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using vdtest::ArcValue;

namespace {

using Bytes = std::vector<uint8>;

// The container only borrows its root objects, so a caller must keep the returned pointer alive
// until the write is done.
IPtr<ArcValue> valueOf (int32 value)
{
	IPtr<ArcValue> object = adoptPtr (new ArcValue);
	object->value = value;
	return object;
}

// A root whose archive runs past the 32-bit positions of the format (the
// stream is sparse: it only seeks that far).
class OversizedRoot : public CmObject
{
public:
	DECLARE_CMCLASS (OversizedRoot, CmObject)
	bool store (FArchive& archive) override
	{
		// Both calls succeed, so the store itself reports no failure. The stream then stands more
		// than kMaxLength bytes into the file, and it is the position check after the archive in
		// writeRoot that refuses the root.
		FStream* stream = archive.getStream ();
		return stream->seek (FContainerFile::kMaxLength, IBStream::kSeekCur) >= 0 && stream->writeInt32 (1);
	}
};
DEFINE_FCLASS (OversizedRoot, &CmObject::metaClass, 0);

// A container file in a temporary folder, written and read through the
// native file system with big-endian numbers, as projects are.
class ContainerFile : public ::testing::Test
{
protected:
	FFileStream* create ()
	{
		FStream* stream = FNFileSystem::instance ().createStream (path, kStreamReadWrite, nullptr);
		// The byte order has to be set before a container uses the stream, as the chunk codes and
		// sizes go through it too.
		stream->byteOrder = kBigEndian;
		return FCast<FFileStream> (stream);
	}
	FFileStream* open ()
	{
		FStream* stream = FNFileSystem::instance ().openStream (path, kStreamRead | kStreamReadWrite, nullptr);
		if (stream)
			stream->byteOrder = kBigEndian;
		return FCast<FFileStream> (stream);
	}
	void close (FStream* stream) { FNFileSystem::instance ().closeStream (stream); }
	// Reads the file by its path and not through the container's stream, so the stream has to be
	// closed first for buffered bytes to be seen.
	Bytes fileBytes () const
	{
		std::string bytes = vdtest::readFile (temp.file ("Song.vlr"));
		return Bytes (bytes.begin (), bytes.end ());
	}
	// Writes the roots "Setup" (value 0x01020304) and "Take" (value 7).
	void writeTwoRoots ()
	{
		// Four different bytes, so a wrong byte order would show in the archive.
		IPtr<ArcValue> setup = valueOf (0x01020304);
		IPtr<ArcValue> take = valueOf (7);
		FFileStream* stream = create ();
		ASSERT_NE (stream, nullptr);
		FContainerFile container (stream);
		container.addRoot ("Setup", setup.get ());
		container.addRoot ("Take", take.get ());
		EXPECT_TRUE (container.write (FContainerFile::kProjectForm));
		close (stream);
	}
	std::vector<std::string> rootNames ()
	{
		std::vector<std::string> names;
		FFileStream* stream = open ();
		FContainerFile container (stream);
		EXPECT_TRUE (container.read (FContainerFile::kProjectForm));
		// getRootName hands out a buffer that the next call overwrites, so each name is converted
		// to its own string at once.
		for (int32 i = 0; i < container.countRoots (); i++)
			names.push_back (vdtest::utf8 (ConstString (container.getRootName (i))));
		close (stream);
		return names;
	}

	// Must stay declared before path, whose initializer asks it for the file name.
	vdtest::TempFolder temp;
	FNPath path {vdtest::wide (temp.file ("Song.vlr").c_str ()).text16 (), FPath::kFile};
};

// One ArcValue archive as the object archive writes it (its own format).
Bytes archiveOf (int32 value)
{
	IPtr<ArcValue> object = valueOf (value);
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	FNewArchive archive (&stream, true);
	// The same call as in writeRoot, with shared objects on, so the result equals the content of
	// an ARCH chunk.
	archive.writeObjectEx (object.get (), true);
	return vdtest::bytesOf (stream);
}

using vdtest::operator+;

} // namespace

TEST_F (ContainerFile, BytesArePinned)
{
	writeTwoRoots ();
	const Bytes setupArchive = archiveOf (0x01020304);
	const Bytes takeArchive = archiveOf (7);
	// The object archive of one value, as the archive writes it on its own.
	const Bytes expectedArchive = {
	    0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 9, 'C', 'm', 'O', 'b', 'j', 'e', 'c', 't', 0, 0, 0, // base class entry
	    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 9, 'A', 'r', 'c', 'V', 'a', 'l', 'u', 'e', 0, 0, 3, // own class entry
	    0, 0, 0, 4, 1, 2, 3, 4,                                                              // body
	};
	// Anchors the archive to literal bytes first; the container comparison below then builds on
	// the output of archiveOf. It is 19 + 19 + 8 = 46 bytes long.
	EXPECT_EQ (setupArchive, expectedArchive);

	// A ROOT size covers two 4-byte lengths and both texts: 8 + 5 + 8 = 21 for Setup. With their
	// 8-byte headers the four chunks take 29 + 54 + 28 + 54 = 165 bytes, which makes a file of
	// 177.
	const Bytes body = vdtest::chars ("ROOT") + vdtest::be32 (8 + 5 + 8) + vdtest::be32 (5) + vdtest::chars ("Setup") + vdtest::be32 (8) + vdtest::chars ("ArcValue") +
	                   vdtest::chars ("ARCH") + vdtest::be32 ((uint32)setupArchive.size ()) + setupArchive + //
	                   vdtest::chars ("ROOT") + vdtest::be32 (8 + 4 + 8) + vdtest::be32 (4) + vdtest::chars ("Take") + vdtest::be32 (8) + vdtest::chars ("ArcValue") +
	                   vdtest::chars ("ARCH") + vdtest::be32 ((uint32)takeArchive.size ()) + takeArchive;
	const Bytes expected = vdtest::chars ("RIFF") + vdtest::be32 ((uint32)body.size ()) + vdtest::chars ("VLRA") + body; // length - 12
	EXPECT_EQ (fileBytes (), expected);
	EXPECT_EQ (fileBytes ().size (), 12 + body.size ());
}

TEST_F (ContainerFile, TableAndRootsReadBack)
{
	writeTwoRoots ();
	FFileStream* stream = open ();
	ASSERT_NE (stream, nullptr);
	FContainerFile container (stream);
	ASSERT_TRUE (container.read (FContainerFile::kProjectForm));
	ASSERT_EQ (container.countRoots (), 2);
	EXPECT_EQ (vdtest::utf8 (ConstString (container.getRootName (0))), "Setup");
	EXPECT_EQ (vdtest::utf8 (ConstString (container.getRootClassName (1))), "ArcValue");
	EXPECT_EQ (container.getRootName (2), nullptr);
	EXPECT_EQ (container.getRoot (-1), nullptr);
	EXPECT_EQ (container.findRoot ("Take"), 1);
	EXPECT_EQ (container.findRoot ("take"), -1); // case-sensitive
	// The first chunk follows the tag, the form size and the form type, 4 bytes each.
	EXPECT_EQ (container.getRoot (0)->rootPosition, 12);

	CmObject* take = container.loadRoot ("Take");
	ASSERT_NE (take, nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (take)->value, 7);
	EXPECT_EQ (container.loadRoot ("Take"), take); // read once, same pointer
	EXPECT_EQ (container.loadRoot ("Missing"), nullptr);
	// Two loads handed out one reference, so it is released once. The container keeps the bare
	// pointer, so Take must not be requested from it again.
	take->release ();
	close (stream);

	// The same file read through its own form type, with the other way of
	// counting the form size (length - 8).
	Bytes bytes = fileBytes ();
	// Here the size is 177 - 8 = 169. The read loop subtracts the 165 bytes of the chunks and
	// stops at 4; with the size counted as length - 12 it stops at 0. Both ends the loop with the
	// same table.
	Bytes size = vdtest::be32 ((uint32)bytes.size () - 8);
	std::copy (size.begin (), size.end (), bytes.begin () + 4);
	FMemoryStream memory;
	memory.byteOrder = kBigEndian;
	vdtest::fill (memory, bytes);
	FContainerFile again (&memory);
	ASSERT_TRUE (again.readOwnForm ());
	EXPECT_EQ (again.countRoots (), 2);
	IPtr<CmObject> setup = adoptPtr (loadRootFromStream (&memory, "Setup"));
	ASSERT_TRUE (setup);
	EXPECT_EQ (static_cast<ArcValue*> (setup.get ())->value, 0x01020304);
}

TEST (ContainerFileForms, MalformedFilesAreRefused)
{
	auto form = [] (const Bytes& chunks, uint32 sizeAdjust = 0) {
		// Counts the form type as well (length - 8), so an empty form has size 4 and the read loop
		// does not run.
		return vdtest::chars ("RIFF") + vdtest::be32 ((uint32)chunks.size () + 4 + sizeAdjust) + vdtest::chars ("VLRA") + chunks;
	};
	const Bytes root = vdtest::chars ("ROOT") + vdtest::be32 (8 + 1 + 1) + vdtest::be32 (1) + vdtest::chars ("A") + vdtest::be32 (1) + vdtest::chars ("X");
	struct Case
	{
		const char* what;
		Bytes bytes;
		bool ok;
		int32 roots;
	};
	// In the first case the form size 41 falls to 23 after the root, 12 after JUNK and 4 after
	// ARCH, where the loop stops. In the case of the text past the end, the form ends at 32 and
	// the text would start at 24, so a length of 1000 is refused before any buffer is made for it.
	const Case cases[] = {
	    {"a foreign chunk between roots is skipped",
	     form (root + vdtest::chars ("JUNK") + vdtest::be32 (3) + vdtest::chars ("abc") + vdtest::chars ("ARCH") + vdtest::be32 (0)), true, 1},
	    {"ARCH before the first ROOT", form (vdtest::chars ("ARCH") + vdtest::be32 (0) + root), false, 0},
	    {"wrong tag", vdtest::chars ("RIFX") + vdtest::be32 (4) + vdtest::chars ("VLRA"), false, 0},
	    {"foreign form type", vdtest::chars ("RIFF") + vdtest::be32 (4) + vdtest::chars ("WAVE"), false, 0},
	    {"short header", vdtest::chars ("RIFF") + vdtest::be32 (4), false, 0},
	    {"negative chunk size", form (root + vdtest::chars ("JUNK") + vdtest::be32 (0xFFFFFFF0)), false, 0},
	    {"negative text length", form (vdtest::chars ("ROOT") + vdtest::be32 (8) + vdtest::be32 (0xFFFFFFFF) + vdtest::be32 (0)), false, 0},
	    {"text past the end", form (vdtest::chars ("ROOT") + vdtest::be32 (8) + vdtest::be32 (1000) + vdtest::be32 (0)), false, 0},
	    {"empty form", form ({}), true, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		vdtest::fill (stream, c.bytes);
		FContainerFile container (&stream);
		EXPECT_EQ (container.read (FContainerFile::kProjectForm), c.ok);
		// The count is compared only after a successful read, because a refused one can leave a
		// partial table: with the negative chunk size, root A is already listed when the read
		// fails.
		if (c.ok)
		{
			EXPECT_EQ (container.countRoots (), c.roots);
		}
	}
}

TEST_F (ContainerFile, EditingInPlace)
{
	writeTwoRoots ();
	IPtr<ArcValue> mix = valueOf (42);
	FFileStream* stream = open ();
	ASSERT_NE (stream, nullptr);
	EXPECT_TRUE (appendRootToStream (stream, "Mix", mix.get ()));
	EXPECT_FALSE (appendRootToStream (stream, "Mix", mix.get ())); // the name exists
	EXPECT_TRUE (removeRootFromStream (stream, "Setup"));
	EXPECT_FALSE (removeRootFromStream (stream, "Setup"));
	IPtr<ArcValue> newTake = valueOf (8);
	// The new Take is appended behind Mix, then the first root of that name is removed, so the
	// order changes from Take, Mix to Mix, Take.
	EXPECT_TRUE (replaceRootInStream (stream, "Take", newTake.get ()));
	close (stream);

	EXPECT_EQ (rootNames (), (std::vector<std::string> {"Mix", "Take"}));
	const Bytes bytes = fileBytes ();
	ASSERT_GE (bytes.size (), 12u);
	// Reading accepts either way of counting the form size, so only this check shows that edits
	// keep writing length - 12.
	EXPECT_EQ (Bytes (bytes.begin () + 4, bytes.begin () + 8), vdtest::be32 ((uint32)bytes.size () - 12));
	stream = open ();
	// Each load runs in its own temporary container; adoptPtr takes over the one reference that
	// comes with the object.
	IPtr<CmObject> take = adoptPtr (loadRootFromStream (stream, "Take"));
	IPtr<CmObject> mixBack = adoptPtr (loadRootFromStream (stream, "Mix"));
	close (stream);
	ASSERT_TRUE (take && mixBack);
	EXPECT_EQ (static_cast<ArcValue*> (take.get ())->value, 8);
	EXPECT_EQ (static_cast<ArcValue*> (mixBack.get ())->value, 42);
	EXPECT_FALSE (removeRootFromStream (nullptr, "Take"));
	EXPECT_EQ (loadRootFromStream (nullptr, "Take"), nullptr);
}

TEST_F (ContainerFile, RootsWithAChunkBeforeTheirArchiveAreNotCutApart)
{
	// Another writer's chunk between a root's texts and its archive.
	const Bytes rootA = vdtest::chars ("ROOT") + vdtest::be32 (8 + 1 + 8) + vdtest::be32 (1) + vdtest::chars ("A") + vdtest::be32 (8) + vdtest::chars ("ArcValue");
	const Bytes rootB = vdtest::chars ("ROOT") + vdtest::be32 (8 + 1 + 8) + vdtest::be32 (1) + vdtest::chars ("B") + vdtest::be32 (8) + vdtest::chars ("ArcValue");
	const Bytes archive = archiveOf (5);
	// For A the recorded archive position is 37, right behind its texts, where JUNK starts. Its
	// ARCH chunk is 54 bytes long and lies at 48 to 102, so a cut from 37 + 54 = 91 would leave
	// the last 11 bytes of the archive behind. removeRoot finds JUNK at 37 and refuses.
	const Bytes chunks = rootA + vdtest::chars ("JUNK") + vdtest::be32 (3) + vdtest::chars ("abc") + vdtest::chars ("ARCH") + vdtest::be32 ((uint32)archive.size ()) +
	                     archive + rootB + vdtest::chars ("ARCH") + vdtest::be32 ((uint32)archive.size ()) + archive;
	const Bytes original = vdtest::chars ("RIFF") + vdtest::be32 ((uint32)chunks.size ()) + vdtest::chars ("VLRA") + chunks;
	// Written directly, since the container itself puts nothing between the two chunks of a root.
	// The temporary stream closes the file at the end of the statement, before it is opened below.
	std::ofstream (temp.file ("Song.vlr"), std::ios::binary)
	    .write (reinterpret_cast<const char*> (original.data ()), (std::streamsize)original.size ());

	FFileStream* stream = open ();
	ASSERT_NE (stream, nullptr);
	EXPECT_FALSE (removeRootFromStream (stream, "A"));
	close (stream);
	EXPECT_EQ (fileBytes (), original);
}

TEST_F (ContainerFile, StreamsThatCannotBeCutAreLeftUntouched)
{
	writeTwoRoots ();
	const Bytes original = fileBytes ();
	FMemoryStream memory;
	memory.byteOrder = kBigEndian;
	vdtest::fill (memory, original);
	IPtr<ArcValue> replacement = valueOf (99);

	EXPECT_FALSE (removeRootFromStream (&memory, "Setup"));
	// Take exists, so replacing it would end in a removal. The check for a cuttable stream
	// therefore comes before the new root is appended, or the file would end up with two roots of
	// the name.
	EXPECT_FALSE (replaceRootInStream (&memory, "Take", replacement.get ()));
	EXPECT_EQ (vdtest::bytesOf (memory), original);

	FContainerFile container (&memory);
	ASSERT_TRUE (container.read (FContainerFile::kProjectForm));
	EXPECT_EQ (container.countRoots (), 2);
}

TEST_F (ContainerFile, IndependentReaderWalksTheChunks)
{
	// Probes for the interpreter first, so a machine without it skips the test instead of failing
	// it.
	if (vdtest::runProgram ({"python3", "-c", "pass"}).first != 0)
		GTEST_SKIP () << "python3 is not available";
	writeTwoRoots ();
	const size_t archiveSize = archiveOf (7).size ();
	auto [status, output] = vdtest::runProgram ({"python3", "-c", vdtest::kChunkLister, temp.file ("Song.vlr")});
	if (status == 77)
		GTEST_SKIP () << "this python3 has no chunk module";
	ASSERT_EQ (status, 0);
	const std::string arch = std::to_string (archiveSize);
	// The listed sizes leave out the 8-byte chunk headers, and the form size is the file length -
	// 12.
	EXPECT_EQ (output, "RIFF " + std::to_string (fileBytes ().size () - 12) + " VLRA\nROOT 21\nARCH " + arch +
	                       "\nROOT 20\nARCH " + arch + "\n");
}

TEST_F (ContainerFile, AFailedStoreFailsTheWrite)
{
	IPtr<vdtest::ArcBroken> broken = adoptPtr (new vdtest::ArcBroken);
	FFileStream* stream = create ();
	FContainerFile container (stream);
	container.addRoot ("Broken", broken.get ());
	EXPECT_FALSE (container.write (FContainerFile::kProjectForm));
	close (stream);
	const Bytes bytes = fileBytes ();
	ASSERT_GE (bytes.size (), 12u);
	// The form size is patched by endForm, which write reaches only after all roots are stored and
	// flushed.
	EXPECT_EQ (Bytes (bytes.begin () + 4, bytes.begin () + 8), vdtest::be32 (0)); // the form size stays 0
}

TEST_F (ContainerFile, AFailedEditLeavesTheContainerWhole)
{
	writeTwoRoots ();
	const Bytes original = fileBytes ();
	IPtr<vdtest::ArcBroken> broken = adoptPtr (new vdtest::ArcBroken);
	FFileStream* stream = open ();
	ASSERT_NE (stream, nullptr);
	// Neither the old root of the name nor the file's end may suffer from a
	// root that cannot be stored.
	EXPECT_FALSE (appendRootToStream (stream, "Broken", broken.get ()));
	// The failed root is cut off at the old end of the file, and the removal of the old Take is
	// never reached.
	EXPECT_FALSE (replaceRootInStream (stream, "Take", broken.get ()));
	close (stream);
	EXPECT_EQ (fileBytes (), original);

	// A later edit finds a sound file.
	IPtr<ArcValue> mix = valueOf (42);
	stream = open ();
	EXPECT_TRUE (appendRootToStream (stream, "Mix", mix.get ()));
	close (stream);
	// Mix has to follow Take directly; leftovers of the failed roots would lie between them and
	// upset the table.
	EXPECT_EQ (rootNames (), (std::vector<std::string> {"Setup", "Take", "Mix"}));
	stream = open ();
	IPtr<CmObject> take = adoptPtr (loadRootFromStream (stream, "Take"));
	IPtr<CmObject> mixBack = adoptPtr (loadRootFromStream (stream, "Mix"));
	close (stream);
	ASSERT_TRUE (take && mixBack);
	EXPECT_EQ (static_cast<ArcValue*> (take.get ())->value, 7);
	EXPECT_EQ (static_cast<ArcValue*> (mixBack.get ())->value, 42);
}

TEST_F (ContainerFile, ContainersPast2GiBAreRefused)
{
	IPtr<OversizedRoot> huge = adoptPtr (new OversizedRoot);
	FFileStream* stream = create ();
	FContainerFile container (stream);
	container.addRoot ("Huge", huge.get ());
	EXPECT_FALSE (container.write (FContainerFile::kProjectForm)); // its sizes would not fit
	close (stream);
}

TEST_F (ContainerFile, AFullDiskFailsWritesAndAppends)
{
	{
		vdtest::FileSizeLimit limit (100); // less than two roots need
		// Without a working limit the write would succeed and the test would say nothing about a
		// full disk.
		ASSERT_TRUE (limit.isActive ());
		IPtr<ArcValue> setup = valueOf (1);
		FFileStream* stream = create ();
		FContainerFile container (stream);
		container.addRoot ("Setup", setup.get ());
		// One object can serve two roots, as each root gets an archive of its own. The first root
		// ends at 12 + 29 + 54 = 95 bytes and still fits; the second crosses the limit of 100.
		container.addRoot ("Take", setup.get ());
		EXPECT_FALSE (container.write (FContainerFile::kProjectForm));
		close (stream);
	}

	writeTwoRoots ();
	const Bytes original = fileBytes ();
	IPtr<ArcValue> mix = valueOf (42);
	FFileStream* stream = open ();
	{
		// Mix needs 27 + 54 = 81 bytes and only 10 are left, so not even its ROOT chunk fits. The
		// stream was opened before, as the limit is meant for the append alone.
		vdtest::FileSizeLimit limit (original.size () + 10);
		EXPECT_FALSE (appendRootToStream (stream, "Mix", mix.get ()));
	}
	// Closed after the limit is lifted: bytes still buffered from the failed append could reach
	// the file now, and the comparison below would show them.
	close (stream);
	EXPECT_EQ (fileBytes (), original); // the form still describes the file
}
