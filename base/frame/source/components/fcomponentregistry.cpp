/*
 * Keeps the list of components the program can create, finds them by category, name, position or
 * class ID, and creates instances through the function or callback each description holds.
 * Descriptions come in through addDescription, which reads their stored availability and inserts
 * them in category and name order; findRun depends on that order, and the lookups by category
 * depend on findRun. The creating methods look a description up and leave the work to its
 * createInstance or newInstance. Views for model classes are kept in a second list, in
 * registration order. One registry serves the process, and static objects connect it to archives,
 * script engines and the class registry.
 */
#include "components/fcomponentregistry.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fscript.h"
#include "components/interfacecontainer.h"
#include "core/classfactory.h"
#include "core/fdynlibrary.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/queryface.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"

#include <cstring>

DEFINE_FCLASS (FComponentDescription, &CmObject::metaClass, 0);
DEFINE_FCLASS (FCompiledInComponentDescription, &FComponentDescription::metaClass, 0);
DEFINE_FCLASS (FViewComponent, &CmObject::metaClass, 0);
// Two FUnknown bases: handed out as its FObject; not created by name.
MetaClass FComponentRegistry::metaClass ("FComponentRegistry", nullptr, nullptr, nullptr, 0);

namespace {

// The maker's texts of classes registered by code: settings of the program.
constexpr const char16* kVendorName = u"Korvathen";
constexpr const char16* kVendorUrl = u"http://www.korvathen.com";
constexpr const char16* kVendorEmail = u"info@korvathen.com";

// 8-bit texts of names and categories are UTF-8 throughout.
constexpr int32 kUtf8 = 65001;

// Last runtime number given out, shared by all descriptions of the process. Numbers follow the
// order of first requests, so they hold for one run and must not be stored.
int32 runtimeCounter = 0;

// Group of the default pool where a category's availability is kept: "Effects" gives
// "Components\Category Effects\Available". addDescription reads and saveAvailability writes
// through this one function, so the two stay in step.
void availabilityGroup (const char8* category, String& out)
{
	out.format ("Components\\Category %s\\Available", category ? category : "");
}

// The object's FObject face (one reference for the caller), or null.
FObject* objectFace (FUnknown* object)
{
	FObject* face = nullptr;
	if (!object || object->queryInterface (FObject::iid, reinterpret_cast<void**> (&face)) != kResultOk)
		return nullptr;
	return face;
}

// Consumes the caller's reference to the created object and returns one to its FObject face, or
// null if the type does not fit. The face is queried before the release, as the object could
// otherwise be destroyed in between: a fresh object goes from one reference to two and back to
// one. On a mismatch the last release here frees it.
FObject* keepIfTypeOf (FUnknown* created, const char8* className)
{
	if (!created)
		return nullptr;
	FObject* face = objectFace (created);
	created->release ();
	if (face && face->isTypeOf (className, true))
		return face;
	if (face)
		face->release ();
	return nullptr;
}

// The process-wide component creator of archived plug-in objects: a wrapper
// that keeps the class's module loaded while the object lives.
FUnknown* createArchivedComponent (const char* classId16)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// Asking for a delegating instance is what yields the wrapper for compiled-in classes. An ID
	// the registry does not know, or a creation that fails, falls through to the class factory.
	if (FUnknown* created = registry ? registry->newInstanceById (classId16, true) : nullptr)
		return created;
	ClassFactory* factory = ClassFactory::instance ();
	return factory ? factory->createInstance (classId16) : nullptr;
}

// Script engines are the components named "ScriptEngine" of any category.
FUnknown* createScriptEngine (const char8* name)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return nullptr;
	for (int32 i = 0; i < registry->countDescriptions (); i++)
	{
		FComponentDescription* description = registry->getDescription (i);
		// The first description of this name decides: if its creation fails, null is returned and
		// later ones of the same name are not tried.
		if (ConstString (description->getName ()).compare (ConstString (name)) == 0)
			return description->createInstance (nullptr);
	}
	return nullptr;
}

FUnknown* scriptHostContext ()
{
	return &InterfaceContainer::instance ();
}

const ScriptEngineSource scriptEngineSource = {createScriptEngine, scriptHostContext};

// The registry serves the seams that were waiting for it as soon as the
// program starts.
struct InstallSeams
{
	InstallSeams ()
	{
		setComponentCreator (createArchivedComponent);
		// The source is passed by address, which stays valid because scriptEngineSource is a
		// constant at namespace scope.
		setScriptEngineSource (&scriptEngineSource);
	}
} installSeams;

