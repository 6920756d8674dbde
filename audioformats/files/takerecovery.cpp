#include "audioformats/files/takerecovery.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/broadcastchunk.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int64 restateInterruptedTake (const std::string& path)
{
	return restateInterruptedTake (path, nullptr);
}

int64 restateInterruptedTake (const std::string& path, bool* finished, const CmTime* originated)
{
	return restateInterruptedTake (path, finished, originated, nullptr);
}

int64 restateInterruptedTake (const std::string& path, bool* finished, const CmTime* originated, bool* rewritten,
                              uint32 clock)
{
	if (finished)
		*finished = false;
	if (rewritten)
		*rewritten = false;
	String wide;
	if (!wide.assignUtf8 (path.c_str ()))
		return -1;
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (native.get ()));
	if (!file->ensureHeader () || !file->getHandler ())
		return -1;
	const int64 stated = file->getFrameCount ();
	// A finished take is whole: its iXML is written when it is finished
	// (and a file finished elsewhere may keep chunks behind its samples).
	int64 iXml = 0;
	if (file->getIntAttribute (AudioKeys::kChunkIXML, iXml) && iXml != 0)
	{
		if (finished)
			*finished = true;
		return stated;
	}
	std::error_code error;
	const int64 bytes = int64 (std::filesystem::file_size (path, error));
	const int64 frameBytes = file->getFrameSize ();
	const int64 dataOffset = file->getHandler ()->getDataOffset ();
	if (error || frameBytes <= 0 || dataOffset <= 0 || bytes < dataOffset)
		return stated;
	const int64 held = (bytes - dataOffset) / frameBytes;
	// The last refresh may already state every frame on disk (the kill came
	// right after it): the take is still unfinished, without its iXML.
	if (held != stated)
		file->setFrameCount (held);
	// Finished as the writer would have finished it: with its iXML, and
	// stamped with when it began (the header on the disk is the one the
	// file was made with, maybe minutes before: a refresh moves only sizes).
	if (originated)
		setBroadcastRecordMoment (&file->getAttributes (), *originated, clock);
	file->setChunkEnabled ("IXML", true);
	if (!file->finishIfDirty (true))
		return stated;
	if (finished)
		*finished = true;
	if (rewritten)
		*rewritten = true;
	// The writer reserved space behind the frames that a kill left taken:
	// the file cut at its own size gives it back.
	const uintmax_t size = std::filesystem::file_size (path, error);
	if (!error)
		std::filesystem::resize_file (path, size, error);
	return held;
}

namespace {

/** Copies every byte of in to out from the start: in the kernel where the
 * file system can (copy_file_range: no buffer through this process, and
 * a file system that shares extents needs no room for them), else read and
 * written. False when a read or a write failed. */
bool copyWholeFile (int in, int out, std::atomic<int64>* copied)
{
	off_t from = 0, to = 0;
	// In steps of 64 MiB where the bytes copied are told (a progress),
	// else of 1 GiB.
	const size_t step = copied ? size_t (64) << 20 : size_t (1) << 30;
	for (;;)
	{
		const ssize_t n = ::copy_file_range (in, &from, out, &to, step, 0);
		if (n > 0 && copied)
			copied->fetch_add (n, std::memory_order_relaxed);
		if (n > 0)
			continue;
		if (n == 0)
			return true;
		if (errno == EINTR)
			continue;
		// Two file systems, or one that cannot: the rest the plain way.
		if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
			return false;
		break;
	}
	std::vector<char> buffer (size_t (1) << 20);
	for (off_t at = from;;)
	{
		const ssize_t got = ::pread (in, buffer.data (), buffer.size (), at);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return got == 0;
		for (ssize_t put = 0; put < got;)
		{
			const ssize_t n = ::pwrite (out, buffer.data () + put, size_t (got - put), at + put);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			put += n;
		}
		at += got;
		if (copied)
			copied->fetch_add (got, std::memory_order_relaxed);
	}
}

} // namespace

bool rewriteRemovedTake (int32 descriptor, const std::string& path, bool* noRoom, std::atomic<int64>* copied)
{
	if (noRoom)
		*noRoom = false;
	struct stat status {};
	if (descriptor < 0 || path.empty () || ::fstat (descriptor, &status) != 0)
		return false;
	// The folders the take lay in are made again; a file that took the name
	// meanwhile stays as it is (O_EXCL): nothing is written over.
	std::error_code error;
	const std::filesystem::path folder = std::filesystem::path (path).parent_path ();
	std::filesystem::create_directories (folder, error);
	if (!std::filesystem::is_directory (folder, error))
		return false; // a file took the folder's name: no room would help
	// The room the copy needs is asked first: a volume without it is told
	// before anything is written (the bytes stay where the descriptor
	// reaches them).
	struct statvfs volume {};
	if (::statvfs (folder.c_str (), &volume) == 0 &&
	    uint64 (volume.f_bavail) * uint64 (volume.f_frsize) < uint64 (status.st_size))
	{
		if (noRoom)
			*noRoom = true;
		return false;
	}
	const int out = ::open (path.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (out < 0)
		return false;
	bool ok = copyWholeFile (descriptor, out, copied);
	if (!ok && noRoom && (errno == ENOSPC || errno == EDQUOT))
		*noRoom = true;
	ok = ::fsync (out) == 0 && ok;
	ok = ::close (out) == 0 && ok;
	if (!ok)
		std::filesystem::remove (path, error); // no part of a take under its name
	return ok;
}
