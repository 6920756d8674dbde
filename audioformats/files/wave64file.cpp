/*
 * Reads, writes and updates Wave64 files, whose chunks carry a 16-byte GUID and a 64-bit size that
 * counts its own header. parseHeader walks the chunks and fills the AudioFile's attributes, its
 * regions and the data offset; writeHeader lays out a new header from that same state.
 * refreshHeader and finalizeHeader share updateHeader, which walks the stored chunks and
 * overwrites them where they lie; only finishing also writes "bext" and iXML. The format and frame
 * count therefore have to stand in the attributes before a header is written or updated.
 */
#include "audioformats/files/wave64file.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/chunkwriting.h"
#include "audioformats/files/ixmlchunk.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/archiveobjects.h"
#include "storage/ffiletype.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

DEFINE_FCLASS (AUID, &CmObject::metaClass, 0);
DEFINE_FCLASS (Wave64FileHandler, &AudioFileHandler::metaClass, 0);

namespace {

using attrs::floatOr;
using attrs::intOr;

// Chunk types are compared as whole GUIDs. The first three fields lie little-endian in the file,
// so the container's begins there with the letters "riff" that detectWave64FileType looks for;
// AUID's fromFileBytes and toFileBytes convert.
const AUID kContainer (0x66666972, 0x912E11CF, 0xA5D628DB, 0x04C10000);
const AUID kForm (0x65766177, 0xACF311D3, 0x8CD100C0, 0x4F8EDB8A);
const AUID kFormat (0x20746D66, 0xACF311D3, 0x8CD100C0, 0x4F8EDB8A);
const AUID kData (0x61746164, 0xACF311D3, 0x8CD100C0, 0x4F8EDB8A);
const AUID kBroadcast (0x74786562, 0xACF311D3, 0x8CD100C0, 0x4F8EDB8A);
const AUID kIXml (0x4C4D5869, 0xACF311D3, 0x8CD100C0, 0x4F8EDB8A);
const AUID kMarker (0xABF76256, 0x392D11D2, 0x86C700C0, 0x4F8EDB8A);
// The free-space GUID this format's fillers carry (its third field 0x113D).
const AUID kFree (0x6B6E756A, 0xACF3113D, 0x8CD100C0, 0x4F8EDB8A);

// The sub-format GUIDs of wave-extensible in their file byte layout.
constexpr uint8 kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint8 kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Bounds the chunk walks, so a damaged file made of countless tiny chunks cannot hold them up for
// long.
constexpr int32 kWave64MaxWalk = 100000;
constexpr int16 kWave64MaxChannels = 1024;
// A 16-byte GUID and an 8-byte size. Sizes in this format include these 24 bytes, so a chunk's
// body is its size minus kHeader.
constexpr int64 kHeader = 24;

// Made at the first call, so it is ready for whoever asks, whatever the order in which static
// objects are set up.
FFileType& wave64Type ()
{
	static FFileType type (u"Wave 64 File", nullptr, u"w64", u"w64", u"audio/w64", u"com.sony.w64");
	return type;
}

Dovrel::IAttributes* wave64AttributesOf (AudioFile* file)
{
	return file ? static_cast<Dovrel::IAttributes*> (&file->getAttributes ()) : nullptr;
}

bool wave64SeekTo (FStream& stream, int64 position)
{
	return seekChunkStream (stream, position);
}

// False on a short read, with out left as it was; the walks take that as the end of the file.
bool readGuid (FStream& stream, AUID& out)
{
	uint8 bytes[16];
	if (stream.readRaw (bytes, 16) != 16)
		return false;
	out.fromFileBytes (bytes);
	return true;
}

// The next multiple of 8 at or above the value: 156 becomes 160, and 160 stays.
int64 align8 (int64 value)
{
	return (value + 7) & ~int64 (7);
}

// Null when the attribute is missing, is no CmObject or is of another class; callers then take the
// format from the plain attributes.
CodecAttributes* codecOf (Dovrel::IAttributes* set)
{
	FUnknown* object = attrs::getObject (set, "Codec Attributes");
	CmObject* cm = object ? asCmObject (object) : nullptr;
	return cm ? FCast<CodecAttributes> (cm) : nullptr;
}

// The format a header states, from the attributes.
using Format = WaveFormatBody;

// Builds the format body for writeHeader and updateHeader alike, so a refreshed header states the
// same format as the first one while the attributes stay the same.
Format formatOf (AudioFile* file)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	Format f;
	f.bits = int32 (intOr (set, "AudioSampleSize", 0));
	f.channels = int32 (intOr (set, "AudioChannels", 0));
	double rate = floatOr (set, "AudioSampleRate", 0.0);
	// A rate that int32 cannot hold, or that is not positive, becomes 0 here; converting it
	// directly would be undefined.
	f.rate = rate > 0 && rate < 2147483647.0 ? int32 (rate) : 0;
	// Sample sizes round up to whole bytes: 24 bits in two channels give (31 / 8) * 2 = 6 bytes a
	// frame.
	f.blockAlign = int32 (int16 ((f.bits + 7) / 8 * f.channels));
	// The byte rate truncated, as this format's writers have it.
	f.byteRate = int32 (int64 (double (f.blockAlign) * rate));
	// Stored codec attributes win over the computed values and return early, so the tag, alignment
	// and extension of the file go back unchanged.
	if (CodecAttributes* codec = codecOf (set))
	{
		f.tag = uint16 (codec->formatTag);
		f.blockAlign = codec->blockAlign;
		f.byteRate = codec->byteRate;
		f.extension = codec->extension;
		return f;
	}
	// 32-bit samples count as float throughout this handler; writeHeader sets "AudioSampleFormat"
	// to match.
	bool isFloat = f.bits == 32;
	if (isFloat)
		f.tag = 3;
	// More than two channels need the extensible form, whose 22 extension bytes are 2 for the
	// valid bits, 4 for the speaker mask and 16 for the sub-format GUID.
	if (f.channels > 2)
	{
		ASpeakerArrangement arrangement;
		file->getSpeakerArrangement (arrangement);
		uint32 mask = waveChannelMask (arrangement, f.channels);
		f.tag = 0xFFFE;
		f.extension.resize (22);
		f.extension[0] = uint8 (f.bits);
		f.extension[1] = uint8 (f.bits >> 8);
		// Lowest byte first: a mask of 0x3F is stored as 3F 00 00 00.
		for (int32 i = 0; i < 4; i++)
			f.extension[size_t (2 + i)] = uint8 (mask >> (8 * i));
		std::memcpy (&f.extension[6], isFloat ? kFloatGuid : kPcmGuid, 16);
	}
	return f;
}

