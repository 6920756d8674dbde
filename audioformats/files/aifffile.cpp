/*
 * Reads, writes and patches the headers of AIFF, AIFC and REX audio files, and registers their
 * file types, content detectors and handler factory. parseHeader walks the chunks of a file into
 * the audio file's attributes, loops and dataOffset. writeHeader lays out a fresh header from
 * those attributes with provisional sizes; refreshHeader and finalizeHeader later go through
 * updateHeader, which walks the written file again and patches it in place. The attribute set and
 * dataOffset are the shared state: updateHeader derives the size and offset of the sample chunk
 * from dataOffset, so parseHeader or writeHeader has to run first.
 */
#include "audioformats/files/aifffile.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/chunkwriting.h"
#include "audioformats/files/ixmlchunk.h"
#include "components/applicationservices.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

DEFINE_FCLASS (AiffChunkID, &CmObject::metaClass, 0);
DEFINE_FCLASS (AIFFFileHandler, &AudioFileHandler::metaClass, 0);

namespace {

using attrs::floatOr;
using attrs::intOr;

// Chunk IDs read as big-endian integers ("FORM" is 0x464F524D).
constexpr uint32 id (const char8 (&text)[5])
{
	// The parameter type admits only four characters and the terminator, so an ID of another
	// length does not compile. The uint8 casts keep a signed char from spreading its sign bit over
	// the upper bytes.
	return uint32 (uint8 (text[0])) << 24 | uint32 (uint8 (text[1])) << 16 | uint32 (uint8 (text[2])) << 8 |
	       uint32 (uint8 (text[3]));
}

constexpr uint32 kFORM = id ("FORM"), kAIFF = id ("AIFF"), kAIFC = id ("AIFC"), kCOMM = id ("COMM"),
                 kSSND = id ("SSND"), kMARK = id ("MARK"), kINST = id ("INST"), kAPPL = id ("APPL"),
                 kANNO = id ("ANNO"), kIXML = id ("iXML"), kBext = id ("bext"), kRex = id ("REX "),
                 kCKpx = id ("CKpx"), kCkpx = id ("Ckpx"), kFake = id ("Fake"), kFl32 = id ("fl32"),
                 kFL32 = id ("FL32"), kNONE = id ("NONE"), kIn24 = id ("in24"), kIn32 = id ("in32"),
                 kSowt = id ("sowt"), kTwos = id ("twos");
constexpr uint32 kRexMagic = 0xD1D1D1DA;
// Exactly 21 characters. writeHeader uses that length as a literal in three places: the 26 extra
// header bytes (4 + 1 + 21), the COMM size 23 + 21 and the stored name length. A changed text has
// to change them all.
constexpr char8 kFloatName[] = "32-bit Floating Point";
constexpr char8 kPlainName[] = "not compressed";

// Walks at most this many chunks: bounded work on damaged or crafted files.
constexpr int32 kMaxWalk = 100000;
// The most channels a file may state (the speaker list is built per channel).
constexpr int16 kMaxChannels = 1024;

FFileType& typeAt (int32 index)
{
	// Built at the first call, so the entries do not depend on the initialization order of static
	// objects elsewhere. Registration and unregistration pass their addresses, so each index must
	// keep yielding the same object. The index is not checked; callers pass 0 for AIFF, 1 for AIFC
	// and 2 for REX.
	static FFileType types[3] = {
	    FFileType (u"AIFF File", u"AIFF", u"aif", u"aiff", u"audio/aiff", u"public.aiff-audio"),
	    FFileType (u"AIFC File", u"AIFC", u"aif", u"aifc", u"audio/x-aifc", u"public.aifc-audio"),
	    FFileType (u"REX File", u"REX ", u"rex", u"rex", u"audio/x-rex")};
	return types[index];
}

Dovrel::IAttributes* aiffAttributesOf (AudioFile* file)
{
	return file ? static_cast<Dovrel::IAttributes*> (&file->getAttributes ()) : nullptr;
}

bool seekTo (FStream& stream, int64 position)
{
	return seekChunkStream (stream, position);
}

// Tells a real chunk ID from a misaligned read: a zero pad byte taken as the first ID byte fails
// the test. The space is accepted, which IDs such as "REX " need.
bool printable (uint32 chunk)
{
	for (int32 b = 0; b < 4; b++)
	{
		uint8 c = uint8 (chunk >> (8 * b));
		if (c < 0x20 || c > 0x7F)
			return false;
	}
	return true;
}

// One step of the chunk walk: finds the header at or one byte after
// position (a pad byte that is missing or present against expectation).
bool readChunkHeader (FStream& stream, int64& position, bool padExpected, uint32& chunk, uint32& size)
{
	// On success position is the offset of the header's first byte and the stream stands on the
	// chunk's body at position + 8. Callers compute body offsets from position, so it has to move
	// along when a pad byte is skipped.
	if (!seekTo (stream, position))
		return false;
	if (padExpected)
	{
		// A chunk at 100 with size 5 ends at 113, so the pad byte is expected there and the next
		// header at 114. If no printable ID follows the pad, the header is read at 113 itself,
		// this time without testing the ID.
		uint8 pad = 0;
		if (stream.readInt8u (pad) && stream.readInt32u (chunk) && stream.readInt32u (size) && printable (chunk))
		{
			position++;
			return true;
		}
		return seekTo (stream, position) && stream.readInt32u (chunk) && stream.readInt32u (size);
	}
	if (!stream.readInt32u (chunk) || !stream.readInt32u (size))
		return false;
	// An odd position without an expected pad follows from odd chunks stored unpadded. An
	// unprintable ID there suggests that a pad byte was present after all, so the header is tried
	// one byte later.
	if ((position & 1) && !printable (chunk))
	{
		position++;
		return seekTo (stream, position) && stream.readInt32u (chunk) && stream.readInt32u (size);
	}
	return true;
}

// The slice list of the attributes, with a reference, or null.
IList* sliceListOf (Dovrel::IAttributes* set)
{
	FUnknown* object = attrs::getObject (set, "AudioREXSliceList");
	IList* list = nullptr;
	if (!object || object->queryInterface (IList::iid, (void**)&list) != kResultOk)
		return nullptr;
	return list;
}

// The slice comes with a reference that the caller releases. Null means that the element is
// missing or is no attribute set.
Dovrel::IAttributes* sliceAt (IList* list, int32 index)
{
	FUnknown* element = list->getAt (index);
	Dovrel::IAttributes* slice = nullptr;
	if (!element || element->queryInterface (Dovrel::IAttributes::iid, (void**)&slice) != kResultOk)
		return nullptr;
	return slice;
}

int32 truncated (double value)
{
	// NaN is the one value unequal to itself, and clamp would let it through. Both guards are
	// needed because converting a NaN or out-of-range double to int32 is undefined behaviour.
	if (!(value == value))
		return 0;
	return int32 (std::clamp (value, -2147483648.0, 2147483647.0));
}

} // namespace

