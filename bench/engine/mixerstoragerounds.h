// The rounds of the mixer-state benchmarks (engine/mixerstorage_bench.cpp,
// and plugins/stagedmixer_bench.cpp on the program's channels with their
// stages): a mixer of 128 mono inputs and 128 mono outputs saved as a
// project's binary form saves it and reopened, against plain encodings.
// Header only.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fattrlist.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace MixerStorageBench {

constexpr int32 kHalf = 128;

/** A mixer on an active root that is not running. */
struct StorageRig : EngineTest::OperatorRig
{
	KPXMixerDevice* mixer = nullptr;
	explicit StorageRig (bool buses)
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
		root->beginGraphEdit ();
		for (int32 i = 0; buses && i < kHalf; i++)
		{
			mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, false);
			mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, false);
		}
		if (!buses)
			for (int32 i = 0; i < 2 * kHalf; i++)
				mixer->createChannel (i + 1, KPXChannel::kAudioChannel);
		root->markGraphChanged ();
		root->resumeAllPending ();
		for (int32 i = 0; KPXChannel* channel = mixer->getChannel (i); i++)
			channel->getVolumeValue ().setGain (0.5f + 0.001f * float (i));
	}
	~StorageRig ()
	{
		mixer->release ();
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
};

/** The time of each phase of the stored form's rounds, summed. */
struct RoundPhases
{
	double store = 0, write = 0, read = 0, load = 0, rebuild = 0, release = 0;
	int64 straight = 0; ///< rounds whose state the mixer read straight
};

/** One round: stored, written, read back and loaded. Out of line so that a
 * profile can be limited to it (callgrind --toggle-collect). */
[[gnu::noinline]] inline int64 mixerStateRound (StorageRig& rig, RoundPhases* phases = nullptr)
{
	using Clock = std::chrono::steady_clock;
	auto mark = [phases, at = Clock::now ()] (double RoundPhases::* phase) mutable {
		if (!phases)
			return;
		const auto now = Clock::now ();
		phases->*phase += std::chrono::duration<double, std::micro> (now - at).count ();
		at = now;
	};
	int64 size = 0;
	{
		// As the studio stores the project's devices for a save: the mixer
		// stands in the set by the set it writes itself.
		auto set = adoptPtr (new FAttributes);
		if (CmObject* stand = rig.mixer->createStreamedState ())
			set->setObject ("Mixer", stand, true);
		else
		{
			auto tree = adoptPtr (new FAttributes);
			rig.mixer->storeAttributes (*tree);
			set->setObject ("Mixer", tree.detach (), true);
		}
		mark (&RoundPhases::store);
		auto bytes = adoptPtr (new FMemoryStream);
		{
			FSimpleArchive writer (bytes.get (), true);
			set->store (writer);
		}
		mark (&RoundPhases::write);
		bytes->rewind ();
		auto back = adoptPtr (new FAttributes);
		{
			// As a project's file is read: the state of the mixer, which
			// reads it straight, kept as its bytes.
			static const std::vector<const char8*> straight {"Mixer"};
			FBinarySetScope keep (straight);
			FSimpleArchive reader (bytes.get (), false);
			back->load (reader);
		}
		mark (&RoundPhases::read);
		if (auto kept = adoptPtr (FCast<FBinarySet> (back->getObject ("Mixer", "FBinarySet"))))
		{
			FAttributeReader in = kept->reader ();
			rig.mixer->readStreamedState (in);
			if (phases)
				phases->straight++;
		}
		else if (FAttributes* state = back->getSubAttributes ("Mixer"))
			rig.mixer->loadAttributes (*state);
		mark (&RoundPhases::load);
		rig.root->resumeAllPending ();
		mark (&RoundPhases::rebuild);
		size = bytes->getSize ();
	}
	mark (&RoundPhases::release);
	return size;
}

/** The project's bytes of the mixer (its state among the devices) through
 * the set form and through the mixer's own writer (the round's), which must
 * be the same. */
