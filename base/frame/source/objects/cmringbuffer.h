// CmRingBuffer: a first-in, first-out queue of bytes over a fixed storage
// block, offered to components through IRingBuffer.
#pragma once

#include "core/buffer.h"
#include "objects/cmobject.h"

/** Byte ring buffer interface. Operations keep this order. */
class IRingBuffer : public FUnknown
{
public:
	/** Sets the capacity in bytes and empties the buffer; always 0. */
	virtual tresult setCapacity (int32 bytes) = 0;
	virtual int32 getCapacity () = 0;
	virtual int32 getFreeSpace () = 0;
	virtual int32 getDataSize () = 0;
	/** Appends up to bytes (as many as fit); the number written. */
	virtual int32 write (const void* data, uint32 bytes) = 0;
	/** Takes up to bytes from the front; the number read. */
	virtual int32 read (void* data, uint32 bytes) = 0;
	virtual void clear () = 0;

	static constexpr FUID iid {0xEE4CA84A, 0xA1E24609, 0x80F9A499, 0x1415CC26};

protected:
	~IRingBuffer () = default;
};

/** Ring buffer over capacity + 1 bytes of storage (one byte always stays
 * unused, so full and empty differ). Without storage nothing moves.
 * No lock and no atomic positions: a reader and a writer on two threads need
 * outside locking. Moving bytes allocates nothing. */
class CmRingBuffer : public CmObject, public IRingBuffer
{
public:
	DECLARE_FCLASS (CmRingBuffer, CmObject)

	explicit CmRingBuffer (int32 capacity = 0);
	CmRingBuffer (const CmRingBuffer& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	CmObject* clone () const override { return new CmRingBuffer (*this); }

	int32 write (const void* data, uint32 bytes) override;
	int32 read (void* data, uint32 bytes) override;
	int32 getFreeSpace () override;
	int32 getDataSize () override;
	int32 getCapacity () override { return storageSize () - 1; }
	tresult setCapacity (int32 bytes) override;
	void clear () override { readPos = writePos = 0; }

	/** Writes all bytes, overwriting the oldest data when they do not fit
	 * (only the last capacity bytes are kept when they exceed it). */
	int32 write (const void* data, uint32 bytes, bool overwrite);
	/** Copies up to bytes starting offset bytes after the front without
	 * taking them. */
	int32 peek (void* data, uint32 offset, uint32 bytes);
	/** Like write, with the byte value instead of data. */
	int32 fill (uint8 value, uint32 bytes);

private:
	int32 storageSize () const { return static_cast<int32> (storage.getCapacity ()); }
	uint8* bytes () { return static_cast<uint8*> (storage.at (0)); }
	// Copies n bytes into the storage at writePos (wrapping); source null fills with value.
	void put (const uint8* source, uint8 value, uint32 n);
	// Copies n bytes out of the storage from index from on (wrapping).
	void copyOut (int32 from, uint8* target, uint32 n);

	Buffer storage;
	int32 writePos = 0;
	int32 readPos = 0;
};