//------------------------------------------------------------------------------------------------
// extended floats, chunk IDs
//------------------------------------------------------------------------------------------------

double extendedToDouble (const uint8 b[10])
{
	// The 15 exponent bits are biased by 16383, and the 64-bit mantissa holds its integer bit
	// explicitly. For 44100 the bytes start 40 0E AC 44: the exponent is 16398 - 16383 = 15, and
	// 0xAC440000 scaled by 2^(15 - 31) gives 44100.
	int32 exponent = (b[0] & 0x7F) << 8 | b[1];
	uint32 hi = uint32 (b[2]) << 24 | uint32 (b[3]) << 16 | uint32 (b[4]) << 8 | b[5];
	uint32 lo = uint32 (b[6]) << 24 | uint32 (b[7]) << 16 | uint32 (b[8]) << 8 | b[9];
	double value;
	// The largest exponent yields infinity whatever the mantissa says, so the result is never NaN;
	// parseHeader then rejects such a sample rate by its upper limit.
	if (exponent == 0 && hi == 0 && lo == 0)
		value = 0;
	else if (exponent == 0x7FFF)
		value = HUGE_VAL;
	else
	{
		exponent -= 16383;
		value = std::ldexp (double (hi), exponent - 31) + std::ldexp (double (lo), exponent - 63);
	}
	return (b[0] & 0x80) ? -value : value;
}

void doubleToExtended (double value, uint8 b[10])
{
	std::memset (b, 0, 10);
	if (value == 0)
		return;
	int32 sign = 0;
	if (value < 0)
	{
		sign = 0x8000;
		value = -value;
	}
	int32 exponent = 0;
	uint32 hi = 0, lo = 0;
	int32 x = 0;
	// frexp yields a fraction from 0.5 up to 1, while the stored mantissa counts from 1 up to 2,
	// hence the bias of 16382 below instead of 16383. For 44100 x is 16, giving the exponent 16398
	// (0x400E) and the upper mantissa word 0xAC440000.
	double f = std::frexp (value, &x);
	// Infinity and NaN fail the comparison f < 1 and are stored with the largest exponent and a
	// zero mantissa.
	if (x > 16384 || !(f < 1))
		exponent = sign | 0x7FFF;
	else
	{
		exponent = x + 16382;
		if (exponent < 0)
		{
			f = std::ldexp (f, exponent);
			exponent = 0;
		}
		exponent |= sign;
		f = std::ldexp (f, 32);
		double high = std::floor (f);
		hi = uint32 (high);
		f = std::ldexp (f - high, 32);
		lo = uint32 (std::floor (f));
	}
	b[0] = uint8 (exponent >> 8);
	b[1] = uint8 (exponent);
	for (int32 i = 0; i < 4; i++)
	{
		b[2 + i] = uint8 (hi >> (24 - 8 * i));
		b[6 + i] = uint8 (lo >> (24 - 8 * i));
	}
}

bool AiffChunkID::isSameType (const IChunkHeader* other) const
{
	auto* chunk = dynamic_cast<const AiffChunkID*> (other);
	return chunk && chunk->id == id;
}

bool AiffChunkID::writeId (FStream& stream) const
{
	return stream.writeInt32u (id);
}

bool AiffChunkID::writeSize (FStream& stream, uint64* size) const
{
	// A null size or one above 32 bits reports failure with nothing written, where a plain cast
	// would store a wrapped size.
	return size && *size <= 0xFFFFFFFFull && stream.writeInt32u (uint32 (*size));
}

//------------------------------------------------------------------------------------------------
// types and registration
//------------------------------------------------------------------------------------------------

FFileType* getAiffFileType (int32 index)
{
	return index == 0 || index == 1 ? &typeAt (index) : nullptr;
}

FFileType* getRexFileType ()
{
	return &typeAt (2);
}

FFileType* isAiffContent (const uint8* b, int32 n)
{
	// The length test comes first so that memcmp stays inside the buffer. Bytes 4 to 7 hold the
	// container's size and are not examined, so a file whose size was never filled in is still
	// recognized.
	return b && n >= 12 && std::memcmp (b, "FORM", 4) == 0 && std::memcmp (b + 8, "AIFF", 4) == 0 ? &typeAt (0)
	                                                                                               : nullptr;
}

FFileType* isAifcContent (const uint8* b, int32 n)
{
	return b && n >= 12 && std::memcmp (b, "FORM", 4) == 0 && std::memcmp (b + 8, "AIFC", 4) == 0 ? &typeAt (1)
	                                                                                               : nullptr;
}

namespace {

bool registered = false;

AudioFileHandler* createAiffFileHandler (AudioFile* file)
{
	return new AIFFFileHandler (file);
}

OneTimeProcedure aiffStartup (true, registerAiffFileHandler, "AIFFFileHandler", 50);

} // namespace

