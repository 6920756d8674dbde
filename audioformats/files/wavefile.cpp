#include "audioformats/files/wavefile.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/chunkwriting.h"
#include "audioformats/files/ixmlchunk.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/cmrational.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/archiveobjects.h"
#include "storage/ffilestream.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

DEFINE_FCLASS (CodecAttributes, &CmObject::metaClass, 0);
DEFINE_FCLASS (WaveChunkID, &CmObject::metaClass, 0);
DEFINE_FCLASS (WaveFileHandler, &AudioFileHandler::metaClass, 0);

namespace {

using attrs::floatOr;
using attrs::intOr;

constexpr uint32 waveId (const char8 (&text)[5])
{
	return uint32 (uint8 (text[0])) | uint32 (uint8 (text[1])) << 8 | uint32 (uint8 (text[2])) << 16 |
	       uint32 (uint8 (text[3])) << 24;
}

constexpr uint32 kRIFF = waveId ("RIFF"), kRF64 = waveId ("RF64"), kWAVE = waveId ("WAVE"), kDs64 = waveId ("ds64"),
                 kFmt = waveId ("fmt "), kWaveData = waveId ("data"), kWaveBext = waveId ("bext"),
                 kWaveIXML = waveId ("iXML"), kAcid = waveId ("acid"), kStrc = waveId ("strc"), kSmpl = waveId ("smpl"),
                 kInst = waveId ("inst"), kJUNK = waveId ("JUNK"), kWaveFake = waveId ("Fake"),
                 kFact = waveId ("fact");
constexpr uint32 kSkipped[] = {waveId ("cue "), waveId ("elm1"), waveId ("JUNK"), waveId ("umid"), waveId ("Fake"),
                               waveId ("minf"), waveId ("ovwf"), waveId ("Junk"), waveId ("regn")};

// The sub-format GUIDs in their file byte layout.
constexpr uint8 kWavePcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint8 kWaveFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

enum Seen : int32
{
	kSeenContainer = 0x1,
	kSeenFmt = 0x2,
	kSeenData = 0x4,
	kSeenAcid = 0x8,
	kSeenBext = 0x10,
	kSeenIXML = 0x20,
	kSeenSmpl = 0x40,
	kSeenInst = 0x80,
	kSeenRF64 = 0x100,
	kSeenDs64 = 0x200,
	kSeenFact = 0x400,
	kEssential = kSeenContainer | kSeenFmt | kSeenData,
};

// Walks at most this many chunks: bounded work on damaged or crafted files.
constexpr int32 kWaveMaxWalk = 100000;
// The most channels a file may state (the speaker list is built per channel).
constexpr int16 kWaveMaxChannels = 1024;

bool isKnown (uint32 chunk)
{
	static constexpr uint32 known[] = {kRIFF,     kRF64, kDs64, kFmt,  kWaveData, kWaveBext,
	                                   kWaveIXML, kAcid, kStrc, kSmpl, kInst};
	return std::find (std::begin (known), std::end (known), chunk) != std::end (known) ||
	       std::find (std::begin (kSkipped), std::end (kSkipped), chunk) != std::end (kSkipped);
}

std::atomic<bool> largeRecordFiles {false};
// What a take kept below 4 GB leaves for the chunks behind its data.
constexpr uint64 kTrailingChunkRoom = 1 << 20;
/** Room kept before the samples of a file that will carry iXML (bytes). */
constexpr int64 kIXmlReserve = 8192;

FFileType& waveTypeAt (int32 index)
{
	static FFileType* types = [] {
		auto* t = new FFileType[3];
		const char16* names[3] = {u"Wave File", u"RF64 Wave File", u"RF64 Broadcast Wave File"};
		for (int32 i = 0; i < 3; i++)
		{
			t[i] = FFileType (names[i], u"WAVE", u"wav", u"wav", u"audio/wav");
			t[i].setTypeIdentifier (u"com.microsoft.waveform-audio");
		}
		return t;
	}();
	return index == 1 ? getBroadcastWaveFileType () : types[index == 0 ? 0 : index - 1];
}

// ---- attribute access on the handler's file ----

Dovrel::IAttributes* waveAttributesOf (AudioFile* file)
{
	return file ? static_cast<Dovrel::IAttributes*> (&file->getAttributes ()) : nullptr;
}

// Derived sizes from the attributes.
int32 frameBytesOf (Dovrel::IAttributes* set)
{
	int64 size = intOr (set, "AudioSampleSize", 0);
	int64 channels = intOr (set, "AudioChannels", 0);
	return int32 (int16 ((size + 7) / 8 * channels));
}

int32 byteRateOf (Dovrel::IAttributes* set)
{
	double rate = floatOr (set, "AudioSampleRate", 0.0);
	return int32 (int64 (frameBytesOf (set) * rate + 0.5));
}

CodecAttributes* waveCodecOf (Dovrel::IAttributes* set)
{
	FUnknown* object = attrs::getObject (set, "Codec Attributes");
	CmObject* cm = object ? asCmObject (object) : nullptr;
	return cm ? FCast<CodecAttributes> (cm) : nullptr;
}

bool forbidden (Dovrel::IAttributes* set, const char8* key)
{
	int64 value = 0;
	return attrs::getInt (set, key, value) && value != 0;
}

// The format a header states, from the attributes.
using WaveFormat = WaveFormatBody;

WaveFormat waveFormatOf (AudioFile* file, bool updateSampleFormat)
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	WaveFormat f;
	f.blockAlign = frameBytesOf (set);
	f.byteRate = byteRateOf (set);
	int64 sampleSize = intOr (set, "AudioSampleSize", 0);
	int32 channels = int32 (intOr (set, "AudioChannels", 0));
	if (CodecAttributes* codec = waveCodecOf (set))
	{
		f.tag = uint16 (codec->formatTag);
		f.blockAlign = codec->blockAlign;
		f.byteRate = codec->byteRate;
		f.extension = codec->extension;
		return f;
	}
	int64 sampleFormat = 0;
	// 32-bit samples are written as float.
	bool isFloat = sampleSize == 32;
	if (isFloat)
	{
		f.tag = 3;
		if (updateSampleFormat && !(attrs::getInt (set, "AudioSampleFormat", sampleFormat) && sampleFormat == 2))
			attrs::setInt (set, "AudioSampleFormat", 2, 1);
	}
	if (channels > 2 && !forbidden (set, "NoWaveExtensibleFormat"))
	{
		ASpeakerArrangement arrangement;
		file->getSpeakerArrangement (arrangement);
		uint32 mask = waveChannelMask (arrangement, channels);
		f.tag = 0xFFFE;
		f.extension.resize (22);
		uint16 valid = uint16 (sampleSize);
		f.extension[0] = uint8 (valid);
		f.extension[1] = uint8 (valid >> 8);
		for (int32 i = 0; i < 4; i++)
			f.extension[size_t (2 + i)] = uint8 (mask >> (8 * i));
		std::memcpy (&f.extension[6], isFloat ? kWaveFloatGuid : kWavePcmGuid, 16);
	}
	return f;
}

