// A project of 1,000 tracks holding 100,000 events stored and loaded as the
// program does (the root through the binary object archive, big-endian as in
// project files), next to a plain length-prefixed encoding of the same data
// (track names, connections, heights and delays; each event's flags, start,
// length and offset), written from the same model and read back into the
// same model objects (what a program would pick instead of the archive), and
// read into plain structures (the floor of any reader). The memory the
// loaded model takes is reported beside the plain structures'.
#include "core/fsmallobjectpool.h"
#include "model/modeltestsupport.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 1000;
constexpr int kEventsPerTrack = 100;

IPtr<MRoot> makeProject ()
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setLength (3600.);
	MTrackList* list = root->getTrackList ();
	for (int t = 0; t < kTracks; t++)
	{
		const std::string name = "Track " + std::to_string (t + 1);
		auto node = IPtr<MListNode>::adopt (new MListNode (String (name.c_str ()).text16 ()));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ("Mixer", t + 1)));
		auto* track = new MTrackEvent (node.get (), record.get ());
		track->setHeight (35 + t % 20);
		list->insertChild (track);
		MListAccessor writer (node.get (), MAccessor::kWrite);
		for (int e = 0; e < kEventsPerTrack; e++)
			writer.insert (new MTestNote (e * 3.5 + t * 0.001, 2.25));
	}
	return root;
}

[[gnu::noinline]] std::vector<uint8> storeProject (MRoot& root)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		writer.writeObject (&root);
	}
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

[[gnu::noinline]] IPtr<MRoot> loadProject (std::vector<uint8>& bytes)
{
	FMemoryStream stream (bytes.data (), (int64)bytes.size ());
	stream.byteOrder = kBigEndian;
	FNewArchive reader (&stream, false);
	return IPtr<MRoot>::adopt (FCast<MRoot> (reader.readObject (MRoot::kFClassName)));
}

// ---- the plain encoding ----

struct PlainEvent
{
	uint16 flags;
	double start, length, offset;
};

struct PlainTrack
{
	std::u16string name;
	std::string mixer;
	int32 channel = 0;
	int32 height = 0;
	double delay = 0.;
	std::vector<PlainEvent> events;
};

template <class T> void put (std::vector<uint8>& out, T value)
{
	uint8 raw[sizeof (T)];
	std::memcpy (raw, &value, sizeof (T));
	for (size_t i = sizeof (T); i-- > 0;) // big-endian, as the project file
		out.push_back (raw[i]);
}

template <class T> T take (const uint8*& at)
{
	uint8 raw[sizeof (T)];
	for (size_t i = sizeof (T); i-- > 0;)
		raw[i] = *at++;
	T value;
	std::memcpy (&value, raw, sizeof (T));
	return value;
}

/** The same fields straight from the model. Out of line, as the archive's
 * store and load, so that a profile can be limited to each
 * (callgrind --toggle-collect). */
[[gnu::noinline]] void encodeModel (MRoot& root, std::vector<uint8>& out)
{
	out.clear ();
	MTrackList* list = root.getTrackList ();
	put<uint32> (out, (uint32)list->countChildren ());
	for (CmIDLink* link = list->getChildren ().getFirst (); link; link = link->getNext ())
	{
		auto* track = static_cast<MTrackEvent*> (link);
		const FString& name = track->getChildNode ()->getName ();
		const char16* units = name.text16 ();
		const uint32 length = (uint32)name.length ();
		put<uint32> (out, length);
		for (uint32 i = 0; i < length; i++)
			put<uint16> (out, (uint16)units[i]);
		const MTrackConnection& connection = track->getTrackRecord ()->getConnection ();
		const char8* mixer = connection.deviceName.text8 ();
		const uint32 mixerLength = (uint32)std::strlen (mixer);
		put<uint32> (out, mixerLength);
		out.insert (out.end (), mixer, mixer + mixerLength);
		put<int32> (out, connection.channelId);
		put<int32> (out, track->getHeight ());
		put<double> (out, track->getDelay ());
		auto* node = static_cast<MListNode*> (track->getChildNode ());
		put<uint32> (out, (uint32)node->countChildren ());
		for (CmIDLink* e = node->getChildren ().getFirst (); e; e = e->getNext ())
		{
			auto* event = static_cast<MEvent*> (e);
			put<uint16> (out, (uint16)(event->getFlags () & 0x7BFA));
			put<double> (out, event->getStart ());
			put<double> (out, event->getLength ());
			put<double> (out, event->getOffset ());
		}
	}
}

