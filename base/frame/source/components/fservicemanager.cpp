#include "components/fservicemanager.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/imodulefactory.h"
#include "components/interfacecontainer.h"
#include "core/classfactory.h"
#include "core/singleton.h"
#include "objects/cmlinkedlist.h"

DEFINE_FCLASS (FServiceCategory, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FServicePlug, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FServiceManager, &CmObject::metaClass, 0);

namespace {

FObject* processManager = nullptr; // released at exit with the singletons

FUnknown* defaultContext ()
{
	return &InterfaceContainer::instance ();
}

} // namespace

// ---- FServiceCategory and FServicePlug ----

FServiceCategory::FServiceCategory (const char8* name, FUnknown* context)
: name (name ? name : ""), context (context)
{
}

FServicePlug::FServicePlug (IPluginBase* base, FUnknown* instance, const FUID& classId)
: base (base), instance (instance), classId (classId)
{
}

FServicePlug::~FServicePlug ()
{
	if (base)
	{
		base->terminate ();
		base->release ();
	}
	if (instance)
		instance->release ();
}

// ---- FServiceManager ----

FServiceManager* FServiceManager::instance ()
{
	return static_cast<FServiceManager*> (processManager);
}

FServiceManager* FServiceManager::create (bool withDefaultCategory)
{
	if (processManager || singletonsReleased ())
		return instance ();
	auto* manager = new FServiceManager;
	processManager = manager;
	registerSingleton (&processManager);
	if (withDefaultCategory)
		manager->addCategory ("Service", nullptr);
	return manager;
}

FServiceManager::FServiceManager (FComponentRegistry* registry)
: registry (registry ? registry : FComponentRegistry::instance ()), categories (new CmLinkedList),
  running (new CmLinkedList)
{
	categories->ownership = CmContainer::kOwns;
	running->ownership = CmContainer::kOwns;
}

FServiceManager::~FServiceManager ()
{
	stopAll ();
	running->release ();
	categories->release ();
}

int32 FServiceManager::countCategories () const
{
	return categories->size ();
}

FServiceCategory* FServiceManager::getCategory (int32 index) const
{
	return index >= 0 && index < countCategories () ? static_cast<FServiceCategory*> (categories->at (index))
	                                                : nullptr;
}

int32 FServiceManager::countRunning () const
{
	return running->size ();
}

FServicePlug* FServiceManager::getRunning (int32 index) const
{
	return index >= 0 && index < countRunning () ? static_cast<FServicePlug*> (running->at (index)) : nullptr;
}

void FServiceManager::addCategory (const char8* name, FUnknown* context)
{
	for (int32 i = 0; i < countCategories (); i++)
	{
		FServiceCategory* category = getCategory (i);
		if (category->name == ConstString (name ? name : ""))
		{
			if (context)
				category->context = context;
			return;
		}
	}
	categories->append (new FServiceCategory (name, context ? context : defaultContext ()));
}

bool FServiceManager::startService (FComponentDescription* description, FUnknown* context)
{
	if (!description)
		return false;
	FUnknown* instance = description->createInstance (nullptr);
	if (!instance)
		return false;
	void* face = nullptr;
	if (instance->queryInterface (IPluginBase::iid, &face) != kResultOk || !face)
	{
		instance->release ();
		return false;
	}
	auto* base = static_cast<IPluginBase*> (face);
	showStartupStatus (description->getName ());
	if (base->initialize (context) == kResultOk)
	{
		running->append (new FServicePlug (base, instance, description->getClassId ()));
		return true;
	}
	base->terminate ();
	base->release ();
	instance->release ();
	return false;
}

int32 FServiceManager::startAll ()
{
	int32 started = 0;
	for (int32 c = 0; c < countCategories (); c++)
	{
		FServiceCategory* category = getCategory (c);
		const String name (category->name);
		const int32 count = registry->countInCategory (name.text8 ());
		for (int32 i = 0; i < count; i++)
		{
			FComponentDescription* description = registry->getDescriptionAt (name.text8 (), i);
			if (!description || !description->isActive ())
				continue;
			if (startService (description, category->context))
				started++;
			else
				description->setActive (false);
		}
	}
	return started;
}

FServicePlug* FServiceManager::findRunning (const char* classId) const
{
	if (!classId)
		return nullptr;
	for (int32 i = 0; i < countRunning (); i++)
		if (getRunning (i)->classId.equals (classId))
			return getRunning (i);
	return nullptr;
}

bool FServiceManager::startById (const char* classId)
{
	if (findRunning (classId))
		return false;
	FComponentDescription* description = registry->findById (classId);
	if (!description)
		return false;
	for (int32 i = 0; i < countCategories (); i++)
	{
		FServiceCategory* category = getCategory (i);
		if (category->name == ConstString (description->getCategory ()) &&
		    startService (description, category->context))
			return true;
	}
	return false;
}

bool FServiceManager::stopById (const char* classId)
{
	FServicePlug* plug = findRunning (classId);
	if (!plug || (plug->base && plug->base->terminate () != kResultOk))
		return false;
	if (plug->base)
	{
		plug->base->release ();
		plug->base = nullptr;
	}
	running->removeObject (plug);
	return true;
}

void FServiceManager::stopAll ()
{
	while (CmObject* plug = running->detachFirst ())
		plug->release ();
}

IPluginBase* FServiceManager::findInstance (const char* classId) const
{
	FServicePlug* plug = findRunning (classId);
	return plug ? plug->base : nullptr;
}

void FServiceManager::collectDescriptions (CmContainer& container)
{
	for (int32 c = 0; c < countCategories (); c++)
	{
		const String name (getCategory (c)->name);
		const int32 count = registry->countInCategory (name.text8 ());
		for (int32 i = 0; i < count; i++)
			if (FComponentDescription* description = registry->getDescriptionAt (name.text8 (), i))
				container.add (description);
	}
}

void FServiceManager::saveAvailability ()
{
	for (int32 c = 0; c < countCategories (); c++)
	{
		const String name (getCategory (c)->name);
		registry->saveAvailability (name.text8 ());
	}
}

bool FServiceManager::switchService (FComponentDescription* description)
{
	if (!description)
		return false;
	const bool wasOn = description->isActive ();
	description->setActive (!wasOn);
	bool switched = true;
	if (wasOn)
	{
		if (!stopById (description->getClassId ()))
		{
			description->setActive (true);
			switched = false;
		}
	}
	else if (!startById (description->getClassId ()))
	{
		runAlert (getTranslatedLiteral ("The Component failed to initialize!"));
		description->setActive (false);
		switched = false;
	}
	saveAvailability ();
	return switched;
}
