#include "core/fobject.h"

#include "core/singleton.h"
#include "core/updatehandler.h"

#include <cstdlib>
#include <cstring>

namespace
{

FUID makeObjectIID ()
{
	FUID id;
	id.generate (); // stays all zero when the system gives no random bytes
	return id;
}

struct ReleaseSingletonsAtExit
{
	ReleaseSingletonsAtExit () { std::atexit (releaseSingletons); }
};

} // namespace

// Generated before every ordinary static initialiser (priority 101 comes
// first), so no interface query of the run sees it change.
__attribute__ ((init_priority (101))) const FUID FObject::iid = makeObjectIID ();

// Registered before every ordinary static initialiser, so the singletons are
// released after the at-exit destructors of every other module.
__attribute__ ((init_priority (101))) static ReleaseSingletonsAtExit releaseSingletonsAtExit;

tresult FObject::queryInterface (const TUID _iid, void** obj)
{
	// An all-zero FObject ID (no random bytes at start-up) must not make an
	// all-zero query answer "FObject".
	if (FUnknown::iid.equals (_iid) || IDependent::iid.equals (_iid) || (iid.isValid () && iid.equals (_iid)))
	{
		addRef ();
		*obj = this;
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

uint32 FObject::addRef ()
{
	return static_cast<uint32> (__atomic_add_fetch (&refCount, 1, __ATOMIC_SEQ_CST));
}

uint32 FObject::release ()
{
	// The last reference: nobody else holds one to add or drop, so the count
	// is read, not decremented. A locked decrement would wait for every
	// earlier miss, and freeing a large graph is a long row of misses (an
	// acquire load still sees what other threads did before their releases).
	int32 before = __atomic_load_n (&refCount, __ATOMIC_ACQUIRE);
	if (before != 1)
		before = __atomic_fetch_sub (&refCount, 1, __ATOMIC_SEQ_CST);
	if (before == 1)
	{
		// Keeps the count far from 1 while the destructor runs, so addRef and
		// release pairs made during destruction cannot destroy it again. Only
		// this thread holds the object now, so a plain store suffices: an
		// ordered one (a locked exchange) waited for every store still under
		// way, which in a large graph being freed are writes to memory long
		// out of cache.
		__atomic_store_n (&refCount, -1000, __ATOMIC_RELAXED);
		delete this;
		return 0;
	}
	return static_cast<uint32> (before - 1);
}

bool FObject::classNameEquals (const char* name, const char* className)
{
	// Class tests pass a class's own name literal, which is mostly the very
	// pointer compared against.
	return name == className || (name && std::strcmp (name, className) == 0);
}

void FObject::notifyChanged (int32 message)
{
	if (IUpdateHandler* handler = UpdateHandler::current ())
		handler->triggerChange (this, message);
	else
		onChangeDone (message);
}

void FObject::postChange (int32 message)
{
	if (IUpdateHandler* handler = UpdateHandler::current ())
		handler->deferChange (this, message);
	else
		onChangeDone (message);
}

void FObject::addDependent (IDependent* dependent)
{
	if (IUpdateHandler* handler = UpdateHandler::current ())
		handler->addDependent (this, dependent);
}

void FObject::removeDependent (IDependent* dependent)
{
	if (IUpdateHandler* handler = UpdateHandler::current ())
		handler->removeDependent (this, dependent);
}
