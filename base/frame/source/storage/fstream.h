// FStream: the abstract byte stream of the system. One object in three roles:
// an archivable CmObject, a byte-order-aware FStreamer and the IBStream
// interface.
#pragma once

#include "core/fstreamer.h"
#include "objects/cmobject.h"
#include "storage/ffiletype.h"
#include "storage/ibstream.h"

class CmBuffer;
class UProgressHook;

/** Abstract byte stream. Concrete streams supply FStreamer::readRaw,
 * writeRaw, seek and tell, plus rewind and clone.
 * Streams take no locks: one thread at a time. */
class FStream : public CmObject, public FStreamer, public virtual IBStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (FStream, CmObject)

	FStream () = default;
	/** Copies the file type and the byte order; positions and contents
	 * belong to the subclasses. */
	FStream (const FStream& other);

	// FUnknown, shared by the object and its IBStream face
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Moves to position 0. */
	virtual void rewind () = 0;
	/** Writes out what is buffered; nothing in the base. */
	virtual void flush () {}
	/** False once the stream failed for good (archives consult it). */
	virtual bool isOk () const { return true; }
	/** Copies count bytes from source at its position to this stream in
	 * 1024-byte blocks. False when the source delivers fewer bytes than asked
	 * or this stream takes fewer than it was given. */
	virtual bool copyFrom (FStream* source, uint32 count);
	/** Writes the whole of this stream, from its start, to target at the
	 * target's position. False when a read fails or a write falls short. */
	virtual bool copyAll (FStream* target);
	/** Progress reporting by bytes; nothing in the base. */
	virtual void setListener (UProgressHook* listener, int32 step) {}

	// IBStream face over the FStreamer operations
	tresult read (void* buffer, int32 numBytes, int32* numBytesRead) override;
	tresult write (const void* buffer, int32 numBytes, int32* numBytesWritten) override;
	tresult seek (int64 pos, int32 mode, int64* result) override;
	tresult tell (int64* pos) override;
	using FStreamer::seek;
	using FStreamer::tell;

	void setFileType (const FFileType& type) { fileType.assign (type); }
	const FFileType& getFileType () const { return fileType; }
	FFileType& getFileType () { return fileType; }

	/** Reads one line of 8-bit text (ended by a run of CR/LF bytes, or by the
	 * end of the data) into line as a zero-terminated text whose fill size is
	 * its length. With trimBlanks, leading and trailing spaces and tabs are
	 * dropped. False when nothing at all could be read. */
	bool readLine (CmBuffer& line, bool trimBlanks);
	/** Writes the 16-bit units as they lie in memory (no byte-order
	 * conversion), with the terminating zero when asked; the bytes written. */
	int64 writeText16 (const char16* text, bool withTerminator);

protected:
	FFileType fileType;
};

/** Copies count bytes from source to target in 1024-byte blocks; false when
 * the source runs short or the target takes fewer bytes than given. */
bool copyStreamBytes (FStream* source, FStream* target, uint32 count);
/** source->copyAll (target). */
bool copyWholeStream (FStream* target, FStream* source);
/** Compares two streams from their starts; true when both hold the same bytes. */
bool streamsEqual (FStream* a, FStream* b);
/** Bytes between the stream's position and its end, or -1 when the stream
 * cannot tell. The position is left where it was. */
int64 streamBytesLeft (FStreamer& stream);