// Code that knows only the class registry reaches the component factory by
// its interface ID.
MetaClass componentFactoryRecord (
    nullptr,
    [] () -> FUnknown* {
	    FComponentRegistry* registry = FComponentRegistry::instance ();
	    if (!registry)
		    return nullptr;
	    // The cast chooses one of the registry's two FUnknown bases; a direct conversion to
	    // FUnknown would be ambiguous.
	    return static_cast<IComponentFactory*> (registry);
    },
    IComponentFactory::iid.toTUID (), nullptr, 0);

} // namespace

ONE_TIME_STARTUP (registerModuleFileType, "FComponentRegistry", 0)
{
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		FFileType::registerFileType (const_cast<FFileType*> (&registry->getModuleFileType ()));
	return true;
}

// ---- FComponentDescription ----

FComponentDescription::FComponentDescription (const char8* category, const char8* name, CreateFunction create,
                                              int32 cardinality, const char* classId)
: createFunction (create), cardinality (cardinality), classId (classId)
{
	setCategory (category);
	setName (name);
}

// Orders by category first and name second, which keeps a category's descriptions next to each
// other in the registry. Objects of other classes are left to the base class.
int32 FComponentDescription::compare (const CmObject* other) const
{
	const auto* description = FCast<FComponentDescription> (other);
	if (!description)
		return CmObject::compare (other);
	int32 result = ConstString (getCategory ()).compare (ConstString (description->getCategory ()));
	if (result == 0)
		result = ConstString (getName ()).compare (ConstString (description->getName ()));
	return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

const char16* FComponentDescription::getName () const
{
	return name.text16 ();
}

// Takes UTF-8 and keeps the name in 16 bits, the form getName returns. Lookups that need 8-bit
// text convert it back with the same code page, so both directions must use kUtf8. Null becomes an
// empty name.
void FComponentDescription::setName (const char8* text)
{
	name.assign (text ? text : "");
	name.toWideString (kUtf8);
}

void FComponentDescription::setNameText (const char16* text)
{
	name.assign (text ? text : u"");
}

const char8* FComponentDescription::getCategory () const
{
	return category.text8 ();
}

void FComponentDescription::setCategory (const char8* text)
{
	category.assign (text ? text : "");
}

const char16* FComponentDescription::getVendor () const
{
	return kVendorName;
}

const char16* FComponentDescription::getUrl () const
{
	return kVendorUrl;
}

const char16* FComponentDescription::getEmail () const
{
	return kVendorEmail;
}

// The text lives in a static string, so the pointer is shared by all descriptions and the next
// call may change the text. Callers must not free it.
const char16* FComponentDescription::getFileName () const
{
	static String fileName;
	String program;
	if (getExecutablePath (program))
	{
		int32 slash = program.findLastChar (-1, u'/');
		// Keeps what follows the last slash: in "/usr/bin/app" that slash is at index 8, so the
		// name starts at index 9 and is "app".
		fileName.assign (program.text16 () + slash + 1);
	}
	return fileName.text16 ();
}

// Returns a static path shared by all descriptions: the caller does not own it, and a later call
// overwrites it.
FPath* FComponentDescription::getPath () const
{
	static FNPath path;
	const char16* file = getFileName ();
	if (FNPath* contents = FNPath::getWellKnownFolder (FNPath::kContentsFolder))
	{
		path = *contents;
		// The well-known folder comes with a reference of its own, given back once its value is
		// copied.
		contents->release ();
	}
	path.descend (ConstString (file), FPath::kFile);
	return &path;
}

// Runs the create function with this description and the argument passed through. A successful
// creation also marks the component active, whatever availability was stored; a failed one leaves
// the flag as it was.
FUnknown* FComponentDescription::createInstance (FUnknown* context, int64 argument)
{
	if (!createFunction)
		return nullptr;
	FUnknown* object = createFunction (context, this, argument);
	if (object)
		active = true;
	return object;
}

FUnknown* FComponentDescription::newInstance (bool delegating)
{
	return createInstance (nullptr, delegating ? 1 : 0);
}

// The number is assigned on the first request and kept from then on. -1 stands for "none yet";
// because the counter is incremented before use, the first number given out is 1.
int32 FComponentDescription::getRuntimeNumber ()
{
	if (runtimeNumber == -1)
		runtimeNumber = ++runtimeCounter;
	return runtimeNumber;
}

// ---- FCompiledInComponentDescription ----

FCompiledInComponentDescription::FCompiledInComponentDescription (int32 cardinality, const char8* name,
                                                                  const char8* category, const char* classId,
                                                                  Callback callback, void* userData)
: FComponentDescription (category, name, nullptr, cardinality, classId), callback (callback), userData (userData)
{
}

// Calls the callback and returns its object inside a delegating wrapper.
FUnknown* FCompiledInComponentDescription::createInstance (FUnknown* context, int64 argument)
{
	FUnknown* object = callback ? callback (userData, context, argument) : nullptr;
	if (!object)
		return nullptr;
	auto* wrapper = new CmDelegatingUnknown (object, nullptr);
	// Drops the reference the callback returned, so that the wrapper's hold alone keeps the object
	// alive. This must come after the wrapper is built, or the object could be gone before it is
	// wrapped.
	object->release ();
	return static_cast<FObject*> (wrapper);
}

FUnknown* FCompiledInComponentDescription::newInstance (bool delegating)
{
	// Without delegation the caller gets the callback's object itself, with no wrapper around it.
	if (!delegating)
		return callback ? callback (userData, nullptr, 0) : nullptr;
	// The wrapper comes with the one reference the caller owns.
	return createInstance (nullptr, 1);
}

// ---- FViewComponent ----

FViewComponent::FViewComponent (const char8* modelClass, const char8* viewName, CreateFunction create)
: modelClass (modelClass ? modelClass : ""), viewName (viewName ? viewName : ""), create (create)
{
}

// ---- FComponentRegistry ----

FComponentRegistry* FComponentRegistry::instance ()
{
	// Created on first use, so static initializers of other source files can call this whatever
	// order they run in.
	static FComponentRegistry* registry = nullptr;
	if (!registry)
	{
		registry = new FComponentRegistry;
		// Turns reference counting off for this object: addRef and release then just answer 1, so
		// no unbalanced release can delete the registry. It is set only here, after construction.
		registry->processInstance = true;
	}
	return registry;
}

FComponentRegistry::FComponentRegistry () : FModuleManager (u"Components")
{
}

// Clones descriptions and views instead of sharing them, since each registry releases its own in
// the destructor. Cloning in list order keeps the descriptions sorted, as findRun needs.
FComponentRegistry::FComponentRegistry (const FComponentRegistry& other)
: FModuleManager (other), acceptedCategories (other.acceptedCategories),
  uncachedClassNames (other.uncachedClassNames)
{
	for (FComponentDescription* description : other.descriptions)
		descriptions.push_back (static_cast<FComponentDescription*> (description->clone ()));
	for (FViewComponent* view : other.views)
		views.push_back (static_cast<FViewComponent*> (view->clone ()));
}

FComponentRegistry::~FComponentRegistry ()
{
	for (FComponentDescription* description : descriptions)
		description->release ();
	for (FViewComponent* view : views)
		view->release ();
}

tresult FComponentRegistry::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IComponentFactory> (this, _iid, obj))
		return kResultOk;
	return FModuleManager::queryInterface (_iid, obj);
}

