/*
 * Maps host time to play time and back through the offset between two paired instants:
 * setReference stores the pair, and both conversions read it under the same lock.
 */
#include "timing/tscheduling.h"

// TReferenceClock has two FUnknown bases: its record hands out the FObject.
MetaClass TReferenceClock::metaClass (
    "TReferenceClock", [] () -> FUnknown* { return static_cast<FObject*> (new TReferenceClock); }, nullptr,
    &CmObject::metaClass, 0);

TReferenceClock::TReferenceClock (const TReferenceClock& other) : CmObject (other), IRefClock ()
{
	TReferenceClock& source = const_cast<TReferenceClock&> (other);
	// The source's pair may be set on another thread during the copy; without its lock an old host
	// time could be joined to a new play time.
	FGuard hold (source.pairLock);
	referenceHostTime = other.referenceHostTime;
	referencePlayTime = other.referencePlayTime;
}

tresult TReferenceClock::queryInterface (const TUID _iid, void** obj)
{
	if (IRefClock::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IRefClock*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void TReferenceClock::setReference (double hostTime, double playTime)
{
	FGuard hold (pairLock);
	referenceHostTime = hostTime;
	referencePlayTime = playTime;
}

double TReferenceClock::toPlayTime (double hostTime)
{
	FGuard hold (pairLock);
	// With the pair 10 and 4, host time 12 gives play time 6.
	return hostTime - referenceHostTime + referencePlayTime;
}

double TReferenceClock::toHostTime (double playTime)
{
	FGuard hold (pairLock);
	return playTime - referencePlayTime + referenceHostTime;
}
