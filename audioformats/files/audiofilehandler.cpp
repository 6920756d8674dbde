#include "audioformats/files/audiofilehandler.h"

#include "audioformats/files/audioblockcache.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/archiveobjects.h"
#include "storage/fbufferedstream.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "storage/sysfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DEFINE_ABSTRACT_FCLASS (AudioFileHandler, &CmObject::metaClass, 0);

namespace {

FNFileSystem& fileSystem ()
{
	return FNFileSystem::instance ();
}

std::atomic<AudioFileAccessStream::Reserver> reserverInUse {nullptr};
std::atomic<AudioFileHandler::HeaderRewriteCheck> headerRewriteCheck {nullptr};

} // namespace

AudioAccessStream* AudioFileHandler::openBlockStream (int32 mode)
{
	FPath* path = file->getStreamPath ();
	if (!path)
		return nullptr;
	// Streaming readers read around the system's cache (a raw descriptor
	// whose pages are dropped); the block cache stands in for it.
	bool blockWise = (mode & kAudioOpenUncachedBit) && !(mode & (kAudioOpenWriteBit | 0x08));
	FStream* stream = fileSystem ().openStream (*path, blockWise ? mode : mode & ~kAudioOpenUncachedBit, nullptr);
	if (!stream)
		return nullptr;
	if (fileSystem ().getStreamSize (stream) <= 0)
	{
		fileSystem ().closeStream (stream);
		return nullptr;
	}
	AudioFileAccessStream* access =
	    blockWise ? new AudioBlockAccessStream (file, stream) : new AudioFileAccessStream (file, stream);
	// Both start at the first frame, not at the first byte of the header.
	access->seek (0);
	return access;
}

AudioAccessStream* AudioFileHandler::openAccessStream (int32 mode)
{
	FPath* path = file->getStreamPath ();
	if (!path)
		return nullptr;
	// A file already at the path is replaced only once the new header
	// stands: the new file is made beside it under a name of its own and
	// takes the path then. A header that cannot be written leaves whatever
	// was there as it was, and removes only what was made here. The caller
	// tells the user (a null stream); the reason stays in the header error.
	const bool replacing = fileSystem ().fileExists (*path);
	IPtr<FPath> made = sharePtr (path);
	if (replacing)
	{
		made = adoptPtr (path->clone ());
		made->setName (String (path->getName ()).append (u".partial"));
	}
	FStream* stream = fileSystem ().createStream (*made, mode & ~kAudioOpenUncachedBit, nullptr);
	if (!stream)
	{
		headerError.assign ("The file could not be created.");
		return nullptr;
	}
	file->getAttributes ().set (AudioKeys::kFrameCount, FVariant (int64 (0)), 2);
	if (!writeHeader (*stream) || (replacing && !fileSystem ().replaceFile (*made, *path)))
	{
		fileSystem ().closeStream (stream);
		fileSystem ().deleteFile (*made);
		headerError.assign ("The file's header could not be written.");
		return nullptr;
	}
	return new AudioFileAccessStream (file, stream);
}

bool AudioFileHandler::readHeader ()
{
	FPath* path = file->getStreamPath ();
	if (!path)
		return false;
	FStream* stream = fileSystem ().openStream (*path, kAudioOpenRead, nullptr);
	if (!stream)
		return false;
	fileLength = fileSystem ().getStreamSize (stream);
	headerError.assign ("");
	bool wasDirty = file->hasStateFlag (AudioFile::kHeaderDirty);
	file->setStateFlag (AudioFile::kReadingHeader, true);
	bool parsed;
	{
		auto* buffered = new FBufferedStream (stream, 1024, false);
		parsed = parseHeader (*buffered);
		buffered->release ();
	}
	file->setStateFlag (AudioFile::kReadingHeader, false);
	if (!parsed)
	{
		file->setStateFlag (AudioFile::kInvalid, true);
		if (headerError.isEmpty ())
			headerError.assign ("The file's header is not understood.");
	}
	fileSystem ().closeStream (stream);
	if (parsed && !wasDirty && file->hasStateFlag (AudioFile::kHeaderDirty))
	{
		finishFile ();
		file->setStateFlag (AudioFile::kHeaderDirty, false);
	}
	return parsed;
}

