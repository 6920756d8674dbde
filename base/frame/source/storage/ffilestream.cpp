#include "storage/ffilestream.h"

#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "storage/sysfiles.h"
#include "storage/uprogresshook.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Created by name it is a closed stream with flags 0. (Spelled out: the
// object has several FUnknown faces; the registry's is the object's own.)
MetaClass FFileStream::metaClass (
    "FFileStream", [] () -> FUnknown* { return static_cast<FObject*> (new FFileStream); }, nullptr,
    &FStream::metaClass, 0);

FFileStream::FFileStream (int32 flags) : flags (flags) {}

FFileStream::FFileStream (const FFileStream& other) : FStream (other), ISizeableStream (), flags (other.flags) {}

FFileStream::~FFileStream ()
{
	close ();
	if (path)
		path->release ();
}

tresult FFileStream::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == ISizeableStream::iid)
	{
		addRef ();
		*obj = static_cast<ISizeableStream*> (this);
		return kResultOk;
	}
	return FStream::queryInterface (_iid, obj);
}

void FFileStream::attachFile (FILE* newFile)
{
	file = newFile;
	descriptor = -1;
	lastOperation = kNone;
}

void FFileStream::attachDescriptor (int newDescriptor)
{
	descriptor = newDescriptor;
	file = nullptr;
	position = 0;
	preallocated = 0;
}

void FFileStream::setPath (FPath* newPath)
{
	if (newPath)
	{
		newPath->addRef ();
		setFileType (newPath->getStoredFileType ());
	}
	if (path)
		path->release ();
	path = newPath;
}

bool FFileStream::isWriting () const
{
	return (flags & (kStreamWrite | kStreamReadWrite)) != 0;
}

bool FFileStream::isDirect () const
{
	return descriptor >= 0;
}

bool FFileStream::close ()
{
	bool wasOpen = isOpen ();
	bool closed = true;
	if (descriptor >= 0)
	{
		// Space preallocated past the end goes back: the file cut at its size.
		if (preallocated > 0 && isWriting ())
		{
			const off_t end = ::lseek (descriptor, 0, SEEK_END);
			if (end >= 0 && ::ftruncate (descriptor, end) != 0)
				rememberErrno (errno);
		}
		closed = ::close (descriptor) == 0;
	}
	else if (file)
		closed = std::fclose (file) == 0; // writes out the buffer: the last chance to see a full disk
	if (!closed)
		rememberErrno (errno);
	descriptor = -1;
	file = nullptr;
	lastOperation = kNone;
	if (wasOpen && isWriting () && path)
		FNFileSystem::instance ().notifyChange (FNFileSystem::kChangeCreated, path, nullptr);
	return wasOpen && closed;
}

// ---- progress ----

bool FFileStream::account (int64 count)
{
	if (!listener)
		return true;
	if (listener->isCanceled ())
		return false;
	listener->setValue ((int32)(listener->getValue () + count));
	return true;
}

void FFileStream::rememberError ()
{
	if (file && std::ferror (file))
		rememberErrno (errno);
}

void FFileStream::rememberErrno (int number)
{
	if (error == 0)
		error = number != 0 ? number : EIO;
}

// ---- transfer ----

int64 FFileStream::readRaw (void* buffer, int64 count)
{
	if (!isOpen ())
		return 0;
	if (!account (count))
		return -1;
	if (count <= 0)
		return 0;
	if (descriptor >= 0)
	{
		ssize_t n = ::read (descriptor, buffer, (size_t)count);
		if (n > 0)
			position += n;
		else if (n < 0)
			rememberErrno (errno);
		// Direct readers keep their own blocks: what they read leaves the
		// system cache again.
		if ((flags & kStreamDirect) && n > 0)
			SysFiles::dropCache (descriptor, position - n, n);
		return n;
	}
	if (lastOperation == kWrite)
		::fseeko (file, ::ftello (file), SEEK_SET);
	size_t n = std::fread (buffer, 1, (size_t)count, file);
	rememberError ();
	lastOperation = kRead;
	return (int64)n;
}

int64 FFileStream::writeRaw (const void* buffer, int64 count)
{
	if (!isOpen ())
		return 0;
	if (!account (count))
		return -1;
	if (count <= 0)
		return 0;
	if (descriptor >= 0)
	{
		bool direct = (flags & kStreamDirect) != 0;
		if (direct && position + count > preallocated)
		{
			// A refusal adds nothing; the write itself tells whether space ran out.
			if (SysFiles::preallocate (descriptor, preallocated, kPreallocationStep) == 0)
				preallocated += kPreallocationStep;
		}
		ssize_t n = ::write (descriptor, buffer, (size_t)count);
		if (n > 0)
			position += n;
		else if (n < 0)
			rememberErrno (errno);
		if (direct && n > 0)
		{
			// Data the system could not sync is not on the disk: the write failed.
			if (::fsync (descriptor) != 0)
			{
				rememberErrno (errno);
				return -1;
			}
			SysFiles::dropCache (descriptor);
		}
		return n;
	}
	if (lastOperation == kRead)
		::fseeko (file, ::ftello (file), SEEK_SET);
	size_t n = std::fwrite (buffer, 1, (size_t)count, file);
	rememberError ();
	lastOperation = kWrite;
	return (int64)n;
}

