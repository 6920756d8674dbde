/*
 * Writes pools and their caches to real files in a temporary folder and reads them back, comparing
 * whole files byte for byte where the format matters. The fixture supplies one pool and a pair of
 * sibling paths, and its media keep what they save apart from what they load, so a test can tell
 * which bytes came from the disk. The cache tests derive expected or damaged files from the layout
 * by hand. The import test builds a second pool, exports it and imports it into fresh targets
 * under scripted alert answers.
 */
#include "pool/ppool.h"
#include "pool/pooltestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "framework/tree/gtree.h"
#include "storage/farchive.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "vdtest/bytes.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using cliptest::nativePath;
using vdtest::Bytes;

using pooltest::CachedMedium;

// A file that cannot be opened reads as no bytes, so a missing file shows up as a failed size
// check or comparison in the caller.
Bytes fileBytes (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	return Bytes (std::istreambuf_iterator<char> (in), {});
}

// Truncating matters when a shorter case follows a longer one. The stream closes on return, so the
// bytes are on the disk before the pool reads them.
void writeBytes (const std::string& path, const Bytes& bytes)
{
	std::ofstream out (path, std::ios::binary | std::ios::trunc);
	out.write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
}

// The folder is declared first because the initializers below it use its path, and it is destroyed
// last, after the pool.
struct PoolFileTest : ::testing::Test
{
	vdtest::TempFolder folder;
	IPtr<PPool> pool = adoptPtr (new PPool (nativePath (folder.path ().string (), FPath::kFolder).get ()));
	std::string poolPath = folder.path ().string () + "/media.jpl";
	// Tests hand the pool the .jpl path with file type 1 and expect the cache here, beside it
	// under its own extension.
	std::string cachePath = folder.path ().string () + "/media.pch";
	IPtr<FNPath> path = nativePath (poolPath);

	// The local reference ends on return; the raw pointer stays usable because the pool holds the
	// medium.
	CachedMedium* add (const char* name, Bytes data = {})
	{
		auto medium = adoptPtr (new CachedMedium (nativePath (folder.path ().string () + "/" + name).get (), data));
		pool->addMedium (medium.get (), pool->getAudioFolderEntry ());
		return medium.get ();
	}
};

TEST_F (PoolFileTest, PoolFileIsAContainerThatReadsBackTheSamePool)
{
	pool->addMedium (adoptPtr (new PMediaDescriptor (nativePath (folder.path ().string () + "/a.wav").get ())).get (),
	                 pool->getAudioFolderEntry ());
	int32 sub = 0;
	ASSERT_EQ (pool->createFolder (1, u"Takes", &sub), kResultOk);
	ASSERT_EQ (pool->setRecordFolder (sub), kResultOk);
	uint32 id = pool->getPoolId ();
	auto exported = nativePath (folder.path ().string () + "/exported.jpl");
	ASSERT_TRUE (pool->exportPoolTo (*exported));
	EXPECT_EQ (pool->getDocumentPath (), nullptr); // restored after the export

	Bytes bytes = fileBytes (folder.path ().string () + "/exported.jpl");
	ASSERT_GT (bytes.size (), 40u);
	// "RIFF", the form size, "VLRA", then the root "Pool1" of class "PPool".
	Bytes head = vdtest::join ({vdtest::chars ("RIFF"), vdtest::be32 (int64 (bytes.size ()) - 12), vdtest::chars ("VLRA"),
	                            vdtest::chars ("ROOT"), vdtest::be32 (4 + 5 + 4 + 5), vdtest::be32 (5),
	                            vdtest::chars ("Pool1"), vdtest::be32 (5), vdtest::chars ("PPool"), vdtest::chars ("ARCH")});
	// The form size leaves out the first 12 bytes: tag, size and form type. The root chunk's
	// length is 18, two names of 5 characters each behind a 4-byte length.
	EXPECT_EQ (Bytes (bytes.begin (), bytes.begin () + std::ptrdiff_t (head.size ())), head);
	EXPECT_FALSE (std::filesystem::exists (folder.path () / "exported.jpl.saving"));

	bool opened = false;
	IPtr<PPool> back = PPool::readPoolFile (*exported, &opened);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getPoolId (), id);
	ASSERT_TRUE (back->getDocumentPath ());
	EXPECT_TRUE (back->getDocumentPath ()->isEqual (exported.get ()));
	ASSERT_TRUE (back->getRecordFolderEntry ());
	EXPECT_EQ (back->getRecordFolderEntry ()->getId (), sub);
	EXPECT_EQ (back->countAllMedia (), 1);

	// Saved again in place: the file is replaced whole, the old bytes never
	// half overwritten.
	back->setDocumentPath (exported.get ());
	ASSERT_TRUE (back->savePool ());
	// Equal bytes show that reading and saving lose nothing and that the output does not vary
	// between runs over the same content.
	EXPECT_EQ (fileBytes (folder.path ().string () + "/exported.jpl"), bytes);

	// The flag tells two failures apart: no file to open leaves it false, while a file that opens
	// but holds no pool, here 64 equal bytes, leaves it true.
	EXPECT_FALSE (PPool::readPoolFile (*nativePath (folder.path ().string () + "/none.jpl"), &opened));
	EXPECT_FALSE (opened);
	writeBytes (folder.path ().string () + "/junk.jpl", Bytes (64, 0x41));
	EXPECT_FALSE (PPool::readPoolFile (*nativePath (folder.path ().string () + "/junk.jpl"), &opened));
	EXPECT_TRUE (opened);
}