/** The plain bytes read back into the same model objects. */
[[gnu::noinline]] IPtr<MRoot> decodeModel (const std::vector<uint8>& bytes)
{
	auto root = IPtr<MRoot>::adopt (new MRoot ());
	root->setLength (3600.);
	IPtr<MTrackList> list = IPtr<MTrackList>::adopt (new MTrackList (u"Tracks"));
	const uint8* at = bytes.data ();
	const uint32 count = take<uint32> (at);
	std::u16string name;
	for (uint32 t = 0; t < count; t++)
	{
		name.resize (take<uint32> (at));
		for (char16_t& c : name)
			c = (char16_t)take<uint16> (at);
		const uint32 mixerLength = take<uint32> (at);
		const std::string mixer ((const char*)at, mixerLength);
		at += mixerLength;
		const int32 channel = take<int32> (at);
		auto node = IPtr<MListNode>::adopt (new MListNode (name.c_str ()));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection (mixer.c_str (), channel)));
		auto* track = new MTrackEvent (node.get (), record.get ());
		track->setHeight (take<int32> (at));
		track->setDelay (take<double> (at));
		const uint32 events = take<uint32> (at);
		{
			// One write access for the list, as a program building it would
			// take (an insert on its own is a change told of each time).
			MListAccessor writer (node.get (), MAccessor::kWrite);
			for (uint32 e = 0; e < events; e++)
			{
				const uint16 flags = take<uint16> (at);
				auto* note = new MTestNote (take<double> (at), 0.);
				note->length = take<double> (at);
				note->offset = take<double> (at);
				note->setFlags (flags);
				writer.insert (note);
			}
		}
		list->insertChild (track);
	}
	root->setChildNode (list.get ());
	root->attachToRoot (root.get ());
	return root;
}

[[gnu::noinline]] std::vector<PlainTrack> decodePlain (const std::vector<uint8>& bytes)
{
	const uint8* at = bytes.data ();
	std::vector<PlainTrack> tracks (take<uint32> (at));
	for (PlainTrack& track : tracks)
	{
		track.name.resize (take<uint32> (at));
		for (char16_t& c : track.name)
			c = (char16_t)take<uint16> (at);
		const uint32 mixerLength = take<uint32> (at);
		track.mixer.assign ((const char*)at, mixerLength);
		at += mixerLength;
		track.channel = take<int32> (at);
		track.height = take<int32> (at);
		track.delay = take<double> (at);
		track.events.resize (take<uint32> (at));
		for (PlainEvent& event : track.events)
		{
			event.flags = take<uint16> (at);
			event.start = take<double> (at);
			event.length = take<double> (at);
			event.offset = take<double> (at);
		}
	}
	return tracks;
}

size_t heapInUse ()
{
	return mallinfo2 ().uordblks;
}

// Blocks the small-object pool serves from what it keeps never reach the C
// allocator: they are counted as they are handed out.
size_t pooled = 0;
void countPooled (size_t size)
{
	pooled += size;
}

/** The bytes a call leaves allocated (heap and pool blocks), measured once
 * outside the timed runs. */
template <class Make> size_t memoryOf (Make make)
{
	pooled = 0;
	FSmallObjectPool::setTakeWatch (&countPooled);
	const size_t before = heapInUse ();
	auto made = make ();
	const size_t used = heapInUse () - before + pooled;
	FSmallObjectPool::setTakeWatch (nullptr);
	benchmark::DoNotOptimize (&made);
	return used;
}

// ---- the benchmarks ----

void BM_ProjectSave (benchmark::State& state)
{
	IPtr<MRoot> root = makeProject ();
	size_t bytes = 0;
	for (auto _ : state)
	{
		std::vector<uint8> stored = storeProject (*root);
		bytes = stored.size ();
		benchmark::DoNotOptimize (stored.data ());
	}
	state.counters["bytes"] = (double)bytes;
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_ProjectSave)->Unit (benchmark::kMillisecond);

