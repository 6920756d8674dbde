#include "ui/base/utimer.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "ui/app/ucontroller.h"

// No creator by name: a timer needs its target.
DEFINE_ABSTRACT_FCLASS (UTimer, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
// UTimer

UTimer::UTimer (CmObject* target, int32 tag, int32 interval)
: target (target), tag (tag), interval (interval)
{
	restart (0);
}

UTimer::UTimer (const UTimer& other)
: CmObject (other), ITimerCallback (), target (other.target), tag (other.tag), interval (other.interval)
{
}

UTimer::~UTimer ()
{
	releasePlatformTimer ();
}

void UTimer::releasePlatformTimer ()
{
	if (Timer* timer = platformTimer)
	{
		platformTimer = nullptr;
		timer->stop ();
		timer->release ();
	}
}

void UTimer::stop ()
{
	releasePlatformTimer ();
	release ();
}

bool UTimer::cancel ()
{
	bool wasRunning = platformTimer != nullptr;
	releasePlatformTimer ();
	return wasRunning;
}

bool UTimer::restart (int32 newInterval)
{
	releasePlatformTimer ();
	if (newInterval != 0)
		interval = newInterval;
	// The timer repeats: an interval of 0 (which would fire once) or below 0
	// (which would read as a period of weeks) ticks every millisecond.
	platformTimer = createTimer (this, interval > 0 ? (uint32)interval : 1u);
	return platformTimer != nullptr;
}

void UTimer::onTimer (Timer*)
{
	if (!target)
		return;
	auto message = adoptPtr (new FMessage ("Timer"));
	message->setObject ("Timer", this, false);
	target->handleMessage (message.get ());
}

int32 UTimer::now ()
{
	return (int32)(UController::getTickCount () & kTickMask);
}

int32 UTimer::deadline (int32 ms)
{
	return (int32)((UController::getTickCount () + (uint32)ms) & kTickMask);
}

bool UTimer::isPast (int32 tick)
{
	return isLater (now (), tick);
}

bool UTimer::isLater (int32 a, int32 b)
{
	if (a > b)
		return a - b <= 0x40000000;
	if (a < b)
		return b - a > 0x40000000;
	return false;
}

//------------------------------------------------------------------------
// UMessageTimer
//
// Besides the owner's reference the timer holds one of its own while it is an
// idle client, so a release from the owner never destroys it off the main
// thread or inside the idle step's walk: the last outside release only marks
// it cancelled, and the idle step drops the own reference.

UMessageTimer::UMessageTimer (CmObject* receiver, int32 delay, FUnknown* message, CmContainer* ownerList)
: message (message), deadline (UController::getTickCount () + (uint32)delay), receiver (receiver), ownerList (ownerList)
{
	addRef (); // the idle client's reference
	if (UController* controller = UController::instance ())
		controller->addIdleClient (this);
	if (ownerList)
		ownerList->add (this);
}

UMessageTimer::~UMessageTimer ()
{
	if (message)
		message->release ();
}

uint32 UMessageTimer::release ()
{
	lock.lock ();
	if (fired)
	{
		lock.unlock ();
		return CmObject::release ();
	}
	// The own reference keeps the count above 0 here.
	uint32 left = CmObject::release ();
	if (left == 1)
	{
		fired = true; // cancelled: nothing is delivered
		left = 0;
	}
	lock.unlock ();
	return left;
}

int32 UMessageTimer::handleMessage (FMessage* idle)
{
	if (!idle || !idle->hasId ("Idle"))
		return 0;
	bool due;
	{
		FGuard guard (lock);
		// By difference, not by signed value: right across the clock's wrap.
		due = fired || UController::ticksBetween (deadline, UController::getTickCount ()) >= 0;
	}
	if (due)
		fire ();
	return 1;
}

void UMessageTimer::fire ()
{
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);

	bool deliver = false;
	bool ownerReference = false;
	{
		FGuard guard (lock);
		if (!fired)
		{
			fired = true;
			deliver = true;
			ownerReference = true;
		}
		// Also a cancelled timer leaves its owner list, which would otherwise
		// keep a pointer to it once it is gone.
		if (ownerList)
		{
			// An owning list releases the element it removes: a reference
			// taken first stands in for the list's, released below as the
			// owner's.
			bool owns = ownerList->ownership == CmContainer::kOwns;
			if (owns)
				CmObject::addRef ();
			if (!ownerList->remove (this) && owns)
				CmObject::release ();
			ownerList = nullptr;
		}
	}

	if (deliver && receiver)
		if (FMessage* delivered = FMessage::fromUnknown (message))
			receiver->handleMessage (delivered);

	if (message)
	{
		message->release ();
		message = nullptr;
	}
	// The owner's reference (when it was not dropped by cancelling), then the
	// own one, which destroys the timer.
	if (ownerReference)
		CmObject::release ();
	CmObject::release ();
}