void setAudioInfo (AudioFile* file, const String& text)
{
	String old;
	if (attrs::getText (waveAttributesOf (file), "AudioInfo", old) && old == text)
		return;
	attrs::setText16 (waveAttributesOf (file), "AudioInfo", text, 1);
}

bool readId (FStream& stream, uint32& out)
{
	return stream.readInt32u (out);
}

bool waveSeekTo (FStream& stream, int64 position)
{
	return seekChunkStream (stream, position);
}

// One pass of the alignment detection.
struct ScanResult
{
	bool notRiff = false;
	int32 total = 0, known = 0, bad = 0;
};

ScanResult scanChunks (FStream& stream, int64 fileSize, int32 alignment)
{
	ScanResult r;
	int64 p = 0;
	Ds64Info ds64;
	bool haveDs64 = false;
	for (int32 i = 0; i < 99; i++)
	{
		p = (p + alignment - 1) / alignment * alignment;
		uint32 chunk = 0, size32 = 0;
		if (!waveSeekTo (stream, p) || !readId (stream, chunk) || !stream.readInt32u (size32))
			break;
		r.total++;
		int64 size = size32;
		if (isKnown (chunk))
		{
			r.known++;
			if (chunk == kDs64)
				haveDs64 = readDs64Chunk (ds64, stream, size);
			if (chunk == kRIFF || chunk == kRF64)
				size = 4;
			if (chunk == kWaveData && haveDs64 && ds64.riffSize != 0)
				size = int64 (std::min<uint64> (ds64.dataSize, uint64 (INT64_MAX / 2)));
		}
		else
		{
			if (p == 0)
			{
				r.notRiff = true;
				return r;
			}
			bool printable = true;
			for (int32 b = 0; b < 4; b++)
			{
				uint8 c = uint8 (chunk >> (8 * b));
				printable = printable && c >= 0x20 && c <= 0x7F;
			}
			if (size == 0 || p + size + 8 > fileSize || !printable)
				r.bad++;
		}
		p += size + 8;
	}
	return r;
}

// ---- the acid chunk: the clip's root key (with the loop's beats, meter and tempo) ----

constexpr int64 kAcidSize = 24;

/** Writes the root key of "MusicalRootKey" (0 to 11, -1 none) into the file's
 * acid chunk: the old chunk's other fields stay; a file without one gets a
 * chunk only for a key. Root notes are written from middle C (60) up. False
 * when the stream failed or the chunk found no place. */
bool replaceAcidChunk (FChunkMap& layout, FStream& stream, IChunkHeader* type, Dovrel::IAttributes* set)
{
	const int64 key = intOr (set, "MusicalRootKey", -1);
	uint32 flags = 0, beats = 0;
	uint16 root = 60, unknown = 0x8000, denominator = 4, numerator = 4;
	float spare = 0.f, tempo = 120.f;
	FChunkInfo* old = layout.findChunk (type);
	if (old && layout.dataSize (old) >= kAcidSize && waveSeekTo (stream, layout.dataOffset (old)))
	{
		if (!(stream.readInt32u (flags) && stream.readInt16u (root) && stream.readInt16u (unknown) &&
		      stream.readFloat (spare) && stream.readInt32u (beats) && stream.readInt16u (denominator) &&
		      stream.readInt16u (numerator) && stream.readFloat (tempo)))
			return false;
	}
	else if (key < 0 || key > 11)
		return true; // nothing to carry
	if (key >= 0 && key <= 11)
	{
		flags |= 0x02;
		root = uint16 (60 + key);
	}
	else
		flags &= ~uint32 (0x02);
	FMemoryStream body;
	body.byteOrder = kLittleEndian;
	if (!(body.writeInt32u (flags) && body.writeInt16u (root) && body.writeInt16u (unknown) && body.writeFloat (spare) &&
	      body.writeInt32u (beats) && body.writeInt16u (denominator) && body.writeInt16u (numerator) &&
	      body.writeFloat (tempo)))
		return false;
	layout.turnIntoFiller (stream, type);
	const bool compacted = layout.compact (stream);
	return layout.placeChunk (stream, type, body) != nullptr && compacted;
}

} // namespace

//------------------------------------------------------------------------------------------------
// CodecAttributes, Ds64Info, WaveChunkID
//------------------------------------------------------------------------------------------------

CodecAttributes::CodecAttributes (const CodecAttributes& other)
: CmObject (other), formatTag (other.formatTag), blockAlign (other.blockAlign), byteRate (other.byteRate),
  extension (other.extension)
{
}

bool readDs64Chunk (Ds64Info& info, FStream& stream, int64 bodySize)
{
	uint32 words[7] = {};
	for (uint32& w : words)
		if (!stream.readInt32u (w))
			return false;
	info.riffSize = uint64 (words[1]) << 32 | words[0];
	info.dataSize = uint64 (words[3]) << 32 | words[2];
	info.sampleCount = uint64 (words[5]) << 32 | words[4];
	info.table.clear ();
	// Entries beyond the stated body are no entries of it.
	int64 room = std::max<int64> (0, (bodySize - 28) / 12);
	uint32 count = uint32 (std::min<int64> (words[6], room));
	for (uint32 i = 0; i < count; i++)
	{
		uint32 chunk = 0, low = 0, high = 0;
		if (!stream.readInt32u (chunk) || !stream.readInt32u (low) || !stream.readInt32u (high))
			return false;
		info.table.push_back ({chunk, uint64 (high) << 32 | low});
	}
	return true;
}

bool writeDs64Chunk (Ds64Info& info, FStream& stream, int64 byteLimit)
{
	int64 room = std::max<int64> (0, (byteLimit - 28) / 12);
	uint32 count = uint32 (std::min<int64> (int64 (info.table.size ()), room));
	bool ok = stream.writeInt32u (uint32 (info.riffSize)) && stream.writeInt32u (uint32 (info.riffSize >> 32)) &&
	          stream.writeInt32u (uint32 (info.dataSize)) && stream.writeInt32u (uint32 (info.dataSize >> 32)) &&
	          stream.writeInt32u (uint32 (info.sampleCount)) &&
	          stream.writeInt32u (uint32 (info.sampleCount >> 32)) && stream.writeInt32u (count);
	for (uint32 i = 0; ok && i < count; i++)
		ok = stream.writeInt32u (info.table[i].id) && stream.writeInt32u (uint32 (info.table[i].size)) &&
		     stream.writeInt32u (uint32 (info.table[i].size >> 32));
	info.table.resize (count);
	return ok;
}