// The file's regions as (start, end) pairs.
std::vector<std::pair<int64, int64>> regionsOf (AudioFile* file)
{
	std::vector<std::pair<int64, int64>> regions;
	int64 start = 0, end = 0;
	for (int32 i = 0; file->getLoop (i, start, end); i++)
		regions.push_back ({start, end});
	return regions;
}

// Writes one 32-byte marker entry: index, start, length and a text length of 0. A region without
// extent is stored with length -1, which parseHeader turns back into start == end; frames 100 to
// 400 are stored as length 300. The subtraction is unsigned because a signed one could overflow.
bool writeRegion (FStream& stream, int64 index, int64 start, int64 end)
{
	int64 length = start == end ? -1 : int64 (uint64 (end) - uint64 (start));
	return stream.writeInt64 (index) && stream.writeInt64 (start) && stream.writeInt64 (length) &&
	       stream.writeInt64 (0);
}

} // namespace

//------------------------------------------------------------------------------------------------
// AUID
//------------------------------------------------------------------------------------------------

void AUID::fromFileBytes (const uint8* b)
{
	// Reverses the 4-byte field and the two 2-byte fields and leaves the last eight bytes alone:
	// file bytes 72 69 66 66 become 66 66 69 72.
	const uint8 swapped[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
	                           b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
	fromBytes ((const char*)swapped);
}

// The same exchange as in fromFileBytes, which undoes itself when applied twice, so a GUID read
// and written again keeps its bytes.
void AUID::toFileBytes (uint8* b) const
{
	uint8 raw[16];
	toBytes ((char*)raw);
	const uint8 swapped[16] = {raw[3], raw[2], raw[1], raw[0], raw[5], raw[4], raw[7], raw[6],
	                           raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]};
	std::memcpy (b, swapped, 16);
}

// The cast gives null for a null pointer and for chunk headers of another kind, and both then
// count as different.
bool AUID::isSameType (const IChunkHeader* other) const
{
	auto* chunk = dynamic_cast<const AUID*> (other);
	return chunk && *chunk == *this;
}

