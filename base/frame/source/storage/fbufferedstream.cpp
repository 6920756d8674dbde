#include "storage/fbufferedstream.h"

#include "objects/cmbuffer.h"
#include "storage/ffilestream.h"
#include "storage/fmemorystream.h"
#include "storage/uprogresshook.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr int64 kBlockGranule = Buffer::kDefaultGrowthStep;
}

//------------------------------------------------------------------------
// FBufferedStream: not registered (no create function, no parent).
//------------------------------------------------------------------------

DEFINE_ABSTRACT_FCLASS (FBufferedStream, nullptr, 0);

FBufferedStream::FBufferedStream (FStream* below, int32 size, bool forWriting, CmBufferPool* pool)
: flags (forWriting ? kForWriting : 0), pool (pool)
{
	if (size > 0)
	{
		int64 rounded = (static_cast<int64> (size) + kBlockGranule - 1) / kBlockGranule * kBlockGranule;
		if (rounded <= std::numeric_limits<int32>::max ())
		{
			blockSize = static_cast<int32> (rounded);
			if (pool)
				pool->take (block, static_cast<uint32> (blockSize));
			else
				block.reserve (static_cast<uint32> (blockSize));
			block.fillAll (0);
			block.setFillSize (0);
		}
	}
	attach (below);
}

FBufferedStream::~FBufferedStream ()
{
	if ((flags & kForWriting) && stream)
	{
		flush ();
		// Whole-block writing may have put zero bytes past the end: cut them.
		ISizeableStream* sizeable = nullptr;
		if (stream->queryInterface (ISizeableStream::iid, reinterpret_cast<void**> (&sizeable)) == kResultOk && sizeable)
		{
			int64 size = 0;
			if (sizeable->getStreamSize (&size) == kResultOk && size != length)
				sizeable->setStreamSize (length);
			sizeable->release ();
		}
	}
	attach (nullptr);
	if (pool)
		pool->giveBack (block);
}

CmObject* FBufferedStream::clone () const
{
	// A reading copy: two writing caches over one stream would overwrite each
	// other, and the copy's end would cut what the original wrote later.
	auto* copy = new FBufferedStream (nullptr, 0, false, nullptr);
	copy->fileType.assign (fileType);
	copy->byteOrder = byteOrder;
	copy->block = block;
	copy->blockSize = blockSize;
	copy->blockIndex = blockIndex;
	copy->position = std::min (position, length);
	copy->length = length;
	copy->stream = stream;
	if (stream)
		stream->addRef ();
	return copy;
}

void FBufferedStream::attach (FStream* newStream)
{
	if (stream)
		stream->release ();
	stream = newStream;
	if (!stream)
		return;
	stream->addRef ();
	byteOrder = stream->byteOrder;
	position = std::max<int64> (stream->tell (), 0);
	blockIndex = blockSize > 0 ? position / blockSize : 0;
	block.setFillSize (0);
	int64 end = stream->seek (0, IBStream::kSeekEnd);
	length = std::max<int64> (end, 0);
	if (end != position)
		stream->seek (position, IBStream::kSeekSet);
	flags &= ~kDirty;
}

bool FBufferedStream::isCancelled () const
{
	return listener && listener->isCanceled ();
}

void FBufferedStream::setListener (UProgressHook* hook, int32 step)
{
	listener = hook;
	listenerStep = step;
}

void FBufferedStream::loadBlock (Buffer& target, int64 index)
{
	target.setFillSize (0);
	int64 start = index * blockSize;
	int64 wanted = std::min<int64> (blockSize, length - start);
	if (!stream || wanted <= 0 || stream->seek (start, IBStream::kSeekSet) != start)
		return;
	int64 got = stream->readRaw (target.getAddress (), wanted);
	target.setFillSize (static_cast<uint32> (std::max<int64> (got, 0)));
}

void FBufferedStream::flush ()
{
	if (blockSize <= 0 || block.getCapacity () < static_cast<uint32> (blockSize))
		return;
	if (flags & kDirty)
	{
		// The stream below sees whole blocks at block-aligned offsets only.
		int64 at = blockIndex * blockSize;
		if (!stream || stream->seek (at, IBStream::kSeekSet) != at ||
		    stream->writeRaw (block.getAddress (), blockSize) != blockSize)
			flags |= kError;
		flags &= ~kDirty;
	}
	block.setFillSize (0);
	std::memset (block.getAddress (), 0, static_cast<size_t> (blockSize));
}