inline bool writtenAlike (KPXMixerDevice& mixer)
{
	const auto bytesOf = [&mixer] (bool streamed) {
		auto set = adoptPtr (new FAttributes);
		if (streamed)
		{
			CmObject* stand = mixer.createStreamedState ();
			if (!stand)
				return std::vector<uint8> ();
			set->setObject ("Mixer", stand, true);
		}
		else
		{
			auto tree = adoptPtr (new FAttributes);
			if (!mixer.storeAttributes (*tree))
				return std::vector<uint8> ();
			set->setObject ("Mixer", tree.detach (), true);
		}
		auto bytes = adoptPtr (new FMemoryStream);
		if (!FBinArchive::writeSetTo (bytes.get (), *set))
			return std::vector<uint8> ();
		return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
	};
	const std::vector<uint8> streamed = bytesOf (true);
	return !streamed.empty () && streamed == bytesOf (false);
}

/** One round of the plain encoding (out of line, as mixerStateRound). */
[[gnu::noinline]] inline int64 plainValuesRound (StorageRig& rig, const std::vector<KPXChannel*>& channels)
{
	auto bytes = adoptPtr (new FMemoryStream);
	for (KPXChannel* channel : channels)
	{
		bytes->writeFloat (channel->getVolumeValue ().getGain ());
		bytes->writeInt32 (channel->getMuteValue ().getValue ());
		bytes->writeInt32 (channel->getSoloValue ().getValue ());
		bytes->writeInt32 (channel->getMonitorModeValue ().getValue ());
		bytes->writeInt32 (channel->getKind ());
	}
	bytes->rewind ();
	rig.root->beginGraphEdit ();
	for (KPXChannel* channel : channels)
	{
		float gain = 0;
		int32 mute = 0, solo = 0, monitor = 0, kind = 0;
		bytes->readFloat (gain);
		bytes->readInt32 (mute);
		bytes->readInt32 (solo);
		bytes->readInt32 (monitor);
		bytes->readInt32 (kind);
		channel->getVolumeValue ().setGain (gain);
		channel->getMuteValue ().setValue (mute);
		channel->getSoloValue ().setValue (solo);
		channel->getMonitorModeValue ().setValue (monitor);
		channel->updateProcessing ();
	}
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
	return bytes->getSize ();
}


// ---- the same content, plainly encoded ----

/** One entry of the stored tree: its key (an index into the names), its kind
 * and its value; a set or a list of sets holds the count of what follows. */
struct PlainEntry
{
	enum Kind : uint8
	{
		kInteger,
		kFloat,
		kText,
		kSet,
		kList,
		kBytes,
		kOther
	};
	uint16 key = 0;
	Kind kind = kOther;
	int64 integer = 0;
	double real = 0;
	std::u16string text;
	std::vector<uint8> bytes;
};

inline uint16 keyIndex (std::vector<std::string>& names, const char* name)
{
	for (size_t i = 0; i < names.size (); i++)
		if (names[i] == name)
			return (uint16)i;
	names.emplace_back (name ? name : "");
	return (uint16)(names.size () - 1);
}

