/*
 * Keeps a list of the chunks in a stream and manages the stream's free space, which is held as
 * filler chunks. Unwanted chunks become fillers through turnIntoFiller, placeChunk puts new data
 * into them, compact gathers them by merging fillers and moving chunks down, and
 * dropTrailingFiller cuts the last one off a file. The list must stay in file order, because
 * neighbours in it are taken as neighbours in the stream. The methods that write change list and
 * stream together, while truncate changes the list alone.
 */
#include "core/fchunkmap.h"

#include "core/classfactory.h"
#include "storage/ffilestream.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <cstring>
#include <vector>

DEFINE_FCLASS (FChunkInfo, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FChunkMap, &CmLinkedList::metaClass, 0);

//------------------------------------------------------------------------
// FChunkInfo
//------------------------------------------------------------------------

bool FChunkInfo::writeId (FStream& stream) const
{
	return type && type->writeId (stream);
}

bool FChunkInfo::writeSize (FStream& stream) const
{
	if (!type)
		return false;
	uint64 value = static_cast<uint64> (size);
	return type->writeSize (stream, &value);
}

// Takes the bare data length and stores what the size field must say. With a 4-byte id and a
// 4-byte size field that are counted in, 100 data bytes give 108. The result depends on the type,
// so set the type first.
void FChunkInfo::setDataSize (int64 n)
{
	size = n;
	if (type && type->sizeIncludesHeader ())
		size += type->getIdSize () + type->getSizeFieldSize ();
}

int64 FChunkInfo::getSizeFieldOffset () const
{
	return offset + (type ? type->getIdSize () : 0);
}

//------------------------------------------------------------------------
// FChunkMap
//------------------------------------------------------------------------

FChunkMap::FChunkMap (IChunkHeader* fillerType, uint16 alignment)
: fillerType (fillerType), alignment (alignment == 0 ? 1 : alignment)
{
	// The map releases a chunk when it is removed; moveChunksDown suspends this while it relinks
	// chunks.
	ownership = kOwns;
}

FChunkMap::FChunkMap (const FChunkMap& other)
: CmLinkedList (other), fillerType (other.fillerType), alignment (other.alignment)
{
}

FChunkInfo* FChunkMap::addChunk (IChunkHeader* type, int64 offset, int64 size)
{
	auto* chunk = new FChunkInfo (type, offset, size);
	if (!append (chunk))
	{
		chunk->release ();
		return nullptr;
	}
	return chunk;
}

// The filler's header length stands for that of every chunk in the map's arithmetic, so the chunk
// types of one map need headers of equal length. Without a filler type it is 0.
int64 FChunkMap::headerSize () const
{
	return fillerType ? fillerType->getIdSize () + fillerType->getSizeFieldSize () : 0;
}

int64 FChunkMap::dataSize (const FChunkInfo* c) const
{
	return c->type && c->type->sizeIncludesHeader () ? c->size - headerSize () : c->size;
}

int64 FChunkMap::alignedEnd (const FChunkInfo* c) const
{
	uint64 value = static_cast<uint64> (chunkEnd (c));
	alignUp (value);
	return static_cast<int64> (value);
}

bool FChunkMap::isFiller (const FChunkInfo* c) const
{
	return c->type && fillerType && c->type->isSameType (fillerType);
}

// Goes by the last chunk in list order, not by the largest offset; an empty map ends at 0.
int64 FChunkMap::end () const
{
	int32 n = size ();
	return n == 0 ? 0 : chunkEnd (chunkAt (n - 1));
}

FChunkInfo* FChunkMap::findChunk (const IChunkHeader* type) const
{
	for (int32 i = 0; i < size (); i++)
	{
		FChunkInfo* c = chunkAt (i);
		if (c->type && type && c->type->isSameType (type))
			return c;
	}
	return nullptr;
}

// Rounds value up in place and returns the old value divided by the alignment, rounded down. With
// alignment 2, a value of 7 becomes 8 and the result is 3.
uint64 FChunkMap::alignUp (uint64& value) const
{
	uint64 before = value / alignment;
	value = (value + alignment - 1) / alignment * alignment;
	return before;
}

