/*
 * Keeps one counted reference per thread under a system key, with key 0 meaning none made yet: set
 * takes the reference, and a later set or the thread's end gives it back.
 */
#include "core/fthreadlocal.h"

#include "core/funknown.h"
#include "core/systhread.h"

namespace
{

// Runs when a thread ends with a value in the slot.
void releaseValue (void* value)
{
	if (value)
		static_cast<FUnknown*> (value)->release ();
}

} // namespace

FThreadLocal::~FThreadLocal ()
{
	if (key)
		SysThread::keyDelete (key);
}

bool FThreadLocal::create ()
{
	if (key)
		return true;
	return SysThread::keyCreate (key, &releaseValue);
}

FThreadLocal* FThreadLocal::make ()
{
	auto* local = new FThreadLocal;
	if (!local->create ())
	{
		delete local;
		return nullptr;
	}
	return local;
}

FUnknown* FThreadLocal::get () const
{
	return key ? static_cast<FUnknown*> (SysThread::keyGet (key)) : nullptr;
}

bool FThreadLocal::set (FUnknown* value)
{
	if (!key)
		return false;
	FUnknown* old = get ();
	// Taken before the old reference goes, so setting the value already held cannot destroy it.
	if (value)
		value->addRef ();
	if (!SysThread::keySet (key, value))
	{
		if (value)
			value->release ();
		return false;
	}
	if (old)
		old->release ();
	return true;
}