/** The stored tree's entries in order, depth first (measured once). */
inline void flatten (FAttributes& set, std::vector<std::string>& names, std::vector<PlainEntry>& out)
{
	for (int32 i = 0; i < set.countAttributes (); i++)
	{
		FStringIDAttribute* entry = set.entryAt (i);
		PlainEntry plain;
		plain.key = keyIndex (names, entry->getKey ());
		switch (entry->getKind ())
		{
		case FAttributeValue::kInteger:
			plain.kind = PlainEntry::kInteger;
			plain.integer = entry->getInt ();
			break;
		case FAttributeValue::kFloat:
			plain.kind = PlainEntry::kFloat;
			plain.real = entry->getFloat ();
			break;
		case FAttributeValue::kText:
			plain.kind = PlainEntry::kText;
			if (const char16* text = entry->getText16 ())
				plain.text = text;
			break;
		default:
			break;
		}
		CmObject* object = entry->getObjectValue ();
		if (auto* sub = FCast<FAttributes> (object))
		{
			plain.kind = PlainEntry::kSet;
			plain.integer = sub->countAttributes ();
			out.push_back (plain);
			flatten (*sub, names, out);
			continue;
		}
		if (auto* list = FCast<FSubList> (object))
		{
			plain.kind = PlainEntry::kList;
			plain.integer = list->count ();
			out.push_back (plain);
			for (int32 k = 0; k < list->count (); k++)
			{
				FAttributes* item = list->at (k);
				PlainEntry head;
				head.kind = PlainEntry::kSet;
				head.integer = item ? item->countAttributes () : 0;
				out.push_back (head);
				if (item)
					flatten (*item, names, out);
			}
			continue;
		}
		// Lists of numbers and texts: the count, then one entry per item.
		auto* numbers = FCast<FIntList> (object);
		auto* reals = FCast<FFloatList> (object);
		auto* texts = FCast<FStringList> (object);
		if (numbers || reals || texts)
		{
			plain.kind = PlainEntry::kList;
			plain.integer = numbers ? numbers->count () : reals ? reals->count () : texts->count ();
			out.push_back (plain);
			for (int32 k = 0; k < plain.integer; k++)
			{
				PlainEntry item;
				item.kind = texts ? PlainEntry::kText : reals ? PlainEntry::kFloat : PlainEntry::kInteger;
				if (numbers)
					item.integer = numbers->at (k);
				else if (reals)
					item.real = reals->at (k);
				else if (const char16* text = texts->at (k))
					item.text = text;
				out.push_back (item);
			}
			continue;
		}
		// A byte block (a plug-in's state) as its bytes; any other object
		// (a class ID, an arrangement) as the set it stores.
		if (auto* memory = FCast<FMemoryStream> (object))
		{
			plain.kind = PlainEntry::kBytes;
			plain.bytes.assign (memory->getData (), memory->getData () + memory->getSize ());
		}
		else if (object)
		{
			auto record = adoptPtr (new FAttributes);
			if (object->storeAttributes (*record))
			{
				plain.kind = PlainEntry::kSet;
				plain.integer = record->countAttributes ();
				out.push_back (plain);
				flatten (*record, names, out);
				continue;
			}
		}
		out.push_back (plain);
	}
}

struct StoredContent
{
	std::vector<std::string> names;
	std::vector<PlainEntry> entries;
	int32 sets = 0;
};

inline StoredContent storedContent (KPXMixerDevice& mixer)
{
	StoredContent content;
	auto set = adoptPtr (new FAttributes);
	mixer.storeAttributes (*set);
	flatten (*set, content.names, content.entries);
	for (const PlainEntry& entry : content.entries)
		content.sets += entry.kind == PlainEntry::kSet ? 1 : 0;
	return content;
}

/** One round of the same content plainly encoded: the records written,
 * read back into records, and the five values set (out of line, as
 * mixerStateRound). */
