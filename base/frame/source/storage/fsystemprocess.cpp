#include "storage/fsystemprocess.h"

#include "core/flock.h"
#include "core/fstring.h"
#include "core/fthread.h"
#include "core/sysdynlib.h"
#include "objects/tlinkedlist.h"
#include "storage/sysprocess.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <vector>

DEFINE_FCLASS (FSystemProcess, &CmObject::metaClass, 0);

/** The one thread that looks at watched processes five times a second and
 * ends itself once nothing is left to watch. It holds a reference to itself
 * while it runs. */
class FSystemProcess::MonitorThread : public FThread, public FObject
{
public:
	DECLARE_FCLASS (MonitorThread, FObject)

	MonitorThread () : FThread ("FSystemProcess Monitor Thread") { priority = 0; }
	~MonitorThread () override;
	int32 run () override;
};

namespace {

// The watch state. Made on first use and never destroyed: a monitor thread
// may still look at it while the process exits.
struct WatchState
{
	FLock lock{"FSystemProcess watch lock"};
	TLinkedList<FSystemProcess*> watched;
	FSystemProcess::MonitorThread* monitor = nullptr;
};

WatchState& watchState ()
{
	static WatchState* state = new WatchState;
	return *state;
}

constexpr int32 kMonitorIntervalMs = 200;

} // namespace

FSystemProcess::MonitorThread::~MonitorThread ()
{
	WatchState& state = watchState ();
	FGuard guard (state.lock);
	if (state.monitor == this)
		state.monitor = nullptr;
}

int32 FSystemProcess::MonitorThread::run ()
{
	WatchState& state = watchState ();
	for (;;)
	{
		// Launches and destructors never wait for a round of the monitor.
		if (state.lock.tryLock ())
		{
			if (state.watched.isEmpty ())
			{
				// The next watched launch makes a new monitor.
				if (state.monitor == this)
					state.monitor = nullptr;
				state.lock.unlock ();
				break;
			}
			// Listeners may stop or destroy process objects: walk a copy and
			// skip those no longer watched.
			std::vector<FSystemProcess*> round;
			for (int32 i = 0; i < state.watched.count (); i++)
				round.push_back (state.watched.at (i));
			for (FSystemProcess* process : round)
				if (state.watched.contains (process))
					process->checkEnded ();
			state.lock.unlock ();
		}
		FThread::sleep (kMonitorIntervalMs);
	}
	release (); // its own reference: deletes the monitor unless a destructor holds one
	return 0;
}

//------------------------------------------------------------------------------------------------

FSystemProcess::FSystemProcess (const FNPath& path, ISystemProcessListener* processListener, bool keep)
    : listener (processListener), keepRunning (keep), executable (path)
{
}

FSystemProcess::FSystemProcess (const FSystemProcess& other)
    : CmObject (other), listener (other.listener), processId (other.processId), running (other.running),
      keepRunning (other.keepRunning), reported (other.reported), executable (other.executable), child (other.child)
{
	SysProcess::retainChild (child);
}

FSystemProcess::~FSystemProcess ()
{
	stop ();
	WatchState& state = watchState ();
	MonitorThread* monitor = nullptr;
	bool nothingWatched = false;
	{
		FGuard guard (state.lock);
		monitor = state.monitor;
		if (monitor)
			monitor->addRef ();
		nothingWatched = state.watched.isEmpty ();
	}
	if (monitor)
	{
		// The monitor is about to end: let it go before the object does.
		if (nothingWatched && !monitor->isCurrentThread ())
			monitor->join ();
		monitor->release ();
	}
	forgetChild ();
}

void FSystemProcess::forgetChild ()
{
	SysProcess::releaseChild (child);
	child = nullptr;
}

bool FSystemProcess::hasEnded () const
{
	return child && SysProcess::childEnded (child);
}

bool FSystemProcess::launch (const TArray<String>* arguments, int32 architecture)
{
	// Only this machine's own binaries run here: the architecture asks nothing.
	char8 path[FNPath::kNativePathSize];
	char8 inside[FNPath::kNativePathSize];
	const char8* program = nullptr;
	if (executable.getNativePath (path) && path[0])
	{
		// An application package is a folder holding its executable.
		struct stat info;
		if (::stat (path, &info) != 0 || !S_ISDIR (info.st_mode))
			program = path;
		else if (SysDynLib::bundleExecutable (path, inside, (int32)sizeof (inside), ""))
			program = inside;
	}

	SysProcess::Child* startedChild = nullptr;
	int32 pid = -1;
	if (program)
	{
		const char8* slash = std::strrchr (program, '/');
		std::vector<std::vector<char8>> texts;
		// TArray::at is not const; the caller's array is only read.
		auto* given = const_cast<TArray<String>*> (arguments);
		for (int32 i = 0; given && i < given->count (); i++)
		{
			String argument (given->at (i));
			argument.toMultiByte (65001);
			const char8* bytes = argument.text8 ();
			texts.emplace_back (bytes, bytes + std::strlen (bytes) + 1);
		}
		std::vector<const char8*> argv;
		argv.push_back (slash ? slash + 1 : program);
		for (const std::vector<char8>& text : texts)
			argv.push_back (text.data ());
		argv.push_back (nullptr);
		startedChild = SysProcess::startChild (program, argv.data (), pid);
	}

	// The monitor reads these fields under the watch lock.
	WatchState& state = watchState ();
	FGuard guard (state.lock);
	running = startedChild != nullptr;
	if (!startedChild)
		return false;
	forgetChild ();
	child = startedChild;
	processId = pid;
	reported = false;
	if (listener)
	{
		if (!state.watched.contains (this))
			state.watched.add (this);
		if (!state.monitor)
		{
			auto* monitor = new MonitorThread;
			state.monitor = monitor;
			if (!monitor->start ())
			{
				state.monitor = nullptr;
				monitor->release ();
			}
		}
	}
	return true;
}

void FSystemProcess::launchOrActivate (const TArray<String>* arguments)
{
	if (running && bringToFront ())
		return;
	launch (arguments, kAnyArchitecture);
}

bool FSystemProcess::bringToFront ()
{
	return running && child && !SysProcess::childEnded (child);
}

bool FSystemProcess::checkEnded ()
{
	if (!running || !child)
		return false;
	if (listener && SysProcess::childEnded (child))
	{
		WatchState& state = watchState ();
		FGuard guard (state.lock);
		// Told once: the end is reported by whoever sees it first.
		if (!reported)
		{
			reported = true;
			state.watched.remove (this);
			listener->processEnded (this);
		}
	}
	return true;
}

void FSystemProcess::stop ()
{
	if (!running || !checkEnded ())
		return;
	// Off the watch list before the signal: the monitor checks only watched
	// objects under this lock, so a child we stop is never reported as ended.
	WatchState& state = watchState ();
	FGuard guard (state.lock);
	state.watched.remove (this);
	if (!keepRunning)
		SysProcess::signalChild (child, SIGHUP);
	running = false;
}

bool FSystemProcess::isMonitorRunning ()
{
	WatchState& state = watchState ();
	FGuard guard (state.lock);
	return state.monitor != nullptr;
}

int32 FSystemProcess::countWatched ()
{
	WatchState& state = watchState ();
	FGuard guard (state.lock);
	return state.watched.count ();
}
