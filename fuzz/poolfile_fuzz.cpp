// Pool files and the pool's stored forms: a container with the root "Pool1",
// a bare object archive of a pool, or the pool's attribute form as XML; the
// pool read is walked, renumbered, copied and stored again as the program
// would.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2 the kind: 0 container, 1
// object archive, 2 attribute XML), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "pool/ppool.h"
#include "pool/puserattributes.h"
#include "storage/fattributes.h"
#include "storage/fcontainerfile.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace poolfile_fuzz {

// Call this only with a pool that has a tree, as fuzzOne checks. Results are dropped throughout,
// since the calls only have to survive whatever a crafted pool holds.
void usePool (PPool& pool)
{
	std::vector<PMediaDescriptor*> media;
	pool.collectMedia (media);
	pool.countMedia ("audio");
	pool.getMedium (0, nullptr);
	int32 id = 0;
	pool.getFolderId ("audio", id);
	pool.getSubfolder (0, 1, id);
	pool.renumberDuplicates ();
	// A pool without media gives an empty list, on which back() would be undefined.
	if (!media.empty ())
		pool.moveToTrash (media.back ());
	// Copied after the renumbering and the move to the trash, so the container below is written
	// from the changed state, while the attribute form further down comes from the original pool.
	auto copy = adoptPtr (new PPool (pool));
	FMemoryStream out;
	out.byteOrder = kBigEndian;
	{
		FContainerFile container (&out);
		container.addRoot ("Pool1", copy.get ());
		container.write (FContainerFile::kProjectForm);
	}
	auto set = adoptPtr (new FAttributes);
	pool.storeAttributes (*set);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	// Two bits give 0 to 3, and 3 has no branch of its own: it is read as XML like 2. Mode 5, for
	// instance, is kind 2 with the big-endian bit set.
	int kind = (in.mode >> 1) & 3;
	IPtr<PPool> pool;
	if (kind == 0)
	{
		FContainerFile container (&in.stream);
		if (container.read (FContainerFile::kProjectForm))
			pool = IPtr<PPool>::adopt (FCast<PPool> (container.loadRoot ("Pool1")));
	}
	else if (kind == 1)
	{
		FNewArchive reader (&in.stream, false);
		pool = IPtr<PPool>::adopt (FCast<PPool> (reader.readObject ("PPool")));
	}
	else
	{
		auto record = adoptPtr (new FAttributes);
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			// The result is not checked, so whatever the record holds after a failed read still
			// goes to loadAttributes, which decides whether the pool is kept.
			reader.readSet ("Pool", *record);
		}
		pool = adoptPtr (new PPool);
		if (!pool->loadAttributes (*record))
			pool = nullptr;
	}
	// The pool is null here when the container could not be read or the attributes were refused;
	// such input ends quietly.
	if (pool && pool->getTree ())
		usePool (*pool);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto pool = adoptPtr (new PPool (adoptPtr (new FNPath (u"/tmp/project", FPath::kFolder)).get ()));
	int32 takes = 0, deeper = 0;
	pool->createFolder (1, u"Takes", &takes);
	// Needs the ID that the call before stored in takes, as the parent of the new folder.
	pool->createFolder (takes, u"Day 2", &deeper);
	pool->setRecordFolder (takes);
	// The first path comes twice, giving two media for one file, and the third lies outside the
	// project folder.
	for (const char16* name : {u"/tmp/project/Audio/a.wav", u"/tmp/project/Audio/a.wav", u"/tmp/b.wav"})
	{
		auto medium = adoptPtr (new PMediaDescriptor (adoptPtr (new FNPath (name, FPath::kFile)).get ()));
		medium->setInt ("UserAttr1", 3);
		pool->addMedium (medium.get (), pool->getTree ()->findEntryById (deeper));
	}
	auto attributes = adoptPtr (new PUserAttributes);
	attributes->addNew ();
	pool->setUserAttributes (attributes.get ());
	pool->getPoolId ();
	// Both modes have kind 0, the container; they differ only in the byte order bit.
	for (uint8_t mode : {1, 0})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FContainerFile container (&stream);
		container.addRoot ("Pool1", pool.get ());
		container.write (FContainerFile::kProjectForm);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		FMemoryStream stream;
		// 1 | 2 is 3: bit 0 set for big-endian, and (3 >> 1) & 3 = 1, the object archive.
		vdfuzz::beginModeSeed (stream, 1 | 2);
		FNewArchive writer (&stream, true);
		writer.writeObject (pool.get ());
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		auto record = adoptPtr (new FAttributes);
		pool->storeAttributes (*record);
		FMemoryStream stream;
		// (4 >> 1) & 3 = 2 picks the XML branch, with bit 0 clear.
		vdfuzz::beginModeSeed (stream, 4);
		{
			FXmlArchive writer (&stream, FXmlArchive::kWrite);
			writer.writeSet ("Pool", *record);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace poolfile_fuzz

VD_FUZZ_TARGET (poolfile, poolfile_fuzz::fuzzOne, poolfile_fuzz::writeSeeds)