bool AudioFileHandler::finishFile ()
{
	FPath* path = file->getStreamPath ();
	if (!path)
		return false;
	FStream* stream = fileSystem ().openStream (*path, kAudioOpenReadWrite, nullptr);
	if (!stream)
		return false;
	bool done = checkHeaderRewrite () == 0 && finalizeHeader (*stream);
	return fileSystem ().closeStream (stream) && done;
}

AudioFileHandler::HeaderRewriteCheck AudioFileHandler::setHeaderRewriteCheck (HeaderRewriteCheck check)
{
	return headerRewriteCheck.exchange (check, std::memory_order_acq_rel);
}

int AudioFileHandler::checkHeaderRewrite ()
{
	const HeaderRewriteCheck check = headerRewriteCheck.load (std::memory_order_acquire);
	return check ? check () : 0;
}

void AudioFileHandler::collectStoredAttributes (Dovrel::PAttributes& source)
{
	static const char8* const kKeys[] = {"ChunkBroadast",
	                                     "AudioOriginTime",
	                                     "MediaAuthor",
	                                     "AudioRecordDate",
	                                     "AudioNotes",
	                                     "MediaProjectName",
	                                     "AudioBWFDescription",
	                                     "AudioBWFOrigRef",
	                                     "AudioBWFCodingHistory",
	                                     "AudioFrameSize",
	                                     "AudioByteOrder",
	                                     "AudioFrameFormat",
	                                     "AudioSampleFormat",
	                                     "AudioChannels",
	                                     "AudioSampleSize",
	                                     "AudioSampleRate",
	                                     "MediaFrameCount"};
	Dovrel::PAttributes& own = file->getAttributes ();
	for (const char8* key : kKeys)
	{
		FVariant value;
		int32 flags = 0;
		if (source.get (key, &value) != 0)
			continue;
		source.getFlags (key, &flags);
		if (value.kind () == FVariant::kObject)
		{
			CmObject* cm = value.object ? asCmObject (value.object) : nullptr;
			CmObject* copy = cm ? cm->clone () : nullptr;
			value.clear ();
			if (copy)
				own.set (key, FVariant (static_cast<FUnknown*> (static_cast<FObject*> (copy)), true), flags);
			continue;
		}
		own.set (key, value, flags);
		value.clear ();
	}
}

bool AudioFileHandler::checkRange (int64 offset, int64 size, const char8* what)
{
	if (offset >= 0 && size >= 0 && offset <= fileLength && size <= fileLength - offset)
		return true;
	headerError.format ("The header states %s beyond the end of the file (offset %lld, size %lld, file %lld bytes).",
	                    what ? what : "data", (long long)offset, (long long)size, (long long)fileLength);
	return false;
}

//------------------------------------------------------------------------------------------------

AudioFileAccessStream::AudioFileAccessStream (AudioFile* owner, FStream* byteStream)
: AudioAccessStream (owner), owner (owner), byteStream (byteStream)
{
	if (auto* file = byteStream ? FCast<FFileStream> (byteStream) : nullptr)
		descriptor = file->getFile () ? ::fileno (file->getFile ()) : file->getDescriptor ();
}

AudioFileAccessStream::~AudioFileAccessStream ()
{
	// Callers close first; a stream left open is closed without finishing.
	if (byteStream)
	{
		trimReserved ();
		fileSystem ().closeStream (byteStream);
	}
}

AudioFileAccessStream::Reserver AudioFileAccessStream::setReserver (Reserver reserver)
{
	return reserverInUse.exchange (reserver, std::memory_order_acq_rel);
}

