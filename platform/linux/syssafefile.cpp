// Settings and archive files on Linux: a temporary file created exclusively
// beside the target, written with every write checked, fsync'ed and renamed
// over the target (rename is atomic within a folder), then the folder synced
// so that the rename itself survives a crash.
#include "storage/syssafefile.h"

#include "core/buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SysSafeFile {

namespace {

int32 writeAll (int descriptor, const uint8* bytes, int64 size)
{
	while (size > 0)
	{
		ssize_t n = ::write (descriptor, bytes, (size_t)size);
		if (n < 0)
		{
			if (errno == EINTR)
				continue;
			return errno;
		}
		if (n == 0)
			return EIO;
		bytes += n;
		size -= n;
	}
	return 0;
}

std::string folderOf (const std::string& path)
{
	size_t slash = path.rfind ('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr (0, slash);
}

void syncFolder (const std::string& folder)
{
	int descriptor = ::open (folder.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (descriptor >= 0)
	{
		::fsync (descriptor);
		::close (descriptor);
	}
}

} // namespace

int32 replaceContents (const char8* path, const void* bytes, int64 size, uint32 mode)
{
	if (!path || !*path || size < 0 || (size > 0 && !bytes))
		return EINVAL;
	const std::string target (path);
	const std::string temporary = target + ".tmp";
	// A temporary file left by an interrupted save is stale: start afresh.
	::unlink (temporary.c_str ());
	int descriptor = ::open (temporary.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, (mode_t)mode);
	if (descriptor < 0)
		return errno;
	int32 error = writeAll (descriptor, static_cast<const uint8*> (bytes), size);
	if (error == 0 && ::fsync (descriptor) != 0)
		error = errno;
	if (::close (descriptor) != 0 && error == 0)
		error = errno;
	if (error == 0 && ::rename (temporary.c_str (), target.c_str ()) != 0)
		error = errno;
	if (error != 0)
	{
		::unlink (temporary.c_str ());
		return error;
	}
	syncFolder (folderOf (target));
	return 0;
}

int32 readContents (const char8* path, Buffer& contents)
{
	contents.setFillSize (0);
	int descriptor = ::open (path, O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return errno;
	int32 error = 0;
	struct stat info;
	if (::fstat (descriptor, &info) != 0)
		error = errno;
	else if (!S_ISREG (info.st_mode))
		error = EISDIR;
	uint8 chunk[16384];
	while (error == 0)
	{
		ssize_t n = ::read (descriptor, chunk, sizeof (chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			error = errno;
		else if (n == 0)
			break;
		else if (!contents.put (chunk, (uint32)n))
			error = ENOMEM;
	}
	::close (descriptor);
	return error;
}

bool exists (const char8* path)
{
	struct stat info;
	return path && ::lstat (path, &info) == 0;
}

int32 remove (const char8* path)
{
	return ::unlink (path) == 0 ? 0 : errno;
}

int32 rename (const char8* from, const char8* to)
{
	return ::rename (from, to) == 0 ? 0 : errno;
}

int32 makeFolders (const char8* path, uint32 mode)
{
	if (!path || !*path)
		return EINVAL;
	std::string folder (path);
	for (size_t at = 1; at <= folder.size (); at++)
	{
		if (at < folder.size () && folder[at] != '/')
			continue;
		std::string part = folder.substr (0, at);
		if (::mkdir (part.c_str (), (mode_t)mode) != 0 && errno != EEXIST)
			return errno;
	}
	struct stat info;
	if (::stat (path, &info) != 0)
		return errno;
	return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
}

} // namespace SysSafeFile