uint32 FComponentRegistry::addRef ()
{
	return processInstance ? 1 : FModuleManager::addRef ();
}

uint32 FComponentRegistry::release ()
{
	return processInstance ? 1 : FModuleManager::release ();
}

bool FComponentRegistry::registerClass (const char8* category, const char8* name, int32 cardinality,
                                        CreateFunction create, const char* classId)
{
	return addDescription (new FComponentDescription (category, name, create, cardinality, classId));
}

// Takes over the caller's reference to the description; the registry releases it in removeById,
// unloadAll or the destructor. Null is refused.
bool FComponentRegistry::addDescription (FComponentDescription* description)
{
	if (!description)
		return false;
	String group;
	availabilityGroup (description->getCategory (), group);
	String key (description->getName ());
	key.toMultiByte (kUtf8);
	// Starts at 1 so that a component without a stored setting counts as available; only a stored
	// 0 makes it inactive.
	int32 stored = 1;
	FDefaultPool::instance ().getInt (group.text8 (), key.text8 (), &stored);
	description->setActive (stored != 0);

	tellComponentAdded (description);
	postChange (1);

	// Equal categories stay contiguous: after the last element that does not
	// sort after the new one.
	auto position = descriptions.end ();
	// When the new description does not sort before the last one, it is simply appended. Otherwise
	// the loop stops at the first element that sorts after it: adding B/m to A/x, B/k, C/a stops
	// at C/a and inserts at index 2. Equal ones go behind those already there, so the earlier
	// registration is found first.
	if (!descriptions.empty () && description->compare (descriptions.back ()) < 0)
		for (position = descriptions.begin (); position != descriptions.end (); ++position)
			if (description->compare (*position) < 0)
				break;
	descriptions.insert (position, description);
	return true;
}