bool AudioFileAccessStream::reserve (int64 end)
{
	if (allocationStep <= 0 || end <= reservedEnd)
		return true;
	if (descriptor < 0)
	{
		allocationStep = 0;
		return true;
	}
	const Reserver hook = reserverInUse.load (std::memory_order_acquire);
	const Reserver reserver = hook ? hook : &SysFiles::preallocate;
	const int64 need = end - reservedEnd;
	int64 step = std::max (allocationStep, need);
	for (;;)
	{
		const int error = reserver (descriptor, reservedEnd, step);
		if (error == 0)
		{
			reservedEnd += step;
			return true;
		}
		if (error == EINTR)
			return true; // the next write tries again
		if (error != ENOSPC && error != EDQUOT && error != EFBIG)
		{
			// A file system that reserves nothing (or not for this file):
			// the take is written plainly from now on, nobody told.
			allocationStep = 0;
			return true;
		}
		if (step <= need)
		{
			// Not even this write's bytes: the disk is full. Nothing of the
			// write goes in, so the header keeps stating whole frames only.
			outOfSpace = true;
			return false;
		}
		// Less room than a step: smaller steps, down to what the write needs.
		step = std::max (need, step / 2);
		allocationStep = step;
	}
}

void AudioFileAccessStream::trimReserved ()
{
	if (reservedEnd <= 0)
		return;
	reservedEnd = 0;
	// Cutting a file at its own size gives back the space reserved behind
	// it (getSize writes out what the stream buffered first).
	if (auto* file = FCast<FFileStream> (byteStream))
		file->truncate (file->getSize ());
	bytePosition = streamPosition = -1;
}

int64 AudioFileAccessStream::frameSize ()
{
	if (knownFrameSize > 0)
		return knownFrameSize;
	int64 size = 0;
	owner->getIntAttribute (AudioKeys::kFrameSize, size);
	knownFrameSize = size > 0 ? size : 0;
	return size;
}

int64 AudioFileAccessStream::dataOffset ()
{
	AudioFileHandler* handler = owner->getHandler ();
	return handler ? handler->getDataOffset () : 0;
}

bool AudioFileAccessStream::syncByteStream ()
{
	if (bytePosition < 0)
	{
		streamPosition = byteStream->tell ();
		bytePosition = streamPosition;
		return bytePosition >= 0;
	}
	if (streamPosition == bytePosition)
		return true;
	int64 result = -1;
	streamPosition = -1;
	if (byteStream->seek (bytePosition, IBStream::kSeekSet, &result) != kResultOk || result != bytePosition)
	{
		bytePosition = -1;
		return false;
	}
	streamPosition = result;
	return true;
}

int32 AudioFileAccessStream::read (int32 count, void* buffer)
{
	int64 f = frameSize ();
	if (!byteStream || count <= 0 || f <= 0)
		return kAudioResultFailed;
	if (bytePosition < 0 && !syncByteStream ())
		return kAudioResultFailed;
	int64 position = (bytePosition - dataOffset ()) / f;
	int64 frames = 0;
	owner->getIntAttribute (AudioKeys::kFrameCount, frames);
	if (frames >= 0 && position + count > frames)
		count = int32 (frames - position);
	if (count <= 0)
		return 0;
	if (int64 (count) * f > 0x7fffffff)
		count = int32 (0x7fffffff / f);
	int64 wanted = int64 (count) * f;
	if (wanted >= kPositionalReadBytes && descriptor >= 0 && !written && bytePosition >= 0)
	{
		// A large block straight from the file at its position: one system
		// call, no copy through the stream's buffer, the stream left alone.
		auto* out = static_cast<uint8*> (buffer);
		int64 got = 0;
		while (got < wanted)
		{
			ssize_t n = ::pread (descriptor, out + got, size_t (wanted - got), off_t (bytePosition + got));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			got += n;
		}
		// Only whole frames move the position (see below).
		bytePosition += got / f * f;
		if (got <= 0)
			return 0;
		return int32 (got / f);
	}
	if (!syncByteStream ())
		return kAudioResultFailed;
	int32 bytes = 0;
	tresult result = byteStream->read (buffer, int32 (wanted), &bytes);
	// A read that ends inside a frame (the file is shorter than its frames,
	// or its writer has put out only part of one) leaves the position before
	// that frame: the next read starts on a frame, not on its tail.
	if (bytes > 0)
	{
		streamPosition = bytePosition + bytes;
		bytePosition += bytes / f * f;
	}
	else
		bytePosition = streamPosition = -1;
	if (result != kResultOk && bytes <= 0)
		return bytes < 0 ? kAudioResultFailed : 0;
	return bytes > 0 ? int32 (bytes / f) : bytes;
}