void BM_PlainSave (benchmark::State& state)
{
	IPtr<MRoot> root = makeProject ();
	std::vector<uint8> bytes;
	for (auto _ : state)
	{
		encodeModel (*root, bytes);
		benchmark::DoNotOptimize (bytes.data ());
		state.PauseTiming ();
		bytes = std::vector<uint8> ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_PlainSave)->Unit (benchmark::kMillisecond);

void BM_ProjectLoad (benchmark::State& state)
{
	std::vector<uint8> bytes;
	{
		IPtr<MRoot> root = makeProject ();
		bytes = storeProject (*root);
	}
	const size_t memory = memoryOf ([&] { return loadProject (bytes); });
	std::vector<uint8> plainBytes;
	{
		IPtr<MRoot> root = makeProject ();
		encodeModel (*root, plainBytes);
	}
	const size_t plainMemory = memoryOf ([&] { return decodePlain (plainBytes); });
	for (auto _ : state)
	{
		IPtr<MRoot> loaded = loadProject (bytes);
		benchmark::DoNotOptimize (loaded.get ());
		state.PauseTiming ();
		if (!loaded || loaded->getTrackList ()->countChildren () != kTracks)
			state.SkipWithError ("the project did not load");
		loaded = nullptr;
		state.ResumeTiming ();
	}
	state.counters["memory"] = (double)memory;
	// The loaded model's memory over the plain structures' (goal 2).
	state.counters["memory/plain"] = (double)memory / (double)plainMemory;
	// What the ratio could come down to with one object per event: every
	// note the smallest event there can be (the event's own base and the
	// three times a subclass keeps), everything else as loaded. The goal of 2
	// lies below it: the base alone outweighs a plain record.
	constexpr size_t kEvents = (size_t)kTracks * kEventsPerTrack;
	constexpr size_t kSmallestEvent = (sizeof (MEvent) + 3 * sizeof (double) + 7) & ~size_t (7);
	const size_t floorMemory = memory - kEvents * sizeof (MTestNote) + kEvents * kSmallestEvent;
	state.counters["event base"] = (double)sizeof (MEvent);
	state.counters["note/plain event"] = (double)sizeof (MTestNote) / (double)sizeof (PlainEvent);
	state.counters["floor/plain"] = (double)floorMemory / (double)plainMemory;
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_ProjectLoad)->Unit (benchmark::kMillisecond);

void BM_PlainLoadModel (benchmark::State& state)
{
	std::vector<uint8> bytes;
	{
		IPtr<MRoot> root = makeProject ();
		encodeModel (*root, bytes);
	}
	for (auto _ : state)
	{
		IPtr<MRoot> loaded = decodeModel (bytes);
		benchmark::DoNotOptimize (loaded.get ());
		state.PauseTiming ();
		loaded = nullptr;
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_PlainLoadModel)->Unit (benchmark::kMillisecond);

// The project's 100,000 events alone made and linked into a plain intrusive
// list, nothing read and nothing told: the floor of making them as the
// model's objects (any reader of them pays this at least).
void BM_PlainMakeEvents (benchmark::State& state)
{
	for (auto _ : state)
	{
		CmIDLinkedList list;
		for (int32 e = 0; e < kTracks * kEventsPerTrack; e++)
			list.append (new MTestNote (e * 0.035, 2.25));
		benchmark::DoNotOptimize (&list);
		state.PauseTiming ();
		while (CmIDLink* link = list.detachFirst ())
			link->release ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_PlainMakeEvents)->Unit (benchmark::kMillisecond);

void BM_PlainLoad (benchmark::State& state)
{
	std::vector<uint8> bytes;
	{
		IPtr<MRoot> root = makeProject ();
		encodeModel (*root, bytes);
	}
	const size_t memory = memoryOf ([&] { return decodePlain (bytes); });
	for (auto _ : state)
	{
		std::vector<PlainTrack> tracks = decodePlain (bytes);
		benchmark::DoNotOptimize (tracks.data ());
		state.PauseTiming ();
		tracks = std::vector<PlainTrack> ();
		state.ResumeTiming ();
	}
	state.counters["memory"] = (double)memory;
	state.SetItemsProcessed (state.iterations () * kTracks * kEventsPerTrack);
}
BENCHMARK (BM_PlainLoad)->Unit (benchmark::kMillisecond);

} // namespace