// Removes the first description with the ID, if there is one; null and unknown IDs change nothing
// and report no change. The entry leaves the list before its release, so the list never holds a
// released pointer.
void FComponentRegistry::removeById (const char* classId)
{
	if (!classId)
		return;
	for (auto it = descriptions.begin (); it != descriptions.end (); ++it)
		if ((*it)->getClassId ().equals (classId))
		{
			FComponentDescription* description = *it;
			descriptions.erase (it);
			description->release ();
			postChange (1);
			return;
		}
}

// Both lists are swapped into locals before anything is released, so code that runs during a
// release and asks the registry finds empty lists, not half-released ones. The base class comes
// last: descriptions are gone before the modules are unloaded.
void FComponentRegistry::unloadAll ()
{
	std::vector<FComponentDescription*> released;
	released.swap (descriptions);
	for (FComponentDescription* description : released)
		description->release ();
	std::vector<FViewComponent*> releasedViews;
	releasedViews.swap (views);
	for (FViewComponent* view : releasedViews)
		view->release ();
	FModuleManager::unloadAll ();
}

FModuleBase* FComponentRegistry::createModule (const FPath& path)
{
	return new FModule (&path);
}

void FComponentRegistry::addAcceptedCategory (const char8* category)
{
	acceptedCategories.emplace_back (category ? category : "");
}

void FComponentRegistry::addUncachedClassName (const char16* name)
{
	uncachedClassNames.emplace_back (name ? name : u"");
}

// ---- lookup ----

bool FComponentRegistry::findRun (const char8* category, int32& first, int32& end) const
{
	// Finds the block of neighbouring descriptions with exactly this category, as the half-open
	// range from first to end. With categories A, B, B, C, looking for B gives 1 and 3. For an
	// unknown category both equal the list size and for null both are 0, so end - first is 0 and
	// callers may ignore the result.
	first = end = 0;
	if (!category)
		return false;
	const int32 count = (int32)descriptions.size ();
	while (first < count && std::strcmp (descriptions[first]->getCategory (), category) != 0)
		first++;
	end = first;
	while (end < count && std::strcmp (descriptions[end]->getCategory (), category) == 0)
		end++;
	return end > first;
}

// Linear search over all categories; if an ID was registered twice, the first in sort order wins,
// not the first registered.
FComponentDescription* FComponentRegistry::findById (const char* classId) const
{
	if (!classId)
		return nullptr;
	for (FComponentDescription* description : descriptions)
		if (description->getClassId ().equals (classId))
			return description;
	return nullptr;
}

FComponentDescription* FComponentRegistry::findByName (const char8* category, const char8* name) const
{
	int32 first, end;
	if (!name || !findRun (category, first, end))
		return nullptr;
	for (int32 i = first; i < end; i++)
		if (ConstString (descriptions[i]->getName ()).compare (ConstString (name), -1, 1) == 0)
			return descriptions[i];
	return nullptr;
}

int32 FComponentRegistry::countInCategory (const char8* category)
{
	// Scanning can add descriptions, so it must come before the run is measured. The lookups by
	// position do not scan: count first, then go through the positions, and count again after the
	// list has changed.
	scanModules ();
	int32 first, end;
	findRun (category, first, end);
	return end - first;
}

// Positions count from 0 within the category, not within the whole list. With the category's run
// starting at index 1, position 1 is element 2. Negative positions and those past the run give
// null.
FComponentDescription* FComponentRegistry::getDescriptionAt (const char8* category, int32 position) const
{
	int32 first, end;
	if (position < 0 || !findRun (category, first, end) || position >= end - first)
		return nullptr;
	return descriptions[first + position];
}

const char8* FComponentRegistry::getNameAt (const char8* category, int32 position) const
{
	FComponentDescription* description = getDescriptionAt (category, position);
	if (!description)
		return nullptr;
	// The static buffer is overwritten by the next call, so callers must copy a name they want to
	// keep. getClassName returns this same pointer.
	static String name;
	name.assign (description->getName ());
	name.toMultiByte (kUtf8);
	return name.text8 ();
}