bool registerAiffFileHandler ()
{
	if (registered)
		return true;
	registered = true;
	// Kept apart from registered, which unregisterAiffFileHandler clears: the detectors and file
	// types are not taken back there, so a second registration must not add them again.
	static bool detectorsAdded = false;
	if (!detectorsAdded)
	{
		detectorsAdded = true;
		typeAt (0).setDescription (getTranslatedLiteral ("AIFF File"));
		typeAt (1).setDescription (getTranslatedLiteral ("AIFC File"));
		typeAt (2).setDescription (getTranslatedLiteral ("REX File"));
		FFileType::registerContentDetector (isAiffContent);
		FFileType::registerContentDetector (isAifcContent);
		for (int32 i = 0; i < 3; i++)
			FFileType::registerFileType (&typeAt (i));
	}
	registerAudioFileType (&typeAt (0), createAiffFileHandler, nullptr, 7);
	registerAudioFileType (&typeAt (1), createAiffFileHandler, nullptr, 15);
	registerAudioFileType (&typeAt (2), createAiffFileHandler, nullptr, 2);
	return true;
}

void unregisterAiffFileHandler ()
{
	if (!registered)
		return;
	registered = false;
	for (int32 i = 0; i < 3; i++)
		unregisterAudioFileType (&typeAt (i));
}

//------------------------------------------------------------------------------------------------
// AIFFFileHandler: reading
//------------------------------------------------------------------------------------------------

AudioAccessStream* AIFFFileHandler::openAccessStream (int32 mode)
{
	Dovrel::IAttributes* set = aiffAttributesOf (file);
	attrs::setInt (set, "AudioByteOrder", 1, 1);
	// A missing or zero sample format is settled before the base class opens the stream: 32-bit
	// samples get 2, which writeHeader and updateHeader take as floating point, and other sizes
	// get 1.
	int64 sampleFormat = 0;
	if (!attrs::getInt (set, "AudioSampleFormat", sampleFormat) || sampleFormat == 0)
		attrs::setInt (set, "AudioSampleFormat", intOr (set, "AudioSampleSize", 0) == 32 ? 2 : 1, 1);
	return AudioFileHandler::openAccessStream (mode);
}