TEST_F (PoolFileTest, CacheFramingIsPinnedAndRecordsAreFoundByLength)
{
	// 33 media; only the last has data: N = 33, two bit words, one record.
	for (int32 i = 0; i < 32; i++)
		add (("m" + std::to_string (100 + i) + ".wav").c_str ());
	CachedMedium* last = add ("z.wav", Bytes {7, 8, 9});
	ASSERT_TRUE (pool->writeCacheFile (*path, PPool::getFileType (1)));
	Bytes bytes = fileBytes (cachePath);
	// Medium 32 is bit 0 of the second word, stored low byte first, unlike the big-endian counts.
	// The record length of 11 counts its own 4 bytes, the 4-byte data size and the 3 data bytes.
	Bytes expected = vdtest::join ({vdtest::be32 (33), Bytes {0, 0, 0, 0}, Bytes {1, 0, 0, 0}, vdtest::be32 (4 + 4 + 3),
	                                vdtest::be32 (3), Bytes {7, 8, 9}});
	EXPECT_EQ (bytes, expected);

	ASSERT_TRUE (pool->readCacheFile (*path, PPool::getFileType (1)));
	EXPECT_EQ (last->loaded, (Bytes {7, 8, 9}));

	// Without any cache data no cache file stays.
	last->data.clear ();
	// The cache written earlier in this test is still on the disk, so this call has to remove it
	// and still report success.
	ASSERT_TRUE (pool->writeCacheFile (*path, PPool::getFileType (1)));
	EXPECT_FALSE (std::filesystem::exists (cachePath));
	EXPECT_TRUE (pool->readCacheFile (*path, PPool::getFileType (1))); // none: fine
}

TEST_F (PoolFileTest, CachesThatDoNotMatchThePoolAreIgnoredAndReplaced)
{
	CachedMedium* a = add ("a.wav", Bytes {1});
	CachedMedium* b = add ("b.wav", Bytes {2, 2});
	ASSERT_TRUE (pool->writeCacheFile (*path, PPool::getFileType (1)));
	// 27 bytes: the count at 0, one bit word at 4, the first record at 8 (4 + 4 + 1 = 9 bytes) and
	// the second at 17 (4 + 4 + 2 = 10 bytes). The cases below cut at these offsets, so a change
	// of the framing or of the media's data moves them.
	Bytes good = fileBytes (cachePath);

	struct Case
	{
		const char* what;
		Bytes bytes;
		// What each medium must have loaded afterwards. An empty first value also marks the whole
		// cache as ignored, which the loop uses to pick its last check.
		Bytes a, b;
	} cases[] = {
	    {"matching", good, {1}, {2, 2}},
	    // Another count: a cache of another state of the pool.
	    {"count", vdtest::join ({vdtest::be32 (3), Bytes (good.begin () + 4, good.end ())}), {}, {}},
	    // A first record whose length reaches past the file.
	    {"length", vdtest::join ({Bytes (good.begin (), good.begin () + 8), vdtest::be32 (4000),
	                              Bytes (good.begin () + 12, good.end ())}),
	     {},
	     {}},
	    // A record that claims more than its medium reads: the next one is
	    // still found at its place.
	    {"longer record", vdtest::join ({Bytes (good.begin (), good.begin () + 8), vdtest::be32 (4 + 4 + 1 + 2), vdtest::be32 (1),
	                                     Bytes {1, 0xEE, 0xEE}, Bytes (good.begin () + 17, good.end ())}),
	     {1},
	     {2, 2}},
	};
	for (const Case& c : cases)
	{
		writeBytes (cachePath, c.bytes);
		// Cleared so that data loaded by the previous case cannot pass for this one's.
		a->loaded.clear ();
		b->loaded.clear ();
		EXPECT_TRUE (pool->readCacheFile (*path, PPool::getFileType (1))) << c.what;
		EXPECT_EQ (a->loaded, c.a) << c.what;
		EXPECT_EQ (b->loaded, c.b) << c.what;
		// A cache that was ignored is written anew from the media.
		if (c.a.empty ())
		{
			// Nothing in the loop calls for a write: the read itself replaces the cache it
			// rejected.
			EXPECT_EQ (fileBytes (cachePath), good) << c.what;
		}
	}
	EXPECT_TRUE (pool->deleteCacheFile (*path, PPool::getFileType (1)));
	EXPECT_FALSE (std::filesystem::exists (cachePath));
}