bool AUID::writeId (FStream& stream) const
{
	uint8 bytes[16];
	toFileBytes (bytes);
	return stream.writeRaw (bytes, 16) == 16;
}

// Writes 8 bytes in the stream's byte order, which therefore has to be little-endian by now. A
// null size fails without writing.
bool AUID::writeSize (FStream& stream, uint64* size) const
{
	return size && stream.writeInt64u (*size);
}

//------------------------------------------------------------------------------------------------
// types and registration
//------------------------------------------------------------------------------------------------

FFileType* getWave64FileType ()
{
	return &wave64Type ();
}

// Needs 28 bytes: the container's GUID (16), its size (8) and the first 4 of the form GUID at 24.
// Only the letters are compared here; parseHeader checks both GUIDs in full.
FFileType* detectWave64FileType (const uint8* b, int32 n)
{
	return b && n >= 28 && std::memcmp (b, "riff", 4) == 0 && std::memcmp (b + 24, "wave", 4) == 0 ? &wave64Type ()
	                                                                                             : nullptr;
}

namespace {

bool wave64Registered = false;

AudioFileHandler* createWave64FileHandler (AudioFile* file)
{
	return new Wave64FileHandler (file);
}

OneTimeProcedure wave64Startup (true, registerWave64FileHandler, "Wave64FileHandler", 50);

} // namespace

// Calling it again while registered changes nothing and still answers true.
bool registerWave64FileHandler ()
{
	if (wave64Registered)
		return true;
	wave64Registered = true;
	// Kept apart from wave64Registered because unregistering removes only the handler: a later
	// registration must not add the content detector and the file type a second time.
	static bool detectorAdded = false;
	if (!detectorAdded)
	{
		detectorAdded = true;
		wave64Type ().setDescription (getTranslatedLiteral ("Wave 64 File"));
		FFileType::registerContentDetector (detectWave64FileType);
		FFileType::registerFileType (&wave64Type ());
	}
	registerAudioFileType (&wave64Type (), createWave64FileHandler, nullptr, 6);
	return true;
}

void unregisterWave64FileHandler ()
{
	if (!wave64Registered)
		return;
	wave64Registered = false;
	unregisterAudioFileType (&wave64Type ());
}

//------------------------------------------------------------------------------------------------
// Wave64FileHandler
//------------------------------------------------------------------------------------------------

Wave64FileHandler::Wave64FileHandler (AudioFile* file) : AudioFileHandler (file)
{
	if (file)
		file->setLoopCapacity (1);
}

// Drops the broadcast flag unless the path's file type is described as exactly "Broadcast Wave
// File"; a missing path or description drops it too. This comes before the base class opens the
// stream, since the header methods write "bext" whenever the attribute exists. The key's spelling
// has to match at each of its uses.
AudioAccessStream* Wave64FileHandler::openAccessStream (int32 mode)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	FPath* path = file->getStreamPath ();
	const char16* description = path ? path->getFileType ().getDescription ().text16 () : nullptr;
	bool broadcastType = description && std::u16string_view (description) == u"Broadcast Wave File";
	if (!broadcastType && set->has ("ChunkBroadast"))
	{
		set->remove ("ChunkBroadast");
		file->markDirty ();
	}
	return AudioFileHandler::openAccessStream (mode);
}

// Adds to the base class's attributes the musical ones, the hitpoints and the codec's format.
void Wave64FileHandler::collectStoredAttributes (Dovrel::PAttributes& source)
{
	AudioFileHandler::collectStoredAttributes (source);
	for (const char8* key :
	     {"MusicalSignature", "MusicalBeats", "MusicalTempo", "AudioHitpointList", "Codec Attributes"})
		Dovrel::copyAttribute (&file->getAttributes (), key, &source);
}

// For mono and stereo the codec attributes go, so formatOf computes the format from the plain
// attributes. With more channels they stay and take precedence there.
void Wave64FileHandler::prepareWriteAttributes ()
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	if (intOr (set, "AudioChannels", 0) <= 2)
		set->remove ("Codec Attributes");
}

