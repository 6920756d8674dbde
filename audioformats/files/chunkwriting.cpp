/*
 * Puts header bytes on a stream at its current position and in its byte order. Success travels as
 * a bool through && chains that stop at the first failed write, so a false return can leave a
 * partly written header behind. The two rewrite functions work on a header already stored: one
 * continues from where the caller left the stream, the other seeks through the layout's offsets
 * first.
 */
#include "audioformats/files/chunkwriting.h"

#include "audioformats/files/broadcastchunk.h"
#include "core/fchunkmap.h"
#include "storage/fstream.h"

#include <algorithm>

bool seekChunkStream (FStream& stream, int64 position)
{
	// A seek that lands anywhere but the requested position counts as failed.
	return position >= 0 && stream.seek (position, IBStream::kSeekSet) == position;
}

bool writeZeroBytes (FStream& stream, int64 count)
{
	static const uint8 zeros[1024] = {};
	while (count > 0)
	{
		// 2500 bytes go out as 1024, 1024 and 452; a count of zero or less writes nothing and
		// succeeds.
		const int64 n = std::min<int64> (count, int64 (sizeof zeros));
		if (stream.writeRaw (zeros, n) != n)
			return false;
		count -= n;
	}
	return true;
}

bool writeChunkHeader32 (FStream& stream, uint32 id, uint32 size)
{
	return stream.writeInt32u (id) && stream.writeInt32u (size);
}

bool writeFillerChunk32 (FStream& stream, uint32 id, uint32 size)
{
	return writeChunkHeader32 (stream, id, size) && writeZeroBytes (stream, size);
}

bool writeWaveFormatBody (FStream& stream, const WaveFormatBody& f)
{
	bool ok = stream.writeInt16u (f.tag) && stream.writeInt16 (int16 (f.channels)) && stream.writeInt32 (f.rate) &&
	          stream.writeInt32 (f.byteRate) && stream.writeInt16 (int16 (f.blockAlign)) &&
	          stream.writeInt16 (int16 (f.bits));
	if (f.tag != 1)
	{
		// Tag 1 ends after 16 bytes. Other tags get the size field even for an empty extension,
		// which makes 18.
		const int64 n = int64 (f.extension.size ());
		ok = ok && stream.writeInt16 (int16 (n)) && (n == 0 || stream.writeRaw (f.extension.data (), n) == n);
	}
	return ok;
}

bool rewriteWaveFormatBody (FStream& stream, const WaveFormatBody& f, uint16 storedTag, int64 room)
{
	bool ok = stream.writeInt16 (int16 (f.channels)) && stream.writeInt32 (f.rate) && stream.writeInt32 (f.byteRate) &&
	          stream.writeInt16 (int16 (f.blockAlign)) && stream.writeInt16 (int16 (f.bits));
	if (!ok || storedTag == 1 || room < 0)
		return ok;
	// Reading the size leaves the stream at the extension's first byte, where the write must land.
	// A different size or too little room keeps the stored bytes and still returns true.
	int16 storedSize = 0;
	if (stream.readInt16 (storedSize) && storedSize > 0 && size_t (storedSize) == f.extension.size () &&
	    int64 (storedSize) <= room)
		ok = stream.writeRaw (f.extension.data (), storedSize) == storedSize;
	return ok;
}

bool rewriteBroadcastChunk (const FChunkMap& layout, FStream& stream, const IChunkHeader* type,
                            Dovrel::IAttributes* attributes)
{
	FChunkInfo* chunk = layout.findChunk (type);
	if (!chunk || !seekChunkStream (stream, layout.dataOffset (chunk)))
		return true;
	return ABroadcastChunkHandler (attributes).writeChunk (&stream, layout.dataSize (chunk));
}