int64 FFileStream::seek (int64 offset, int32 mode)
{
	if (!isOpen ())
		return -1;
	int whence = mode == 1 ? SEEK_CUR : (mode == 2 ? SEEK_END : SEEK_SET);
	if (listener)
	{
		if (mode == 0)
			listener->setValue ((int32)offset);
		else if (mode == 1)
			listener->setValue ((int32)(listener->getValue () + offset));
	}
	if (descriptor >= 0)
	{
		position = ::lseek (descriptor, offset, whence);
		return position;
	}
	lastOperation = kNone;
	if (::fseeko (file, offset, whence) != 0)
	{
		rememberError (); // the buffer could not be written out (and is gone)
		return -1;
	}
	return tell ();
}

int64 FFileStream::tell ()
{
	if (descriptor >= 0)
		return ::lseek (descriptor, 0, SEEK_CUR);
	if (file)
		return ::ftello (file);
	return -1;
}

void FFileStream::rewind ()
{
	if (listener)
		listener->setValue (0);
	if (descriptor >= 0)
		position = ::lseek (descriptor, 0, SEEK_SET);
	else if (file)
	{
		// rewind () clears the error indicator of a failed write-out, whose
		// data the C library has dropped: position by hand so it is kept.
		if (::fseeko (file, 0, SEEK_SET) != 0)
			rememberError ();
		std::clearerr (file);
		lastOperation = kNone;
	}
}

void FFileStream::flush ()
{
	if (file && isWriting ())
	{
		std::fflush (file);
		rememberError ();
		lastOperation = kNone;
	}
}

bool FFileStream::sync ()
{
	if (!isOpen () || !isWriting ())
		return false;
	flush ();
	int target = file ? ::fileno (file) : descriptor;
	if (!isOk ())
		return false;
	if (::fdatasync (target) != 0)
	{
		rememberErrno (errno);
		return false;
	}
	return true;
}

bool FFileStream::startWriteBack ()
{
	if (!isOpen () || !isWriting ())
		return false;
	flush ();
	if (!isOk ())
		return false;
	// Only a hint: a system that refuses it leaves the write-out to sync.
	SysFiles::startWriteBack (file ? ::fileno (file) : descriptor);
	return true;
}

// ---- size ----

int64 FFileStream::getSize ()
{
	if (descriptor >= 0)
	{
		off_t here = ::lseek (descriptor, 0, SEEK_CUR);
		off_t end = ::lseek (descriptor, 0, SEEK_END);
		::lseek (descriptor, here, SEEK_SET);
		return end < 0 ? 0 : (int64)end;
	}
	if (file)
	{
		off_t here = ::ftello (file);
		if (::fseeko (file, 0, SEEK_END) != 0)
			rememberError (); // pending data could not be written out
		off_t end = ::ftello (file);
		::fseeko (file, here, SEEK_SET);
		lastOperation = kNone;
		return end < 0 ? 0 : (int64)end;
	}
	return 0;
}

tresult FFileStream::getStreamSize (int64* size)
{
	if (size)
		*size = getSize ();
	return kResultOk;
}

bool FFileStream::truncate (int64 length)
{
	if (!isOpen () || length < 0)
		return false;
	if (file)
	{
		lastOperation = kNone;
		// Buffered data that cannot be written out would be lost: no cut then.
		if (std::fflush (file) != 0)
		{
			rememberError ();
			return false;
		}
		if (::ftruncate (::fileno (file), length) != 0)
			return false;
		return ::fseeko (file, length, SEEK_SET) == 0;
	}
	if (::ftruncate (descriptor, length) != 0)
		return false;
	position = ::lseek (descriptor, length, SEEK_SET);
	return position == length;
}

tresult FFileStream::setStreamSize (int64 size)
{
	return truncate (size) ? kResultOk : kOutOfMemory; // code 4, as the memory stream answers
}

bool FFileStream::isEof ()
{
	if (descriptor >= 0)
	{
		struct stat info;
		off_t here = ::lseek (descriptor, 0, SEEK_CUR);
		return ::fstat (descriptor, &info) == 0 && here == info.st_size;
	}
	return !file || std::feof (file);
}

void FFileStream::clearError ()
{
	error = 0;
	if (file)
		std::clearerr (file);
}

int32 FFileStream::getError (bool raw) const
{
	return raw ? error : FNFileSystem::errorCodeFromErrno (error);
}

void FFileStream::getErrorText (String& text) const
{
	FNFileSystem::getErrorText (error, text);
}
