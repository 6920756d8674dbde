// Lock files on Linux: flock on a file opened with O_CREAT and O_NOFOLLOW.
// The kernel lets go of the lock when its process ends, however it ends; a
// holder removes the file while still holding it, so a taker that opened the
// file just before checks after locking that the name still leads to the
// file it locked, and else starts again with the new one.
#include "storage/sysfilelock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SysFileLock {

namespace {

// A file system that keeps no flock locks answers one of these.
bool locksUnsupported (int error)
{
	return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

void readHolder (int descriptor, Holder& holder)
{
	holder = Holder ();
	char text[320] = {};
	const ssize_t n = ::pread (descriptor, text, sizeof (text) - 1, 0);
	if (n > 0)
		parseHolder (text, int32 (n), holder);
}

void ownHost (char8* host, size_t size)
{
	if (::gethostname (host, size) != 0)
		host[0] = 0;
	host[size - 1] = 0;
}

// Without flock: the file's holder counts while its process runs here (or
// when it is on another host, where we cannot tell).
bool holderRuns (const Holder& holder)
{
	if (holder.pid <= 0 || holder.pid == int32 (::getpid ()))
		return false;
	char8 host[sizeof (holder.host)] = {};
	ownHost (host, sizeof (host));
	if (std::strcmp (host, holder.host) != 0)
		return true;
	return ::kill (pid_t (holder.pid), 0) == 0 || errno == EPERM;
}

int writeOwn (int descriptor)
{
	char8 host[256] = {};
	ownHost (host, sizeof (host));
	char text[320];
	const int length = std::snprintf (text, sizeof (text), "%d %s\n", int (::getpid ()), host);
	if (length <= 0 || ::ftruncate (descriptor, 0) != 0)
		return errno ? errno : EIO;
	const ssize_t written = ::pwrite (descriptor, text, size_t (length), 0);
	return written == length ? 0 : (errno ? errno : EIO);
}

} // namespace

bool parseHolder (const char8* bytes, int32 size, Holder& holder)
{
	holder = Holder ();
	if (!bytes || size <= 0)
		return false;
	char text[320] = {};
	std::memcpy (text, bytes, size_t (std::min<int32> (size, int32 (sizeof (text)) - 1)));
	// "<pid> <host>\n"; anything else names nobody.
	const char* at = text;
	if (*at < '0' || *at > '9')
		return false;
	long pid = 0;
	while (*at >= '0' && *at <= '9')
	{
		pid = pid * 10 + (*at++ - '0');
		if (pid > 0x7FFFFFFF)
			return false;
	}
	if (pid <= 0 || (*at != ' ' && *at != '\n' && *at != 0))
		return false;
	holder.pid = int32 (pid);
	while (*at == ' ')
		at++;
	size_t length = std::strcspn (at, "\r\n");
	if (length >= sizeof (holder.host))
		length = sizeof (holder.host) - 1;
	std::memcpy (holder.host, at, length);
	holder.host[length] = 0;
	return true;
}

Result take (const char8* path, int32& handle, Holder& holder, int32& error)
{
	handle = -1;
	error = 0;
	holder = Holder ();
	if (!path || !*path)
	{
		error = EINVAL;
		return kFailed;
	}
	// A few rounds: each one lost to a holder that removed the file between
	// our open and our lock.
	for (int round = 0; round < 8; round++)
	{
		const int descriptor = ::open (path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
		if (descriptor < 0)
		{
			error = errno;
			return kFailed;
		}
		bool locked = true;
		if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
		{
			const int fault = errno;
			if (fault == EWOULDBLOCK)
			{
				readHolder (descriptor, holder);
				::close (descriptor);
				return kHeld;
			}
			if (!locksUnsupported (fault))
			{
				::close (descriptor);
				error = fault;
				return kFailed;
			}
			locked = false;
		}
		struct stat opened = {};
		struct stat named = {};
		if (::fstat (descriptor, &opened) != 0 || ::lstat (path, &named) != 0 || opened.st_dev != named.st_dev ||
		    opened.st_ino != named.st_ino)
		{
			::close (descriptor);
			continue;
		}
		if (!locked)
		{
			readHolder (descriptor, holder);
			if (holderRuns (holder))
			{
				::close (descriptor);
				return kHeld;
			}
			holder = Holder ();
		}
		if (const int fault = writeOwn (descriptor); fault != 0)
		{
			::close (descriptor);
			error = fault;
			return kFailed;
		}
		handle = int32 (descriptor);
		return kTaken;
	}
	error = EAGAIN;
	return kFailed;
}

void release (const char8* path, int32 handle)
{
	if (handle < 0)
		return;
	if (path && *path)
	{
		// Only the file we hold goes: another may stand under the name by now
		// (the folder moved, or the file was removed and taken by another).
		struct stat opened = {};
		struct stat named = {};
		if (::fstat (handle, &opened) == 0 && ::lstat (path, &named) == 0 && opened.st_dev == named.st_dev &&
		    opened.st_ino == named.st_ino)
			::unlink (path);
	}
	::close (handle);
}

} // namespace SysFileLock
