// FSystemProcess: another program started as a child process, brought to the
// front, stopped, and, when its owner wants to know, watched until it ends.
#pragma once

#include "objects/cmobject.h"
#include "objects/tarray.h"
#include "storage/fnpath.h"

class FSystemProcess;
class String;

namespace SysProcess {
struct Child;
}

/** Told when a watched child process has ended: once, on the process
 * monitor thread, with the watch lock held (so the process object cannot go
 * meanwhile). Listeners that touch the user interface post a message. */
class ISystemProcessListener
{
public:
	virtual void processEnded (FSystemProcess* process) = 0;

protected:
	~ISystemProcessListener () = default;
};

/** One child process. A child of an object with a listener is watched by the
 * process-wide monitor thread ("FSystemProcess Monitor Thread"), which looks
 * five times a second and ends itself when nothing is left to watch. Every
 * child is reaped when it ends, watched or not. Process objects are used on
 * the main thread. */
class FSystemProcess : public CmObject
{
public:
	DECLARE_CMCLASS (FSystemProcess, CmObject)

	enum Architecture : int32
	{
		kAnyArchitecture = 0,
		kIntel32 = 1, ///< cannot be chosen on this platform: the system's own binary runs
		kIntel64 = 2,
	};

	FSystemProcess () = default;
	/** The listener is borrowed; without one the child is not watched. With
	 * keepRunning, stopping or destroying the object leaves the child alone. */
	FSystemProcess (const FNPath& executable, ISystemProcessListener* listener, bool keepRunning);
	/** Copies listener, process ID, flags and path; the copy knows the same
	 * child (it is not watched through the copy). */
	FSystemProcess (const FSystemProcess& other);
	FSystemProcess& operator= (const FSystemProcess&) = delete;
	/** Stops (see stop); waits for the monitor thread when this was the last
	 * watched process. */
	~FSystemProcess () override;

	/** Starts the child: the path is a program file, or an application
	 * package (a folder; its executable is "Contents/Linux/<name>"). Argument
	 * 0 is the executable's file name, then the given arguments in order
	 * (the caller's array is left alone). True when it started. */
	bool launch (const TArray<String>* arguments = nullptr, int32 architecture = kAnyArchitecture);
	/** Brings a running child to the front when it is still there; otherwise
	 * launches a new one. */
	void launchOrActivate (const TArray<String>* arguments = nullptr);
	/** True when the object is running and its child still exists. This
	 * platform has no front process: nothing else happens. */
	bool bringToFront ();
	/** When running: sends the child SIGHUP (unless keep running is set or it
	 * has ended), stops watching it; running becomes false. */
	void stop ();
	/** False when not running. Otherwise true; when the child has ended and a
	 * listener is set, the listener is told (once) and the object is no
	 * longer watched. */
	bool checkEnded ();

	bool isRunning () const { return running; }
	/** True once the child has ended (and was reaped). */
	bool hasEnded () const;
	int32 getProcessId () const { return processId; }
	const FNPath& getExecutable () const { return executable; }
	void setKeepRunning (bool state) { keepRunning = state; }
	bool getKeepRunning () const { return keepRunning; }

	/** Tests: whether the monitor thread runs, and how many processes it
	 * watches. */
	static bool isMonitorRunning ();
	static int32 countWatched ();

	class MonitorThread;

private:
	ISystemProcessListener* listener = nullptr;
	int32 processId = -1;
	bool running = false;
	bool keepRunning = false;
	bool reported = false;
	FNPath executable;
	SysProcess::Child* child = nullptr;

	void forgetChild ();
};
