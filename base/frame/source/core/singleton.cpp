#include "core/singleton.h"

#include "core/fobject.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{

// Plain std::mutex (constant-initialised, so usable from any static
// initialiser): accessors may run on any thread.
constinit std::mutex singletonListLock;
std::vector<FObject**>* singletons = nullptr; // created on first registration
std::atomic<bool> released{false};

} // namespace

void registerSingleton (FObject** object)
{
	std::lock_guard<std::mutex> guard (singletonListLock);
	if (!object || released.load ())
		return;
	if (!singletons)
		singletons = new std::vector<FObject**>;
	singletons->push_back (object);
}

void releaseSingletons ()
{
	std::vector<FObject**>* list;
	{
		std::lock_guard<std::mutex> guard (singletonListLock);
		released.store (true);
		list = singletons;
		singletons = nullptr;
	}
	if (!list)
		return;
	for (FObject** object : *list)
		if (FObject* o = *object)
		{
			*object = nullptr;
			o->release ();
		}
	delete list;
}

bool singletonsReleased ()
{
	return released.load ();
}
