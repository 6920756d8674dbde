#include "core/ftimer.h"

#include "core/runloop.h"
#include "core/systhread.h"

namespace {

uint8 callbacksEnabled = 1; // main thread only

/** The platform timer: one repeating entry on the main run loop. */
class PlatformTimer : public Timer, public IRunLoopTimer
{
public:
	explicit PlatformTimer (ITimerCallback* timerCallback) : callback (timerCallback) {}
	~PlatformTimer () override { stop (); }

	bool start (uint32 periodMs)
	{
		IRunLoop* candidate = RunLoop::main ();
		if (!candidate || !candidate->addTimer (this, periodMs))
			return false;
		loop = candidate;
		return true;
	}

	void stop () override
	{
		if (IRunLoop* running = loop)
		{
			loop = nullptr;
			running->removeTimer (this);
		}
	}

	// Ticks go on in a modal loop run from this timer's own tick (or from a
	// message its firing's pass delivered): a dialog that waits for what the
	// timer watches sees it. Callbacks are reentered then.
	bool isReentrant () const override { return true; }

	// One indirect call per tick; nothing is allocated. Nothing of the timer
	// is touched after the callback: it may have released the timer.
	void fire () override
	{
		if (callbacksEnabled && callback)
			callback->onTimer (this);
	}

private:
	ITimerCallback* callback;
	IRunLoop* loop = nullptr; // where the timer runs; null once stopped
};

} // namespace

Timer* createTimer (ITimerCallback* callback, uint32 periodMs)
{
	if (!callback)
		return nullptr;
	auto* timer = new PlatformTimer (callback);
	if (!timer->start (periodMs))
	{
		timer->release ();
		return nullptr;
	}
	return timer;
}

bool timerCallbacksEnabled ()
{
	return callbacksEnabled != 0;
}

TimerGuard::TimerGuard () : saved (callbacksEnabled)
{
	callbacksEnabled = 0;
}

TimerGuard::~TimerGuard ()
{
	callbacksEnabled = saved;
}

int32 systemMilliseconds ()
{
	return (int32)(uint32)(uint64)(SysThread::monotonicNanoseconds () / 1000000);
}