// The result counts frames, not bytes. Without large files the limit is 4294967295 less the data
// chunk's 24 header bytes, so 4-byte frames give 4294967271 / 4 = 1073741817. An unknown or
// negative frame size gives 0.
int64 Wave64FileHandler::getMaxDataSize ()
{
	uint64 frameBytes = uint64 (std::max<int64> (intOr (wave64AttributesOf (file), "AudioFrameSize", 0), 0));
	if (frameBytes == 0)
		return 0;
	uint64 limit = getLargeRecordFilesAllowed () ? ~uint64 (0) - 24 : 0xFFFFFFFFull - 24;
	return int64 (std::min<uint64> (limit / frameBytes, uint64 (INT64_MAX)));
}

// Reads the format body into the attributes; size excludes the 24 header bytes. False, with the
// header error set, ends the parse. blockAlign is handed out because parseHeader counts the frames
// with it.
bool Wave64FileHandler::readFormat (FStream& stream, int64 size, int32& blockAlign)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	uint16 tag = 0, bits = 8;
	int16 channels = 0, align = 0;
	int32 rate = 0, byteRate = 0;
	if (size < 14 || !stream.readInt16u (tag) || !stream.readInt16 (channels) || !stream.readInt32 (rate) ||
	    !stream.readInt32 (byteRate) || !stream.readInt16 (align))
	{
		setHeaderError ("The format chunk is too short.");
		return false;
	}
	blockAlign = align;
	int16 extensionSize = 0;
	// Tag 0 has no sample size field, so a body of 14 bytes is enough and the 8 bits set above
	// stay.
	if (tag != 0)
	{
		int16 b = 0;
		if (size < 16 || !stream.readInt16 (b))
		{
			setHeaderError ("The format chunk is too short.");
			return false;
		}
		bits = uint16 (b);
		if (tag >= 2 && size >= 18)
			stream.readInt16 (extensionSize);
	}
	// What the chunk really has behind the 18 fixed bytes, 22 for a body of 40. The stated
	// extension size is held against this, so reading does not run into the next chunk.
	int64 extensionRoom = std::max<int64> (0, size - 18);
	if (channels <= 0 || channels > kWave64MaxChannels)
	{
		setHeaderError ("The file states no usable channel count.");
		return false;
	}
	// At least 6 bytes are needed to reach the mask, at most 64 fit the buffer. An extensible
	// format outside these limits is still read, only without a speaker arrangement.
	if (tag == 0xFFFE && extensionSize >= 6 && extensionSize <= 64 && extensionSize <= extensionRoom)
	{
		uint8 extension[64] = {};
		if (stream.readRaw (extension, extensionSize) == extensionSize)
		{
			// The mask as stated: no remapping of older side layouts.
			uint32 mask = uint32 (extension[2]) | uint32 (extension[3]) << 8 | uint32 (extension[4]) << 16 |
			              uint32 (extension[5]) << 24;
			ASpeakerArrangement arrangement;
			arrangement.setChannelMask (mask);
			// The mask counts only when it names as many speakers as there are channels. A mask of
			// 0x3F names six; in a file of four channels the arrangement becomes a generic one.
			if (arrangement.countSpeakers () == channels)
			{
				String info;
				info.assign (getTranslatedLiteral ("Configuration: "));
				info.append (arrangement.getTypeName ());
				attrs::setText16 (set, "AudioInfo", info, 1);
			}
			else
				arrangement.setGenericChannels (channels);
			file->setSpeakerArrangement (arrangement);
		}
	}
	else if (tag != 0 && tag != 1 && tag != 3 && tag != 0xFFFE)
	{
		// The format is kept in the attributes although the parse fails.
		file->setStateFlag (AudioFile::kEncoded, true);
		auto* codec = new CodecAttributes;
		codec->formatTag = tag;
		codec->byteRate = byteRate;
		codec->blockAlign = align;
		// Clamped at both ends: a negative size gives no bytes, and one larger than the chunk
		// gives what the chunk holds.
		int64 n = std::min<int64> (std::max<int16> (extensionSize, 0), extensionRoom);
		codec->extension.assign (size_t (n), 0);
		if (n > 0)
			stream.readRaw (codec->extension.data (), n);
		attrs::setObject (set, "Codec Attributes", static_cast<FObject*> (codec), 0);
		setHeaderError ("The file holds encoded audio that this handler does not read.");
		return false;
	}
	// The format attributes are set only in the last branch, after all checks passed. The
	// alignment must be exact: 20-bit stereo takes 3 bytes a sample and so has to state 6.
	if (rate <= 0)
		setHeaderError ("The file states no sample rate.");
	else if (bits == 0 || bits > 32)
		setHeaderError ("The sample size is not supported.");
	else if (tag == 3 && bits != 32)
		setHeaderError ("Only 32-bit float samples are supported.");
	else if (align != (bits + 7) / 8 * channels)
		setHeaderError ("The block alignment does not match the sample size and channels.");
	else
	{
		file->setChannelCount (channels);
		// 32-bit samples of tag 3 or 0xFFFE are float whatever the sub-format.
		int64 sampleFormat = bits <= 8 ? 0 : (bits == 32 && (tag == 3 || tag == 0xFFFE)) ? 2 : 1;
		attrs::setInt (set, "AudioSampleFormat", sampleFormat, 1);
		attrs::setFloat (set, "AudioSampleRate", double (rate), 2);
		attrs::setInt (set, "AudioFrameSize", (bits + 7) / 8 * channels, 1);
		// Stated in whole bytes: 20-bit samples are handled as 24-bit ones.
		attrs::setInt (set, "AudioSampleSize", (bits + 7) / 8 * 8, 2);
		return true;
	}
	return false;
}