// Puts the stream back to where it was, so callers can ask in the middle of their work. A negative
// result makes liesInStream refuse every chunk.
int64 FChunkMap::streamEnd (FStream& stream)
{
	int64 here = stream.tell ();
	int64 end = stream.seek (0, IBStream::kSeekEnd);
	stream.seek (here, IBStream::kSeekSet);
	return end;
}

bool FChunkMap::liesInStream (const FChunkInfo* c, int64 end) const
{
	return c->offset >= 0 && end >= 0 && c->offset <= end && dataSize (c) >= 0 && chunkEnd (c) <= end;
}

bool FChunkMap::seekTo (FStream& stream, int64 position)
{
	return position >= 0 && stream.seek (position, IBStream::kSeekSet) == position;
}

// Writes from the current position on; a count of zero or less writes nothing and succeeds. The
// buffer is shared with copyBytes, so its contents do not outlast a call.
bool FChunkMap::fill (FStream& stream, int64 count, uint8 byte)
{
	std::memset (copyBuffer, byte, sizeof copyBuffer);
	while (count > 0)
	{
		int64 piece = std::min<int64> (count, sizeof copyBuffer);
		if (stream.writeRaw (copyBuffer, piece) != piece)
			return false;
		count -= piece;
	}
	return true;
}

// Writes zeros up to the next aligned position. Returns the starting position divided by the
// alignment, or -1 on failure; callers here test only for a negative result.
int64 FChunkMap::padToAlignment (FStream& stream)
{
	int64 position = stream.tell ();
	if (position < 0)
		return -1;
	uint64 target = static_cast<uint64> (position);
	alignUp (target);
	if (!fill (stream, static_cast<int64> (target) - position, 0))
		return -1;
	return position / alignment;
}

// Leaves the stream just behind the size field, where callers go on to write the data.
bool FChunkMap::writeHeader (FStream& stream, const FChunkInfo* c)
{
	return seekTo (stream, c->offset) && c->writeId (stream) && c->writeSize (stream);
}

bool FChunkMap::copyBytes (FStream& source, int64 count, FStream& target)
{
	while (count > 0)
	{
		int64 piece = std::min<int64> (count, sizeof copyBuffer);
		if (source.readRaw (copyBuffer, piece) != piece || target.writeRaw (copyBuffer, piece) != piece)
			return false;
		count -= piece;
	}
	return true;
}

// Shortens the first chunk that reaches past position and drops all after it. With an 8-byte
// header, a chunk at 100 cut at 150 keeps 42 data bytes; cut at 104 it has no room for its header
// and goes too.
void FChunkMap::truncate (int64 position)
{
	for (int32 i = 0; i < size (); i++)
	{
		FChunkInfo* c = chunkAt (i);
		if (chunkEnd (c) <= position)
			continue;
		int32 firstRemoved = i + 1;
		if (position - c->offset < headerSize ())
			firstRemoved = i;
		else
			c->setDataSize (position - c->offset - headerSize ());
		while (size () > firstRemoved)
			removeAt (size () - 1);
		return;
	}
}

void FChunkMap::turnIntoFiller (FStream& stream, const IChunkHeader* type)
{
	// Sizes come from the file's chunk walk: a chunk that reaches past the
	// end of the stream is no chunk of it and is not filled.
	int64 end = streamEnd (stream);
	for (int32 i = 0; i < size (); i++)
	{
		FChunkInfo* c = chunkAt (i);
		if (!c->type || !type || !c->type->isSameType (type) || isFiller (c) || !liesInStream (c, end))
			continue;
		if (!seekTo (stream, c->offset))
			continue;
		// The data area stays where it is; only its header changes.
		int64 area = dataSize (c);
		// The area was measured under the old type; the size must now be worked out again under
		// the filler's type.
		c->type = fillerType;
		c->setDataSize (area);
		if (c->writeId (stream) && c->writeSize (stream))
			fill (stream, area, ' ');
	}
}