bool WaveChunkID::isSameType (const IChunkHeader* other) const
{
	auto* chunk = dynamic_cast<const WaveChunkID*> (other);
	return chunk && chunk->id == id;
}

bool WaveChunkID::writeId (FStream& stream) const
{
	return stream.writeInt32u (id);
}

bool WaveChunkID::writeSize (FStream& stream, uint64* size) const
{
	return size && stream.writeInt32u (*size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32 (*size));
}

//------------------------------------------------------------------------------------------------
// module functions
//------------------------------------------------------------------------------------------------

FFileType* getAudioFileTypeForFormat (int32 index)
{
	return index >= 0 && index <= 3 ? &waveTypeAt (index) : nullptr;
}

bool isWaveFamilyFile (AudioFile* file)
{
	FPath* path = file ? file->getStreamPath () : nullptr;
	if (!path)
		return false;
	const FFileType& type = path->getFileType ();
	for (int32 i = 0; i < 4; i++)
		if (waveTypeAt (i).matches (type))
			return true;
	return false;
}

FFileType* detectWaveFileType (const uint8* b, int32 n)
{
	if (!b || n < 15 || b[0] != 'R')
		return nullptr;
	if (std::memcmp (b, "RIFF", 4) == 0 && std::memcmp (b + 8, "WAVE", 4) == 0)
	{
		if (std::memcmp (b + 12, "fmt", 3) == 0)
			return &waveTypeAt (0);
		if (n >= 16 && std::memcmp (b + 12, "bext", 4) == 0)
			return &waveTypeAt (1);
		return nullptr;
	}
	if (n >= 16 && std::memcmp (b, "RF64", 4) == 0 && std::memcmp (b + 8, "WAVE", 4) == 0 &&
	    std::memcmp (b + 12, "ds64", 4) == 0)
		return &waveTypeAt (2);
	return nullptr;
}

namespace {

bool waveRegistered = false;

bool startup ()
{
	return registerWaveFileHandler ();
}

OneTimeProcedure waveStartup (true, startup, "WaveFileHandler", 50);

} // namespace

bool registerWaveFileHandler ()
{
	if (waveRegistered)
		return true;
	waveRegistered = true;
	waveTypeAt (0).setDescription (getTranslatedLiteral ("Wave File"));
	static bool detectorAdded = false;
	if (!detectorAdded)
	{
		detectorAdded = true;
		FFileType::registerContentDetector (detectWaveFileType);
		FFileType::registerFileType (&waveTypeAt (0));
	}
	registerAudioFileType (
	    &waveTypeAt (0), [] (AudioFile* file) -> AudioFileHandler* { return new WaveFileHandler (file); }, nullptr, 7);
	return true;
}

void unregisterWaveFileHandler ()
{
	if (!waveRegistered)
		return;
	waveRegistered = false;
	unregisterAudioFileType (&waveTypeAt (0));
}

void setLargeRecordFilesAllowed (bool allowed)
{
	largeRecordFiles = allowed;
}

bool getLargeRecordFilesAllowed ()
{
	return largeRecordFiles;
}

uint32 waveChannelMask (const ASpeakerArrangement& arrangement, int32 channels)
{
	bool positioned = arrangement.countSpeakers () == channels && channels > 0;
	for (int32 i = 0; positioned && i < channels; i++)
		positioned = arrangement.getSpeakerType (i) >= 0;
	uint32 mask = positioned ? arrangement.getChannelMask () : 0;
	if (mask != 0 && std::popcount (mask) == channels)
		return mask;
	// The usual layouts for a channel count: mono centre, stereo, 3.0,
	// quadraphonic, 5.0, 5.1, 6.1 and 7.1; others carry no positions.
	switch (channels)
	{
	case 1: return 0x4;
	case 2: return 0x3;
	case 3: return 0x7;
	case 4: return 0x33;
	case 5: return 0x37;
	case 6: return 0x3F;
	case 7: return 0x13F;
	case 8: return 0x63F;
	default: return 0;
	}
}

//------------------------------------------------------------------------------------------------
// WaveFileHandler: reading
//------------------------------------------------------------------------------------------------

void WaveFileHandler::updateFileType ()
{
	FPath* path = file ? file->getStreamPath () : nullptr;
	if (!path)
		return;
	Dovrel::IAttributes* set = waveAttributesOf (file);
	bool rf64 = intOr (set, "AudioRF64FileFormat", 0) > 0;
	// Only what changes is written: a take past 4 GB comes here at every
	// refresh on the worker thread while the main thread reads the path's
	// type and the set (the texts replaced each time were freed under it).
	const FFileType* type = intOr (set, "ChunkBroadast", 0) > 0 ? &waveTypeAt (rf64 ? 3 : 1)
	                        : rf64                               ? &waveTypeAt (2)
	                                                             : nullptr;
	if (type && !(path->getFileType ().getDescription () == type->getDescription ()))
		path->setFileType (*type);
	String description;
	description.assign (path->getFileType ().getDescription ().text16 ());
	String stored;
	if (!attrs::getText (set, "FileType", stored) || !(stored == description))
		attrs::setText16 (set, "FileType", description, 10);
}