int32 AudioFileAccessStream::write (int32 count, const void* buffer)
{
	int64 f = frameSize ();
	if (!byteStream || count <= 0 || f <= 0 || int64 (count) * f > 0x7fffffff)
		return kAudioResultFailed;
	if (!syncByteStream () || !reserve (bytePosition + int64 (count) * f))
		return kAudioResultFailed;
	const int64 start = bytePosition;
	const int64 wanted = int64 (count) * f;
	int32 bytes = 0;
	tresult result = byteStream->write (buffer, int32 (wanted), &bytes);
	const bool whole = result == kResultOk && bytes >= wanted;
	bytePosition = streamPosition = whole ? bytePosition + bytes : -1;
	if (!whole)
	{
		// A write that failed (a full disk) says nothing reliable of what
		// reached the file: the C library may have put part of it out before
		// the failure, and dropped what it buffered. What the file holds
		// from the write's start on counts, in whole frames.
		writeFailed = true;
		noteRefusedSpace ();
		const int64 held = heldBytes ();
		bytes = int32 (std::clamp<int64> (held - start, 0, wanted) / f * f);
		// A write at the samples' end: frames counted before it that never
		// left the buffer are gone as well.
		int64 frames = 0;
		owner->getIntAttribute (AudioKeys::kFrameCount, frames);
		if (held >= dataOffset () && start + wanted >= dataOffset () + frames * f)
		{
			written = written || held > start;
			owner->setFrameCount ((std::min (held, start + wanted) - dataOffset ()) / f);
		}
		return bytes > 0 ? int32 (bytes / f) : kAudioResultFailed;
	}
	if (bytes > 0)
	{
		written = true;
		// Count only whole frames that reached the file, so what was
		// written before a failure stays readable.
		if (const int64 position = tell (); position >= 0)
			owner->raiseFrameCount (position);
	}
	return int32 (bytes / f);
}

bool AudioFileAccessStream::isNameRemoved () const
{
	struct stat status {};
	return descriptor >= 0 && ::fstat (descriptor, &status) == 0 && status.st_nlink == 0;
}

int32 AudioFileAccessStream::duplicateDescriptor () const
{
	return descriptor >= 0 ? ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0) : -1;
}

void AudioFileAccessStream::noteRefusedSpace ()
{
	// A file system that reserves nothing (tmpfs, or reserving turned off)
	// tells a full disk only through the write or the flush that failed.
	// A file size limit (EFBIG) is no full disk: it stays a write error.
	if (auto* file = FCast<FFileStream> (byteStream))
		if (const int32 error = file->getError (true); error == ENOSPC || error == EDQUOT)
			outOfSpace = true;
}

int64 AudioFileAccessStream::heldBytes ()
{
	// The size after what the stream buffered went out (or was dropped).
	auto* file = FCast<FFileStream> (byteStream);
	return file ? file->getSize () : -1;
}

int64 AudioFileAccessStream::seek (int64 frame)
{
	if (!byteStream || frame < 0)
		return kAudioResultFailed;
	// The byte stream follows when it is next used: a seek costs nothing,
	// and one to where the stream stands keeps what it buffered.
	bytePosition = frame * frameSize () + dataOffset ();
	return frame;
}

int64 AudioFileAccessStream::tell ()
{
	int64 f = frameSize ();
	if (!byteStream || f <= 0)
		return kAudioResultFailed;
	if (bytePosition < 0 && !syncByteStream ())
		return kAudioResultFailed;
	return (bytePosition - dataOffset ()) / f;
}

namespace {

// Everything written so far handed to the system and (with sync) put on the disk.
bool syncBytes (FStream* stream, bool sync)
{
	if (auto* file = FCast<FFileStream> (stream); file && sync)
		return file->sync ();
	stream->flush ();
	return stream->isOk ();
}

} // namespace

