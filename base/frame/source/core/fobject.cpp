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
	const uint32 left = dropReference ();
	if (left == 0)
		delete this;
	return left;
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
