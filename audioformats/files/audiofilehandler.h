// The contract every audio file format implements, and the access stream
// that reads and writes whole frames of a file over its byte stream.
#pragma once

#include "audioformats/streams/audiostream.h"
#include "core/fstring.h"

class AudioFile;
class FStream;
class FAttributes;
namespace Dovrel {
class PAttributes;
}

/** Base of the format handlers. The file owns its handler; a handler never
 * outlives it. One thread at a time (the header read runs under the
 * process-wide header lock). */
class AudioFileHandler : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioFileHandler, CmObject)

	explicit AudioFileHandler (AudioFile* file) : file (file) {}

	/** Opens the existing file for reading (or reading and writing); null
	 * when it cannot be opened or is empty. */
	virtual AudioAccessStream* openBlockStream (int32 mode);
	/** Creates the file and writes its header; on failure the new file is
	 * removed and null answered. */
	virtual AudioAccessStream* openAccessStream (int32 mode);
	/** Opens the file, parses the header (the file length known to the
	 * parser), closes it; false when it cannot be opened or is rejected. */
	virtual bool readHeader ();
	/** Opens the file read-write and brings the header up to date. */
	virtual bool finishFile ();

	/** Whether a header may be rewritten in place now: 0, or the system
	 * error number of the refusal (a full copy-on-write file system needs
	 * new room even for the bytes a rewrite replaces, and keeps the old
	 * header). */
	using HeaderRewriteCheck = int (*) ();
	/** Replaces the check (null: every rewrite goes ahead); the one before.
	 * It stands in for such a full disk, which tests need: the program
	 * sets it only when the environment variable VD_TEST_REFUSE_HEADERS
	 * names a file (program/main.cpp; only the display walks set it). */
	static HeaderRewriteCheck setHeaderRewriteCheck (HeaderRewriteCheck check);
	/** 0, or the error of the check in use. Any thread. */
	static int checkHeaderRewrite ();
	virtual bool parseHeader (FStream& stream) = 0;
	virtual bool canWrite () = 0;
	virtual bool writeHeader (FStream& stream) = 0;
	virtual bool finalizeHeader (FStream& stream) = 0;
	/** The sizes of a file still being written, brought up to date in place
	 * (what only a finished file gets, such as metadata placed behind the
	 * samples, is left for finalizeHeader). The position is the caller's to
	 * restore. False when a write failed. The base leaves the header alone:
	 * such a format states its frames once finished. */
	virtual bool refreshHeader (FStream& stream) { return true; }
	/** Copies the keys this format stores from the source set. */
	virtual void collectStoredAttributes (Dovrel::PAttributes& source);
	virtual void prepareWriteAttributes () {}
	virtual bool canRead () { return true; }
	/** Byte offset of the first frame. */
	virtual int64 getDataOffset () { return 0; }
	virtual void sampleRateChanged (double oldRate, double newRate) {}
	/** Largest number of frames the format holds. */
	virtual int64 getMaxDataSize () = 0;

	AudioFile* getFile () const { return file; }
	/** Length in bytes of the file being parsed (valid inside parseHeader). */
	int64 getFileLength () const { return fileLength; }
	/** True when [offset, offset + size) lies inside the file; otherwise
	 * records a message and answers false. Parsers test every size and
	 * offset read from a header with it before using or allocating. */
	bool checkRange (int64 offset, int64 size, const char8* what);
	/** Why the last header was rejected (empty when it was not). */
	const String& getHeaderError () const { return headerError; }
	void setHeaderError (const char8* message) { headerError.assign (message); }

protected:
	AudioFile* file;
	int64 fileLength = 0;
	String headerError;
};

/** Reads and writes whole frames at frame positions over the file's byte
 * stream; frame p lies at byte p * frameSize + dataOffset. Not for the audio
 * thread (system calls). */
class AudioFileAccessStream : public AudioAccessStream
{
public:
	/** Takes over the byte stream (opened through the native file system). */
	AudioFileAccessStream (AudioFile* owner, FStream* byteStream);
	~AudioFileAccessStream () override;

	int32 read (int32 count, void* buffer) override;
	/** A failed or short write (full disk) answers kAudioResultFailed; the
	 * frames written before stay counted and the header states them on close. */
	int32 write (int32 count, const void* buffer) override;
	int64 seek (int64 frame) override;
	int64 tell () override;
	/** Finalises the header when frames were written; false when that or
	 * flushing the file failed. */
	bool close () override;
	/** Flushes and syncs the frames, rewrites the sizes (refreshHeader),
	 * syncs again and goes back to the write position; the frames on the
	 * disk, or -1. */
	int64 refresh (bool sync = true) override;
	/** Flushes and starts the write-out of a file stream (see the base). */
	bool startWriteBack () override;
	/** Cuts a file stream at the frame count (see the base). */
	bool truncate (int64 frames) override;
	/** Reserves with fallocate, the file's size kept (see the base). */
	void setAllocationStep (int64 bytes) override { allocationStep = bytes > 0 ? bytes : 0; }
	bool isOutOfSpace () const override { return outOfSpace; }
	/** fstat's link count of the descriptor is 0 (see the base). */
	bool isNameRemoved () const override;
	int32 duplicateDescriptor () const override;
	int64 getReservedAhead () const override
	{
		return bytePosition >= 0 && reservedEnd > bytePosition ? reservedEnd - bytePosition : 0;
	}
	/** The bytes from the file's start reserved so far (0: none). */
	int64 getReservedEnd () const { return reservedEnd; }

	/** Reserves length bytes from offset on for the file's descriptor
	 * without changing its size; 0 or the system error number. */
	using Reserver = int (*) (int descriptor, int64 offset, int64 length);
	/** Replaces how space is reserved (null: the system's fallocate); the
	 * one before. The program leaves it unset: it stands in for a file system
	 * that refuses or cannot reserve, which tests need. */
	static Reserver setReserver (Reserver reserver);

	/** The file's byte stream until close (not counted). */
	FStream* getByteStream () const { return byteStream; }

protected:
	AudioFile* owner;
	FStream* byteStream;
	bool written = false;
	/** A write failed (a full disk): what the file holds was counted again. */
	bool writeFailed = false;
	/** The stream's byte position, -1 when unknown. Seeks only set it; the
	 * byte stream (streamPosition) follows before it is next used. */
	int64 bytePosition = -1;
	int64 streamPosition = -1;
	/** The file's descriptor for positional reads of large blocks, or -1. */
	int32 descriptor = -1;
	/** Reads of at least this many bytes go to the file directly (never on a
	 * stream that wrote, whose bytes may still be buffered). */
	static constexpr int64 kPositionalReadBytes = 16384;

	int64 allocationStep = 0;
	int64 reservedEnd = 0;
	bool outOfSpace = false;
	int64 knownFrameSize = 0;

	/** Brings the byte stream to bytePosition; false when it cannot. */
	bool syncByteStream ();
	/** Space reserved up to the byte end; false (outOfSpace) when the disk
	 * has no room for it. */
	bool reserve (int64 end);
	/** outOfSpace set when the byte stream's write or flush failed because
	 * the disk is full (ENOSPC, EDQUOT). */
	void noteRefusedSpace ();
	/** Gives back the space reserved past the file's end. */
	void trimReserved ();
	/** The file's frame size, looked up until it is known, then kept: a
	 * file's format is fixed before a sample stream opens on it (its header
	 * read or written), and a look-up among its attributes at every read,
	 * write, seek and tell cost more than the small writes of a take. */
	int64 frameSize ();
	int64 dataOffset ();
	/** The file's size on disk (-1 when the byte stream is not a file's). */
	int64 heldBytes ();
};
