// File-change notification on Linux: one inotify instance and a wake pipe
// under poll. Regular files are reported when written and closed (creation
// and every single write are left out, so a file written by anyone is
// reported once); other entries when created. A move inside the watched
// folders arrives as a "from" and a "to" event with one cookie: the two
// become one rename.
#include "storage/sysmonitor.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace SysMonitor {

struct Queue
{
	int notify = -1;
	int wakeRead = -1;
	int wakeWrite = -1;
};

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF;

void translate (const inotify_event& raw, std::vector<Event>& events, std::vector<std::pair<uint32_t, size_t>>& moves)
{
	Event event;
	event.watch = raw.wd;
	if (raw.len > 0)
		event.name = raw.name;
	uint32_t m = raw.mask;
	if (m & IN_IGNORED)
		event.kind = kWatchEnded;
	else if (m & (IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF))
		event.kind = kRemoved;
	else if (m & IN_MOVED_FROM)
	{
		event.kind = kRemoved; // until its other half comes
		moves.emplace_back (raw.cookie, events.size ());
	}
	else if (m & IN_MOVED_TO)
	{
		for (auto it = moves.begin (); it != moves.end (); ++it)
			if (it->first == raw.cookie)
			{
				Event& from = events[it->second];
				from.kind = kRenamed;
				from.oldWatch = from.watch;
				from.oldName = from.name;
				from.watch = raw.wd;
				from.name = event.name;
				moves.erase (it);
				return;
			}
		event.kind = kWritten;
	}
	else if (m & IN_CLOSE_WRITE)
		event.kind = kWritten;
	else if (m & IN_CREATE)
	{
		// A new regular file is reported when it is closed after writing.
		if (!(m & IN_ISDIR) && raw.len > 0)
			return;
		event.kind = kWritten;
	}
	else if (m & IN_ATTRIB)
		event.kind = kModified;
	else
		return;
	events.push_back (std::move (event));
}

} // namespace

Queue* create ()
{
	auto* queue = new Queue;
	int pipeEnds[2] = {-1, -1};
	queue->notify = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
	if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0)
	{
		queue->wakeRead = pipeEnds[0];
		queue->wakeWrite = pipeEnds[1];
	}
	if (queue->notify < 0 || queue->wakeRead < 0)
	{
		destroy (queue);
		return nullptr;
	}
	return queue;
}

void destroy (Queue* queue)
{
	if (!queue)
		return;
	for (int descriptor : {queue->notify, queue->wakeRead, queue->wakeWrite})
		if (descriptor >= 0)
			::close (descriptor);
	delete queue;
}

int32 addWatch (Queue* queue, const char8* path)
{
	if (!queue || !path || !path[0])
		return -1;
	return ::inotify_add_watch (queue->notify, path, kMask);
}

bool removeWatch (Queue* queue, int32 watch)
{
	return queue && watch >= 0 && ::inotify_rm_watch (queue->notify, watch) == 0;
}

bool wake (Queue* queue, char8 command)
{
	if (!queue)
		return false;
	ssize_t written;
	do
		written = ::write (queue->wakeWrite, &command, 1);
	while (written < 0 && errno == EINTR);
	return written == 1;
}

bool wait (Queue* queue, std::vector<Event>& events, std::string& commands)
{
	events.clear ();
	if (!queue)
		return false;
	pollfd descriptors[2] = {{queue->notify, POLLIN, 0}, {queue->wakeRead, POLLIN, 0}};
	int ready;
	do
		ready = ::poll (descriptors, 2, -1);
	while (ready < 0 && errno == EINTR);
	if (ready < 0)
		return false;
	char8 bytes[64];
	for (ssize_t n; (n = ::read (queue->wakeRead, bytes, sizeof (bytes))) > 0;)
		commands.append (bytes, (size_t)n);
	alignas (inotify_event) char buffer[64 * 1024];
	std::vector<std::pair<uint32_t, size_t>> moves;
	for (ssize_t n; (n = ::read (queue->notify, buffer, sizeof (buffer))) > 0;)
		for (ssize_t at = 0; at < n;)
		{
			const auto* raw = reinterpret_cast<const inotify_event*> (buffer + at);
			translate (*raw, events, moves);
			at += (ssize_t)sizeof (inotify_event) + raw->len;
		}
	return true;
}

} // namespace SysMonitor
