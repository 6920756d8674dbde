// FCompressionStream: compresses what is written to it into another stream,
// or decompresses another stream while it is read, through a compression
// engine component (storage/fcompressionengine.h); plus the whole-stream
// helpers built on it. It adds positions, size reporting and forward seeking
// by skipping; it compresses nothing itself.
#pragma once

#include "storage/fcompressionengine.h"
#include "storage/fmemorystream.h"
#include "storage/fstream.h"

class CmBuffer;
class UProgressHook;

/** Opened for writing or for reading, never both. One thread at a time; not
 * for the audio thread (engines allocate). */
class FCompressionStream : public FStream, public ISizeableStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (FCompressionStream, FStream)

	/** Holds references to both; without an engine the default engine is
	 * looked up (findDefaultCompressionEngine). */
	FCompressionStream (IBStream* other, FCompressionEngine* engine);
	/** The engine created through the component registry by class ID, kept
	 * only when it is an FCompressionEngine. */
	FCompressionStream (IBStream* other, const FUID& engineClassId);
	FCompressionStream (const FCompressionStream&) = delete;
	FCompressionStream& operator= (const FCompressionStream&) = delete;
	/** Finishes and deletes the compressor (what it still holds goes to the
	 * other stream) or the decompressor, then releases engine and stream. */
	~FCompressionStream () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	/** A stream on the same other stream and engine, not opened. */
	CmObject* clone () const override;
	/** Back to the start: the decompressor seeks, or is made again on the
	 * other stream from its start. Nothing for a writing stream. */
	void rewind () override;
	/** The compressor's flush. */
	void flush () override;

	/** A compressor opened on the other stream with the level (0 to 1;
	 * negative: the engine's default). False without engine or compressor. */
	bool openForWriting (float level);
	/** A decompressor opened on the other stream; the size is what the
	 * caller knows of the uncompressed data (-1: unknown). */
	bool openForReading (int64 uncompressedSize);
	/** Finishes the compressed data now; false when it could not be written
	 * completely (the destructor would only drop that answer). A second
	 * call, or one on a reading stream, answers true. */
	bool close ();

	/** The bytes read: fewer at the end of the data, -1 for corrupt or cut
	 * off data; 0 without a decompressor. */
	int32 readBytes (void* buffer, int32 count);
	/** count, or 0 when the compressor refused the bytes or there is none. */
	int32 writeBytes (const void* buffer, int32 count);

	// FStreamer
	int64 readRaw (void* buffer, int64 size) override;
	int64 writeRaw (const void* buffer, int64 size) override;
	/** A seeking decompressor seeks itself; otherwise only forward moves are
	 * made, by reading (mode 1 forward, mode 0 forward), and a mode 0 target
	 * before the position rewinds to 0. Other moves leave the position. */
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	using FStream::seek;
	using FStream::tell;

	// ISizeableStream
	/** 4 without engine or decompressor; else the size given when opening. */
	tresult getStreamSize (int64* size) override;
	/** 3: a compressed stream cannot be sized. */
	tresult setStreamSize (int64 size) override { return kNotImplemented; }

	FCompressionEngine* getEngine () const { return engine; }
	IBStream* getOtherStream () const { return other; }
	int64 getUncompressedSize () const { return uncompressedSize; }

private:
	IBStream* other;
	FCompressionEngine* engine;
	ICompressor* compressor = nullptr;
	IDecompressor* decompressor = nullptr;
	int64 uncompressedSize = -1;
	int64 position = 0;
};

/** The first engine of the category "Compression Engine", in registry order,
 * that is an FCompressionEngine and may be the default (one reference for the
 * caller); null when none. */
FCompressionEngine* findDefaultCompressionEngine ();
/** True when the engine's class ID is the ID. */
bool engineHasClassId (FCompressionEngine* engine, const FUID& classId);

/** Compresses the whole source (from its position) into the target. False
 * when the compressor cannot be opened, a read or write fails, the data
 * cannot be finished, or the progress hook is cancelled. */
bool compressStream (IBStream* source, IBStream* target, FCompressionEngine* engine, UProgressHook* progress,
                     float level);
/** Decompresses the whole source into the target in pieces of bufferSize
 * bytes (65536 when below 1). False on a failed open, corrupt data, a short
 * write or cancellation. */
bool decompressStream (IBStream* source, IBStream* target, FCompressionEngine* engine, UProgressHook* progress,
                       int32 bufferSize);
/** Compressed bytes per byte read of the first 8192 bytes of the source; 1.0
 * when nothing was read, a write failed or no compressor could be opened. */
float estimateCompressionRatio (IBStream* source, FCompressionEngine* engine, float level);

/** A memory copy of a compression stream whose uncompressed size is known:
 * read whole when the stream is made, released with this object. For any
 * other stream, or a size its compressed bytes cannot hold, or a read that
 * fails, getStream answers the stream given. Lives on the stack. */
class DecompressedStreamCopy
{
public:
	explicit DecompressedStreamCopy (FStream* stream);
	~DecompressedStreamCopy ();
	DecompressedStreamCopy (const DecompressedStreamCopy&) = delete;
	DecompressedStreamCopy& operator= (const DecompressedStreamCopy&) = delete;

	FStream* getStream () const { return copy ? copy : given; }

private:
	FStream* given;
	FMemoryStream* copy = nullptr;
	CmBuffer* buffer = nullptr;
};