// Walks the chunks in whatever order they come; of FORM, COMM, SSND, MARK and INST the first one
// counts. A chunk's branch may leave the stream anywhere, because the next header is sought from
// p. On failure a header error is set, but attributes stored up to then stay.
bool AIFFFileHandler::parseHeader (FStream& stream)
{
	Dovrel::IAttributes* set = aiffAttributesOf (file);
	setHeaderError ("");
	// Loops of an earlier parse have to go first, since the loops found below are appended and the
	// marker pairs grow the capacity from its current value.
	while (file->removeLoop (0))
		;
	file->setLoopCapacity (0);
	file->setStateFlag (AudioFile::kMirroredLoop, false);
	file->resetKeepFormat ();
	dataOffset = 0;
	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	stream.rewind ();
	stream.byteOrder = kBigEndian;
	// These defaults must be set before the walk: COMM replaces the byte order for "sowt" and the
	// sample format for float data, and an APPL chunk may change the format too.
	attrs::setInt (set, "AudioByteOrder", 1, 1);
	attrs::setInt (set, "AudioFrameFormat", 0, 1);
	attrs::setInt (set, "AudioSampleFormat", 1, 1);

	bool seenForm = false, seenComm = false, seenSsnd = false, seenMark = false, seenInst = false;
	bool isAifc = false, floatApp = false, countFromLength = false;
	int64 frames = 0, sampleSize = 0;
	int32 unknown = 0;
	struct Marker
	{
		int16 id;
		uint32 position;
	};
	std::vector<Marker> markers;
	struct Loop
	{
		int16 mode = 0, begin = 0, end = 0;
		// Mode 0 means no loop, and marker IDs start at 1, so a loop left at its defaults does not
		// count.
		bool counts () const { return mode != 0 && begin >= 1 && end >= 1; }
	} sustain, release;

	int64 p = 0;
	bool padExpected = false;
	for (int32 walked = 0; walked < kMaxWalk; walked++)
	{
		uint32 chunk = 0, size32 = 0;
		if (!readChunkHeader (stream, p, padExpected, chunk, size32))
			break;
		int64 size = size32;
		bool stop = false;
		if (chunk == kFORM)
		{
			if (!seenForm)
			{
				seenForm = true;
				uint32 form = 0;
				if (!stream.readInt32u (form) || (form != kAIFF && form != kAIFC))
				{
					setHeaderError ("The file is not an AIFF or AIFC file.");
					return false;
				}
				isAifc = form == kAIFC;
				// The walk steps into the container instead of over it: with FORM at 0 the next
				// header is read at 0 + 4 + 8 = 12. A repeated FORM keeps its stated size and is
				// skipped whole.
				size = 4;
			}
		}
		else if (chunk == kCOMM)
		{
			if (!seenComm)
			{
				seenComm = true;
				int16 channels = 0, bits = 0;
				uint32 count = 0;
				uint8 rate[10] = {};
				if (!stream.readInt16 (channels) || !stream.readInt32u (count) || !stream.readInt16 (bits) ||
				    stream.readRaw (rate, 10) != 10)
				{
					setHeaderError ("The format chunk is too short.");
					return false;
				}
				if (channels <= 0 || channels > kMaxChannels)
				{
					setHeaderError ("The file states no usable channel count.");
					return false;
				}
				file->setChannelCount (channels);
				frames = count;
				attrs::setInt (set, "MediaFrameCount", frames, 2);
				double sampleRate = extendedToDouble (rate);
				attrs::setFloat (set, "AudioSampleRate", sampleRate, 2);
				sampleSize = bits;
				if (isAifc)
				{
					// The extension aif is listed for both types, so the container's form decides
					// that the path gets the AIFC type.
					if (FPath* path = file->getStreamPath ())
					{
						path->setFileType (typeAt (1));
						String description;
						description.assign (typeAt (1).getDescription ().text16 ());
						attrs::setText16 (set, "FileType", description, 10);
					}
					// The compression type overrides the sample size read above, except for
					// "NONE", which keeps it. The name's length byte is read only to prove that
					// the chunk reaches that far; the name itself is not used.
					uint32 compression = 0;
					uint8 nameLength = 0;
					if (!stream.readInt32u (compression) || !stream.readInt8u (nameLength))
					{
						setHeaderError ("The format chunk is too short.");
						return false;
					}
					if (compression == kFl32 || compression == kFL32)
					{
						sampleSize = 32;
						attrs::setInt (set, "AudioSampleFormat", 2, 1);
					}
					else if (compression == kIn24)
						sampleSize = 24;
					else if (compression == kIn32)
						sampleSize = 32;
					else if (compression == kSowt)
					{
						// "sowt" is 16-bit data with the low byte first, so it is the one type
						// that turns the byte order to 0.
						sampleSize = 16;
						attrs::setInt (set, "AudioByteOrder", 0, 1);
					}
					else if (compression == kTwos)
						sampleSize = 16;
					else if (compression != kNONE)
					{
						setHeaderError ("The file holds compressed audio that this handler does not read.");
						return false;
					}
				}
				if (sampleSize <= 0 || sampleSize > 32)
				{
					setHeaderError ("The sample size is not supported.");
					return false;
				}
				// The negated comparison would reject NaN as well; the upper limit catches the
				// infinity that extendedToDouble returns.
				if (!(sampleRate > 0) || sampleRate > 1e7)
				{
					setHeaderError ("The file states no usable sample rate.");
					return false;
				}
				// Samples take whole bytes: 20 bits in stereo give 3 bytes per sample, a frame
				// size of 6 and a stored sample size of 24.
				attrs::setInt (set, "AudioFrameSize", int64 (channels) * ((sampleSize + 7) / 8), 1);
				attrs::setInt (set, "AudioSampleSize", (sampleSize + 7) / 8 * 8, 2);
				// The APPL chunk that marks 32-bit data as float may stand before or after COMM.
				// This covers the first order, the APPL branch the second.
				if (floatApp && sampleSize == 32)
					attrs::setInt (set, "AudioSampleFormat", 2, 1);
			}
		}
		else if (chunk == kSSND)
		{
			if (!seenSsnd)
			{
				seenSsnd = true;
				int32 offset = 0;
				stream.readInt32 (offset);
				// The samples follow 8 bytes of chunk header and the two 4-byte fields offset and
				// block size. With SSND at 38 and offset 0 they start at 54. A negative offset
				// counts as 0.
				dataOffset = p + 16 + std::max (offset, 0);
				// A size of 0 does not tell where the next chunk starts, so the walk ends here. If
				// COMM states no frames either, the count is taken from the file's length below.
				if (size == 0)
				{
					countFromLength = frames == 0;
					stop = true;
				}
			}
		}
		else if (chunk == kMARK)
		{
			if (!seenMark)
			{
				seenMark = true;
				uint16 count = 0;
				stream.readInt16u (count);
				for (uint16 i = 0; i < count; i++)
				{
					int16 marker = 0;
					uint32 position = 0;
					uint8 length = 0;
					if (!stream.readInt16 (marker) || !stream.readInt32u (position) || !stream.readInt8u (length))
						break;
					// The name and the pad byte that makes count and name even.
					if (stream.seek (length + ((length & 1) ? 0 : 1), IBStream::kSeekCur) < 0)
						break;
					// Markers with an ID below 1 are read past but not kept, so they take no part
					// in the pairing of markers either.
					if (marker >= 1)
						markers.push_back ({marker, position});
				}
			}
		}
		else if (chunk == kINST)
		{
			if (!seenInst)
			{
				seenInst = true;
				// The loops follow eight bytes that are not used here. A loop cut off by the end
				// of the file falls back to its defaults, and the break leaves the one after it
				// unread.
				uint8 skipped[8];
				if (stream.readRaw (skipped, 8) == 8)
					for (Loop* loop : {&sustain, &release})
						if (!stream.readInt16 (loop->mode) || !stream.readInt16 (loop->begin) ||
						    !stream.readInt16 (loop->end))
						{
							*loop = Loop ();
							break;
						}
			}
		}
		else if (chunk == kAPPL)
		{
			uint32 signature = 0;
			if (stream.readInt32u (signature))
			{
				if (signature == kCKpx || signature == kCkpx)
				{
					// Besides marking 32-bit data as float, the flag ends the expectation of pad
					// bytes for this chunk and the ones after it.
					floatApp = true;
					if (seenComm && intOr (set, "AudioSampleSize", 0) == 32)
						attrs::setInt (set, "AudioSampleFormat", 2, 1);
				}
				else if (signature == kRex)
				{
					// Set before the body is checked, so a slice chunk with an unknown layout
					// makes the file read-only too.
					file->setReadOnly (true);
					int32 magic = 0;
					int16 version = 0;
					uint16 count = 0;
					uint32 skipped = 0;
					if (stream.readInt32 (magic) && stream.readInt16 (version) && uint32 (magic) == kRexMagic &&
					    stream.readInt32u (skipped) && stream.readInt16u (count) && count > 0)
					{
						// Tempo is stored in thousandths: 120000 reads as 120. Version 999 keeps
						// the tick base in the first 4 of the 1000 bytes before the slices; other
						// versions use 960. Both branches end 1020 bytes into the body, where the
						// 12-byte records start.
						int32 tempo = 0, ticks = 960;
						stream.readInt32 (tempo);
						if (version == 999)
						{
							stream.readInt32 (ticks);
							stream.seek (996, IBStream::kSeekCur);
						}
						else
							stream.seek (1000, IBStream::kSeekCur);
						attrs::setInt (set, "ChunkREX", 1, 9);
						attrs::setFloat (set, "MusicalTempo", tempo / 1000.0, 0);
						attrs::setInt (set, "MusicalPPQBase", ticks, 1);
						auto* list = new UHostList;
						// Never more records than the chunk holds.
						int64 room = std::max<int64> (0, (size - 1020) / 12);
						// A chunk of 1044 bytes has room for (1044 - 1020) / 12 = 2 records, even
						// if it states 10. A record that cannot be read in full ends the list.
						for (int64 i = 0; i < std::min<int64> (count, room); i++)
						{
							int32 record[3] = {};
							if (!stream.readInt32 (record[0]) || !stream.readInt32 (record[1]) ||
							    !stream.readInt32 (record[2]))
								break;
							auto* slice = new Dovrel::PAttributes;
							attrs::setFloat (slice, "AudioMarkerStart", record[0], 0);
							attrs::setFloat (slice, "AudioMarkerEnd", record[1], 0);
							attrs::setFloat (slice, "AudioMarkerRefTime", record[2], 0);
							list->add (static_cast<Dovrel::IAttributes*> (slice));
							slice->release ();
						}
						attrs::setObject (set, "AudioREXSliceList", static_cast<IList*> (list), 0);
					}
				}
				else if (signature == kBext && size >= 4)
				{
					ABroadcastChunkHandler (set).readChunk (&stream, size - 4);
					// writeHeader and updateHeader look for exactly this key to decide whether
					// they write the chunk, so the spelling has to match in all three.
					attrs::setInt (set, "ChunkBroadast", 1, 9);
				}
			}
		}
		else if (chunk == kIXML)
		{
			AIXmlHandler (set).readChunk (stream);
			attrs::setInt (set, "ChunkIXML", 1, 9);
		}
		else if (seenForm && seenComm && seenSsnd)
		{
			// Only unrecognized chunks met after the three required ones count. Twenty of them end
			// the walk, which bounds the time spent when a wrong size has led it into other data.
			if (++unknown >= 20)
			{
				countFromLength = frames == 0;
				stop = true;
			}
		}
		// A size of 2 GiB or more is taken as damage in every chunk but the sample data and the
		// container. The walk ends, and what was collected so far is used.
		if (int32 (size32) < 0 && chunk != kSSND && chunk != kFORM)
		{
			countFromLength = countFromLength || frames == 0;
			stop = true;
		}
		if (stop)
			break;
		p += size + 8;
		// Without an expected pad, readChunkHeader still tries one byte later when the ID at an
		// odd position is not printable.
		padExpected = (size & 1) && !floatApp;
	}

	if (!seenForm || !seenComm || !seenSsnd)
	{
		setHeaderError (seenForm ? "The file lacks its format or its sample data." : "The file is not an AIFF file.");
		return false;
	}
	int64 frameSize = intOr (set, "AudioFrameSize", 0);
	if (fileSize > 0)
	{
		if (dataOffset > fileSize)
		{
			setHeaderError ("The sample data starts beyond the end of the file.");
			return false;
		}
		// With 1054 bytes, data at 54 and 4-byte frames, 250 frames are available; a stated 400 is
		// cut to 250 and the header marked for rewriting. A stated count is raised only when the
		// walk asked for counting from the length. If no whole frame is available, the stated
		// count stays.
		int64 available = frameSize > 0 ? (fileSize - dataOffset) / frameSize : 0;
		if (available > 0 && (available < frames || countFromLength))
		{
			frames = available;
			file->setStateFlag (AudioFile::kHeaderDirty, true);
		}
	}
	attrs::setInt (set, "MediaFrameCount", frames, 2);

	// Loops: the INST chunk's, else markers paired in stored order.
	auto find = [&] (int16 marker, int64& position) {
		for (const Marker& m : markers)
			if (m.id == marker)
			{
				position = m.position;
				return true;
			}
		return false;
	};
	if (!sustain.counts () && !release.counts ())
	{
		// Pairing is a fallback for files without an INST chunk: markers 1 and 2 in stored order
		// make the first loop, 3 and 4 the next. An odd number of markers gives no loops at all.
		if (!seenInst && !markers.empty () && markers.size () % 2 == 0)
			for (size_t i = 0; i + 1 < markers.size (); i += 2)
			{
				file->setLoopCapacity (file->getLoopCapacity () + 1);
				file->addLoop (markers[i].position, markers[i + 1].position);
			}
	}
	else
	{
		int64 s0 = 0, s1 = 0, r0 = 0, r1 = 0;
		if (sustain.counts () && find (sustain.begin, s0) && find (sustain.end, s1))
		{
			// A release loop is used only beside a valid sustain loop, and one naming a missing
			// marker is ignored. If both cover the same positions, one loop and the mirrored flag
			// stand for them, from which updateHeader writes both again.
			bool haveRelease = release.counts () && find (release.begin, r0) && find (release.end, r1);
			if (!haveRelease)
			{
				file->setLoopCapacity (1);
				file->addLoop (s0, s1);
			}
			else if (r0 == s0 && r1 == s1)
			{
				file->setLoopCapacity (1);
				file->setStateFlag (AudioFile::kMirroredLoop, true);
				file->addLoop (s0, s1);
			}
			else
			{
				file->setLoopCapacity (2);
				file->addLoop (s0, s1);
				file->addLoop (r0, r1);
			}
		}
	}
	AudioFile::completeTimeAttributes (file->getAttributes ());
	return true;
}

