/*
 * Feeds jog, shuttle and mouse movement to the audio thread as a play speed. Control threads pass
 * movements through applyLaw to scrubTo, which starts a scrub or, once one runs, only adds a
 * stamped speed to a five-entry history. For a block, advance first walks the position from
 * previousSpeed to speed, then picks the next speed from that history through fade-in, run and
 * fade-out states. A wind bypasses the history: stopped stays true and the speed is set directly.
 */
#include "timing/tscrubclockprovider.h"

#include "core/fmessage.h"
#include "timing/clock/thostclock.h"
#include "timing/iglobaltransport.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <cmath>

MetaClass UAlphaValue::metaClass ("UAlphaValue", [] () -> FUnknown* { return static_cast<CmObject*> (new UAlphaValue); },
                                  nullptr, &UIntValue::metaClass, 0);
MetaClass TScrubClockProvider::metaClass ("TScrubClockProvider",
                                          [] () -> FUnknown* { return static_cast<CmObject*> (new TScrubClockProvider); },
                                          nullptr, &CmObject::metaClass, 0);

namespace {

constexpr int32 kSubBlock = 32;
constexpr int64 kInterpolationNs = 50000000; // 50 ms
/** The transport's provider (borrowed). */
std::atomic<TScrubClockProvider*> transportClock {nullptr};

int64 scrubNow ()
{
	return THostClock::current ().nanoseconds ();
}

} // namespace

UAlphaValue::UAlphaValue () : UIntValue (0, 1)
{
	setWrapping (true);
}

UAlphaValue::UAlphaValue (const UAlphaValue& other) : UIntValue (other), turns (other.turns.load ()) {}

void UAlphaValue::setValue (int32 newValue)
{
	const double width = double (getMax ()) - double (getMin ());
	if (width > 0)
	{
		// Taken while getValue still gives the old value. A step past the end stays small: 1001
		// after 1000 in 0..1000 adds 1/1000 turn.
		double d = double (newValue) - double (getValue ());
		if (d > width / 2)
			d -= width;
		else if (d < -width / 2)
			d += width;
		// takeTurns may clear the count between the load and the exchange; the loop then adds the
		// turn to the fresh count, so none is lost.
		float old = turns.load ();
		while (!turns.compare_exchange_weak (old, old + float (d / width)))
		{
		}
	}
	UIntValue::setValue (newValue);
}

DefaultShuttleClockProvider& DefaultShuttleClockProvider::instance ()
{
	static DefaultShuttleClockProvider provider;
	return provider;
}

tresult DefaultShuttleClockProvider::queryInterface (const TUID _iid, void** obj)
{
	if (IShuttleClockProvider::iid.equals (_iid) || FUnknown::iid.equals (_iid))
	{
		*obj = static_cast<IShuttleClockProvider*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

void DefaultShuttleClockProvider::scrubTo (bool, int64, double at, double newSpeed)
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	lastClockTime = transport ? transport->getClockTime () : 0.;
	position = at;
	if (newSpeed != 0)
		speed = newSpeed;
	running = true;
}

double DefaultShuttleClockProvider::getPosition ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	if (!running)
		return transport ? transport->getPositionSeconds () : position;
	if (speed == 0 || !transport)
		return position;
	const double now = transport->getClockTime ();
	// Each read adds the time since the last one and moves lastClockTime along, so no time counts
	// twice: position 10 at speed -2, read 3 s later, gives 4.
	position = std::max (0., position + (now - lastClockTime) * speed);
	lastClockTime = now;
	return position;
}

TScrubClockProvider::TScrubClockProvider (const TScrubClockProvider& other)
    : CmObject (other), IShuttleClockProvider (), IWakeup (), stopped (other.stopped.load ()),
      rampState (other.rampState.load ()), previousSpeed (other.previousSpeed.load ()), speed (other.speed.load ()),
      position (other.position.load ()), control (other.control), lastWakeTime (other.lastWakeTime),
      newest (other.newest.load ()), lastMouseActivity (other.lastMouseActivity), lastMouseTime (other.lastMouseTime),
      stopAt (other.stopAt), rampCount (other.rampCount), idleCount (other.idleCount.load ()),
      rampStep (other.rampStep), countdown (other.countdown.load ()), countdownLength (other.countdownLength.load ()),
      active (other.active.load ()), hold (other.hold.load ()), smoothing (other.smoothing.load ())
{
	for (int32 i = 0; i < 5; i++)
	{
		history[i].speed.store (other.history[i].speed.load ());
		history[i].time.store (other.history[i].time.load ());
	}
	for (int32 i = 0; i < 2; i++)
	{
		moving[i] = other.moving[i];
		lastSpeed[i] = other.lastSpeed[i];
	}
}