// Walks the chunks from the start of the file. Each step goes from the chunk's own position p, so
// it does not matter where a chunk's reader leaves the stream. Of repeated containers, formats and
// data chunks only the first counts.
bool Wave64FileHandler::parseHeader (FStream& stream)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	setHeaderError ("");
	// Regions and format keys of an earlier parse go first, or they would mix with what this file
	// states.
	while (file->removeLoop (0))
		;
	file->setLoopCapacity (1);
	file->resetAttributes (false);
	for (const char8* key : AudioKeys::kFormatKeys)
		set->remove (key);
	dataOffset = 0;
	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	stream.rewind ();
	stream.byteOrder = kLittleEndian;
	attrs::setInt (set, "AudioByteOrder", 0, 1);
	attrs::setInt (set, "AudioFrameFormat", 0, 1);
	file->setStateFlag (AudioFile::kEncoded, false);

	bool seenContainer = false, seenFormat = false, seenData = false, endedAtEmptyData = false;
	int32 blockAlign = 0;
	int64 frames = 0, p = 0;
	for (int32 walked = 0; walked < kWave64MaxWalk; walked++)
	{
		AUID chunk;
		uint64 size64 = 0;
		// Running out of bytes is the normal end of the walk and no error; whether enough was
		// found is decided behind the loop.
		if (!wave64SeekTo (stream, p) || !readGuid (stream, chunk) || !stream.readInt64u (size64))
			break;
		// Sizes past what any file holds end the walk like a cut file.
		int64 size = size64 > uint64 (INT64_MAX / 4) ? INT64_MAX / 4 : int64 (size64);
		if (chunk == kContainer)
		{
			if (!seenContainer)
			{
				AUID form;
				if (!readGuid (stream, form) || !(form == kForm))
				{
					setHeaderError ("The file is not a Wave64 file.");
					return false;
				}
				seenContainer = true;
				// The container's stated size spans the file, so its own 24 bytes plus the 16 of
				// the form GUID are stepped over instead, which leads to the first chunk inside
				// it.
				size = 40;
			}
		}
		else if (chunk == kFormat)
		{
			if (!seenFormat)
			{
				seenFormat = true;
				if (!readFormat (stream, size - kHeader, blockAlign))
					return false;
			}
		}
		else if (chunk == kMarker && size >= kHeader + 4)
		{
			// The stated count may exceed what is stored. A chunk of 156 bytes has room for (156 -
			// 24 - 4) / 32 = 4 entries, and no more are read whatever the count says.
			int32 count = 0;
			if (stream.readInt32 (count))
			{
				// Never more entries than the chunk holds (texts make them longer).
				int64 room = (size - kHeader - 4) / 32;
				file->setLoopCapacity (std::max (count, 0));
				for (int64 i = 0; i < std::min<int64> (count, room); i++)
				{
					// A text behind an entry is skipped by its length. An entry that cannot be
					// read ends the list, and the regions before it stay.
					int64 index = 0, start = 0, length = 0, textLength = 0;
					if (!stream.readInt64 (index) || !stream.readInt64 (start) || !stream.readInt64 (length) ||
					    !stream.readInt64 (textLength) || textLength < 0 ||
					    (textLength > 0 && stream.seek (textLength, IBStream::kSeekCur) < 0))
						break;
					// Regions outside the frame range a file can hold are no regions.
					if (start < 0 || length < -1 || length > INT64_MAX - start)
						continue;
					file->addLoop (start, length == -1 ? start : start + length);
				}
			}
		}
		else if (chunk == kData)
		{
			if (!seenData)
			{
				seenData = true;
				// Needs the block alignment from the format chunk, so a data chunk ahead of it
				// counts 0 frames. With 4-byte frames a size of 4024 means 1000.
				frames = size > kHeader && blockAlign >= 1 ? (size - kHeader) / blockAlign : 0;
				attrs::setInt (set, "MediaFrameCount", frames, 2);
				dataOffset = p + kHeader;
				// writeHeader leaves this size at 0, so 0 marks a file whose header was not
				// updated since; the bytes behind it are counted below.
				endedAtEmptyData = size == 0;
			}
		}
		else if (chunk == kIXml)
		{
			AIXmlHandler (set).readChunk (stream);
			attrs::setInt (set, "ChunkIXML", 1, 9);
		}
		else if (chunk == kBroadcast)
		{
			ABroadcastChunkHandler (set).readChunk (&stream, std::max<int64> (size - kHeader, 0));
			attrs::setInt (set, "ChunkBroadast", 1, 9);
		}
		// With a size of 0 there is no telling where the next chunk begins.
		if (size == 0)
			break;
		// A size below its own header cannot step forward.
		p += align8 (std::max<int64> (size, kHeader));
	}
	if (!seenContainer || !seenFormat || !seenData)
	{
		setHeaderError (seenContainer ? "The file lacks its format or its sample data." : "The file is not a Wave64 file.");
		return false;
	}
	if (fileSize > 0 && blockAlign > 0)
	{
		// The file's length corrects the stated count. With the samples at 264, 4-byte frames and
		// a file of 4264 bytes, 1000 frames are there: a larger statement is cut to that, and so
		// is the 0 of a header never updated. The dirty flag records that the header on disk
		// states something else.
		int64 available = std::max<int64> (fileSize - dataOffset, 0) / blockAlign;
		if (available < frames || (endedAtEmptyData && frames == 0 && available > 0))
		{
			frames = available;
			attrs::setInt (set, "MediaFrameCount", frames, 2);
			file->setStateFlag (AudioFile::kHeaderDirty, true);
		}
	}
	AudioFile::completeTimeAttributes (file->getAttributes ());
	return true;
}