bool WaveFileHandler::readFormat (FStream& stream, int64 size, int32& blockAlign, bool& unsupported)
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	uint16 tag = 0, bits = 8;
	int16 channels = 0, align = 0;
	int32 rate = 0, byteRate = 0;
	if (size < 14 || !stream.readInt16u (tag) || !stream.readInt16 (channels) || !stream.readInt32 (rate) ||
	    !stream.readInt32 (byteRate) || !stream.readInt16 (align))
	{
		setHeaderError ("The format chunk is too short.");
		unsupported = true;
		return false;
	}
	blockAlign = align;
	int16 extensionSize = 0;
	if (tag != 0)
	{
		int16 b = 0;
		if (size < 16 || !stream.readInt16 (b))
		{
			setHeaderError ("The format chunk is too short.");
			unsupported = true;
			return false;
		}
		bits = uint16 (b);
		if (tag >= 2 && size >= 18)
			stream.readInt16 (extensionSize);
	}
	// The extension lies inside the chunk or is not read.
	int64 extensionRoom = std::max<int64> (0, size - 18);
	bool isFloat = tag == 3;
	if (channels > kWaveMaxChannels)
	{
		setHeaderError ("The file states more channels than a file may have here.");
		unsupported = true;
		return false;
	}
	if (tag == 0xFFFE && extensionSize >= 1 && extensionSize <= 64 && extensionSize <= extensionRoom)
	{
		uint8 extension[64] = {};
		if (stream.readRaw (extension, extensionSize) == extensionSize && extensionSize >= 22)
		{
			uint32 mask = uint32 (extension[2]) | uint32 (extension[3]) << 8 | uint32 (extension[4]) << 16 |
			              uint32 (extension[5]) << 24;
			if (mask == 0x1F || mask == 0x2F)
				mask = 0x10F;
			ASpeakerArrangement arrangement;
			arrangement.setChannelMask (mask);
			if (arrangement.countSpeakers () == channels)
			{
				String info;
				info.assign (getTranslatedLiteral ("Configuration: "));
				info.append (arrangement.getTypeName ());
				setAudioInfo (file, info);
			}
			else
				arrangement.setGenericChannels (channels);
			file->setSpeakerArrangement (arrangement);
			isFloat = std::memcmp (extension + 6, kWaveFloatGuid, 16) == 0;
		}
	}
	else if (tag != 0 && tag != 1 && tag != 3 && tag != 0xFFFE)
	{
		file->setStateFlag (AudioFile::kEncoded, true);
		CodecAttributes* codec = waveCodecOf (set);
		if (!codec)
		{
			codec = new CodecAttributes;
			attrs::setObject (set, "Codec Attributes", static_cast<FObject*> (codec), 0);
		}
		codec->formatTag = tag;
		codec->byteRate = byteRate;
		codec->blockAlign = align;
		int64 n = std::min<int64> (std::max<int16> (extensionSize, 0), extensionRoom);
		codec->extension.assign (size_t (n), 0);
		if (n > 0)
			stream.readRaw (codec->extension.data (), n);
		setHeaderError ("The file holds encoded audio that this handler does not read.");
		unsupported = true;
		return false;
	}

	// A format the sample streams could not play is refused with its reason.
	if (channels <= 0)
		setHeaderError ("The file states no channels.");
	else if (rate <= 0)
		setHeaderError ("The file states no sample rate.");
	else if (bits == 0 || bits > 32)
		setHeaderError (isFloat && bits == 64 ? "64-bit float samples are not supported."
		                                      : "The sample size is not supported.");
	else if (isFloat && bits != 32)
		setHeaderError ("Only 32-bit float samples are supported.");
	else if (align != (bits + 7) / 8 * channels)
		setHeaderError ("The block alignment does not match the sample size and channels.");
	else
	{
		attrs::setFloat (set, "AudioSampleRate", double (rate), 2);
		file->setChannelCount (channels);
		int64 sampleFormat = bits <= 8 ? 0 : (bits == 32 && isFloat) ? 2 : 1;
		attrs::setInt (set, "AudioSampleFormat", sampleFormat, 1);
		attrs::setInt (set, "AudioFrameSize", (bits + 7) / 8 * channels, 1);
		attrs::setInt (set, "AudioSampleSize", (bits + 7) / 8 * 8, 2);
		return true;
	}
	unsupported = true;
	return false;
}

void WaveFileHandler::readAcid (FStream& stream)
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	attrs::setInt (set, "TempoSync", 1, 0);
	uint32 flags = 0, root = 0, beats = 0;
	float unused = 0, tempo = 0;
	uint16 denominator = 0, numerator = 0;
	if (!stream.readInt32u (flags) || !stream.readInt32u (root) || !stream.readFloat (unused) ||
	    !stream.readInt32u (beats) || !stream.readInt16u (denominator) || !stream.readInt16u (numerator) ||
	    !stream.readFloat (tempo))
		return;
	if (flags & 0x02)
	{
		int32 note = int32 (root & 0xFF);
		attrs::setInt (set, "MusicalRootKey", note <= 59 ? note - 48 : note - 60, 0);
	}
	auto* signature = new CmRational (4, 4);
	int64 length = beats;
	if (numerator != 0)
	{
		signature->set (numerator, denominator);
		length = int64 (double (beats) * (denominator * 0.25));
	}
	attrs::setObject (set, "MusicalSignature", static_cast<FObject*> (signature), 0);
	if (length > 0)
		attrs::setInt (set, "MusicalBeats", length, 0);
	double shown = 120.0;
	if (tempo >= 1.0f && tempo <= 300.0f)
	{
		attrs::setFloat (set, "MusicalTempo", tempo, 0);
		shown = tempo;
	}
	char8 text[160];
	int32 used = std::snprintf (text, sizeof text, "ACID: %d/%d - %g bpm", int32 (numerator), int32 (denominator), shown);
	int64 bars = numerator ? length / numerator : 0;
	int64 rest = numerator ? length % numerator : 0;
	if (bars == 1)
		used += std::snprintf (text + used, sizeof text - size_t (used), "- 1 bar");
	else if (bars > 1)
		used += std::snprintf (text + used, sizeof text - size_t (used), "- %lld bars", (long long)bars);
	if (rest > 0)
		std::snprintf (text + used, sizeof text - size_t (used), "+ %lld beats", (long long)rest);
	String info;
	info.assign (text);
	setAudioInfo (file, info);
}

void WaveFileHandler::readHitPoints (FStream& stream, int64 size)
{
	int32 header[7] = {};
	for (int32& w : header)
		if (!stream.readInt32 (w))
			return;
	int64 count = std::min<int64> (std::max (header[1], 0), std::max<int64> (0, (size - 28) / 32));
	auto* list = new UHostList;
	for (int64 i = 0; i < count; i++)
	{
		int32 entry[8] = {};
		if (stream.readRaw (entry, 32) != 32)
			break;
		int32 kind = entry[0], position = entry[2], weights = entry[4];
		if (kind == 1 || weights < 1)
			continue;
		auto* marker = new Dovrel::PAttributes;
		attrs::setFloat (marker, "AudioMarkerStart", double (float (position)), 0);
		attrs::setFloat (marker, "AudioMarkerEnd", -1.0, 0);
		attrs::setFloat (marker, "AudioMarkerWeight", 0.5, 0);
		list->add (static_cast<Dovrel::IAttributes*> (marker));
		marker->release ();
	}
	if (list->getCount () > 0)
		attrs::setObject (waveAttributesOf (file), "AudioHitpointList", static_cast<IList*> (list), 2);
	else
		list->release ();
}

