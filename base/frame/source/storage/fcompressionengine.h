// Compression engines: components of the registry category "Compression
// Engine" that make a compressor or a decompressor on demand. Compression
// streams and packed resources stream their bytes through them; the engine
// itself keeps no state.
#pragma once

#include "objects/cmobject.h"

class IBStream;

class FEncryptionKey;

/** Compresses what it is given into an output stream. Made by an engine,
 * owned and deleted by its user. Calling order: open, any number of write
 * and flush calls, finish once, delete. One thread at a time. Operations
 * keep this order: engines built apart from the host use the same table. */
class ICompressor
{
public:
	virtual ~ICompressor () = default;
	/** Starts on the output (borrowed) with a level from 0 (none) to 1
	 * (best); negative or not a number: the engine's default. */
	virtual bool open (IBStream* output, float level) = 0;
	/** False when the engine refused data or the output did not take it. */
	virtual bool write (const void* data, int32 size) = 0;
	/** Ends the compressed data; false when it is incomplete in the output. */
	virtual bool finish () = 0;
	/** Makes everything given so far readable from the output. */
	virtual bool flush () { return true; }
};

/** Reads compressed data from an input stream. Made by an engine, owned and
 * deleted by its user. Calling order: open, read until it gives fewer bytes
 * than asked, close once, delete. One thread at a time. Operations keep this
 * order. */
class IDecompressor
{
public:
	virtual ~IDecompressor () = default;
	/** Starts on the input (borrowed); false when it holds nothing readable. */
	virtual bool open (IBStream* input) = 0;
	/** The bytes produced (0 to size); fewer than size at the end of the
	 * data, 0 after it, and -1 when the data is corrupt or cut off. */
	virtual int32 read (void* buffer, int32 size) = 0;
	virtual bool close () = 0;
	/** Whether the decompressor can seek to the position itself (mode as
	 * the stream's seek); not in the base, where the stream emulates it. */
	virtual bool canSeek (int64 position, int32 mode) { return false; }
	/** The new position of the uncompressed data; -1 in the base. */
	virtual int64 seek (int64 position, int32 mode) { return -1; }
};

/** The base of compression engines: components of the category
 * "Compression Engine". The base makes nothing. Operations keep this order
 * after those of CmObject. */
class FCompressionEngine : public CmObject
{
public:
	DECLARE_CMCLASS (FCompressionEngine, CmObject)

	/** Flag bits of getFlags. */
	enum Flags : int32
	{
		kGeneralPurpose = 1 << 0, ///< may serve as the default engine
		kUsesKey = 1 << 1,        ///< works with a key, copied with a pack
	};

	FCompressionEngine () = default;
	FCompressionEngine (const FCompressionEngine& other) = default;

	/** A new compressor for the caller to delete; null in the base. */
	virtual ICompressor* createCompressor () { return nullptr; }
	/** A new decompressor for the caller to delete; null in the base. */
	virtual IDecompressor* createDecompressor () { return nullptr; }
	/** The engine's class ID; nothing in the base. */
	virtual void getClassId (FUID& out) const {}
	/** kGeneralPurpose in the base: an engine that does not say otherwise
	 * counts as general purpose. The default engine answers exactly 1. */
	virtual int32 getFlags () { return kGeneralPurpose; }
	/** The key of an engine that works with one; nothing in the base. */
	virtual void setKey (const FEncryptionKey& key) {}
	virtual void getKey (FEncryptionKey& key) {}
};

/** Copies the key from one engine to another (as a pack is copied) when the
 * source works with a key; false otherwise. */
bool copyCompressionKey (FCompressionEngine& source, FCompressionEngine& destination);
