#include "objects/cmbitset.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <limits>
#include <vector>

DEFINE_FCLASS (CmBitSet, &CmObject::metaClass, 0);

namespace {

// Switches a stream to little-endian for the words and back afterwards.
class LittleEndianScope
{
public:
	explicit LittleEndianScope (FStreamer& stream) : stream (stream), saved (stream.byteOrder)
	{
		stream.byteOrder = kLittleEndian;
	}
	~LittleEndianScope () { stream.byteOrder = saved; }

private:
	FStreamer& stream;
	int16 saved;
};

} // namespace

bool CmBitSet::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const uint32 bits = getSize ();
	bool ok = stream->writeInt32 (static_cast<int32> (bits));
	if (ok && bits != 0)
	{
		LittleEndianScope littleEndian (*stream);
		for (uint32 i = 0, n = getWordCount (); ok && i < n; i++)
			ok = stream->writeInt32u (getWord (i));
	}
	return ok;
}

bool CmBitSet::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 bits = 0;
	bool loaded = stream->readInt32 (bits) && bits >= 0;
	const int64 wordCount = loaded ? (static_cast<int64> (bits) + 31) / 32 : 0;
	const int64 left = loaded ? streamBytesLeft (*stream) : 0;
	if (left >= 0 && wordCount * 4 > left)
		loaded = false;
	// The words are read before the set changes, in pieces, so the memory
	// grows only as they arrive (a stream may not tell its end).
	std::vector<uint32> words;
	{
		LittleEndianScope littleEndian (*stream);
		constexpr int64 kPiece = 4096;
		for (int64 have = 0; loaded && have < wordCount;)
		{
			const int64 n = std::min (kPiece, wordCount - have);
			words.resize (static_cast<size_t> (have + n));
			loaded = stream->readInt32uArray (words.data () + have, static_cast<int32> (n));
			have += n;
		}
	}
	if (!loaded || !setSize (static_cast<uint32> (bits)))
	{
		setSize (0); // a failed load leaves the set empty
		return false;
	}
	for (uint32 i = 0; i < static_cast<uint32> (words.size ()); i++)
		setWord (i, words[i]);
	return true;
}

namespace {

constexpr const char8* kBitsizeAttribute = "Bitsize";
constexpr const char8* kBitsAttribute = "Bits";

} // namespace

bool CmBitSet::storeAttributes (FAttributes& attributes)
{
	const uint32 bits = getSize ();
	if (bits == 0)
		return true;
	const uint32 wordCount = getWordCount ();
	std::vector<uint8> bytes (static_cast<size_t> (wordCount) * 4);
	for (uint32 i = 0; i < wordCount; i++)
	{
		const uint32 word = getWord (i);
		for (uint32 b = 0; b < 4; b++)
			bytes[i * 4 + b] = static_cast<uint8> (word >> (8 * b));
	}
	attributes.setInt (kBitsizeAttribute, bits);
	attributes.putBinary (kBitsAttribute, bytes.data (), static_cast<int32> (bytes.size ()), true);
	return true;
}

bool CmBitSet::loadAttributes (FAttributes& attributes)
{
	const int64 bits = attributes.getInt64Value (kBitsizeAttribute);
	if (bits < 0 || bits > std::numeric_limits<uint32>::max ())
		return false;
	// The stored size alone never sizes the memory: the set grows only to
	// words the block holds or the set has already.
	const int32 size = attributes.getBinarySize (kBitsAttribute);
	const int64 words = (bits + 31) / 32;
	if (words > std::max<int64> (getWordCount (), (std::max (size, 0) + 3) / 4))
		return false;
	if (!setSize (static_cast<uint32> (bits)))
		return false;
	if (getSize () == 0)
		return true;
	std::vector<uint8> bytes (static_cast<size_t> (size));
	if (attributes.getBinary (kBitsAttribute, bytes.data (), static_cast<uint32> (size)) != kResultOk)
		return false;
	// A last word the block reaches only in part takes the bytes it has.
	const uint32 reached = std::min<uint32> (getWordCount (), (static_cast<uint32> (size) + 3) / 4);
	for (uint32 i = 0; i < reached; i++)
	{
		uint32 word = 0;
		for (uint32 b = 0; b < 4 && i * 4 + b < static_cast<uint32> (size); b++)
			word |= static_cast<uint32> (bytes[i * 4 + b]) << (8 * b);
		setWord (i, word);
	}
	return true;
}
