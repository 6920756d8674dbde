// Compression engines: components of the registry category "Compression
// Engine" that make a compressor or a decompressor on demand. Compression
// streams and packed resources stream their bytes through them; the engine
// itself keeps no state.
#pragma once

#include "objects/cmobject.h"

class IBStream;

/** Compresses what it is given into an output stream. Made by an engine,
 * owned and deleted by its user. Calling order: init, any number of write
 * and flush calls, finish once, delete. One thread at a time. */
class ICompressor
{
public:
	virtual ~ICompressor () = default;
	/** Starts on the output (borrowed) with a level from 0 (none) to 1
	 * (best); negative or not a number: the engine's default. */
	virtual bool init (IBStream* output, float level) = 0;
	/** False when the engine refused data or the output did not take it. */
	virtual bool write (const void* data, int32 size) = 0;
	/** Ends the compressed data; false when it is incomplete in the output. */
	virtual bool finish () = 0;
	/** Makes everything given so far readable from the output. */
	virtual bool flush () { return true; }
};

/** Reads compressed data from an input stream. Made by an engine, owned and
 * deleted by its user. Calling order: init, read until it gives fewer bytes
 * than asked, finish once, delete. One thread at a time. */
class IDecompressor
{
public:
	virtual ~IDecompressor () = default;
	/** Starts on the input (borrowed); false when it holds nothing readable. */
	virtual bool init (IBStream* input) = 0;
	/** The bytes produced (0 to size); fewer than size at the end of the
	 * data, 0 after it, and -1 when the data is corrupt or cut off. */
	virtual int32 read (void* buffer, int32 size) = 0;
	virtual bool finish () = 0;
	/** Whether seek works; not in the base. */
	virtual bool canSeek () { return false; }
	/** The new position of the uncompressed data; -1 in the base. */
	virtual int64 seek (int64 position, int32 mode) { return -1; }
};

/** The base of compression engines. The base makes nothing. */
class FCompressionEngine : public CmObject
{
public:
	DECLARE_CMCLASS (FCompressionEngine, CmObject)

	FCompressionEngine () = default;
	FCompressionEngine (const FCompressionEngine& other) = default;

	/** A new compressor for the caller to delete; null in the base. */
	virtual ICompressor* newCompressor () { return nullptr; }
	/** A new decompressor for the caller to delete; null in the base. */
	virtual IDecompressor* newDecompressor () { return nullptr; }
	/** The engine's class ID; nothing in the base. */
	virtual void getClassId (FUID& out) const {}
	/** 1 when the engine may serve as the default engine (the base's answer). */
	virtual int32 isDefaultEngine () { return 1; }
	/** Two further slots of the engine table, free for later operations, so
	 * that engines built apart from the host keep the same layout. Nothing in
	 * the base. */
	virtual void reservedSlot5 () {}
	virtual void reservedSlot6 () {}
};