bool WaveFileHandler::parseHeader (FStream& stream)
{
	refreshedDataChunk = -1;
	Dovrel::IAttributes* set = waveAttributesOf (file);
	setHeaderError ("");
	file->setLoopCapacity (0);
	file->resetAttributes (false);
	// The parse starts from the file's identity alone: a chunk read before
	// "fmt " (our own "bext" comes first) must not take a reset's default
	// rate for the file's (a 48 kHz take's time reference read at 44.1 kHz
	// and written back so by the next rewrite).
	for (const char8* key : AudioKeys::kFormatKeys)
		set->remove (key);
	dataOffset = 0;

	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	stream.rewind ();
	stream.byteOrder = kLittleEndian;

	ScanResult aligned = scanChunks (stream, fileSize, 2);
	if (aligned.notRiff)
	{
		setHeaderError ("The file is not a WAVE file.");
		return false;
	}
	ScanResult unaligned = scanChunks (stream, fileSize, 1);
	bool isAligned = !(unaligned.known > aligned.known || (unaligned.known == aligned.known && unaligned.bad < aligned.bad));
	if (isAligned)
		attrs::setInt (set, "AudioWAVForceAlignment", 1, 9);

	stream.rewind ();
	attrs::setInt (set, "AudioByteOrder", 0, 1);
	attrs::setInt (set, "AudioFrameFormat", 0, 1);
	file->setStateFlag (AudioFile::kEncoded, false);
	set->remove ("AudioRF64FileFormat");

	int32 seen = 0, blockAlign = 1, unknown = 0;
	int64 frames = 0, p = 0;
	bool knownFollower = false, stoppedOnUnknown = false;
	Ds64Info ds64;
	for (int32 walked = 0; walked < kWaveMaxWalk; walked++)
	{
		uint32 chunk = 0, size32 = 0;
		if (!waveSeekTo (stream, p) || !readId (stream, chunk) || !stream.readInt32u (size32))
			break;
		int64 size = size32;
		bool afterEssentials = (seen & kEssential) == kEssential;
		bool stop = false;
		if (chunk == kRIFF)
		{
			if (!(seen & kSeenContainer))
			{
				uint32 form = 0;
				seen |= kSeenContainer;
				if (!readId (stream, form) || form != kWAVE)
				{
					setHeaderError ("The file is not a WAVE file.");
					return false;
				}
				size = 4;
			}
		}
		else if (chunk == kRF64)
		{
			if (!(seen & (kSeenContainer | kSeenRF64)))
			{
				uint32 form = 0;
				seen |= kSeenContainer | kSeenRF64;
				if (!readId (stream, form) || form != kWAVE)
				{
					setHeaderError ("The file is not a WAVE file.");
					return false;
				}
				size = 4;
			}
			attrs::setInt (set, "AudioRF64FileFormat", 1, 9);
		}
		else if (chunk == kDs64)
		{
			if (!(seen & kSeenRF64) || (seen & kSeenDs64))
			{
				setHeaderError ("A 64-bit size chunk stands outside an RF64 file.");
				return false;
			}
			if (readDs64Chunk (ds64, stream, size))
				seen |= kSeenDs64;
			updateFileType ();
		}
		else if (chunk == kFmt)
		{
			if (!(seen & kSeenFmt))
			{
				seen |= kSeenFmt;
				bool unsupported = false;
				if (!readFormat (stream, size, blockAlign, unsupported) && unsupported)
					return false;
			}
		}
		else if (chunk == kWaveData)
		{
			if (!(seen & kSeenData))
			{
				seen |= kSeenData;
				if (seen & kSeenDs64)
					size = int64 (std::min<uint64> (ds64.dataSize, uint64 (INT64_MAX / 4)));
				if (!(seen & kSeenFmt))
				{
					setHeaderError ("The sample data comes before the format.");
					return false;
				}
				frames = blockAlign > 0 ? size / blockAlign : 0;
				attrs::setInt (set, "MediaFrameCount", frames, 2);
				dataOffset = p + 8;
			}
		}
		else if (chunk == kWaveBext)
		{
			if (!(seen & kSeenBext))
			{
				seen |= kSeenBext;
				if (ABroadcastChunkHandler (set).readChunk (&stream, size))
				{
					attrs::setInt (set, "ChunkBroadast", 1, 9);
					updateFileType ();
				}
			}
		}
		else if (chunk == kWaveIXML)
		{
			seen |= kSeenIXML;
			AIXmlHandler (set).readChunk (stream);
			// The file carries iXML: a metadata rewrite keeps it up to date.
			attrs::setInt (set, "ChunkIXML", 1, 9);
		}
		else if (chunk == kAcid)
		{
			seen |= kSeenAcid;
			readAcid (stream);
		}
		else if (chunk == kStrc)
		{
			if (seen & kSeenAcid)
				readHitPoints (stream, size);
		}
		else if (chunk == kSmpl)
			seen |= kSeenSmpl;
		else if (chunk == kInst)
			seen |= kSeenInst;
		else if (!isKnown (chunk) && afterEssentials)
		{
			if (++unknown >= 20)
			{
				stoppedOnUnknown = frames == 0;
				stop = true;
			}
		}
		if (afterEssentials && isKnown (chunk) && chunk != kRIFF && chunk != kRF64 && chunk != kDs64 && chunk != kFmt &&
		    chunk != kWaveData)
			knownFollower = true;
		if (stop)
			break;
		if (isAligned && (size & 1))
			size++;
		p += size + 8;
	}

	if ((seen & kEssential) != kEssential)
	{
		setHeaderError ((seen & kSeenContainer) ? "The file lacks its format or its sample data."
		                                        : "The file is not a WAVE file.");
		return false;
	}
	if (fileSize > 0)
	{
		int64 available = fileSize - dataOffset;
		if (blockAlign > 0)
			available /= blockAlign;
		if (available < frames || (stoppedOnUnknown && available > 0) ||
		    (available > 0 && frames == 0 && !knownFollower))
		{
			frames = std::max<int64> (available, 0);
			file->setStateFlag (AudioFile::kHeaderDirty, true);
		}
	}
	attrs::setInt (set, "MediaFrameCount", frames, 2);
	AudioFile::completeTimeAttributes (file->getAttributes ());
	return true;
}

AudioAccessStream* WaveFileHandler::openAccessStream (int32 mode)
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	FPath* path = file->getStreamPath ();
	bool broadcastType = path && path->getFileType ().getDescription ().text16 () &&
	                     std::u16string_view (path->getFileType ().getDescription ().text16 ()).find (u"Broadcast") !=
	                         std::u16string_view::npos;
	if (broadcastType && !set->has ("ChunkBroadast"))
		attrs::setInt (set, "ChunkBroadast", 1, 9);
	else if (!broadcastType && set->has ("ChunkBroadast") && path)
		path->setFileType (waveTypeAt (1));
	return AudioFileHandler::openAccessStream (mode);
}

void WaveFileHandler::collectStoredAttributes (Dovrel::PAttributes& source)
{
	AudioFileHandler::collectStoredAttributes (source);
	for (const char8* key : {"MusicalSignature", "MusicalBeats", "MusicalTempo", "MusicalRootKey", "TempoSync",
	                         "Codec Attributes"})
		Dovrel::copyAttribute (&file->getAttributes (), key, &source);
}