int64 AudioFileAccessStream::refresh (bool sync)
{
	AudioFileHandler* handler = owner->getHandler ();
	if (!handler || !byteStream || !syncByteStream ())
		return -1;
	int64 position = bytePosition;
	int64 frames = 0;
	owner->getIntAttribute (AudioKeys::kFrameCount, frames);
	// The samples reach the disk before the header states them: the header
	// never claims a frame that a crash could still take away. The header
	// itself goes to the system only; it reaches the disk with the next
	// refresh's samples (or the system's own write-back), so one sync per
	// refresh keeps every header on the disk behind the samples it states.
	bool ok = syncBytes (byteStream, sync);
	if (ok && written)
		ok = AudioFileHandler::checkHeaderRewrite () == 0 && handler->refreshHeader (*byteStream) &&
		     syncBytes (byteStream, false);
	ok = byteStream->seek (position, IBStream::kSeekSet) == position && ok;
	if (!ok)
		noteRefusedSpace ();
	bytePosition = streamPosition = ok ? position : -1;
	return ok ? frames : -1;
}

bool AudioFileAccessStream::startWriteBack ()
{
	if (!byteStream || !syncByteStream ())
		return false;
	if (auto* file = FCast<FFileStream> (byteStream))
		return file->startWriteBack ();
	byteStream->flush ();
	return byteStream->isOk ();
}

bool AudioFileAccessStream::truncate (int64 frames)
{
	auto* file = byteStream ? FCast<FFileStream> (byteStream) : nullptr;
	const int64 f = frameSize ();
	int64 count = 0;
	owner->getIntAttribute (AudioKeys::kFrameCount, count);
	if (!file || f <= 0 || frames < 0 || frames > count)
		return false;
	if (frames == count)
		return true;
	// Only samples at the file's end are cut: no chunk behind them is lost
	// (getSize writes out what the stream buffered first). Odd sample data
	// may have its pad byte behind it (a header refresh writes one, so that
	// chunks after it stay found): it belongs to the samples, and closing
	// the file writes it again where the cut leaves the data odd.
	const int64 end = dataOffset () + count * f;
	const int64 size = file->getSize ();
	const bool padded = size == end + 1 && ((count * f) & 1) != 0;
	if ((size != end && !padded) || !file->truncate (dataOffset () + frames * f))
	{
		bytePosition = streamPosition = -1;
		return false;
	}
	owner->setFrameCount (frames);
	bytePosition = streamPosition = dataOffset () + frames * f;
	// The cut gave back whatever was reserved behind the new end as well.
	reservedEnd = std::min (reservedEnd, bytePosition);
	return true;
}

bool AudioFileAccessStream::close ()
{
	if (!byteStream)
		return true;
	bool ok = true;
	if (written)
	{
		// A write that failed (full disk) may have left buffered frames
		// unwritten: the header states only the whole frames on disk, so
		// everything before the failure stays readable.
		int64 size = fileSystem ().getStreamSize (byteStream);
		int64 f = frameSize ();
		int64 frames = 0;
		owner->getIntAttribute (AudioKeys::kFrameCount, frames);
		if (size > 0 && f > 0 && frames > (size - dataOffset ()) / f)
		{
			owner->setFrameCount ((size - dataOffset ()) / f);
			frames = (size - dataOffset ()) / f;
			ok = false;
		}
		// After a failed write the samples may end in part of a frame: it
		// is cut off, so the data the header states is all the file holds
		// (the header's trailing chunks then go where the frames end).
		const int64 end = dataOffset () + frames * f;
		if (writeFailed && f > 0 && size > end && size < end + f)
			if (auto* file = FCast<FFileStream> (byteStream); !file || !file->truncate (end))
				ok = false;
		AudioFileHandler* handler = owner->getHandler ();
		// The header written now states every attribute the file holds: its
		// mark goes, taken before the write so that an edit marked meanwhile
		// keeps it; a header not written leaves the mark set.
		owner->setStateFlag (AudioFile::kHeaderDirty, false);
		ok = handler && AudioFileHandler::checkHeaderRewrite () == 0 && handler->finalizeHeader (*byteStream) && ok;
		if (!ok)
			owner->setStateFlag (AudioFile::kHeaderDirty, true);
	}
	// The finished header's trailing chunks went into the reserved space;
	// what is left of it goes back to the disk.
	trimReserved ();
	ok = fileSystem ().closeStream (byteStream) && ok;
	byteStream = nullptr;
	return ok;
}