// Returns 1 when something was merged, 0 when nothing was and -1 when the stream failed. After a
// merge the index stays, so the joined filler is tried against its next neighbour and a row of
// fillers collapses in one pass.
int32 FChunkMap::mergeFillers (FStream& stream)
{
	int64 end = streamEnd (stream);
	int32 merged = 0;
	int32 i = 0;
	while (i + 1 < size ())
	{
		FChunkInfo* c = chunkAt (i);
		FChunkInfo* d = chunkAt (i + 1);
		if (!isFiller (c) || !isFiller (d) || !isFollowedBy (c, d) || !liesInStream (c, end) || !liesInStream (d, end))
		{
			i++;
			continue;
		}
		// d's header becomes data of the joined filler, which takes c's place.
		if (!seekTo (stream, d->offset) || !fill (stream, headerSize (), ' '))
			return -1;
		// The size grows by the distance between the two offsets, so the end stays put: d at 150
		// with size 20 joined to c at 100 becomes size 70 at 100. This needs d's old offset, and
		// c's offset before c is removed.
		d->size += d->offset - c->offset;
		d->offset = c->offset;
		removeAt (i);
		// Only the size is written, since c's filler id already stands at this place.
		if (!seekTo (stream, d->getSizeFieldOffset ()) || !d->writeSize (stream))
			return -1;
		merged = 1;
	}
	return merged;
}

// Swaps the first suitable filler with the run of movable chunks behind it, one swap per call.
// Returns 1 after a swap, 0 when there is none to make and -1 on failure.
int32 FChunkMap::moveChunksDown (FStream& stream)
{
	for (int32 i = 0; i + 1 < size (); i++)
	{
		FChunkInfo* c = chunkAt (i);
		if (!isFiller (c) || !isFollowedBy (c, chunkAt (i + 1)) || !liesInStream (c, streamEnd (stream)))
			continue;
		int32 first = i + 1, last = first;
		// The run stops at the next filler or at a fixed chunk, which must keep its offset.
		while (last < size () && !isFiller (chunkAt (last)) && !chunkAt (last)->fixed)
			last++;
		if (last == first)
			continue;
		int64 runStart = chunkAt (first)->offset;
		int64 length = alignedEnd (chunkAt (last - 1)) - runStart;
		// The length comes from the file's chunk walk: it must lie in the stream
		// before anything is read into memory for it.
		int64 end = streamEnd (stream);
		if (length <= 0 || end < 0 || runStart > end || length > end - runStart)
			return -1;

		// The run goes through memory because source and target are the same stream, with one
		// position, and the two areas may overlap.
		FMemoryStream run;
		if (!seekTo (stream, runStart) || !copyBytes (stream, length, run) || !run.isOk ())
			return -1;
		run.rewind ();
		int64 oldOffset = c->offset;
		if (!seekTo (stream, oldOffset) || !copyBytes (run, length, stream) || padToAlignment (stream) < 0)
			return -1;
		int64 distance = runStart - oldOffset;
		// The filler keeps its size and moves behind the run. A filler at 100 before a run of 30
		// bytes at 150 ends up at 130, and the run moves down by 50.
		c->offset += length;
		if (!writeHeader (stream, c) || !fill (stream, dataSize (c), ' '))
			return -1;
		// The run now lies before the filler, in the file and in the map.
		std::vector<FChunkInfo*> moved;
		// The pointers are collected first because relinking shifts the indices. Inserting each
		// one directly before the filler keeps their order.
		for (int32 k = first; k < last; k++)
			moved.push_back (chunkAt (k));
		for (FChunkInfo* m : moved)
		{
			m->offset -= distance;
			int16 mode = ownership;
			ownership = kBorrows; // relinked, not released
			removeObject (m);
			insertBefore (c, m);
			ownership = mode;
		}
		return 1;
	}
	return 0;
}