void WaveFileHandler::prepareWriteAttributes ()
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	if (intOr (set, "AudioChannels", 0) <= 2)
		set->remove ("Codec Attributes");
	FPath* path = file->getStreamPath ();
	if (!path)
		return;
	const char16* description = path->getFileType ().getDescription ().text16 ();
	bool broadcastType = description && std::u16string_view (description).find (u"Broadcast") != std::u16string_view::npos;
	// Broadcast fields leave only a file that is to carry no "bext" at all.
	if (broadcastType || set->has ("ChunkBroadast"))
		return;
	for (const char8* key : {"AudioBWFDescription", "AudioBWFOrigRef", "AudioBWFCodingHistory", "AudioBWFLoudnessValue",
	                         "AudioBWFLoudnessRange", "AudioBWFMaxTruePeakLevel", "AudioBWFMaxMomentaryLoudness",
	                         "AudioBWFMaxShortTermLoudness"})
		set->remove (key);
}

void WaveFileHandler::readMarkers (float a, float b)
{
	FUnknown* object = attrs::getObject (waveAttributesOf (file), "AudioHitpointList");
	IList* list = nullptr;
	if (!object || a == 0 || object->queryInterface (IList::iid, (void**)&list) != kResultOk || !list)
		return;
	float factor = b / a;
	for (int32 i = 0; i < list->getCount (); i++)
	{
		Dovrel::IAttributes* marker = nullptr;
		FUnknown* element = list->getAt (i);
		if (!element || element->queryInterface (Dovrel::IAttributes::iid, (void**)&marker) != kResultOk || !marker)
			continue;
		attrs::setFloat (marker, "AudioMarkerStart", floatOr (marker, "AudioMarkerStart", 0.0) * factor, 0);
		double end = -1;
		if (attrs::getFloat (marker, "AudioMarkerEnd", end) && end > -1)
			attrs::setFloat (marker, "AudioMarkerEnd", end * factor, 0);
		marker->release ();
	}
	list->release ();
}

int64 WaveFileHandler::getMaxDataSize ()
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	uint64 frameBytes = uint64 (uint16 (frameBytesOf (set)));
	if (frameBytes == 0)
		return 0;
	uint64 offset = uint64 (std::max<int64> (dataOffset, 0));
	// A file kept below 4 GB keeps room for the chunks placed behind the
	// data when it is finished (iXML), so that it stays a RIFF file.
	uint64 limit = (!largeRecordFiles || forbidden (set, "NoWaveRF64Format"))
	                   ? 0xFFFFFFFFull - offset - kTrailingChunkRoom
	                   : ~uint64 (0) - offset;
	return int64 (std::min<uint64> (limit / frameBytes, uint64 (INT64_MAX)));
}

//------------------------------------------------------------------------------------------------
// WaveFileHandler: writing
//------------------------------------------------------------------------------------------------

bool WaveFileHandler::writeHeader (FStream& stream)
{
	refreshedDataChunk = -1;
	Dovrel::IAttributes* set = waveAttributesOf (file);
	stream.rewind ();
	stream.byteOrder = kLittleEndian;
	attrs::setInt (set, "AudioByteOrder", 0, 1);
	attrs::setInt (set, "AudioFrameFormat", 0, 1);
	// Every chunk this writer makes is padded to even length.
	attrs::setInt (set, "AudioWAVForceAlignment", 1, 9);

	WaveFormat f = waveFormatOf (file, true);
	int32 channels = int32 (intOr (set, "AudioChannels", 0));
	double rate = floatOr (set, "AudioSampleRate", 0.0);
	int64 sampleSize = intOr (set, "AudioSampleSize", 0);
	int64 fmtSize = f.tag == 1 ? 16 : 18 + int64 (f.extension.size ());
	bool rf64Room = !forbidden (set, "NoWaveRF64Format");
	bool broadcast = set->has ("ChunkBroadast");
	ABroadcastChunkHandler bext (set);
	int64 bextSize = broadcast ? bext.getChunkSize () : 0;

	// A format other than plain integer samples (float, extensible) states
	// its frame count in a "fact" chunk behind the format, as readers of
	// such files expect; a codec's count is its own, never derived here.
	const bool fact = f.tag != 1 && !waveCodecOf (set);
	int64 length = 4 + 8 + fmtSize + (fmtSize & 1) + 8;
	if (fact)
		length += 8 + 4;
	if (rf64Room)
		length += 36;
	if (broadcast)
		length += 8 + bextSize + (bextSize & 1);
	int64 pad = 0;
	if (length % 4 != 0)
		pad = 4 - length % 4;
	// A file that will carry iXML keeps room for it before its samples, so
	// finishing it needs no space behind them (a disk that filled up during
	// a recording still gets the take's iXML).
	if (set->has ("ChunkIXML"))
		pad += kIXmlReserve;
	if (pad > 0)
		length += pad + 8;

	bool ok = writeChunkHeader32 (stream, kRIFF, uint32 (length)) && stream.writeInt32u (kWAVE);
	if (rf64Room)
	{
		Ds64Info empty;
		ok = ok && writeChunkHeader32 (stream, kJUNK, 28) && writeDs64Chunk (empty, stream, 28);
	}
	if (broadcast)
		ok = ok && writeChunkHeader32 (stream, kWaveBext, uint32 (bextSize)) && bext.writeChunk (&stream, -1) &&
		     writeZeroBytes (stream, bextSize & 1);
	if (pad > 0)
		ok = ok && writeFillerChunk32 (stream, kWaveFake, uint32 (pad));
	f.channels = channels;
	f.rate = int32 (rate + 0.5);
	f.bits = int32 (sampleSize);
	ok = ok && writeChunkHeader32 (stream, kFmt, uint32 (fmtSize)) && writeWaveFormatBody (stream, f) &&
	     writeZeroBytes (stream, fmtSize & 1);
	const int64 factBody = fact ? stream.tell () + 8 : -1;
	ok = ok && (!fact || (writeChunkHeader32 (stream, kFact, 4) && stream.writeInt32u (0)));
	dataOffset = uint32 (stream.tell () + 8);
	ok = ok && writeChunkHeader32 (stream, kWaveData, 0);
	// The header ends with the samples' chunk, as the full update of a
	// refresh would find it: a take's refreshes move only the two sizes
	// from the first on (refreshSizes checks that the file still ends with
	// the samples). A refresh rewrites no other chunk: walking the header
	// of each of hundreds of takes in their first second cost the worker
	// its reads and look-ups for nothing.
	if (ok && !waveCodecOf (set) && dataOffset >= 8)
	{
		refreshedDataChunk = int64 (dataOffset) - 8;
		refreshedBlockAlign = frameBytesOf (set);
		refreshedAligned = true;
		refreshedFact = factBody;
	}
	return ok;
}

bool WaveFileHandler::finalizeHeader (FStream& stream)
{
	return updateHeader (stream, true);
}

bool WaveFileHandler::refreshHeader (FStream& stream)
{
	// A take refreshed about once a second while it is written: walking
	// its chunks again (reads, look-ups, the format rewritten as it was)
	// cost a third of the writer's time with hundreds of takes.
	if (refreshedDataChunk >= 0 && refreshSizes (stream))
		return true;
	return updateHeader (stream, false);
}

