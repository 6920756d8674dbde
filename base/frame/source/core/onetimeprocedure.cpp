#include "core/onetimeprocedure.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using HookList = std::vector<OneTimeProcedure*>;

// Hooks register from static initialisers in any order and run on the main
// thread; the lock only guards the lists (callbacks run outside it).
// A plain std::mutex: constant-initialised, usable before any initialiser.
constinit std::mutex listLock;
HookList* startupList = nullptr;  // created by the first start-up hook
HookList* shutdownList = nullptr; // created by the first shut-down hook
HookList* everyRecord = nullptr;  // every record alive (a record leaves it when destroyed)
bool startupRan = false;
const char* failedName = nullptr; // the record's name, a literal

} // namespace

OneTimeProcedure::OneTimeProcedure (bool startup, Callback callback, const char* name, uint32 priority)
    : name (name), priority (priority), callback (callback), startup (startup)
{
	std::lock_guard<std::mutex> guard (listLock);
	if (!everyRecord)
		everyRecord = new HookList;
	everyRecord->push_back (this);
	HookList*& list = startup ? startupList : shutdownList;
	if (!list)
	{
		list = new HookList;
		list->reserve (64);
	}
	// After every record of the same priority: equal priorities keep
	// registration order.
	auto at = std::upper_bound (list->begin (), list->end (), priority,
	                            [] (uint32 p, const OneTimeProcedure* r) { return p < r->priority; });
	list->insert (at, this);
}

OneTimeProcedure::~OneTimeProcedure ()
{
	std::lock_guard<std::mutex> guard (listLock);
	for (HookList* list : {everyRecord, startupList, shutdownList})
		if (list)
			std::erase (*list, this);
}

namespace
{

// The first record of the kind, name and priority; the caller holds the lock.
const OneTimeProcedure* findRecord (bool startup, const char* name, uint32 priority)
{
	if (!everyRecord || !name)
		return nullptr;
	auto found = std::find_if (everyRecord->begin (), everyRecord->end (), [&] (const OneTimeProcedure* record) {
		return record->isStartup () == startup && record->getPriority () == priority && record->getName () &&
		       std::string_view (record->getName ()) == name;
	});
	return found == everyRecord->end () ? nullptr : *found;
}

} // namespace

bool OneTimeProcedure::isRegistered (bool startup, const char* name, uint32 priority)
{
	std::lock_guard<std::mutex> guard (listLock);
	return findRecord (startup, name, priority) != nullptr;
}

bool OneTimeProcedure::runRegistered (bool startup, const char* name, uint32 priority)
{
	Callback callback = nullptr;
	{
		std::lock_guard<std::mutex> guard (listLock);
		if (const OneTimeProcedure* record = findRecord (startup, name, priority))
			callback = record->callback;
	}
	return callback && callback ();
}

bool OneTimeProcedure::runStartup (uint32 limit)
{
	for (;;)
	{
		OneTimeProcedure* next;
		{
			std::lock_guard<std::mutex> guard (listLock);
			startupRan = true;
			if (!startupList)
				return true;
			if (startupList->empty ())
			{
				delete std::exchange (startupList, nullptr);
				return true;
			}
			next = startupList->front ();
			if (next->priority > limit)
				return true; // the rest waits for a later stage
			startupList->erase (startupList->begin ());
		}
		if (next->callback && !next->callback ())
		{
			std::lock_guard<std::mutex> guard (listLock);
			delete std::exchange (startupList, nullptr);
			failedName = next->name ? next->name : "";
			return false;
		}
	}
}

bool OneTimeProcedure::runShutdown ()
{
	HookList* list;
	{
		std::lock_guard<std::mutex> guard (listLock);
		// Before any start-up there is nothing to shut down: the list stays
		// for the start-up that may come (a controller made and gone before
		// the application runs must not leave its start-up unanswered).
		if (!startupRan)
			return true;
		list = std::exchange (shutdownList, nullptr);
	}
	if (!list)
		return true;
	for (OneTimeProcedure* record : *list)
		if (record->callback)
			record->callback ();
	delete list;
	return true;
}

void OneTimeProcedure::freeLists ()
{
	std::lock_guard<std::mutex> guard (listLock);
	delete std::exchange (startupList, nullptr);
	delete std::exchange (shutdownList, nullptr);
}

const char* OneTimeProcedure::getFailedName ()
{
	std::lock_guard<std::mutex> guard (listLock);
	return failedName;
}

void OneTimeProcedure::resetState ()
{
	freeLists ();
	std::lock_guard<std::mutex> guard (listLock);
	startupRan = false;
	failedName = nullptr;
}

OneTimeProcedure::SavedState OneTimeProcedure::setStateAside ()
{
	std::lock_guard<std::mutex> guard (listLock);
	SavedState saved{std::exchange (startupList, nullptr), std::exchange (shutdownList, nullptr), startupRan};
	startupRan = false;
	failedName = nullptr;
	return saved;
}

void OneTimeProcedure::restoreState (SavedState& saved)
{
	std::lock_guard<std::mutex> guard (listLock);
	delete std::exchange (startupList, static_cast<HookList*> (std::exchange (saved.startup, nullptr)));
	delete std::exchange (shutdownList, static_cast<HookList*> (std::exchange (saved.shutdown, nullptr)));
	startupRan = saved.ran;
	failedName = nullptr;
}

OneTimeProcedure::SavedState OneTimeProcedure::copyState (const SavedState& saved)
{
	std::lock_guard<std::mutex> guard (listLock);
	auto copy = [] (void* list) -> void* { return list ? new HookList (*static_cast<HookList*> (list)) : nullptr; };
	return SavedState{copy (saved.startup), copy (saved.shutdown), saved.ran};
}