TScrubClockProvider::~TScrubClockProvider ()
{
	TScrubClockProvider* self = this;
	transportClock.compare_exchange_strong (self, nullptr);
	unregister ();
}

tresult TScrubClockProvider::queryInterface (const TUID _iid, void** obj)
{
	if (IShuttleClockProvider::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IShuttleClockProvider*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

double TScrubClockProvider::sampleRate ()
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport ? transport->getSampleRate () : 0.;
}

void TScrubClockProvider::registerIdle ()
{
	if (IHostBehaviour* controller = hostBehaviour (); controller && !idleRegistered)
	{
		controller->addIdleClient (this);
		idleRegistered = true;
	}
}

void TScrubClockProvider::unregister ()
{
	if (wakeupTask)
		if (IGlobalTransport* transport = IGlobalTransport::current ())
			transport->removeTask (wakeupTask);
	wakeupTask = nullptr;
	if (idleRegistered)
		if (IHostBehaviour* controller = hostBehaviour ())
			controller->removeIdleClient (this);
	idleRegistered = false;
}

void TScrubClockProvider::setSpeed (double value)
{
	// walk ramps from previousSpeed to speed, so a second call with the same value ends the ramp
	// and holds the speed level.
	previousSpeed.store (speed.load ());
	speed.store (value);
}

void TScrubClockProvider::addHistory (double speedValue, int64 time)
{
	// The timer and the main thread can both write. The audio thread takes no lock: it discards
	// what it read if the count was odd or has changed.
	FGuard writers (historyWriters);
	historySequence.fetch_add (1, std::memory_order_acq_rel); // odd: being written
	const int32 index = (newest.load (std::memory_order_relaxed) + 1) % 5;
	history[index].speed.store (speedValue, std::memory_order_release);
	history[index].time.store (time, std::memory_order_release);
	newest.store (index, std::memory_order_release);
	historySequence.fetch_add (1, std::memory_order_release);
}

void TScrubClockProvider::scrubTo (bool fromControl, int64 hostTime, double seconds, double value)
{
	if (hold.load ())
		value = 0;
	if (hostTime == -1)
		hostTime = scrubNow ();
	if (active.load () && !stopped.load ())
	{
		addHistory (value, hostTime);
		return;
	}
	// A zero starts nothing and does not end a wind either; stopScrub does that.
	if (value == 0)
		return;
	if (std::fabs (value) > 0.001)
	{
		// The position and the history entry must be in place before stopped turns false, as that
		// lets advance run its states on them.
		position.store (seconds * sampleRate ());
		setSpeed (0);
		addHistory (value, hostTime);
		active.store (true);
		if (fromControl)
			stopped.store (false);
		else
			setSpeed (value);
		return;
	}
	setSpeed (value);
}

void TScrubClockProvider::stopScrub (bool reset)
{
	active.store (false);
	addHistory (0, scrubNow ());
	setSpeed (0);
	if (reset)
	{
		// Without reset, stopped stays false and advance, if smoothing, comes to rest on the zero
		// just added.
		stopped.store (true);
		rampState.store (0);
		idleCount.store (2);
	}
}

void TScrubClockProvider::setPosition (double seconds, bool force)
{
	if (force || stopped.load ())
		position.store (seconds * sampleRate ());
}

double TScrubClockProvider::getPosition ()
{
	const double rate = sampleRate ();
	return rate > 0 ? position.load () / rate : 0.;
}

void TScrubClockProvider::setJogValue (UAlphaValue* value)
{
	control = value;
	if (!wakeupTask)
		if (IGlobalTransport* transport = IGlobalTransport::current ())
			wakeupTask = transport->addTask (this, 0, true, true, 0.04);
}

void TScrubClockProvider::setRunHint (bool on)
{
	// hold goes first: from then on scrubTo turns every speed into 0. The zero sent below ends a
	// running scrub.
	hold.store (on);
	if (on)
		scrubTo (true, -1, 0, 0);
}

void TScrubClockProvider::cancelStart ()
{
	if (rampState.load () == 1)
	{
		rampState.store (0);
		idleCount.store (2);
	}
}

int32 TScrubClockProvider::blockStep (int32 samples, double& stepSpeed) const
{
	const double a = speed.load ();
	if (samples <= kSubBlock)
	{
		stepSpeed = a;
		return samples;
	}
	const double from = previousSpeed.load ();
	stepSpeed = from + (a - from) / std::ceil ((double)samples / kSubBlock);
	return kSubBlock;
}

double TScrubClockProvider::walk (double at, int32 samples) const
{
	const double a = speed.load ();
	if (a == 0 || samples <= 0)
		return at;
	if (stopped.load ())
		at += samples * a;
	else
	{
		// The ramp reaches full speed in the last sub-block: 100 samples from 0 to 1 take four
		// steps of 0.25 and move 32 * 0.25 + 32 * 0.5 + 32 * 0.75 + 4 = 52 samples.
		const double from = previousSpeed.load ();
		const double step = (a - from) / std::ceil ((double)samples / kSubBlock);
		double stepSpeed = from;
		for (int32 done = 0; done < samples; done += kSubBlock)
		{
			stepSpeed += step;
			const int32 length = samples - done < kSubBlock ? samples - done : kSubBlock;
			at += length * stepSpeed;
		}
	}
	return at < 0 ? 0 : at;
}

void TScrubClockProvider::advancePosition (int32 samples)
{
	if (speed.load () == 0)
		return;
	position.store (walk (position.load (), samples));
}

double TScrubClockProvider::getPositionAfter (int32 samples) const
{
	return walk (position.load (), samples);
}

int32 TScrubClockProvider::getScrubPhase () const
{
	if (stopped.load ())
		return speed.load () != 0 ? 2 : 0;
	return rampState.load ();
}

void TScrubClockProvider::setTransportClock (TScrubClockProvider* provider)
{
	transportClock.store (provider, std::memory_order_release);
}

TScrubClockProvider* TScrubClockProvider::getTransportClock ()
{
	return transportClock.load (std::memory_order_acquire);
}

bool TScrubClockProvider::historySpeed (int64 now, double& out)
{
	// A writer is rare and quick: a few tries, then the caller keeps its speed.
	for (int32 attempt = 0; attempt < 4; attempt++)
	{
		const uint32 before = historySequence.load (std::memory_order_acquire);
		if (before & 1)
			continue;
		const int32 top = newest.load (std::memory_order_acquire);
		double found = 0;
		int32 index = top;
		int32 entry = -1;
		// Goes back round the ring from the newest entry to the first one not later than now; if
		// all lie ahead, the speed is 0.
		for (int32 i = 0; i < 5; i++, index = (index + 4) % 5)
			if (history[index].time.load (std::memory_order_acquire) <= now)
			{
				entry = index;
				break;
			}
		if (entry >= 0)
		{
			const double s = history[entry].speed.load (std::memory_order_acquire);
			const int64 t = history[entry].time.load (std::memory_order_acquire);
			const int32 older = (entry + 4) % 5;
			const double olderSpeed = history[older].speed.load (std::memory_order_acquire);
			const int64 olderTime = history[older].time.load (std::memory_order_acquire);
			// The slot behind the oldest entry wraps round to the newest, whose time is later;
			// that case, like an entry over 50 ms old, uses the speed as it is.
			if (now - t > kInterpolationNs || olderTime > t)
				found = s;
			else
			{
				const int64 span = t - olderTime < kInterpolationNs ? t - olderTime : kInterpolationNs;
				// The ramp to the entry's speed begins at its time and lasts as long as the gap
				// before it, at most 50 ms: speed 0 at 0 ms and 1 at 40 ms give 0.25 at 50 ms.
				const double x = span > 0 ? (double)(now - t) / (double)span : 1.;
				found = olderSpeed + (s - olderSpeed) * (x > 1 ? 1 : x);
			}
		}
		if (historySequence.load (std::memory_order_acquire) == before)
		{
			out = found;
			return true;
		}
	}
	return false;
}

void TScrubClockProvider::advance (int32 samples)
{
	const double rate = sampleRate ();
	if (samples == 0 || rate <= 0)
		return;
	const double a = speed.load ();
	advancePosition (samples);
	if (stopped.load () || !smoothing.load ())
		return;
	double d = 0;
	int32 ramp = 0;
	// Inside a ramp the history is not read, so a stop or a hold takes effect only when the ramp
	// ends.
	if (rampCount-- > 0)
		d = a + rampStep;
	else
	{
		if (!historySpeed (scrubNow (), d))
			d = a;
		// Blocks in 5 ms, the length of a fade: 48000 Hz and 64 samples give 3.75, rounded up to
		// 4.
		const double o = rate * 0.005 / samples;
		switch (rampState.load ())
		{
			case 0:
				if (d != 0)
				{
					rampState.store (1);
					countdown = countdownLength = (int32)std::ceil (o);
				}
				else
				{
					// fetch_sub returns the old count, so 2 lets one zero-speed block pass and the
					// second stops the scrub.
					const int32 idle = idleCount.fetch_sub (1);
					if (idle <= 1 || hold.load ())
						stopped.store (true);
				}
				break;
			case 1:
				if (countdown-- <= 1)
				{
					rampState.store (2);
					// Seven further blocks at 64 samples, so the history is read every 512
					// samples; blocks over 256 samples get no ramp.
					ramp = 512 / samples - 1;
				}
				break;
			case 2:
				if (d == 0 || hold.load ())
				{
					rampState.store (3);
					countdown = countdownLength = hold.load () ? 1 : (int32)std::ceil (o);
					d = (countdown - 1) / (double)countdown * a;
				}
				else
					ramp = 512 / samples - 1;
				break;
			default:
			{
				const int32 before = countdown--;
				if (before <= 1)
				{
					countdown = 0;
					// Zero-speed blocks to wait before stopping, about 50 ms: 38 at 48000 Hz and
					// 64 samples. A movement within that time continues this scrub instead of
					// starting a new one.
					idleCount.store (std::max (2, (int32)std::ceil (rate * 0.05 / samples)));
					rampCount = 0;
					rampState.store (0);
					rampStep = 0;
					setSpeed (0);
					return;
				}
				// Reaches 0 at a count of 2, one block before the fade ends. The factor applies to
				// the current speed, so the fall compounds.
				d = (before - 2) / (double)countdownLength * a;
				break;
			}
		}
		rampCount = ramp > 0 ? ramp : 0;
		// Moves 40 % of the way to a nonzero target: from 0 towards 1 gives 0.4. A zero is taken
		// at once.
		if (d != 0 && std::fabs (d - a) >= 0.001)
			d = 0.4 * d + 0.6 * a;
		if (ramp > 0)
		{
			// The last ramp still owes one step, which is taken now. From 0 with no old step, a
			// target of 0.8 and ramp 7 give steps of 0.1: seven bring 0.7, and the next history
			// read adds the eighth.
			const double oldStep = rampStep;
			rampStep = (d - (a + rampStep)) / (ramp + 1);
			d = a + oldStep;
		}
		else
			rampStep = 0;
	}
	setSpeed (d);
}

void TScrubClockProvider::applyLaw (int32 source, double delta, double now, double rate, double e, double gain)
{
	if (delta != 0)
	{
		moving[source] = true;
		stopAt = 0;
	}
	else if (moving[source])
	{
		// The first zero after a movement only arms a stop 50 ms ahead; until then the speed
		// decays, and a new movement disarms it.
		moving[source] = false;
		stopAt = now + 0.05;
	}
	if (stopAt != 0 && now > stopAt)
	{
		scrubTo (true, (int64)(now * 1e9), getPosition (), 0);
		stopAt = 0;
		lastSpeed[source] = 0;
		return;
	}
	if (delta == 0 && stopAt == 0)
		return;
	IGlobalTransport* transport = IGlobalTransport::current ();
	const double jog = transport ? transport->getJogFactor () : 1.;
	// A turn of 0.01 in 0.04 s with e 0.4 and no previous speed gives 0.01 * 25 * 0.4 = 0.1.
	double s = delta * rate * e + (1 - e) * lastSpeed[source];
	s *= std::min (1., gain * jog);
	s = s < -1 ? -1 : (s > 1 ? 1 : s);
	const double at = source == 0 && transport ? transport->getPositionSeconds () : getPosition ();
	scrubTo (true, (int64)(now * 1e9), at, s);
	lastSpeed[source] = s;
}

void TScrubClockProvider::onWakeup (int32 id, double t, double secondTime)
{
	const double rate = t > 0 && lastWakeTime > 0 && t > lastWakeTime ? 1. / (t - lastWakeTime) : 0.;
	lastWakeTime = t;
	// takeTurns clears the count, so it is not called without a valid interval; the turns then
	// wait for the next wake-up.
	if (control && rate != 0)
		applyLaw (0, control->takeTurns (), t, rate, 0.4, 3500.);
}

void TScrubClockProvider::trackMouse (double velocity)
{
	lastMouseActivity = scrubNow ();
	const double c = (double)lastMouseActivity / 1e9;
	if (lastMouseTime == 0)
	{
		lastMouseTime = c;
		return;
	}
	const double rate = c > lastMouseTime ? 1. / (c - lastMouseTime) : 0.;
	// Moves less than 40 ms after the last one used are dropped; lastMouseTime stays, so the
	// interval grows until one passes.
	if (rate == 0 || rate > 25)
		return;
	lastMouseTime = c;
	applyLaw (1, velocity, c, rate, 0.8, 1.);
	if (lastSpeed[1] == 0)
		lastMouseActivity = 0;
}

void TScrubClockProvider::endMouseScrub ()
{
	scrubTo (true, -1, getPosition (), 0);
	lastMouseActivity = 0;
	stopAt = 0;
	moving[0] = moving[1] = false;
	lastSpeed[0] = lastSpeed[1] = 0;
}

int32 TScrubClockProvider::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		// An activity time of 0 means no mouse scrub is pending, so a jog is not ended here.
		if (lastMouseActivity != 0 && scrubNow () - lastMouseActivity > 99999999)
			endMouseScrub ();
		return 1;
	}
	return CmObject::handleMessage (message);
}