int32 FComponentRegistry::getCardinalityAt (const char8* category, int32 position) const
{
	FComponentDescription* description = getDescriptionAt (category, position);
	// An unknown category or position answers 1, not 0, so the result does not tell whether the
	// component exists.
	return description ? description->getCardinality () : 1;
}

FComponentDescription* FComponentRegistry::findByRuntimeNumber (const char8* category, int32 number) const
{
	int32 first, end;
	findRun (category, first, end);
	for (int32 i = first; i < end; i++)
		if (descriptions[i]->peekRuntimeNumber () == number)
			return descriptions[i];
	return nullptr;
}

FComponentDescription* FComponentRegistry::findForObject (FObject* object, const char8* category) const
{
	int32 first, end;
	if (!object || !findRun (category, first, end))
		return nullptr;
	String name;
	// The object's own class is tried over the whole run before base classes are. If B derives
	// from A and both names are registered, A sorts first, and a single pass with isTypeOf would
	// return A for an object of class B.
	for (int32 i = first; i < end; i++)
	{
		name.assign (descriptions[i]->getName ());
		name.toMultiByte (kUtf8);
		if (object->isA (name.text8 ()))
			return descriptions[i];
	}
	for (int32 i = first; i < end; i++)
	{
		name.assign (descriptions[i]->getName ());
		name.toMultiByte (kUtf8);
		if (object->isTypeOf (name.text8 (), true))
			return descriptions[i];
	}
	return nullptr;
}

const char8* FComponentRegistry::getNameById (const char* classId) const
{
	FComponentDescription* description = findById (classId);
	if (!description)
		return nullptr;
	static String name;
	name.assign (description->getName ());
	name.toMultiByte (kUtf8);
	return name.text8 ();
}

bool FComponentRegistry::isActiveById (const char* classId) const
{
	FComponentDescription* description = findById (classId);
	return description && description->isActive ();
}

int32 FComponentRegistry::countDescriptions () const
{
	return (int32)descriptions.size ();
}

FComponentDescription* FComponentRegistry::getDescription (int32 index) const
{
	return index >= 0 && index < countDescriptions () ? descriptions[index] : nullptr;
}

// ---- creation ----

FUnknown* FComponentRegistry::createInstance (FUnknown* context, const char8* category, const char8* name)
{
	FComponentDescription* description = findByName (category, name);
	return description ? description->createInstance (context) : nullptr;
}

FUnknown* FComponentRegistry::createInstanceById (FUnknown* context, const char* classId)
{
	FComponentDescription* description = findById (classId);
	return description ? description->createInstance (context) : nullptr;
}

FUnknown* FComponentRegistry::createInstanceAt (FUnknown* context, const char8* category, int32 position)
{
	FComponentDescription* description = getDescriptionAt (category, position);
	return description ? description->createInstance (context) : nullptr;
}

// The object serves twice: its class selects the description, and the object itself is passed on
// as the context of the new component.
FUnknown* FComponentRegistry::createForObject (FObject* object, const char8* category)
{
	FComponentDescription* description = findForObject (object, category);
	return description ? description->createInstance (object) : nullptr;
}

FUnknown* FComponentRegistry::newInstanceById (const char* classId, bool delegating)
{
	FComponentDescription* description = findById (classId);
	return description ? description->newInstance (delegating) : nullptr;
}

// Like the other two methods ending in "As", returns null both when creation fails and when the
// instance is not of the class; in the second case keepIfTypeOf has already released it.
FObject* FComponentRegistry::createInstanceAs (const char8* className, FUnknown* context, const char8* category,
                                               const char8* name)
{
	return keepIfTypeOf (createInstance (context, category, name), className);
}

FObject* FComponentRegistry::createInstanceByIdAs (const char8* className, FUnknown* context, const char* classId)
{
	return keepIfTypeOf (createInstanceById (context, classId), className);
}

FObject* FComponentRegistry::createInstanceAtAs (const char8* className, FUnknown* context, const char8* category,
                                                 int32 position)
{
	return keepIfTypeOf (createInstanceAt (context, category, position), className);
}

void FComponentRegistry::saveAvailability (const char8* category)
{
	String group;
	availabilityGroup (category, group);
	// Counting also scans the modules, so components not loaded before are included in what is
	// saved.
	const int32 count = countInCategory (category);
	for (int32 i = 0; i < count; i++)
		if (FComponentDescription* description = getDescriptionAt (category, i))
		{
			// Must be built exactly as in addDescription, from the UTF-8 name, or the setting
			// would not be found at the next start.
			String key (description->getName ());
			key.toMultiByte (kUtf8);
			FDefaultPool::instance ().setInt (group.text8 (), key.text8 (), description->isActive () ? 1 : 0);
		}
}

