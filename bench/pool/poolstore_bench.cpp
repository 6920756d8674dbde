// A pool of 10,000 takes (each a medium over its own file, with a duplicate
// number and an origin time) stored and read through the pool's binary form
// and as a pool file (the container over a memory stream), next to what a
// caller would otherwise pick: the same paths and numbers in a plain
// big-endian length-prefixed encoding written and read with memcpy.
#include "framework/tree/gtree.h"
#include "pool/ppool.h"
#include "storage/fcontainerfile.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Measures how fast a pool goes to bytes and back in three encodings: the object archive, the
// container file and a plain hand-written one. The benchmarks share one pool, built by makePool on
// the first sharedPool call. storeBinary, storeFile and encodePlain turn it into a byte vector;
// the read benchmarks make that vector once before their loop and then time only the decoding.
// Writer and reader have to agree on byte order, on field order and, for the container, on the
// root's name.
constexpr int kTakes = 10000;

IPtr<PPool> makePool ()
{
	auto pool = adoptPtr (new PPool (adoptPtr (new FNPath (u"/projects/session", FPath::kFolder)).get ()));
	int32 takes = 0;
	// createFolder hands the new folder's number back in takes, so it has to run before
	// setRecordFolder.
	pool->createFolder (1, u"Takes", &takes);
	pool->setRecordFolder (takes);
	for (int i = 0; i < kTakes; i++)
	{
		String name;
		// Counting from 10000 keeps five digits in each name, so every path has the same 38 units.
		name.format ("/projects/session/Audio/Take %d.wav", 10000 + i);
		name.toWideString ();
		auto medium = adoptPtr (new PMediaDescriptor (adoptPtr (new FNPath (name.text16 (), FPath::kFile)).get ()));
		medium->markRecorded ();
		medium->setOriginTime (i * 1.5);
		pool->addMedium (medium.get ());
	}
	return pool;
}

PPool& sharedPool ()
{
	// The static pointer keeps the pool until the program ends; callers borrow it and must leave
	// it unchanged, or later benchmarks measure another pool.
	static IPtr<PPool> pool = makePool ();
	return *pool;
}

std::vector<uint8> storeBinary (PPool& pool)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		// The inner block ends the archive before the bytes are taken, so whatever its destructor
		// may still write is in them.
		FNewArchive writer (&stream, true);
		writer.writeObject (&pool);
	}
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

std::vector<uint8> storeFile (PPool& pool)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FContainerFile container (&stream);
		container.addRoot ("Pool1", &pool);
		container.write (FContainerFile::kProjectForm);
	}
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

// ---- the plain encoding ----

struct PlainTake
{
	std::u16string path;
	int32 number = 0;
	double origin = 0;
};

// Appends a value highest byte first on a little-endian machine: the uint32 10000 becomes 00 00 27
// 10.
template <class T> void put (std::vector<uint8>& out, T value)
{
	uint8 raw[sizeof (T)];
	std::memcpy (raw, &value, sizeof (T));
	for (size_t i = sizeof (T); i-- > 0;)
		out.push_back (raw[i]);
}

// The mirror of put: reads sizeof (T) bytes and moves the caller's pointer past them. The caller
// has to know that many are left.
template <class T> T take (const uint8*& at)
{
	uint8 raw[sizeof (T)];
	for (size_t i = sizeof (T); i-- > 0;)
		raw[i] = *at++;
	T value;
	std::memcpy (&value, raw, sizeof (T));
	return value;
}

// Layout: the count of media, then for each the path's length in units, the units, the number and
// the origin. A 38-unit path makes 4 + 76 + 4 + 8 = 92 bytes.
void encodePlain (PPool& pool, std::vector<uint8>& out)
{
	// clear keeps the capacity, so BM_PlainWrite pays for growing the vector in its first pass
	// only.
	out.clear ();
	std::vector<PMediaDescriptor*> media;
	pool.collectMedia (media);
	put<uint32> (out, uint32 (media.size ()));
	String full;
	for (PMediaDescriptor* medium : media)
	{
		medium->getContentPath (0)->getFullPath (full);
		full.toWideString ();
		const char16* units = full.text16 ();
		uint32 length = uint32 (full.length ());
		put<uint32> (out, length);
		for (uint32 i = 0; i < length; i++)
			put<uint16> (out, uint16 (units[i]));
		put<int32> (out, medium->getHistoryNumber ());
		put<double> (out, medium->getOriginTime ());
	}
}

