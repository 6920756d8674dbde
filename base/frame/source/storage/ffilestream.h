// FFileStream: the stream over an open file of the host's file system. The
// native file system creates or opens the file and hands the stream out; the
// file is closed when the last reference goes.
//
// Buffered mode works through a C-library FILE with a 16 KiB buffer. Direct
// mode (flag kStreamDirect) works through a descriptor: space is preallocated
// in 8 MiB steps (fallocate, size kept; what the file did not fill is given
// back when it closes), every write is synced and the pages
// it leaves in the system cache are dropped (posix_fadvise DONTNEED), as are
// the pages every read brought in, so recordings and streaming readers do
// not push everything else out of memory.
#pragma once

#include "storage/fmemorystream.h" // ISizeableStream
#include "storage/fstream.h"

#include <cstdio>

class FPath;

/** A file stream. No lock: one thread uses it at a time. Not for the audio
 * thread (system calls). */
class FFileStream : public FStream, public ISizeableStream
{
public:
	DECLARE_CMCLASS (FFileStream, FStream)

	/** Bytes preallocated at a time in direct mode. */
	static constexpr int64 kPreallocationStep = 8388608;

	/** A closed stream with the given flags (FileStreamFlags). */
	explicit FFileStream (int32 flags = 0);
	/** A copy shares nothing that can be closed: it is a closed stream with
	 * the flags, file type and byte order of the other. */
	FFileStream (const FFileStream& other);
	/** Closes the file; a stream opened for writing sends one change notice
	 * for its path. */
	~FFileStream () override;

	// FUnknown
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	// FStream
	void rewind () override;
	/** Writes out the C-library buffer of a buffered stream opened for
	 * writing; a failure is remembered (isOk () turns false). */
	void flush () override;
	/** Writes out the C-library buffer and has the system put the file's
	 * data on its disk (fdatasync); false, the error remembered, when either
	 * failed or the stream was not opened for writing. */
	bool sync ();
	/** Writes out the C-library buffer and has the system start putting
	 * the file's data on its disk without waiting for it (nothing is on
	 * the disk for sure until sync): a sync of many files after each
	 * started finds their writes under way together. False, the error
	 * remembered, when the flush failed or the stream was not opened for
	 * writing. */
	bool startWriteBack ();
	/** False once the stream remembers an error (of a read, write, flush,
	 * sync, cut or close) until clearError (). */
	bool isOk () const override { return error == 0; }
	void setListener (UProgressHook* listener, int32 step) override { this->listener = listener; }

	// FStreamer: bytes transferred, or -1 when the listener cancelled or the
	// system refused (in direct mode also when a write could not be synced).
	int64 readRaw (void* buffer, int64 count) override;
	int64 writeRaw (const void* buffer, int64 count) override;
	using FStream::seek;
	using FStream::tell;
	/** The new position, or -1. */
	int64 seek (int64 offset, int32 mode) override;
	/** The position as the system reports it, or -1 when closed. */
	int64 tell () override;

	// ISizeableStream
	tresult getStreamSize (int64* size) override;
	/** kResultOk, or code 4 (kOutOfMemory) when truncation failed. */
	tresult setStreamSize (int64 size) override;

	// ---- file operations ----
	/** Takes over an open FILE (buffered mode). */
	void attachFile (FILE* file);
	/** Takes over an open descriptor (direct mode). */
	void attachDescriptor (int descriptor);
	/** Keeps the path (a reference is added) and takes its file type. */
	void setPath (FPath* path);
	FPath* getPath () const { return path; }
	/** Closes the file or descriptor; true when something was open and it
	 * closed without error. When closing fails (buffered data that could not
	 * be written out) the error is remembered. Sends the change notice of a
	 * written stream. */
	bool close ();
	bool isOpen () const { return file != nullptr || descriptor >= 0; }

	/** The file's length; 0 when closed. */
	int64 getSize ();
	/** Sets the file's length and the position to length; true on success. */
	bool truncate (int64 length);
	bool isEof ();
	void clearError ();
	/** The first error remembered (raw system error number), or its
	 * file-system code. */
	int32 getError (bool raw) const;
	void getErrorText (String& text) const;
	/** The FILE of a buffered stream; null in direct mode or when closed. */
	FILE* getFile () const { return file; }
	int32 getDescriptor () const { return descriptor; }
	int32 getFlags () const { return flags; }
	bool isWriting () const;
	bool isDirect () const;
	void setBlockSize (int32 size) { blockSize = size; }
	int32 getBlockSize () const { return blockSize; }
	/** Bytes preallocated so far in direct mode. */
	int64 getPreallocated () const { return preallocated; }

private:
	enum LastOperation : int32
	{
		kNone = -1,
		kRead = 1,
		kWrite = 2,
	};

	// The listener's accounting of a transfer; false when it cancelled.
	bool account (int64 count);
	void rememberError ();
	// Remembers a system error number unless an error is remembered already.
	void rememberErrno (int number);

	FPath* path = nullptr;
	int32 flags;
	int32 error = 0;
	int32 blockSize = 0;
	FILE* file = nullptr;
	int32 lastOperation = kNone;
	int32 descriptor = -1;
	int64 position = 0;
	int64 preallocated = 0;
	UProgressHook* listener = nullptr;
};