// Writes the container, "bext" when flagged, the format, the markers and an empty data chunk, in
// that order, and notes where the samples begin.
bool Wave64FileHandler::writeHeader (FStream& stream)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	stream.rewind ();
	stream.byteOrder = kLittleEndian;
	attrs::setInt (set, "AudioByteOrder", 0, 1);
	attrs::setInt (set, "AudioFrameFormat", 0, 1);
	// 32-bit samples are written only as float, so the attribute has to agree with the tag
	// formatOf chooses.
	if (intOr (set, "AudioSampleSize", 0) == 32 && intOr (set, "AudioSampleFormat", 0) != 2)
		attrs::setInt (set, "AudioSampleFormat", 2, 1);
	Format f = formatOf (file);
	int64 formatSize = kHeader + (f.tag == 1 ? 16 : 18 + int64 (f.extension.size ()));
	auto regions = regionsOf (file);
	// Room for four regions is kept even when there are fewer, because updateHeader fills the
	// chunk in place and cannot make it longer.
	int64 entries = std::max<int64> (4, int64 (regions.size ()));
	int64 markerSize = kHeader + 4 + 32 * entries;
	bool broadcast = set->has ("ChunkBroadast");
	ABroadcastChunkHandler bext (set);
	int64 bextSize = broadcast ? kHeader + bext.getChunkSize () : 0;
	// Until finished the container states its chunks' own sizes (236 for a
	// plain PCM header); finishing puts the file's length there.
	int64 provisional = 40 + (broadcast ? align8 (bextSize) : 0) + formatSize + markerSize;

	// Sizes are stated without the pad: a float format of 24 + 18 = 42 bytes states 42 and is
	// filled up to 48, where the next chunk starts.
	auto header = [&] (const AUID& chunk, int64 size) {
		return chunk.writeId (stream) && stream.writeInt64 (size);
	};
	// Each write hangs on ok, so after the first failure the remaining ones are skipped and the
	// caller gets false.
	bool ok = header (kContainer, provisional) && kForm.writeId (stream);
	if (broadcast)
		ok = ok && header (kBroadcast, bextSize) && bext.writeChunk (&stream, -1) &&
		     writeZeroBytes (stream, align8 (bextSize) - bextSize);
	ok = ok && header (kFormat, formatSize) && writeWaveFormatBody (stream, f) &&
	     writeZeroBytes (stream, align8 (formatSize) - formatSize);
	ok = ok && header (kMarker, markerSize) && stream.writeInt32 (int32 (regions.size ()));
	for (size_t i = 0; ok && i < regions.size (); i++)
		ok = writeRegion (stream, int64 (i), regions[i].first, regions[i].second);
	ok = ok && writeZeroBytes (stream, 32 * (entries - int64 (regions.size ()))) &&
	     writeZeroBytes (stream, align8 (markerSize) - markerSize);
	// The size stays 0 until updateHeader states the frames written.
	ok = ok && header (kData, 0);
	dataOffset = stream.tell ();
	return ok;
}