std::vector<PlainTake> decodePlain (const std::vector<uint8>& bytes)
{
	const uint8* at = bytes.data ();
	// The count sizes the vector up front; the reads below have to follow encodePlain's order
	// exactly.
	std::vector<PlainTake> takes (take<uint32> (at));
	for (PlainTake& t : takes)
	{
		t.path.resize (take<uint32> (at));
		for (char16_t& c : t.path)
			c = char16_t (take<uint16> (at));
		t.number = take<int32> (at);
		t.origin = take<double> (at);
	}
	return takes;
}

// ---- the benchmarks ----

void BM_PoolStoreBinary (benchmark::State& state)
{
	PPool& pool = sharedPool ();
	size_t bytes = 0;
	for (auto _ : state)
	{
		std::vector<uint8> stored = storeBinary (pool);
		bytes = stored.size ();
		benchmark::DoNotOptimize (stored.data ());
	}
	// BM_PlainWrite sets the same counter, so the sizes can be compared too.
	state.counters["bytes"] = double (bytes);
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PoolStoreBinary)->Unit (benchmark::kMillisecond);

void BM_PoolReadBinary (benchmark::State& state)
{
	std::vector<uint8> bytes = storeBinary (sharedPool ());
	for (auto _ : state)
	{
		FMemoryStream stream (bytes.data (), int64 (bytes.size ()));
		stream.byteOrder = kBigEndian;
		FNewArchive reader (&stream, false);
		// adopt takes over the reference readObject returns, so each pass also frees the pool it
		// read, within the measured time.
		IPtr<CmObject> back = IPtr<CmObject>::adopt (reader.readObject ("PPool"));
		benchmark::DoNotOptimize (back.get ());
	}
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PoolReadBinary)->Unit (benchmark::kMillisecond);

void BM_PoolFileWrite (benchmark::State& state)
{
	PPool& pool = sharedPool ();
	for (auto _ : state)
	{
		std::vector<uint8> stored = storeFile (pool);
		benchmark::DoNotOptimize (stored.data ());
	}
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PoolFileWrite)->Unit (benchmark::kMillisecond);

void BM_PoolFileRead (benchmark::State& state)
{
	std::vector<uint8> bytes = storeFile (sharedPool ());
	for (auto _ : state)
	{
		FMemoryStream stream (bytes.data (), int64 (bytes.size ()));
		stream.byteOrder = kBigEndian;
		FContainerFile container (&stream);
		// Read in the same form that storeFile wrote, before the root is asked for by the name it
		// was added under.
		container.read (FContainerFile::kProjectForm);
		IPtr<CmObject> back = IPtr<CmObject>::adopt (container.loadRoot ("Pool1"));
		benchmark::DoNotOptimize (back.get ());
	}
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PoolFileRead)->Unit (benchmark::kMillisecond);

void BM_PlainWrite (benchmark::State& state)
{
	PPool& pool = sharedPool ();
	std::vector<uint8> bytes;
	for (auto _ : state)
	{
		encodePlain (pool, bytes);
		benchmark::DoNotOptimize (bytes.data ());
	}
	state.counters["bytes"] = double (bytes.size ());
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PlainWrite)->Unit (benchmark::kMillisecond);

void BM_PlainRead (benchmark::State& state)
{
	std::vector<uint8> bytes;
	encodePlain (sharedPool (), bytes);
	for (auto _ : state)
	{
		std::vector<PlainTake> takes = decodePlain (bytes);
		benchmark::DoNotOptimize (takes.data ());
	}
	state.SetItemsProcessed (state.iterations () * kTakes);
}
BENCHMARK (BM_PlainRead)->Unit (benchmark::kMillisecond);

} // namespace