// ---- compiled-in classes and view components ----

bool FComponentRegistry::registerCompiledInClass (int32 cardinality, const char8* name, const char8* category,
                                                  const char* classId,
                                                  FCompiledInComponentDescription::Callback callback,
                                                  void* userData)
{
	return addDescription (
	    new FCompiledInComponentDescription (cardinality, name, category, classId, callback, userData));
}

bool FComponentRegistry::registerView (const char8* modelClass, const char8* viewName,
                                       FViewComponent::CreateFunction create)
{
	views.push_back (new FViewComponent (modelClass, viewName, create));
	return true;
}

// Creates the view at the given index among those registered under the name that fit the model.
// Views for the model's own class take the lowest indexes; what remains of the index is then
// counted in a second pass. The chosen view ends the search even when it has no create function,
// and the result is null.
CmObject* FComponentRegistry::createView (CmObject* model, void* data, const char8* viewName, int32 index)
{
	if (!model || !viewName)
		return nullptr;
	int32 exact = 0;
	for (FViewComponent* view : views)
		if (view->viewName == ConstString (viewName) && model->isA (view->modelClass.text8 ()))
		{
			if (exact == index)
				return view->create ? view->create (model, data) : nullptr;
			exact++;
		}
	// The second pass starts again at the first view, testing with isTypeOf. With two exact
	// matches and index 3, remaining is 1: one fitting view is skipped and the next one is
	// created. A negative index takes the first fitting view.
	int32 remaining = index - exact;
	for (FViewComponent* view : views)
		if (view->viewName == ConstString (viewName) && model->isTypeOf (view->modelClass.text8 (), true))
		{
			if (remaining <= 0)
				return view->create ? view->create (model, data) : nullptr;
			remaining--;
		}
	return nullptr;
}

// Counts each registered view once if the model is of its class or a derived one. A null model or
// name gives 0.
int32 FComponentRegistry::countViews (CmObject* model, const char8* viewName) const
{
	int32 count = 0;
	if (model && viewName)
		for (FViewComponent* view : views)
			if (view->viewName == ConstString (viewName) && model->isTypeOf (view->modelClass.text8 (), true))
				count++;
	return count;
}

// Compares the registered texts only: a view registered for a base class is not reported for a
// derived one, unlike in countViews.
bool FComponentRegistry::hasView (const char8* modelClass, const char8* viewName) const
{
	if (!modelClass || !viewName)
		return false;
	for (FViewComponent* view : views)
		if (view->modelClass == ConstString (modelClass) && view->viewName == ConstString (viewName))
			return true;
	return false;
}

// Removes the first matching registration only; a pair registered twice needs two calls. The
// result tells whether one was found.
bool FComponentRegistry::unregisterView (const char8* modelClass, const char8* viewName)
{
	if (!modelClass || !viewName)
		return false;
	for (auto it = views.begin (); it != views.end (); ++it)
		if ((*it)->modelClass == ConstString (modelClass) && (*it)->viewName == ConstString (viewName))
		{
			FViewComponent* view = *it;
			views.erase (it);
			view->release ();
			return true;
		}
	return false;
}

// ---- IComponentFactory ----

int32 FComponentRegistry::countClasses (const char8* category)
{
	return countInCategory (category);
}

const char8* FComponentRegistry::getClassName (const char8* category, int32 position)
{
	return getNameAt (category, position);
}

FUnknown* FComponentRegistry::createClassInstance (const char8* category, const char8* name)
{
	FComponentDescription* description = nullptr;
	// "UID" is a reserved category here: the name is then read as a class ID, and a real category
	// called "UID" could not be reached through this method.
	if (category && std::strcmp (category, "UID") == 0)
	{
		// Exactly 32 hexadecimal digits are accepted, in either case and without braces or dashes.
		// strlen rules out longer and shorter texts, and strspn any other character, before the
		// text is parsed.
		if (!name || std::strlen (name) != 32 || std::strspn (name, "0123456789abcdefABCDEF") != 32)
			return nullptr;
		FUID id;
		if (!id.fromString (name))
			return nullptr;
		description = findById (id);
	}
	else
		description = findByName (category, name);
	// Creates without delegation, so a compiled-in class comes back as its callback made it, with
	// no wrapper.
	return description ? description->newInstance (false) : nullptr;
}