TEST_F (PoolFileTest, ImportTakesNewMediaIntoFoldersOfTheSameNames)
{
	// The pool to import from: one medium in Audio/Drums/Kick, one whose file
	// this pool has already, one missing.
	auto other = adoptPtr (new PPool (nativePath (folder.path ().string (), FPath::kFolder).get ()));
	int32 drums = 0, kick = 0;
	ASSERT_EQ (other->createFolder (1, u"Drums", &drums), kResultOk);
	ASSERT_EQ (other->createFolder (drums, u"Kick", &kick), kResultOk);
	// Puts a real file behind the path, so the medium counts as present; "gone.wav" below gets a
	// path without a file.
	auto fileOf = [&] (const char* name) {
		std::string full = folder.path ().string () + "/" + name;
		writeBytes (full, Bytes {1});
		return nativePath (full);
	};
	auto fresh = adoptPtr (new PMediaDescriptor (fileOf ("kick.wav").get ()));
	auto known = adoptPtr (new PMediaDescriptor (fileOf ("known.wav").get ()));
	auto gone = adoptPtr (new PMediaDescriptor (nativePath (folder.path ().string () + "/gone.wav").get ()));
	other->addMedium (fresh.get (), other->getTree ()->findEntryById (kick));
	other->addMedium (known.get (), other->getAudioFolderEntry ());
	other->addMedium (gone.get (), other->getAudioFolderEntry ());
	auto file = nativePath (folder.path ().string () + "/other.jpl");
	ASSERT_TRUE (other->exportPoolTo (*file));
	auto mine = adoptPtr (new PMediaDescriptor (fileOf ("known.wav").get ()));
	pool->addMedium (mine.get ());

	for (int32 answer : {2, 1}) // "Skip", then "Keep"
	{
		// The first call keeps the hook found here. The second, for answer 1, drops its return
		// value, so restoring brings back the original hook and not the "Skip" one.
		auto previous = PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) {
			return 2;
		});
		if (answer == 1)
			PPool::setAlertHook ([] (const char16*, int32, const char16*, const char16*, const char16*) { return 1; });
		IPtr<PPool> target = adoptPtr (new PPool (nativePath (folder.path ().string (), FPath::kFolder).get ()));
		target->addMedium (IPtr<PMediaDescriptor>::adopt (new PMediaDescriptor (fileOf ("known.wav").get ())).get ());
		ASSERT_TRUE (target->importPoolFrom (*file));
		PPool::setAlertHook (previous);
		// The target starts with known.wav and gains kick.wav, which makes 2; "Keep" adds the
		// missing gone.wav for 3. The second known.wav is never added, whichever answer is given.
		EXPECT_EQ (target->countAllMedia (), answer == 1 ? 3 : 2) << answer;
		int32 id = 0;
		ASSERT_EQ (target->findFolder (0, u"Drums", id), kResultOk); // below a folder "Audio" of its own: no audio clip
		int32 inner = 0;
		ASSERT_EQ (target->findFolder (id, u"Kick", inner), kResultOk);
		// Shows that kick.wav was filed in the nested folder and not merely counted somewhere in
		// the pool.
		EXPECT_EQ (target->getTree ()->findEntryById (inner)->countObjects (), 1);
	}
	// Neither name was ever written to the folder, so the different answers come from the paths
	// and not from any content.
	EXPECT_TRUE (pool->importPoolFrom (*nativePath (folder.path ().string () + "/other.txt")));
	EXPECT_FALSE (pool->importPoolFrom (*nativePath (folder.path ().string () + "/none.jpl")));
}

} // namespace