bool Wave64FileHandler::finalizeHeader (FStream& stream)
{
	return updateHeader (stream, true);
}

// Brings sizes, format and regions up to date but leaves "bext" and iXML alone, so nothing is
// placed behind samples that are still growing.
bool Wave64FileHandler::refreshHeader (FStream& stream)
{
	return updateHeader (stream, false);
}

// Walks the stored chunks, rewrites format, markers and data size in place and records each chunk
// in a map. When finishing, that map tells where "bext" and iXML can go. The container's size
// comes last, since it depends on the final layout.
bool Wave64FileHandler::updateHeader (FStream& stream, bool finishing)
{
	Dovrel::IAttributes* set = wave64AttributesOf (file);
	stream.rewind ();
	stream.byteOrder = kLittleEndian;
	Format f = formatOf (file);
	int64 frameBytes = intOr (set, "AudioFrameSize", 0);
	// For a codec's format the frame is the codec's block, the same value formatOf states as
	// alignment.
	if (CodecAttributes* codec = codecOf (set))
		frameBytes = codec->blockAlign;
	int64 frames = std::max<int64> (intOr (set, "MediaFrameCount", 0), 0);

	ChunkIds<AUID> ids;
	auto idOf = [&] (const AUID& value) { return ids.make (value); };
	auto layout = IPtr<FChunkMap>::adopt (new FChunkMap (idOf (kFree), 8));
	bool ok = true, complete = false;
	bool seenContainer = false, seenFormat = false, seenData = false, seenBext = false, seenIXml = false;
	int64 end = 0;
	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	for (int32 walked = 0; walked < kWave64MaxWalk; walked++)
	{
		int64 p = end;
		// A failed seek is an error, while a missing or empty GUID below is the regular end of the
		// chunks and marks the walk complete.
		if (!wave64SeekTo (stream, p))
		{
			ok = false;
			break;
		}
		AUID chunk;
		if (!readGuid (stream, chunk) || !chunk.isValid ())
		{
			complete = true;
			break;
		}
		// Unknown chunks land on seenIXml as well, but once keeps them from reading or setting it,
		// so they may repeat. A second chunk of a known single type stops the walk with a failure.
		bool& seen = chunk == kContainer ? seenContainer
		             : chunk == kFormat  ? seenFormat
		             : chunk == kData    ? seenData
		             : chunk == kBroadcast ? seenBext
		                                 : seenIXml;
		bool once = chunk == kContainer || chunk == kFormat || chunk == kData || chunk == kBroadcast || chunk == kIXml;
		if (once && seen)
		{
			ok = false;
			break;
		}
		if (once)
			seen = true;
		uint64 size64 = 0;
		if (!stream.readInt64u (size64))
		{
			complete = true;
			break;
		}
		// At least 24, so the walk moves forward, and at most a quarter of the int64 range, so
		// adding the position cannot overflow.
		int64 size = size64 > uint64 (INT64_MAX / 4) ? INT64_MAX / 4 : std::max<int64> (int64 (size64), kHeader);
		if (chunk == kContainer)
		{
			AUID form;
			ok = readGuid (stream, form) && form == kForm;
			// Goes inside the container, to 40; it is not entered in the map, which holds only the
			// chunks within it.
			end = 40;
			if (!ok)
				break;
			continue;
		}
		FChunkInfo* info = nullptr;
		if (chunk == kFormat)
		{
			info = layout->addChunk (idOf (kFormat), p, size);
			// The stored tag is read first because the rewrite takes it into account, along with
			// the room behind the 18 fixed bytes; the chunk keeps its size and place.
			uint16 stored = 0;
			ok = stream.readInt16u (stored) && rewriteWaveFormatBody (stream, f, stored, size - kHeader - 18);
		}
		else if (chunk == kMarker)
		{
			info = layout->addChunk (idOf (kMarker), p, size);
			auto regions = regionsOf (file);
			// Only as many regions as the existing chunk holds are written, and the count states
			// that number. Unused entries among the first four are zeroed, so removed regions do
			// not linger there.
			int64 room = std::max<int64> ((size - kHeader - 4) / 32, 0);
			int64 count = std::min<int64> (room, int64 (regions.size ()));
			ok = stream.writeInt32 (int32 (count));
			for (int64 i = 0; ok && i < count; i++)
				ok = writeRegion (stream, i, regions[size_t (i)].first, regions[size_t (i)].second);
			for (int64 i = count; ok && i < std::min<int64> (4, room); i++)
				ok = writeZeroBytes (stream, 32);
		}
		else if (chunk == kData)
		{
			// Computed from the frames, as the stored size can be 0 or out of date: 1000 frames of
			// 4 bytes make 4024. It goes to p + 16, behind the GUID, and the walk goes on from the
			// new end.
			size = frames * frameBytes + kHeader;
			ok = wave64SeekTo (stream, p + 16) && stream.writeInt64 (size);
			info = layout->addChunk (idOf (kData), p, size);
			// Marks the samples as a chunk that has to stay where it is; the length below also
			// tells by this mark whether they end the file.
			if (info)
				info->fixed = true;
		}
		else
		{
			// A chunk reaching past the file ends it: what is there counts
			// as free space, and nothing is written out there.
			bool cut = p + size > fileSize;
			if (cut)
				size = std::max<int64> (fileSize - p, kHeader);
			info = layout->addChunk (cut ? idOf (kFree) : idOf (chunk), p, size);
			if (cut)
			{
				end = p + size;
				complete = true;
				break;
			}
		}
		end = p + size;
		if (!ok)
			break;
		if (end % 8)
		{
			// The pad behind the chunk, so the next one starts where readers
			// look. None behind the samples: a reader that counts frames up to
			// the end of the file would take it for one more frame, and a chunk
			// placed behind them later pads itself.
			int64 padded = align8 (end);
			bool padOk =
			    chunk == kData || end > fileSize || (wave64SeekTo (stream, end) && writeZeroBytes (stream, padded - end));
			if (!padOk)
			{
				ok = false;
				break;
			}
			end = padded;
		}
	}

	// Only after a complete walk does the map know all chunks. Placing new ones with a partial map
	// could overwrite a chunk it had not reached.
	if (ok && complete && finishing)
	{
		AUID bextType (kBroadcast);
		if (set->has ("ChunkBroadast"))
			ok = rewriteBroadcastChunk (*layout, stream, &bextType, set);
		if (ok && set->has ("ChunkIXML"))
		{
			bool placed = true;
			// A missing place is reported apart from a failed write: it sets the header error and
			// returns at once, before the container's size is written.
			ok = replaceIXmlChunk (*layout, stream, idOf (kIXml), set, placed);
			if (!placed)
			{
				setHeaderError ("The iXML chunk could not be written.");
				return false;
			}
		}
	}
	if (!seenContainer)
		return false;
	int32 n = layout->size ();
	// The container's size is the file's length: the end of the last chunk,
	// with its pad unless the samples end the file.
	FChunkInfo* last = n > 0 ? layout->chunkAt (n - 1) : nullptr;
	// Without any chunk the length is the 40 bytes of the container's own part.
	int64 length = !last ? end : last->fixed ? layout->chunkEnd (last) : layout->alignedEnd (last);
	AUID first;
	// Reading the GUID again confirms the container and also leaves the stream at 16, where its
	// size belongs. The size is written even when an earlier step failed, but the result is then
	// still false.
	bool wrote =
	    wave64SeekTo (stream, 0) && readGuid (stream, first) && first == kContainer && stream.writeInt64 (length);
	return wrote && ok;
}
