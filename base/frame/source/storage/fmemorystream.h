// Streams that keep their bytes in memory or none at all: FMemoryStream (a
// growable byte block), FBufferStream (over a caller's Buffer) and
// FStreamCounter (counts what a writer would produce).
#pragma once

#include "storage/fstream.h"

class Buffer;

/** Marks a stream whose bytes lie in memory (FMemoryStream). */
class IMemoryStream : public FUnknown
{
public:
	static constexpr FUID iid {0x0E7533ED, 0x80DA4E2B, 0x9DC36529, 0xC304A5DF};

protected:
	~IMemoryStream () = default;
};

/** A stream whose size can be read and set. */
class ISizeableStream : public FUnknown
{
public:
	virtual tresult getStreamSize (int64* size) = 0;
	virtual tresult setStreamSize (int64 size) = 0;

	static constexpr FUID iid {0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F};

protected:
	~ISizeableStream () = default;
};

/** Growable byte stream in memory. Owned memory grows in whole 4096-byte
 * steps (malloc/realloc/free); a stream over borrowed memory never grows.
 * A failed growth sets a sticky failed flag (isOk () false, later writes
 * write nothing). Bytes between the old end and a new end that no write
 * filled (a seek past the end, setSize) read as zero.
 * Allocates: not for the audio thread. One thread at a time. */
class FMemoryStream : public FStream, public IMemoryStream, public ISizeableStream
{
public:
	DECLARE_CMCLASS (FMemoryStream, FStream)

	/** Empty, owning. */
	FMemoryStream ();
	/** Works on the caller's bytes (which it keeps alive): size = capacity = size. */
	FMemoryStream (void* data, int64 size);
	/** A copy of the other's bytes, owned; the position ends at the size. */
	FMemoryStream (const FMemoryStream& other);
	~FMemoryStream () override;
	/** Becomes an owning copy of the other's bytes (position at the end). */
	FMemoryStream& operator= (const FMemoryStream& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	// CmObject: a 32-bit length, then the bytes
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The bytes as the binary attribute "Data", not copied: the set refers to
	 * this stream's memory, so it must be written out before the stream
	 * changes or dies. False for more bytes than an attribute block holds. */
	bool storeAttributes (FAttributes& attributes) override;
	/** loadFromAttributes with "Data". */
	bool loadAttributes (FAttributes& attributes) override;
	/** Becomes the bytes of the binary attribute name (empty when absent),
	 * position 0; false when the stream cannot take them. */
	bool loadFromAttributes (FAttributes& attributes, const char8* name);

	void rewind () override;
	bool isOk () const override { return !failed; }
	bool copyFrom (FStream* source, uint32 count) override;
	bool copyAll (FStream* target) override;

	// FStreamer
	int64 readRaw (void* buffer, int64 size) override;
	int64 writeRaw (const void* buffer, int64 size) override;
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return cursor ? cursor - data : position; }
	using FStream::seek;
	using FStream::tell;

	/** Reads up to count bytes; a read at or past the end moves the position
	 * back to the end and delivers 0. */
	int32 readBytes (void* buffer, int32 count);
	/** Writes count bytes at the position, growing when needed (at least
	 * doubling the allocation); 0 when the stream failed, cannot grow, or the
	 * arguments are unusable. */
	int64 writeBytes (const void* buffer, int64 count);

	// ISizeableStream
	tresult getStreamSize (int64* size) override;
	tresult setStreamSize (int64 size) override;

	uint8* getData () const { return data; }
	int64 getSize () const { return cursor && cursor - data > size ? cursor - data : size; }
	int64 getCapacity () const { return capacity; }
	bool ownsData () const { return ownsMemory; }
	/** Sets the size; grows the allocation (never shrinks it) to a multiple of
	 * 4096; 0 or less frees everything. Sets the failed flag when it cannot grow. */
	void setSize (int64 length);
	/** Hands the bytes to the caller (who frees them with free); the stream is
	 * left empty, owning and not failed. */
	void* detach ();
	/** Size and position 0; the allocation stays. */
	void clear ();
	/** Cuts the allocation to the size; false for borrowed memory. */
	bool shrinkToFit ();
	/** Size = position (within the current size), then shrinkToFit. */
	bool truncateAtPosition ();
	/** Moves the other's bytes, position, ownership and byte order into this
	 * stream; the other is left empty and owning. */
	void take (FMemoryStream& other);

private:
	// The window of the typed transfers (FStreamer) lies over the bytes while
	// the position is within them and the stream has not failed; the cursor
	// is the position then, and bytes written past the size extend it. Every
	// operation here first settles the window (position and size taken from
	// the cursor, window closed) and opens it again when it ends.
	void settle ();
	void openWindow ();
	struct Settled;

	// Grows the allocation to hold needed bytes (rounded up to 4096); false and
	// the failed flag set when it cannot. setSize asks for the size itself,
	// writeBytes for at least twice the capacity.
	bool grow (int64 needed);
	void zeroFill (int64 from, int64 to);
	void freeData ();

	uint8* data = nullptr;
	int64 capacity = 0;
	int64 size = 0;
	bool ownsMemory = true;
	bool failed = false;
	int64 position = 0;
	int32 operations = 0; // operations under way (Settled)
};

/** Thin stream over a caller's Buffer (borrowed): the buffer's fill size is
 * the position, its capacity the end of the readable data. */
class FBufferStream : public FStream
{
public:
	DECLARE_FCLASS (FBufferStream, FStream)

	explicit FBufferStream (Buffer* buffer) : buffer (buffer) {}

	CmObject* clone () const override { return new FBufferStream (buffer); }
	void rewind () override;

	int64 readRaw (void* target, int64 size) override;
	int64 writeRaw (const void* source, int64 size) override;
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override;
	using FStream::seek;
	using FStream::tell;

	Buffer* getBuffer () const { return buffer; }

private:
	Buffer* buffer;
};

/** Stores nothing and only counts: measures how many bytes a writer would
 * produce. */
class FStreamCounter : public FStream
{
public:
	DECLARE_FCLASS (FStreamCounter, FStream)

	FStreamCounter () = default;
	FStreamCounter (const FStreamCounter& other) = default;

	CmObject* clone () const override { return new FStreamCounter (*this); }
	void rewind () override { size = position = 0; }

	int64 readRaw (void* buffer, int64 count) override { return 0; }
	int64 writeRaw (const void* buffer, int64 count) override;
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	using FStream::seek;
	using FStream::tell;

	/** The highest position reached, as a 32-bit number. */
	int32 getCount () const { return static_cast<int32> (size); }
	int64 getSize () const { return size; }

private:
	int64 size = 0;
	int64 position = 0;
};
