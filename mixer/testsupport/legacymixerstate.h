// An older mixer state as the older program wrote it, for the tests and the
// fuzz target of KPXMixerDevice::loadLegacyState (nothing writes this form
// any more): effect returns, main-output inserts, an empty instrument rack,
// the two values and output levels, the bus block and the later sections
// empty, then a trailer word.
#pragma once

#include "audioformats/streams/kpxspeakerarrangement.h"

#include "mixer/kpxchannelvalues.h"

#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace EngineTest {

struct LegacyMixerPlugin
{
	int32 slot = 0;
	std::string identifier;
	int16 on = 1;
	std::vector<uint8> state {1, 2, 3};
	int32 sizeOverride = -1;
};

struct LegacyMixerBusEntry
{
	int16 kind = 0;
	int16 flags = 1;
	std::string name;
};

/** An older mixer state as the older program wrote it. */
struct LegacyMixerState
{
	static constexpr int32 kTrailer = 0x7EADBEEF;
	using Plugin = LegacyMixerPlugin;
	using BusEntry = LegacyMixerBusEntry;

	int32 word = 0x54320006;
	std::vector<Plugin> fx;
	std::vector<Plugin> master;
	std::vector<int32> levels;
	std::string driver = "Legacy Driver";
	std::vector<BusEntry> inputs, outputs;
	std::vector<int16> fxOutputs;
	bool busBlock = true;
	/** Speakers of a stored surround output (0: none) and its name. */
	int32 surroundSpeakers = 0;
	std::string surroundName = "Surround Out";

	static void writePlugin (FMemoryStream& stream, FArchive& archive, const Plugin& p)
	{
		stream.writeInt32 (p.slot);
		writeStringToArchive (ConstString (p.identifier.c_str ()), archive);
		stream.writeInt16 (0);
		stream.writeInt16 (0);
		stream.writeInt16 (p.on);
		stream.writeInt32 (p.sizeOverride >= 0 ? p.sizeOverride : int32 (p.state.size ()));
		stream.writeRaw (p.state.data (), int32 (p.state.size ()));
	}
	std::vector<uint8> block () const
	{
		std::vector<uint8> b (152 + 32 * (inputs.size () + outputs.size ()), 0);
		auto put32 = [&b] (size_t at, int32 v) {
			for (int i = 0; i < 4; i++)
				b[at + size_t (i)] = uint8 (uint32 (v) >> (8 * i));
		};
		auto put16 = [&b] (size_t at, int16 v) {
			b[at] = uint8 (v);
			b[at + 1] = uint8 (uint16 (v) >> 8);
		};
		put32 (0, 0x76427573);
		put32 (4, 1);
		put32 (8, int32 (inputs.size ()));
		put32 (12, int32 (outputs.size ()));
		put32 (20, int32 (fxOutputs.size ()));
		for (size_t i = 0; i < fxOutputs.size (); i++)
			put16 (24 + 2 * i, fxOutputs[i]);
		std::memcpy (b.data () + 56, driver.c_str (), driver.size ());
		size_t k = 0;
		for (const auto* list : {&inputs, &outputs})
			for (const BusEntry& e : *list)
			{
				const size_t at = 152 + 32 * k++;
				put16 (at, e.kind);
				put16 (at + 2, e.flags);
				std::memcpy (b.data () + at + 8, e.name.c_str (), std::min<size_t> (e.name.size (), 23));
			}
		return b;
	}
	IPtr<FMemoryStream> write () const
	{
		auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		writeTo (*stream);
		stream->seek (0, 0);
		return stream;
	}
	/** The state from the stream's position on, its first word included. */
	void writeTo (FMemoryStream& out) const
	{
		FMemoryStream* stream = &out;
		FSimpleArchive archive (stream, true);
		stream->writeInt32 (word);
		const bool tagged = (uint32 (word) >> 16) == 0x5432;
		const int32 version = tagged ? word : 0x54320000;
		if (version >= 0x54320001)
			stream->writeInt32 (int32 (fx.size ()));
		for (const Plugin& p : fx)
			writePlugin (*stream, archive, p);
		if (version >= 0x54320003)
		{
			stream->writeInt32 (2);
			stream->writeInt32 (7);
			stream->writeInt32 (8);
		}
		stream->writeInt32 (int32 (master.size ()));
		for (const Plugin& p : master)
		{
			if (version >= 0x54320006)
			{
				stream->writeInt16 (1);
				stream->writeInt32 (0);
			}
			writePlugin (*stream, archive, p);
		}
		if (version >= 0x54320006)
			stream->writeInt32 (0);
		if (version >= 0x54320001)
			stream->writeInt32 (0); // an empty instrument rack
		if (version >= 0x54320002)
		{
			UValue unused;
			unused.store (archive);
			KPXVolumeValue volume;
			volume.store (archive);
			stream->writeInt32 (int32 (levels.size ()));
			if (version >= 0x54320005)
				for (size_t i = 0; i < levels.size () / 2; i++)
					stream->writeInt32 (0);
			for (int32 level : levels)
				stream->writeInt32 (level);
		}
		const std::vector<uint8> bytes = busBlock ? block () : std::vector<uint8> ();
		stream->writeInt32 (int32 (bytes.size ()));
		stream->writeRaw (bytes.data (), int32 (bytes.size ()));
		stream->writeInt16 (surroundSpeakers > 0 ? 1 : 0);
		if (surroundSpeakers > 0)
		{
			// An object archive of one speaker arrangement, in a memory stream.
			auto block = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			{
				FSimpleArchive inner (block.get (), true);
				auto shape = IPtr<KPXSpeakerArrangement>::adopt (new KPXSpeakerArrangement);
				shape->setCount (surroundSpeakers);
				shape->name.assign (surroundName.c_str ());
				// Left, right, centre, LFE, left and right surround.
				const float azimuths[] = {135.f, 45.f, 90.f, 360.f, 225.f, -45.f};
				for (int32 i = 0; i < surroundSpeakers && i < 6; i++)
					shape->getSpeaker (i)->azimuth = azimuths[i];
				inner.writeObject (shape.get ());
			}
			block->seek (0, 0);
			archive.writeObject (block.get ());
		}
		if (version >= 0x54320004)
			stream->writeInt16 (0);
		if (version >= 0x54320006)
			stream->writeInt16 (0);
		stream->writeInt32 (kTrailer);
	}
};

} // namespace EngineTest