void AIFFFileHandler::collectStoredAttributes (Dovrel::PAttributes& source)
{
	AudioFileHandler::collectStoredAttributes (source);
	for (const char8* key :
	     {"MusicalSignature", "MusicalBeats", "MusicalTempo", "MusicalRootKey", "TempoSync", "AudioHitpointList"})
		Dovrel::copyAttribute (&file->getAttributes (), key, &source);
}

void AIFFFileHandler::sampleRateChanged (double oldRate, double newRate)
{
	IList* list = oldRate != 0 ? sliceListOf (aiffAttributesOf (file)) : nullptr;
	if (!list)
		return;
	// The positions count in samples and are scaled in single precision: from 44100 to 48000 a
	// start of 44100 moves to about 48000. A slice lacking its start or end is left as it is, and
	// the reference time is not scaled.
	float factor = float (newRate) / float (oldRate);
	for (int32 i = 0; i < list->getCount (); i++)
	{
		Dovrel::IAttributes* slice = sliceAt (list, i);
		if (!slice)
			continue;
		double start = 0, end = 0;
		if (attrs::getFloat (slice, "AudioMarkerStart", start) && attrs::getFloat (slice, "AudioMarkerEnd", end))
		{
			attrs::setFloat (slice, "AudioMarkerStart", double (float (start * factor)), 0);
			attrs::setFloat (slice, "AudioMarkerEnd", double (float (end * factor)), 0);
		}
		slice->release ();
	}
	list->release ();
}

