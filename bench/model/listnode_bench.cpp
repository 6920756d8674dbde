// A list node of 100,000 events: inserting them in random order, seeking by
// time, and storing and loading the list through the binary object archive;
// next to what a caller would otherwise pick: a std::multimap keyed by start
// (insertion and seeking) and a plain length-prefixed array of the same
// fields written and read with memcpy (storing and loading).
#include "model/modeltestsupport.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

// Every list node benchmark has a plain counterpart working on the same seeded start times, so a
// pair can be compared directly. Seed 1 gives the events held by the containers and seed 2 the
// times looked up in them. filledNode turns the times into a node, which the insertion benchmark
// times as a whole and the seeking and storing ones only use as prepared input. Notes built inside
// a timed loop are released while the timer is paused, so their destruction does not count.
DEFINE_FCLASS (MTestNote, &MEvent::metaClass, 0);
DEFINE_FCLASS (MTestPart, &MPartEvent::metaClass, 0);
DEFINE_FCLASS (MTestTrack, &MPartEvent::metaClass, 0);

namespace {

constexpr int kEvents = 100000;

std::vector<double> randomStarts (unsigned seed)
{
	// A fixed seed makes each call return the same sequence, which the pairs rely on for equal
	// input.
	std::mt19937_64 random (seed);
	std::uniform_real_distribution<double> position (0., 3600.);
	std::vector<double> starts (kEvents);
	for (double& start : starts)
		start = position (random);
	return starts;
}

IPtr<MListNode> filledNode (const std::vector<double>& starts)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Bench"));
	MListAccessor writer (node.get (), MAccessor::kWrite);
	for (double start : starts)
		writer.insert (new MTestNote (start, 0.25));
	return node;
}

void BM_ListNodeInsertRandom (benchmark::State& state)
{
	const std::vector<double> starts = randomStarts (1);
	for (auto _ : state)
	{
		IPtr<MListNode> node = filledNode (starts);
		benchmark::DoNotOptimize (node->countChildren ());
		state.PauseTiming ();
		// Drops the reference while the timer stands still; otherwise the node would go at the end
		// of the loop body, with the timer running.
		node = nullptr;
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_ListNodeInsertRandom)->Unit (benchmark::kMillisecond);

void BM_MultimapInsertRandom (benchmark::State& state)
{
	const std::vector<double> starts = randomStarts (1);
	for (auto _ : state)
	{
		std::multimap<double, MTestNote*> map;
		// The note is allocated inside the timed part because filledNode allocates its notes there
		// too.
		for (double start : starts)
			map.emplace (start, new MTestNote (start, 0.25));
		benchmark::DoNotOptimize (map.size ());
		state.PauseTiming ();
		// The map holds raw pointers and would not free the notes itself.
		for (auto& [start, note] : map)
			note->release ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_MultimapInsertRandom)->Unit (benchmark::kMillisecond);

void BM_ListNodeSeek (benchmark::State& state)
{
	IPtr<MListNode> node = filledNode (randomStarts (1));
	const std::vector<double> times = randomStarts (2);
	MListAccessor reader (node.get (), MAccessor::kRead);
	size_t i = 0;
	for (auto _ : state)
	{
		// The index wraps after the last time, so any number of iterations can run: i = 100000
		// reads entry 0 again.
		reader.seek (times[i++ % times.size ()]);
		benchmark::DoNotOptimize (reader.current ());
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ListNodeSeek);

void BM_MultimapSeek (benchmark::State& state)
{
	std::multimap<double, int> map;
	for (double start : randomStarts (1))
		map.emplace (start, 0);
	const std::vector<double> times = randomStarts (2);
	size_t i = 0;
	for (auto _ : state)
	{
		// Finds the last entry at or before the time. With starts 1, 2 and 4 and the time 2,
		// upper_bound gives 4 and the step back gives 2. For a time before all starts it stays at
		// begin, which must not be decremented.
		auto found = map.upper_bound (times[i++ % times.size ()]);
		if (found != map.begin ())
			--found;
		benchmark::DoNotOptimize (found);
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_MultimapSeek);

void BM_ListNodeStoreLoad (benchmark::State& state)
{
	IPtr<MListNode> node = filledNode (randomStarts (1));
	for (auto _ : state)
	{
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		{
			// The inner block ends the writer's life before the stream is rewound and read.
			FNewArchive writer (&stream, true);
			writer.writeObject (node.get ());
		}
		stream.rewind ();
		FNewArchive reader (&stream, false);
		CmObject* loaded = reader.readObject ("MListNode");
		benchmark::DoNotOptimize (loaded);
		state.PauseTiming ();
		loaded->release ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_ListNodeStoreLoad)->Unit (benchmark::kMillisecond);

// The same fields (flags, start, length, offset) as a counted array of plain
// records, byte-swapped to big-endian like the archive's, copied out and back.
void BM_PlainRecordsStoreLoad (benchmark::State& state)
{
	IPtr<MListNode> node = filledNode (randomStarts (1));
	struct Record
	{
		uint16 flags;
		double start, length, offset;
	};
	// Returns the swapped bits as an integer, since a swapped pattern is no longer a meaningful
	// double.
	auto swap64 = [] (double value) {
		uint64 bits;
		std::memcpy (&bits, &value, 8);
		return __builtin_bswap64 (bits);
	};
	for (auto _ : state)
	{
		std::vector<uint8> bytes;
		// Each record takes 2 bytes of flags and 3 * 8 bytes of fields, 26 in all; with the 4-byte
		// count that is 2,600,004 bytes, so the appends never reallocate.
		bytes.reserve (4 + kEvents * 26);
		const uint32 count = __builtin_bswap32 ((uint32)node->countChildren ());
		bytes.insert (bytes.end (), (const uint8*)&count, (const uint8*)&count + 4);
		for (CmIDLink* link = node->getChildren ().getFirst (); link; link = link->getNext ())
		{
			// The unchecked cast holds because filledNode inserts nothing but MTestNote objects.
			auto* event = static_cast<MEvent*> (link);
			const uint16 flags = __builtin_bswap16 ((uint16)(event->getFlags () & 0x7BFA));
			const uint64 fields[3] = {swap64 (event->getStart ()), swap64 (event->getLength ()), swap64 (event->getOffset ())};
			bytes.insert (bytes.end (), (const uint8*)&flags, (const uint8*)&flags + 2);
			bytes.insert (bytes.end (), (const uint8*)fields, (const uint8*)fields + 24);
		}
		std::vector<MTestNote*> loaded;
		uint32 stored = 0;
		std::memcpy (&stored, bytes.data (), 4);
		stored = __builtin_bswap32 (stored);
		loaded.reserve (stored);
		const uint8* at = bytes.data () + 4;
		for (uint32 i = 0; i < stored; i++, at += 26)
		{
			uint64 fields[3];
			// Skips the two flag bytes. The first record's fields begin at byte 6, which is not
			// aligned for a uint64, hence memcpy rather than a pointer cast.
			std::memcpy (fields, at + 2, 24);
			double values[3];
			for (int k = 0; k < 3; k++)
			{
				const uint64 bits = __builtin_bswap64 (fields[k]);
				std::memcpy (&values[k], &bits, 8);
			}
			auto* note = new MTestNote (values[0], values[1]);
			// The constructor is given only start and length, so the offset is set afterwards.
			note->offset = values[2];
			loaded.push_back (note);
		}
		benchmark::DoNotOptimize (loaded.data ());
		state.PauseTiming ();
		for (MTestNote* note : loaded)
			note->release ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_PlainRecordsStoreLoad)->Unit (benchmark::kMillisecond);

} // namespace