// A move can bring a filler up against another one, so merging and moving alternate until a round
// changes nothing. Fillers held up by a fixed chunk stay in front of it.
bool FChunkMap::compact (FStream& stream)
{
	for (;;)
	{
		int32 merged = mergeFillers (stream);
		if (merged < 0)
			return false;
		int32 moved = moveChunksDown (stream);
		if (moved < 0)
			return false;
		if (merged == 0 && moved == 0)
			return true;
	}
}

// Tries a filler that is large enough, then a filler at the end of the list, which may grow, and
// at last adds a new chunk. Returns the chunk that now holds the data, or null on failure.
FChunkInfo* FChunkMap::placeChunk (FStream& stream, IChunkHeader* type, FMemoryStream& data)
{
	const int64 n = data.getSize ();
	const int64 h = headerSize ();
	auto writeData = [&] () { return stream.writeRaw (data.getData (), n) == n && padToAlignment (stream) >= 0; };

	// The smallest filler that holds the data (the earlier one on a tie); a
	// filler that reaches past the stream's end is no real place.
	int64 end = streamEnd (stream);
	FChunkInfo* best = nullptr;
	int32 bestIndex = -1;
	for (int32 i = 0; i < size (); i++)
	{
		FChunkInfo* c = chunkAt (i);
		if (isFiller (c) && liesInStream (c, end) && capacity (c) >= n && (!best || capacity (c) < capacity (best)))
			best = c, bestIndex = i;
	}
	if (best)
	{
		int64 placeEnd = alignedEnd (best);
		if (!seekTo (stream, best->offset))
			return nullptr;
		// The filler's size value is written for now; it stays if the leftover space cannot hold
		// another header.
		best->type = type;
		if (!best->writeId (stream) || !best->writeSize (stream) || !writeData ())
			return nullptr;
		int64 reached = stream.tell ();
		int64 rest = placeEnd - reached;
		if (rest - h < 0)
		{
			// No room for another header: the rest stays zero data of this chunk.
			if (!fill (stream, rest, 0))
				return nullptr;
			return best;
		}
		// The leftover becomes a filler of its own: 30 bytes with an 8-byte header leave 22 for
		// data, and exactly 8 leave an empty filler.
		best->setDataSize (n);
		if (!seekTo (stream, best->getSizeFieldOffset ()) || !best->writeSize (stream))
			return nullptr;
		auto* filler = new FChunkInfo (fillerType, reached, 0);
		filler->setDataSize (rest - h);
		// Inserted right behind the chunk to keep the list in file order.
		insertAt (bestIndex + 1, filler);
		if (!writeHeader (stream, filler) || !fill (stream, rest - h, ' '))
			return nullptr;
		return best;
	}

	FChunkInfo* last = size () > 0 ? chunkAt (size () - 1) : nullptr;
	if (last && !liesInStream (last, end))
		last = nullptr; // not where the file ends: the new chunk goes at the stream's end
	if (last && isFiller (last))
	{
		// This filler is too small for the data, but no chunk follows it in the list, so the data
		// may run past its old end.
		last->type = type;
		last->setDataSize (n);
		if (!writeHeader (stream, last) || !writeData ())
			return nullptr;
		return last;
	}

	if (!last || !seekTo (stream, chunkEnd (last)))
		stream.seek (0, IBStream::kSeekEnd);
	if (padToAlignment (stream) < 0)
		return nullptr;
	FChunkInfo* added = addChunk (type, stream.tell (), 0);
	if (!added)
		return nullptr;
	// The chunk was added with size 0; its type now works out the value for the size field.
	added->setDataSize (n);
	if (!writeHeader (stream, added) || !writeData ())
		return nullptr;
	return added;
}

bool FChunkMap::dropTrailingFiller (FStream& stream)
{
	if (size () == 0 || !isFiller (chunkAt (size () - 1)))
		return false;
	// Checked before the list changes, so a stream that is no file keeps its filler in the map.
	auto* file = FCast<FFileStream> (&stream);
	if (!file)
		return false;
	// Read before the removal, which may release the chunk.
	int64 cut = chunkAt (size () - 1)->offset;
	removeAt (size () - 1);
	return file->truncate (cut);
}