int64 AIFFFileHandler::getMaxDataSize ()
{
	// The result counts frames, not bytes: 4-byte frames give 536870911. An unknown frame size
	// gives 0.
	int64 frameSize = intOr (aiffAttributesOf (file), "AudioFrameSize", 0);
	return frameSize > 0 ? 0x7FFFFFFF / frameSize : 0;
}

//------------------------------------------------------------------------------------------------
// AIFFFileHandler: writing
//------------------------------------------------------------------------------------------------

bool AIFFFileHandler::writeHeader (FStream& stream)
{
	Dovrel::IAttributes* set = aiffAttributesOf (file);
	stream.rewind ();
	stream.byteOrder = kBigEndian;
	int64 sampleSize = intOr (set, "AudioSampleSize", 0);
	bool aifc = sampleSize == 32 && intOr (set, "AudioSampleFormat", 0) == 2;
	IPtr<IList> slices = adoptPtr (sliceListOf (set));
	// The chunk stores the slice count in 16 bits, so further slices are left out; sizes and loops
	// below use this limited count.
	int32 sliceCount = slices ? std::min<int32> (slices->getCount (), 0xFFFF) : 0;
	bool broadcast = set->has ("ChunkBroadast");
	ABroadcastChunkHandler bext (set);
	int64 bextSize = broadcast ? bext.getChunkSize () : 0;

	// The whole header's length decides the filler, so the samples start at
	// the recorded data offset, on a multiple of 4, whatever chunks precede.
	int64 length = 54 + (aifc ? 26 : 0);
	// The 54 bytes are FORM with its type (12), COMM (26) and the SSND header with its two fields
	// (16). The slice chunk adds 8 bytes of header and 1020 of fixed body, then 12 per slice.
	// These sums must match what is written below, or dataOffset misses the samples.
	if (slices)
		length += 1028 + 12 * int64 (sliceCount);
	if (broadcast)
		length += bextSize + 12 + (bextSize & 1);
	// A plain header of 54 bytes needs 2 filler bytes and ends at 54 + 8 + 2 = 64; a float header
	// of 80 bytes needs no filler chunk.
	int64 fill = length % 4 ? 4 - length % 4 : 0;
	if (fill)
		length += 8 + fill;
	dataOffset = length;

	uint8 rate[10];
	doubleToExtended (floatOr (set, "AudioSampleRate", 0.0), rate);
	// The container and sample chunk sizes written here are provisional; updateHeader replaces
	// them once the amount of data is known.
	bool ok = writeChunkHeader32 (stream, kFORM, uint32 (length)) && stream.writeInt32u (aifc ? kAIFC : kAIFF) &&
	          writeChunkHeader32 (stream, kCOMM, aifc ? 23 + 21 : 18) &&
	          stream.writeInt16 (int16 (file->getChannelCount ())) &&
	          stream.writeInt32u (uint32 (intOr (set, "MediaFrameCount", 0))) &&
	          stream.writeInt16 (int16 (sampleSize)) && stream.writeRaw (rate, 10) == 10;
	if (aifc)
		ok = ok && stream.writeInt32u (kFl32) && stream.writeInt8u (21) && stream.writeRaw (kFloatName, 21) == 21;
	if (fill)
		ok = ok && writeFillerChunk32 (stream, kANNO, uint32 (fill));
	if (slices)
	{
		double tempo = floatOr (set, "MusicalTempo", 0.0);
		// Writes the layout that parseHeader reads back: version 999 puts the tick base first, and
		// 996 zero bytes complete the 1000. Adding 0.5 before truncation rounds a positive tempo
		// to the nearest thousandth.
		ok = ok && writeChunkHeader32 (stream, kAPPL, uint32 (1020 + 12 * sliceCount)) &&
		     stream.writeInt32u (kRex) && stream.writeInt32u (kRexMagic) && stream.writeInt16 (999) &&
		     stream.writeInt32u (0) && stream.writeInt16u (uint16 (sliceCount)) &&
		     stream.writeInt32 (truncated (tempo * 1000 + 0.5)) &&
		     stream.writeInt32 (int32 (intOr (set, "MusicalPPQBase", 0))) && writeZeroBytes (stream, 996);
		for (int32 i = 0; ok && i < sliceCount; i++)
		{
			// A missing slice or value is written as zeros, so the number of records still agrees
			// with the count and chunk size stated above.
			double values[3] = {};
			if (Dovrel::IAttributes* slice = sliceAt (slices.get (), i))
			{
				attrs::getFloat (slice, "AudioMarkerStart", values[0]);
				attrs::getFloat (slice, "AudioMarkerEnd", values[1]);
				attrs::getFloat (slice, "AudioMarkerRefTime", values[2]);
				slice->release ();
			}
			for (double v : values)
				ok = ok && stream.writeInt32 (truncated (v));
		}
		// A file given slices is no longer a read-only slice file.
		file->setReadOnly (false);
	}
	if (broadcast)
		ok = ok && writeChunkHeader32 (stream, kAPPL, uint32 (bextSize + 4)) && stream.writeInt32u (kBext) &&
		     bext.writeChunk (&stream, -1) && writeZeroBytes (stream, bextSize & 1);
	ok = ok && writeChunkHeader32 (stream, kSSND, 8) && stream.writeInt32u (0) && stream.writeInt32u (0);
	return ok;
}

