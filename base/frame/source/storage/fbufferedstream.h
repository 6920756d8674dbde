// Streams in front of another stream that move its bytes in fixed-size
// blocks: FBufferedStream (a read or write cache of one block; the stream
// below only ever sees whole blocks at block-aligned offsets, which suits
// files opened for direct access), FDoubleBufferedStream (writing, with the
// last written block kept for reading back) and FBlockStreamReader (a forward
// reader that fills a block and passes large reads straight through).
//
// No lock: one thread at a time. Not for the audio thread (the streams below
// make system calls).
#pragma once

#include "core/buffer.h"
#include "storage/fstream.h"

class CmBufferPool;

/** A cache of one block over another stream (one reference held). The block
 * size is the requested size rounded up to a multiple of 4096. */
class FBufferedStream : public FStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (FBufferedStream, FStream)

	enum Flags : uint16
	{
		kForWriting = 1,
		kDirty = 2,
		kError = 4,
		kSubclassSwitchesBlocks = 8, ///< seeks never change the block
	};

	/** The block memory comes from the pool (given back at the end) or from
	 * the heap. Test isUsable: without block memory nothing can be moved. */
	FBufferedStream (FStream* stream, int32 blockSize, bool forWriting, CmBufferPool* pool = nullptr);
	/** A stream opened for writing writes its block out, then cuts the stream
	 * below to the length written (whole-block writing may have put zero
	 * bytes past it). */
	~FBufferedStream () override;

	/** A stream on the same stream below (a reference of its own) with a copy
	 * of the block; the copy never writes the block this stream holds. */
	CmObject* clone () const override;
	void rewind () override { seek (0, kSeekSet); }
	/** Writes a changed block out (the whole block), then empties the block.
	 * A short write sets the error flag. */
	void flush () override;
	/** Progress is reported from seeks: the listener's value follows the
	 * position whenever it moved more than step bytes from it. */
	void setListener (UProgressHook* listener, int32 step) override;

	// FStreamer
	int64 readRaw (void* buffer, int64 count) override { return readBytes (buffer, count); }
	int64 writeRaw (const void* buffer, int64 count) override { return writeBytes (buffer, count); }
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	using FStream::seek;
	using FStream::tell;

	/** Bytes read (at most up to the length); -1 when the listener cancelled. */
	virtual int64 readBytes (void* buffer, int64 count);
	/** Bytes written; -1 when cancelled, not opened for writing, or after an
	 * error (a negative count is one). */
	virtual int64 writeBytes (const void* buffer, int64 count);
	/** Called at the start of every block step of a read (true) or a write;
	 * nothing here. */
	virtual void switchBlock (bool forReading) {}

	/** The block has memory and no write failed. */
	bool isUsable () const { return blockSize > 0 && block.getCapacity () >= static_cast<uint32> (blockSize) && !(flags & kError); }
	int32 getBlockSize () const { return blockSize; }
	int64 getLength () const { return length; }
	uint16 getFlags () const { return flags; }
	FStream* getStream () const { return stream; }

protected:
	/** Attaches another stream below (null detaches): takes its byte order,
	 * position and length. */
	void attach (FStream* newStream);
	/** Fills the (empty) block with block index's bytes from below. */
	void loadBlock (Buffer& target, int64 index);
	bool isCancelled () const;

	FStream* stream = nullptr;
	Buffer block;
	int32 blockSize = 0;
	int64 blockIndex = 0;
	int64 position = 0;
	int64 length = 0;
	int32 listenerStep = 0;
	uint16 flags = 0;
	UProgressHook* listener = nullptr;
	CmBufferPool* pool = nullptr;
};

/** A buffered stream for writing that keeps a copy of the block last written
 * out, so data just written can be read back while writing goes on. */
class FDoubleBufferedStream : public FBufferedStream
{
public:
	FDoubleBufferedStream (FStream* stream, int32 blockSize, bool forWriting, CmBufferPool* pool = nullptr);
	~FDoubleBufferedStream () override;

	// Reports the class name "FBufferedStream" and clones as one.
	int64 readBytes (void* buffer, int64 count) override;
	void switchBlock (bool forReading) override;

private:
	Buffer readBlock;
	int64 readBlockIndex = -1;
	int64 writeBlockIndex = 0;
};

/** A forward reader over a source stream (one reference held): small reads
 * are served from a block filled from the source, reads of a whole block or
 * more go straight through. It writes nothing. */
class FBlockStreamReader : public FStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (FBlockStreamReader, FStream)

	FBlockStreamReader (FStream* source, int32 blockSize);
	~FBlockStreamReader () override;

	/** A reader on the same source (a reference of its own) with a copy of
	 * the unread bytes. */
	CmObject* clone () const override;
	void rewind () override { seek (0, kSeekSet); }
	/** Flushes the source, drops the unread bytes and takes the source's position. */
	void flush () override;

	int64 readRaw (void* buffer, int64 count) override { return readBytes (buffer, count); }
	int64 writeRaw (const void* buffer, int64 count) override { return writeBytes (buffer, count); }
	/** Moves within the block where it can, else seeks the source; -1 for
	 * positions relative to the end. */
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	using FStream::seek;
	using FStream::tell;

	virtual int64 readBytes (void* buffer, int64 count);
	virtual int64 writeBytes (const void* buffer, int64 count) { return 0; }

private:
	FStream* source;
	Buffer block;
	int32 blockSize;
	int64 position = 0;
	int32 offset = 0;    // next unread byte in the block
	int32 unread = 0;    // unread bytes in the block
};

/** The block size to use in front of stream: a file stream with a block size
 * of its own gets that size when size is smaller or no whole multiple of it. */
int32 adjustBufferSize (FStream* stream, int32 size);
/** A new buffered stream for writing (no pool) with the adjusted size; null
 * for a null stream. */
FBufferedStream* createBufferedStream (FStream* stream, int32 size);
