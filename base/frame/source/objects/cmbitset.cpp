#include "objects/cmbitset.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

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
	if (!stream->readInt32 (bits) || bits < 0)
		return false;
	const int64 wordCount = (static_cast<int64> (bits) + 31) / 32;
	const int64 left = streamBytesLeft (*stream);
	if (left >= 0 && wordCount * 4 > left)
		return false;
	setSize (static_cast<uint32> (bits));
	if (getSize () == 0)
		return true;
	LittleEndianScope littleEndian (*stream);
	for (uint32 i = 0; i < static_cast<uint32> (wordCount); i++)
	{
		uint32 word = 0;
		if (!stream->readInt32u (word))
			return false;
		setWord (i, word);
	}
	return true;
}