bool AIFFFileHandler::finalizeHeader (FStream& stream)
{
	// Finishing also pads odd sample data and rewrites the broadcast and iXML chunks;
	// refreshHeader leaves those steps out.
	return updateHeader (stream, true);
}

bool AIFFFileHandler::refreshHeader (FStream& stream)
{
	return updateHeader (stream, false);
}

bool AIFFFileHandler::updateHeader (FStream& stream, bool finishing)
{
	Dovrel::IAttributes* set = aiffAttributesOf (file);
	int64 frames = 0, frameSize = 0, sampleSize = 0, sampleFormat = 0;
	double rate = 0;
	// All five values are required before the first byte is written, so a file of unknown format
	// stays untouched.
	if (!attrs::getInt (set, "MediaFrameCount", frames) || !attrs::getInt (set, "AudioFrameSize", frameSize) ||
	    !attrs::getInt (set, "AudioSampleSize", sampleSize) || !attrs::getInt (set, "AudioSampleFormat", sampleFormat) ||
	    !attrs::getFloat (set, "AudioSampleRate", rate))
	{
		setHeaderError ("The file's format is not known.");
		return false;
	}
	bool isFloat = sampleSize == 32 && sampleFormat == 2;
	uint32 storedFrames = frames >= 0 && frames <= 0xFFFFFFFFll ? uint32 (frames) : 0;
	int64 fileSize = stream.seek (0, IBStream::kSeekEnd);
	stream.rewind ();
	stream.byteOrder = kBigEndian;

	ChunkIds<AiffChunkID> ids;
	auto idOf = [&] (uint32 value) { return ids.make (value); };
	auto layout = IPtr<FChunkMap>::adopt (new FChunkMap (idOf (kFake), 2));
	bool seenForm = false, seenComm = false, seenSsnd = false, isAifc = false, ok = true, atEnd = false;
	int64 p = 0, instChunk = -1, instSize = 0;
	int32 markerCount = 0;
	bool padExpected = false;
	for (int32 walked = 0; walked < kMaxWalk && ok; walked++)
	{
		uint32 chunk = 0, size32 = 0;
		if (!readChunkHeader (stream, p, padExpected, chunk, size32))
		{
			atEnd = true;
			break;
		}
		int64 size = size32;
		// The map records the chunks as the walk steps over them, so the container counts with its
		// 4-byte type only. The container's final size and the rewriting of metadata chunks rest
		// on this map.
		FChunkInfo* info = layout->addChunk (idOf (chunk), p, chunk == kFORM ? 4 : size);
		if (chunk == kFORM)
		{
			uint32 form = 0;
			ok = !seenForm && stream.readInt32u (form) && (form == kAIFF || form == kAIFC);
			seenForm = true;
			isAifc = form == kAIFC;
			size = 4;
			if (info)
				info->fixed = true;
		}
		else if (chunk == kCOMM)
		{
			ok = !seenComm;
			seenComm = true;
			uint8 rateBytes[10];
			doubleToExtended (rate, rateBytes);
			// The real sample size: 32 for float data too.
			ok = ok && stream.writeInt16 (int16 (file->getChannelCount ())) && stream.writeInt32u (storedFrames) &&
			     stream.writeInt16 (int16 (sampleSize)) && stream.writeRaw (rateBytes, 10) == 10;
			// The compression type and name length need 18 + 4 + 1 = 23 bytes. The type sits at p
			// + 26, behind 8 bytes of header and the 18 common ones.
			if (ok && isAifc && size >= 23)
			{
				uint32 stored = 0, wanted = kNONE;
				uint8 storedLength = 0;
				const char8* name = kPlainName;
				int64 byteOrder = 1;
				bool integerOrder = attrs::getInt (set, "AudioByteOrder", byteOrder);
				ok = seekTo (stream, p + 26) && stream.readInt32u (stored) && stream.readInt8u (storedLength);
				// Float data becomes "fl32", while "sowt" and "twos" stay where they still
				// describe the data. Other types become "NONE", as the sample size written above
				// states the width.
				if (isFloat)
				{
					wanted = kFl32;
					name = kFloatName;
				}
				else if (stored == kSowt && (byteOrder == 0 || !integerOrder))
				{
					wanted = kSowt;
					name = "";
				}
				else if (stored == kTwos)
				{
					wanted = kTwos;
					name = "";
				}
				// The chunk keeps its size, so a new name has to fit the old space: in a 44-byte
				// chunk with a 21-character name, "not compressed" needs 5 + 14 = 19 of 26 bytes.
				// Without room only the type changes.
				if (ok && wanted != stored)
				{
					int32 nameLength = int32 (std::strlen (name));
					ok = seekTo (stream, p + 26) && stream.writeInt32u (wanted);
					// The name only where the old one leaves room for it.
					if (ok && storedLength >= nameLength && 5 + nameLength <= size - 18)
						ok = stream.writeInt8u (uint8 (nameLength)) &&
						     stream.writeRaw (name, nameLength) == nameLength;
				}
			}
		}
		else if (chunk == kSSND)
		{
			ok = !seenSsnd;
			seenSsnd = true;
			// The size comes from the frame count, not from the stored field: offset 0 and 1000
			// frames of 4 bytes give 4008. A negative offset or a size above 32 bits is stored as
			// 0 and fails the update.
			int64 offset = dataOffset - p - 16;
			int64 newSize = offset + frameSize * std::max<int64> (frames, 0) + 8;
			bool fits = offset >= 0 && newSize <= 0xFFFFFFFFll;
			ok = ok && seekTo (stream, p + 4) && stream.writeInt32u (fits ? uint32 (newSize) : 0) &&
			     stream.writeInt32u (uint32 (std::max<int64> (offset, 0))) && stream.writeInt32u (0) && fits;
			if (!fits)
				setHeaderError ("The sample data is too large for the file format.");
			// The walk goes on from the new size, so chunks behind the samples are looked for
			// where the data now ends.
			size = std::max<int64> (newSize, 8);
			// A finished file carries the pad byte behind odd data, so the
			// chunks after it stay where readers look for them.
			if (ok && finishing && (size & 1))
			{
				// A byte already there is kept, whatever its value; a zero is written only when
				// the file ends before it. The raised fileSize makes the later limits count the
				// pad byte.
				uint8 pad = 0;
				if (!seekTo (stream, p + 8 + size) || !stream.readInt8u (pad))
					ok = seekTo (stream, p + 8 + size) && stream.writeInt8u (0);
				fileSize = std::max (fileSize, p + 8 + size + 1);
			}
			if (info)
			{
				info->size = size;
				info->fixed = true;
			}
		}
		else if (chunk == kMARK)
		{
			uint16 count = 0;
			ok = stream.readInt16u (count);
			int32 loops = file->getLoopCount ();
			int64 start = 0, end = 0;
			// Only the markers the chunk holds are rewritten.
			int32 rewritten = std::min<int32> (count, 2 * loops);
			for (int32 i = 0; ok && i < rewritten; i++)
			{
				// Markers are renumbered from 1 in pairs: 1 and 2 are the first loop's start and
				// end, 3 and 4 the second's. The INST loops written after the walk name markers by
				// these numbers. Stored names are stepped over unchanged.
				file->getLoop (i / 2, start, end);
				int64 position = (i % 2) ? end : start;
				uint8 nameLength = 0;
				ok = stream.writeInt16 (int16 (i + 1)) && stream.writeInt32u (uint32 (position)) &&
				     stream.readInt8u (nameLength) &&
				     stream.seek (nameLength + ((nameLength & 1) ? 0 : 1), IBStream::kSeekCur) >= 0;
			}
			markerCount = count;
		}
		else if (chunk == kINST && instChunk < 0)
		{
			// Written after the walk, once the markers are counted.
			instChunk = p;
			instSize = size;
		}
		else if (chunk == kAPPL && finishing)
		{
			// Only what the file holds of the chunk is rewritten, and only a
			// body with room for the fixed part: a stated size past the end
			// of the file must not grow it (nor size the history written).
			uint32 signature = 0;
			// A stated size of 1000 with 500 bytes left in the file gives 496, the 4 bytes being
			// the signature.
			int64 held = std::min<int64> (size, fileSize - p - 8) - 4;
			if (stream.readInt32u (signature) && signature == kBext && set->has ("ChunkBroadast") &&
			    held >= ABroadcastChunkHandler::kFixedSize)
				ok = ABroadcastChunkHandler (set).writeChunk (&stream, held);
		}
		p += size + 8;
		padExpected = size & 1;
	}
	int32 loops = file->getLoopCount ();
	// The body must hold the eight leading bytes and two loops of 6 bytes each, 20 in all. A file
	// without loops keeps its INST chunk unchanged.
	if (ok && instChunk >= 0 && loops >= 1 && instSize >= 20)
	{
		// The release loop names markers 3 and 4 only when the file holds
		// them; a mirrored loop repeats the sustain loop's markers.
		bool mirrored = file->hasStateFlag (AudioFile::kMirroredLoop);
		int16 sustain[3] = {int16 (markerCount >= 2 ? 1 : 0), 1, 2};
		int16 release[3] = {0, 0, 0};
		if (mirrored && markerCount >= 2)
			release[0] = 1, release[1] = 1, release[2] = 2;
		else if (!mirrored && loops >= 2 && markerCount >= 4)
			release[0] = 1, release[1] = 3, release[2] = 4;
		ok = seekTo (stream, instChunk + 16);
		for (int16 v : sustain)
			ok = ok && stream.writeInt16 (v);
		for (int16 v : release)
			ok = ok && stream.writeInt16 (v);
	}
	if (ok && (!seenForm || !seenComm || !seenSsnd))
	{
		setHeaderError ("The file lacks its container, format or sample data.");
		ok = false;
	}
	// Chunks are moved or replaced only when the walk reached the end of the file; after a walk
	// cut off at its limit the map would lack the remaining chunks.
	if (ok && atEnd && finishing)
	{
		layout->truncate (std::max<int64> (fileSize, 0));
		AiffChunkID bextType (kBext);
		ok = rewriteBroadcastChunk (*layout, stream, &bextType, set);
		if (ok && set->has ("ChunkIXML"))
		{
			bool placed = true;
			ok = replaceIXmlChunk (*layout, stream, idOf (kIXML), set, placed);
			// A chunk that found no place only sets the error text; the result follows ok alone.
			if (!placed)
				setHeaderError ("The iXML chunk could not be written.");
		}
	}

	// The container's size: the end of the last chunk.
	int32 n = layout->size ();
	// The aligned end includes the last chunk's pad byte. An end at 4064 gives a container size of
	// 4056, as the 8 header bytes do not count.
	int64 end = n > 0 ? layout->alignedEnd (layout->chunkAt (n - 1)) : 0;
	if (seenForm && end >= 8)
	{
		uint32 first = 0;
		// Reading the ID moves the stream onto the size field, so the write lands there. This step
		// runs even after an earlier failure to keep the container's size in line with the map,
		// while ok keeps that failure.
		bool wrote = seekTo (stream, 0) && stream.readInt32u (first) && first == kFORM &&
		             stream.writeInt32u (uint32 (std::min<int64> (end - 8, 0xFFFFFFFFll)));
		ok = wrote && ok;
	}
	return ok;
}