int64 FBufferedStream::seek (int64 offset, int32 mode)
{
	switch (mode)
	{
		case IBStream::kSeekSet: position = offset; break;
		case IBStream::kSeekCur: position += offset; break;
		case IBStream::kSeekEnd: position = length + offset; break;
		default: break;
	}
	if (position < 0)
		position = 0;
	if (!(flags & kForWriting) && position > length)
		position = length;
	if (listener)
	{
		int64 unit = std::max<int64> (listener->getUnitSize (), 1);
		int64 shown = static_cast<int64> (listener->getValue ()) * unit;
		if (std::llabs (position - shown) > listenerStep)
			listener->setValue (static_cast<int32> (position / unit));
	}
	if (!(flags & kSubclassSwitchesBlocks) && blockSize > 0)
	{
		int64 index = position / blockSize;
		if (index != blockIndex)
		{
			flush ();
			blockIndex = index;
		}
	}
	return position;
}

int64 FBufferedStream::readBytes (void* buffer, int64 count)
{
	if (isCancelled ())
		return -1;
	if (!buffer || count <= 0 || blockSize <= 0 || block.getCapacity () < static_cast<uint32> (blockSize))
		return 0;
	auto* out = static_cast<uint8*> (buffer);
	int64 done = 0;
	while (count > 0)
	{
		switchBlock (true);
		if (block.getFillSize () == 0)
			loadBlock (block, blockIndex);
		int64 offset = position % blockSize;
		int64 used = block.getFillSize ();
		if (used <= offset)
			break; // end of the data
		int64 k = std::min (used - offset, count);
		std::memcpy (out + done, block.at (static_cast<uint32> (offset)), static_cast<size_t> (k));
		done += k;
		count -= k;
		seek (position + k, IBStream::kSeekSet);
	}
	return done;
}

int64 FBufferedStream::writeBytes (const void* buffer, int64 count)
{
	if (isCancelled ())
		return -1;
	if (count < 0)
	{
		flags |= kError;
		return -1;
	}
	if (!(flags & kForWriting) || (flags & kError) || blockSize <= 0 ||
	    block.getCapacity () < static_cast<uint32> (blockSize))
		return -1;
	if (count == 0)
		return 0;
	if (!buffer)
		return -1;
	auto* in = static_cast<const uint8*> (buffer);
	int64 done = 0;
	while (count > 0)
	{
		switchBlock (false);
		int64 offset = position % blockSize;
		int64 k = std::min<int64> (blockSize - offset, count);
		// A partial overwrite keeps the other bytes of the block.
		if (block.getFillSize () == 0 && blockIndex * blockSize < length)
			loadBlock (block, blockIndex);
		flags |= kDirty;
		std::memcpy (block.at (static_cast<uint32> (offset)), in + done, static_cast<size_t> (k));
		block.setFillSize (static_cast<uint32> (std::max<int64> (block.getFillSize (), offset + k)));
		done += k;
		count -= k;
		seek (position + k, IBStream::kSeekSet);
		if (position > length)
			length = position;
		if (flags & kError)
			return -1;
	}
	return done;
}

//------------------------------------------------------------------------
// FDoubleBufferedStream
//------------------------------------------------------------------------

FDoubleBufferedStream::FDoubleBufferedStream (FStream* below, int32 size, bool forWriting, CmBufferPool* pool)
: FBufferedStream (below, size, forWriting, pool)
{
	flags |= kSubclassSwitchesBlocks;
	writeBlockIndex = blockIndex;
	if (blockSize > 0)
	{
		if (pool)
			pool->take (readBlock, static_cast<uint32> (blockSize));
		else
			readBlock.reserve (static_cast<uint32> (blockSize));
		if (readBlock.getCapacity () < static_cast<uint32> (blockSize))
			flags |= kError; // without its second block it cannot serve reads
		else
			readBlock.fillAll (0);
		readBlock.setFillSize (0);
	}
}

FDoubleBufferedStream::~FDoubleBufferedStream ()
{
	if (pool)
		pool->giveBack (readBlock);
}

void FDoubleBufferedStream::switchBlock (bool forReading)
{
	if (blockSize <= 0 || block.getCapacity () < static_cast<uint32> (blockSize))
		return;
	int64 index = position / blockSize;
	if (index == blockIndex)
		return;
	if (!forReading && readBlock.getCapacity () >= static_cast<uint32> (blockSize))
	{
		// Keep the block that is about to be written out readable.
		std::memcpy (readBlock.getAddress (), block.getAddress (), static_cast<size_t> (blockSize));
		readBlock.setFillSize (block.getFillSize ());
		readBlockIndex = blockIndex;
		writeBlockIndex = index;
	}
	flush ();
	blockIndex = index;
}