bool WaveFileHandler::refreshSizes (FStream& stream)
{
	Dovrel::IAttributes* set = waveAttributesOf (file);
	const uint64 dataBytes =
	    uint64 (std::max (refreshedBlockAlign, 0)) * uint64 (std::max<int64> (intOr (set, "MediaFrameCount", 0), 0));
	const int64 dataEnd = refreshedDataChunk + 8 + int64 (std::min<uint64> (dataBytes, uint64 (INT64_MAX / 4)));
	const bool pad = refreshedAligned && (dataBytes & 1);
	const int64 end = dataEnd + (pad ? 1 : 0);
	// The file ends with the samples (and their pad byte) as the full
	// update left it, within 32-bit sizes: else the full update decides.
	const int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	if (refreshedBlockAlign <= 0 || uint64 (end - 8) > 0xFFFFFFFFull || (fileSize != dataEnd && fileSize != end))
	{
		refreshedDataChunk = -1;
		return false;
	}
	stream.byteOrder = kLittleEndian;
	bool ok = !pad || (waveSeekTo (stream, dataEnd) && stream.writeInt8 (0));
	ok = ok && (refreshedFact < 0 || (waveSeekTo (stream, refreshedFact) && stream.writeInt32u (uint32 (dataBytes / uint64 (refreshedBlockAlign)))));
	ok = ok && waveSeekTo (stream, refreshedDataChunk + 4) && stream.writeInt32u (uint32 (dataBytes));
	ok = ok && waveSeekTo (stream, 4) && stream.writeInt32u (uint32 (end - 8));
	if (!ok)
		refreshedDataChunk = -1;
	return ok;
}

