/*
 * Gives the process one dumper registry, reachable by interface ID through the class registry, and
 * fills exception objects with a bounded copy of their text.
 */
#include "core/fexception.h"

#include "core/classfactory.h"

namespace {

MetaClass handlerRecord (
    nullptr,
    [] () -> FUnknown* { return static_cast<IExceptionHandler*> (&PDumperRegistry::instance ()); },
    IExceptionHandler::iid, nullptr, 0);

} // namespace

PDumperRegistry& PDumperRegistry::instance ()
{
	static PDumperRegistry registry;
	return registry;
}

tresult PDumperRegistry::queryInterface (const TUID _iid, void** obj)
{
	if (IExceptionHandler::iid.equals (_iid))
	{
		*obj = static_cast<IExceptionHandler*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool PDumperRegistry::registerDumper (FUnknown* newDumper)
{
	// The first dumper stays until the process ends; a later caller gets false.
	if (dumper)
		return false;
	dumper = newDumper;
	return true;
}

FException::FException (int32 errorCode, const char16* text) : code (errorCode), message{}
{
	int32 n = 0;
	// Stops at index 254 at the latest, so the terminator below still fits.
	for (; text && text[n] && n < kMaxMessage; n++)
		message[n] = text[n];
	message[n] = 0;
}