int64 FDoubleBufferedStream::readBytes (void* buffer, int64 count)
{
	if (isCancelled ())
		return -1;
	if (!buffer || count <= 0 || blockSize <= 0 || readBlock.getCapacity () < static_cast<uint32> (blockSize))
		return 0;
	auto* out = static_cast<uint8*> (buffer);
	int64 done = 0;
	while (count > 0)
	{
		int64 index = position / blockSize;
		if (index != readBlockIndex)
		{
			if (index == writeBlockIndex)
			{
				// From the block being written, never past its end.
				int64 k = std::min<int64> (count, blockSize - position % blockSize);
				int64 got = FBufferedStream::readBytes (out + done, k);
				if (got <= 0)
					break;
				done += got;
				count -= got;
				continue;
			}
			loadBlock (readBlock, index);
			readBlockIndex = index;
		}
		int64 offset = position % blockSize;
		int64 used = readBlock.getFillSize ();
		if (used <= offset)
			break;
		int64 k = std::min (used - offset, count);
		std::memcpy (out + done, readBlock.at (static_cast<uint32> (offset)), static_cast<size_t> (k));
		done += k;
		count -= k;
		seek (position + k, IBStream::kSeekSet);
	}
	return done;
}

//------------------------------------------------------------------------
// FBlockStreamReader: not registered.
//------------------------------------------------------------------------

DEFINE_ABSTRACT_FCLASS (FBlockStreamReader, nullptr, 0);

FBlockStreamReader::FBlockStreamReader (FStream* source, int32 size) : source (source), blockSize (std::max (size, 1))
{
	if (source)
	{
		source->addRef ();
		byteOrder = source->byteOrder;
		position = std::max<int64> (source->tell (), 0);
	}
	block.setCapacity (static_cast<uint32> (blockSize));
}

FBlockStreamReader::~FBlockStreamReader ()
{
	if (source)
		source->release ();
}

CmObject* FBlockStreamReader::clone () const
{
	auto* copy = new FBlockStreamReader (nullptr, blockSize);
	copy->fileType.assign (fileType);
	copy->byteOrder = byteOrder;
	copy->source = source;
	if (source)
		source->addRef ();
	copy->block = block;
	copy->position = position;
	copy->offset = offset;
	copy->unread = unread;
	return copy;
}

void FBlockStreamReader::flush ()
{
	if (!source)
		return;
	source->flush ();
	offset = unread = 0;
	position = std::max<int64> (source->tell (), 0);
}

int64 FBlockStreamReader::readBytes (void* buffer, int64 count)
{
	if (!buffer || count <= 0 || !source || block.getCapacity () < static_cast<uint32> (blockSize))
		return 0;
	auto* out = static_cast<uint8*> (buffer);
	int64 done = 0;

	// What the block still holds.
	int64 k = std::min<int64> (unread, count);
	if (k > 0)
	{
		std::memcpy (out, block.at (static_cast<uint32> (offset)), static_cast<size_t> (k));
		offset += static_cast<int32> (k);
		unread -= static_cast<int32> (k);
		done += k;
		count -= k;
	}
	// Whole blocks straight into the caller's buffer.
	bool ended = false;
	while (count >= blockSize)
	{
		int64 wanted = count - count % blockSize;
		int64 got = source->readRaw (out + done, wanted);
		if (got <= 0)
		{
			ended = true;
			break;
		}
		offset = 0; // the block no longer lies just before the position
		done += got;
		count -= got;
	}
	// A remainder smaller than a block: fill the block and keep the rest.
	if (count > 0 && !ended)
	{
		int64 filled = 0;
		while (filled < count)
		{
			int64 got = source->readRaw (block.at (static_cast<uint32> (filled)), blockSize - filled);
			if (got <= 0)
				break;
			filled += got;
		}
		k = std::min (filled, count);
		std::memcpy (out + done, block.getAddress (), static_cast<size_t> (k));
		done += k;
		offset = static_cast<int32> (k);
		unread = static_cast<int32> (filled - k);
	}
	position += done;
	return done;
}

int64 FBlockStreamReader::seek (int64 to, int32 mode)
{
	int64 distance;
	if (mode == IBStream::kSeekCur)
		distance = to;
	else if (mode == IBStream::kSeekSet)
		distance = to - position;
	else
		return -1;
	if ((distance >= 0 && distance <= unread) || (distance < 0 && -distance <= offset))
	{
		offset += static_cast<int32> (distance);
		unread -= static_cast<int32> (distance);
		position += distance;
		return position;
	}
	offset = unread = 0;
	if (!source)
		return -1;
	int64 reached = source->seek (position + distance, IBStream::kSeekSet);
	if (reached >= 0)
		position = reached;
	return reached;
}

//------------------------------------------------------------------------

int32 adjustBufferSize (FStream* stream, int32 size)
{
	if (stream && stream->isTypeOf ("FFileStream"))
	{
		int32 fileBlock = static_cast<FFileStream*> (stream)->getBlockSize ();
		if (fileBlock > 0 && (size < fileBlock || size % fileBlock != 0))
			return fileBlock;
	}
	return size;
}

FBufferedStream* createBufferedStream (FStream* stream, int32 size)
{
	if (!stream)
		return nullptr;
	return new FBufferedStream (stream, adjustBufferSize (stream, size), true, nullptr);
}