[[gnu::noinline]] inline int64 plainContentRound (StorageRig& rig, const std::vector<KPXChannel*>& channels,
                                           const StoredContent& content, std::vector<PlainEntry>& back)
{
	std::vector<uint8> bytes;
	const auto put = [&bytes] (const void* value, size_t size) {
		const auto* at = static_cast<const uint8*> (value);
		bytes.insert (bytes.end (), at, at + size);
	};
	const uint32 count = (uint32)content.entries.size ();
	put (&count, 4);
	for (const PlainEntry& entry : content.entries)
	{
		put (&entry.key, 2);
		put (&entry.kind, 1);
		switch (entry.kind)
		{
		case PlainEntry::kFloat:
			put (&entry.real, 8);
			break;
		case PlainEntry::kText:
		{
			const uint32 length = (uint32)entry.text.size ();
			put (&length, 4);
			put (entry.text.data (), 2 * length);
			break;
		}
		case PlainEntry::kBytes:
		{
			const uint32 length = (uint32)entry.bytes.size ();
			put (&length, 4);
			put (entry.bytes.data (), length);
			break;
		}
		default:
			put (&entry.integer, 8);
			break;
		}
	}
	const uint8* at = bytes.data ();
	const auto take = [&at] (void* value, size_t size) {
		std::memcpy (value, at, size);
		at += size;
	};
	uint32 stored = 0;
	take (&stored, 4);
	back.clear ();
	back.resize (stored);
	for (PlainEntry& entry : back)
	{
		take (&entry.key, 2);
		take (&entry.kind, 1);
		switch (entry.kind)
		{
		case PlainEntry::kFloat:
			take (&entry.real, 8);
			break;
		case PlainEntry::kText:
		{
			uint32 length = 0;
			take (&length, 4);
			entry.text.resize (length);
			take (entry.text.data (), 2 * length);
			break;
		}
		case PlainEntry::kBytes:
		{
			uint32 length = 0;
			take (&length, 4);
			entry.bytes.resize (length);
			take (entry.bytes.data (), length);
			break;
		}
		default:
			take (&entry.integer, 8);
			break;
		}
	}
	return plainValuesRound (rig, channels) + (int64)bytes.size ();
}

/** The stored form's rounds on the rig's mixer, with each phase's share. */
inline void measureMixerState (benchmark::State& state, StorageRig& rig)
{
	if (!rig.mixer->canWriteStoredEntries () || !writtenAlike (*rig.mixer))
	{
		state.SkipWithError ("the mixer's writer and its set differ");
		return;
	}
	int64 bytes = 0;
	RoundPhases phases;
	for (auto _ : state)
		benchmark::DoNotOptimize (bytes = mixerStateRound (rig, &phases));
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
	state.counters["bytes"] = (double)bytes;
	// Each phase's share of the round (store into sets, write, read back,
	// load into the channels, the graph's rebuild, freeing both trees).
	const double total = phases.store + phases.write + phases.read + phases.load + phases.rebuild + phases.release;
	const auto share = [total] (double phase) { return total > 0 ? phase / total : 0.0; };
	state.counters["store"] = share (phases.store);
	state.counters["write"] = share (phases.write);
	state.counters["read"] = share (phases.read);
	state.counters["load"] = share (phases.load);
	state.counters["rebuild"] = share (phases.rebuild);
	state.counters["free"] = share (phases.release);
	// 1 when every round's state was read straight from its bytes.
	state.counters["straight"] = state.iterations () ? double (phases.straight) / double (state.iterations ()) : 0.0;
}

/** The plain encoding of five values a channel. */
inline void measurePlainValues (benchmark::State& state, StorageRig& rig)
{
	std::vector<KPXChannel*> channels;
	for (int32 i = 0; KPXChannel* channel = rig.mixer->getChannel (i); i++)
		channels.push_back (channel);
	for (auto _ : state)
		benchmark::DoNotOptimize (plainValuesRound (rig, channels));
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}

/** The plain encoding of the same content; beside, when given, runs in each
 * round too (what a plain save and reopen owes besides, the plug-ins' own
 * state calls). */
inline void measurePlainContent (benchmark::State& state, StorageRig& rig, void (*beside) (StorageRig&) = nullptr)
{
	std::vector<KPXChannel*> channels;
	for (int32 i = 0; KPXChannel* channel = rig.mixer->getChannel (i); i++)
		channels.push_back (channel);
	const StoredContent content = storedContent (*rig.mixer);
	std::vector<PlainEntry> back;
	int64 bytes = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (bytes = plainContentRound (rig, channels, content, back));
		if (beside)
			beside (rig);
	}
	state.counters["bytes"] = (double)bytes;
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
	state.counters["entries"] = (double)content.entries.size ();
	state.counters["sets"] = (double)content.sets;
}

} // namespace MixerStorageBench