bool WaveFileHandler::updateHeader (FStream& stream, bool finishing)
{
	refreshedDataChunk = -1;
	Dovrel::IAttributes* set = waveAttributesOf (file);
	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	bool aligned = intOr (set, "AudioWAVForceAlignment", 0) == 1;
	int32 blockAlign = frameBytesOf (set);

	ChunkIds<WaveChunkID> ids;
	auto idOf = [&] (uint32 value) { return ids.make (value); };
	WaveChunkID* fake = idOf (kWaveFake);
	auto layout = IPtr<FChunkMap>::adopt (new FChunkMap (fake, aligned ? 2 : 1));
	Ds64Info ds64;
	bool upgraded = false, wasRF64 = false, ok = true, walkOk = true;
	FChunkInfo* ds64Chunk = nullptr;
	// The reserve right behind the container header that becomes "ds64"
	// should the file outgrow 32-bit sizes.
	FChunkInfo* reserve = nullptr;
	int64 dataChunk = -1;
	// The body of the "fact" chunk (-1: none; a file of an older program
	// may lack it, and is read and finished without).
	int64 factBody = -1;
	// The set states the container as the file has it, changed only where
	// the file's changed: a take past 4 GB is refreshed on the worker thread
	// while the main thread reads its set, and the mark removed and set
	// again at every refresh freed its entry and made a new one each time.
	const bool statedRF64 = intOr (set, "AudioRF64FileFormat", 0) > 0;
	stream.rewind ();
	stream.byteOrder = kLittleEndian;

	int64 frames = intOr (set, "MediaFrameCount", 0);
	uint64 dataBytes = uint64 (std::max (blockAlign, 0)) * uint64 (std::max<int64> (frames, 0));
	int32 seen = 0;
	int64 p = 0;
	for (int32 walked = 0; walked < kWaveMaxWalk; walked++)
	{
		if (!waveSeekTo (stream, p))
		{
			walkOk = false;
			break;
		}
		uint32 chunk = 0, size32 = 0;
		if (!readId (stream, chunk))
			break; // the end of the file
		if (!stream.readInt32u (size32))
		{
			// A header cut by the end of the file: free space once the
			// essential chunks are known.
			if ((seen & kEssential) != kEssential)
				walkOk = false;
			break;
		}
		int64 size = size32;
		bool fixed = false, goOn = true, isReserve = false;
		bool essentials = (seen & kEssential) == kEssential;
		WaveChunkID* type = nullptr;
		if (chunk == 0 && size == 0)
		{
			type = fake;
			if (essentials)
				size = std::max<int64> (0, fileSize - p - 8);
			goOn = false;
		}
		else if ((chunk == kRIFF || chunk == kRF64) && !(seen & kSeenContainer))
		{
			uint32 form = 0;
			seen |= kSeenContainer;
			if (chunk == kRF64)
			{
				seen |= kSeenRF64;
				wasRF64 = true;
				if (!statedRF64)
					attrs::setInt (set, "AudioRF64FileFormat", 1, 9);
			}
			if (!readId (stream, form) || form != kWAVE)
			{
				walkOk = false;
				break;
			}
			size = 4;
			fixed = true;
			type = idOf (chunk);
		}
		else if (chunk == kFmt && !(seen & kSeenFmt))
		{
			seen |= kSeenFmt;
			fixed = true;
			type = idOf (chunk);
			uint16 storedTag = 0;
			WaveFormat f = waveFormatOf (file, false);
			CodecAttributes* codec = waveCodecOf (set);
			if (codec)
			{
				blockAlign = codec->blockAlign;
				dataBytes = uint64 (std::max (blockAlign, 0)) * uint64 (std::max<int64> (frames, 0));
			}
			f.channels = int32 (intOr (set, "AudioChannels", 0));
			f.rate = int32 (floatOr (set, "AudioSampleRate", 0.0) + 0.5);
			f.bits = int32 (intOr (set, "AudioSampleSize", 0));
			const bool tagRead = stream.readInt16u (storedTag);
			// Only an extensible or a codec's format keeps its extension.
			if (!codec && storedTag != 0xFFFE)
				f.extension.clear ();
			ok = tagRead && waveSeekTo (stream, p + 10) && rewriteWaveFormatBody (stream, f, storedTag, size - 18) && ok;
		}
		else if (chunk == kWaveData && !(seen & kSeenData))
		{
			seen |= kSeenData;
			fixed = true;
			type = idOf (chunk);
			// The size field is written once the container's form is known.
			dataChunk = p;
			size = int64 (std::min<uint64> (dataBytes, uint64 (INT64_MAX / 4)));
			if (aligned && (dataBytes & 1))
			{
				// The pad byte behind odd data, so chunks after it stay found.
				ok = waveSeekTo (stream, p + 8 + size) && stream.writeInt8 (0) && ok;
				fileSize = std::max (fileSize, p + 8 + size + 1);
			}
		}
		else if (chunk == kFact && !(seen & kSeenFact))
		{
			seen |= kSeenFact;
			fixed = true;
			type = idOf (chunk);
			if (size >= 4 && p + 12 <= fileSize)
				factBody = p + 8;
		}
		else if (chunk == kJUNK && p == 12 && !wasRF64 && size >= 28)
		{
			type = idOf (chunk);
			fixed = true;
			isReserve = true;
		}
		else if (chunk == kDs64 && wasRF64 && !upgraded)
		{
			// A file upgraded by an earlier pass stays RF64: its sizes are
			// kept up to date in place.
			type = idOf (chunk);
			fixed = true;
			upgraded = true;
			updateFileType ();
		}
		else
		{
			type = idOf (chunk);
			if (essentials && p + size + 8 > fileSize)
			{
				size = std::max<int64> (0, fileSize - 8 - p);
				type = fake;
			}
		}
		if (aligned && (size & 1))
			size++;
		FChunkInfo* info = layout->addChunk (type, p, chunk == kRIFF || chunk == kRF64 ? 4 : size);
		if (info)
			info->fixed = fixed;
		if (type && type->id == kDs64 && upgraded)
			ds64Chunk = info;
		if (isReserve)
			reserve = info;
		if (!goOn)
			break;
		p += size + 8;
	}

	if ((seen & kEssential) != kEssential || !walkOk || dataChunk < 0)
	{
		if (getHeaderError ().isEmpty ())
			setHeaderError ("The file lacks its container, format or sample data.");
		return false;
	}

	layout->truncate (std::max<int64> (fileSize, 0));
	FChunkInfo* bextChunk = layout->findChunk (idOf (kWaveBext));
	if (finishing && bextChunk && set->has ("ChunkBroadast") && waveSeekTo (stream, layout->dataOffset (bextChunk)))
	{
		int64 body = layout->dataSize (bextChunk);
		if (aligned && (body & 1) == 0)
		{
			// An odd body counted its pad byte above: rewrite the stated size only.
			uint32 stated = 0;
			if (waveSeekTo (stream, bextChunk->offset + 4) && stream.readInt32u (stated) && stated + 1 == body)
				body = stated;
			waveSeekTo (stream, layout->dataOffset (bextChunk));
		}
		if (body >= ABroadcastChunkHandler::kFixedSize)
			ok = ABroadcastChunkHandler (set).writeChunk (&stream, body) && ok;
	}

	// The root key travels in the acid chunk, which the reader takes it from.
	if (finishing && set->has ("MusicalRootKey") && !replaceAcidChunk (*layout, stream, idOf (kAcid), set))
	{
		setHeaderError ("The acid chunk could not be written.");
		ok = false;
	}

	bool placed = true;
	if (finishing && set->has ("ChunkIXML"))
	{
		if (!replaceIXmlChunk (*layout, stream, idOf (kWaveIXML), set, placed) && placed)
			ok = false;
		if (!placed)
		{
			// No room for it (a full disk): the sizes are still brought up
			// to date, so every frame the file holds stays stated. What the
			// failed placing may have begun behind the samples is cut off.
			setHeaderError ("The iXML chunk could not be written.");
			ok = false;
			const int64 end = stream.seek (0, IBStream::kSeekEnd);
			layout->truncate (std::max<int64> (std::min (end, fileSize), 0));
			if (auto* file = FCast<FFileStream> (&stream); file && end > fileSize)
				file->truncate (fileSize);
		}
	}

	int32 n = layout->size ();
	int64 end = n > 0 ? layout->alignedEnd (layout->chunkAt (n - 1)) : 0;
	uint64 riffSize = uint64 (std::max<int64> (end - 8, 0));
	// Past 4 GB, of the data or of the whole file (metadata behind data just
	// under it), 32-bit sizes no longer hold: the reserve becomes "ds64" and
	// the container RF64.
	if (!upgraded && !wasRF64 && (dataBytes > 0xFFFFFFFFull || riffSize > 0xFFFFFFFFull))
	{
		if (!reserve || forbidden (set, "NoWaveRF64Format"))
		{
			setHeaderError ("The file exceeds 4 GB and has no room for 64-bit sizes.");
			ok = false;
		}
		else if (waveSeekTo (stream, reserve->offset) && stream.writeInt32u (kDs64))
		{
			reserve->type = idOf (kDs64);
			ds64Chunk = reserve;
			upgraded = true;
			attrs::setInt (set, "AudioRF64FileFormat", 1, 9);
			updateFileType ();
		}
		else
			ok = false;
	}

	// The data size: in RF64 the 64-bit one of "ds64" counts.
	if (!waveSeekTo (stream, dataChunk + 4))
		ok = false;
	else if (upgraded)
		ok = stream.writeInt32u (0xFFFFFFFFu) && ok;
	else
		ok = stream.writeInt32u (uint32 (std::min<uint64> (dataBytes, 0xFFFFFFFFull))) && ok;

	// The frame count of "fact": in RF64 the 64-bit one of "ds64" counts. A
	// codec's count stays as its file states it.
	if (factBody >= 0 && !waveCodecOf (set))
	{
		const uint64 count = uint64 (std::max<int64> (frames, 0));
		ok = waveSeekTo (stream, factBody) &&
		     stream.writeInt32u (upgraded || count > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32 (count)) && ok;
	}

	uint32 containerSize = uint32 (std::min<uint64> (riffSize, 0xFFFFFFFFull));
	if (upgraded)
	{
		if (ds64Chunk && waveSeekTo (stream, layout->dataOffset (ds64Chunk)))
		{
			ds64.riffSize = riffSize;
			ds64.dataSize = dataBytes;
			ds64.sampleCount = uint64 (std::max<int64> (frames, 0));
			ok = writeDs64Chunk (ds64, stream, layout->dataSize (ds64Chunk)) && waveSeekTo (stream, 0) &&
			     stream.writeInt32u (kRF64) && ok;
			containerSize = 0xFFFFFFFFu;
		}
		else
			ok = false;
	}
	else if (riffSize > 0xFFFFFFFFull)
		ok = false; // a RIFF container cannot state this length
	if (statedRF64 && !wasRF64 && !upgraded)
		set->remove ("AudioRF64FileFormat");
	uint32 first = 0;
	ok = waveSeekTo (stream, 0) && readId (stream, first) && stream.writeInt32u (containerSize) && ok;
	// A take's refresh found the samples last in a RIFF file: the next
	// refreshes only move its two sizes (refreshSizes).
	refreshedDataChunk = -1;
	if (ok && !finishing && !upgraded && !wasRF64 && !waveCodecOf (set) && n > 0 &&
	    layout->chunkAt (n - 1)->offset == dataChunk)
	{
		refreshedDataChunk = dataChunk;
		refreshedBlockAlign = blockAlign;
		refreshedAligned = aligned;
		refreshedFact = factBody;
	}
	return ok;
}
