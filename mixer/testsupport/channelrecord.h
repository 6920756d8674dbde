// Older binary records for the engine's tests and fuzz seeds. Header only.
// - A mixer channel's record as the channel's writers lay it out (the
//   values by their own binary forms, every optional part absent): the
//   name "Stored", a version, one sized block, then the word 0x7E57AB1E
//   that follows the record.
// - An instrument slot's record: the insert record, the speakers kept for
//   a placeholder, the output section with channel records.
#pragma once

#include "mixer/kpxchannelvalues.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "values/uvalue.h"

#include <vector>

namespace EngineTest {

struct RecordParts
{
	int32 version = 0x60000009;
	float volume = 16000.f;
	int32 solo = 1;
	int32 soloFlags = 0x1;
	int32 monitor = 1;
	int32 linked = 1;
	const char8* identity = "Stored 1";
	int32 sizeSlack = 0; ///< added to the stored block size
};

/** A record as the channel's writers lay it out: the values by their own
 * binary forms, every optional part absent. */
inline std::vector<uint8> writeRecord (const RecordParts& p, bool bigEndian = true)
{
	FMemoryStream stream;
	stream.byteOrder = bigEndian ? kBigEndian : kLittleEndian;
	FSimpleArchive archive (&stream, true);
	writeStringToArchive (ConstString ("Stored"), archive);
	stream.writeInt32 (p.version);
	const int64 sizeAt = stream.tell ();
	stream.writeInt32 (0);
	writeStringToArchive (ConstString ("Drums"), archive);
	stream.writeInt16 (0); // input bus
	KPXInputGainValue gain;
	gain.store (archive);
	UValue phase;
	phase.store (archive);
	KPXVolumeValue volume;
	volume.setFloat (p.volume);
	volume.store (archive);
	for (int32 i = 0; i < 4; i++)
		stream.writeInt16 (0); // inserts, equaliser, sends, panner
	for (int32 word : {p.solo, p.soloFlags, 0, 0, 1, 1, p.monitor})
		stream.writeInt32 (word); // solo, flags, input and output bus, meter point and range, monitor
	stream.writeInt16 (0); // own output bus
	if (p.version > 0x60000001)
	{
		stream.writeInt32 (0);
		archive.writeObjectEx (nullptr, true);
	}
	if (p.version > 0x60000003)
		stream.writeInt16 (0);
	if (p.version > 0x60000004)
	{
		stream.writeInt32 (0);
		stream.writeInt16 (0);
	}
	if (p.version > 0x60000005)
		stream.writeInt32 (0); // listen
	if (p.version >= 0x60000007)
		stream.writeInt32 (p.linked);
	if (p.version > 0x60000007)
		writeStringToArchive (ConstString (p.identity), archive);
	if (p.version > 0x60000008)
	{
		stream.writeInt16 (0); // studio sends
		stream.writeInt16 (0); // no click part
	}
	const int64 end = stream.tell ();
	stream.seek (sizeAt, 0);
	stream.writeInt32 (static_cast<int32> (end - sizeAt - 4 + p.sizeSlack));
	stream.seek (end, 0);
	stream.writeInt32 (0x7E57AB1E); // what follows the record
	const uint8* bytes = stream.getData ();
	return std::vector<uint8> (bytes, bytes + stream.getSize ());
}

struct LegacySynthRecord
{
	const char* identifier = "51 Test Synth";
	int32 placeholderOutputs = 0;      ///< stereo outputs listed for a placeholder (0: no section)
	std::vector<int16> outputs = {1, 0, 1, 0}; ///< a flag per stored output
	int32 outputCount = -1;            ///< stored instead of the flags' count when set
	int32 nestedSizeDelta = 0;         ///< added to the output section's block size
};

/** The insert record (version 1: a plug-in, on, no state, two empty
 * arrangements, no patch), the speakers section when asked, the output
 * section (one older record dropped, then the outputs as channel records),
 * then the word 0x7EADBEEF. */
inline IPtr<FMemoryStream> legacySynthBytes (const LegacySynthRecord& r, bool bigEndian = false)
{
	auto* out = new FMemoryStream;
	out->byteOrder = bigEndian ? kBigEndian : kLittleEndian;
	FSimpleArchive archive (out, true);
	FMemoryStream body;
	body.byteOrder = out->byteOrder;
	FSimpleArchive bodyArchive (&body, true);
	body.writeInt16 (1);
	writeStringToArchive (String (r.identifier), bodyArchive);
	for (int32 word : {1, 0, 7, 0})
		body.writeInt32 (word);
	ASpeakerArrangement none;
	none.store (bodyArchive);
	none.store (bodyArchive);
	body.writeInt16 (0);
	out->writeInt32 (1);
	out->writeInt32 (int32 (body.getSize ()));
	out->write (body.getData (), int32 (body.getSize ()), nullptr);
	// The speakers for a placeholder (a flag and an arrangement per bus).
	out->writeInt16 (r.placeholderOutputs > 0 ? 1 : 0);
	if (r.placeholderOutputs > 0)
	{
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		out->writeInt32 (1);
		out->writeInt16 (1);
		stereo.store (archive);
		out->writeInt32 (r.placeholderOutputs);
		for (int32 i = 0; i < r.placeholderOutputs; i++)
		{
			out->writeInt16 (1);
			stereo.store (archive);
		}
	}
	// The outputs, in a sized block.
	out->writeInt16 (2);
	const int64 sizeAt = out->tell ();
	out->writeInt32 (0);
	std::vector<uint8> record = writeRecord (RecordParts (), bigEndian);
	record.resize (record.size () - 4); // the word after it
	out->writeInt32 (1);
	out->writeInt16 (1);
	out->write (record.data (), int32 (record.size ()), nullptr);
	out->writeInt32 (r.outputCount >= 0 ? r.outputCount : int32 (r.outputs.size ()));
	for (int16 flag : r.outputs)
	{
		out->writeInt16 (flag);
		if (flag)
			out->write (record.data (), int32 (record.size ()), nullptr);
	}
	const int64 end = out->tell ();
	out->seek (sizeAt, 0);
	out->writeInt32 (int32 (end - sizeAt - 4) + r.nestedSizeDelta);
	out->seek (end, 0);
	out->writeInt32 (0x7EADBEEF);
	out->seek (0, 0);
	return IPtr<FMemoryStream>::adopt (out);
}

} // namespace EngineTest
