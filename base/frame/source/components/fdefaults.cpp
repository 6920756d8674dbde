#include "components/fdefaults.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "storage/archiveobjects.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <cstring>
#include <strings.h>

DEFINE_FCLASS (FDefaults, &CmObject::metaClass, 0);

// Two FUnknown bases: the created object is handed out as its FObject.
MetaClass FDefaultPool::metaClass (
    "FDefaultPool", [] () -> FUnknown* { return static_cast<FObject*> (new FDefaultPool); }, nullptr,
    &CmObject::metaClass, 0);
MetaClass FPlugDefaults::metaClass (
    "FPlugDefaults", [] () -> FUnknown* { return static_cast<FObject*> (new FPlugDefaults); }, nullptr,
    &FDefaultPool::metaClass, 0);

namespace {

// The process-wide pool answers the three pool IDs; a private pool the
// IPlugDefaults ID.
FUnknown* processPoolFace ()
{
	return static_cast<IDefaultPool3*> (&FDefaultPool::instance ());
}

MetaClass defaultPoolRecord (nullptr, processPoolFace, IDefaultPool::iid.toTUID (), nullptr, 0);
MetaClass defaultPool2Record (nullptr, processPoolFace, IDefaultPool2::iid.toTUID (), nullptr, 0);
MetaClass defaultPool3Record (nullptr, processPoolFace, IDefaultPool3::iid.toTUID (), nullptr, 0);
MetaClass plugDefaultsRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IPlugDefaults*> (new FPlugDefaults); },
    IPlugDefaults::iid.toTUID (), nullptr, 0);

std::vector<FDefaultPool::Hook>& loadHooks ()
{
	static std::vector<FDefaultPool::Hook> hooks;
	return hooks;
}

std::vector<FDefaultPool::Hook>& saveHooks ()
{
	static std::vector<FDefaultPool::Hook> hooks;
	return hooks;
}

int32 compareCaseless (const String& a, const String& b)
{
	return ::strcasecmp (a.text8 (), b.text8 ());
}

} // namespace

// ---- FDefaults ----

FDefaults::FDefaults (const char8* groupName, int32 version) : name (groupName ? groupName : ""), version (version)
{
	name.toMultiByte (0);
}

FDefaults::FDefaults (const FDefaults& other) : CmObject (other), name (other.name), version (other.version)
{
	if (other.values)
		values = new FStringIDAttributeList (*other.values);
}

FDefaults::~FDefaults ()
{
	delete values;
}

bool FDefaults::isEqual (const CmObject* other) const
{
	const auto* group = FCast<FDefaults> (other);
	return group && compareCaseless (name, group->name) == 0;
}

int32 FDefaults::compare (const CmObject* other) const
{
	const auto* group = FCast<FDefaults> (other);
	return group ? compareCaseless (name, group->name) : -1;
}

FStringIDAttributeList& FDefaults::getValues ()
{
	if (!values)
		values = new FStringIDAttributeList;
	return *values;
}

int32 FDefaults::countValues () const
{
	return values ? values->countAttributes () : 0;
}

bool FDefaults::storeAttributes (FAttributes& attributes)
{
	attributes.setText8 ("Group", name.text8 ());
	if (version != 0)
		attributes.setInt ("Version", version);
	return !values || attributes.storeAdditional (*values, "Values");
}

bool FDefaults::loadAttributes (FAttributes& attributes)
{
	String groupName;
	if (attributes.getString ("Group", groupName))
	{
		groupName.toMultiByte (0);
		name = groupName;
	}
	attributes.getInt32 ("Version", version);
	attributes.loadAdditional (getValues (), "Values", false);
	return true;
}

bool FDefaults::setInt (const char8* key, int32 value)
{
	return getValues ().setInt (key, value);
}

bool FDefaults::setIntIfAbsent (const char8* key, int32 value)
{
	return !hasValue (key) && setInt (key, value);
}

bool FDefaults::getInt64 (const char8* key, int64& value)
{
	FStringIDAttribute* entry = values ? values->findAttribute (key) : nullptr;
	if (!entry)
		return false;
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger: value = entry->getRawInt (); return true;
	case FAttributeValue::kFloat: value = saturatedInt64 (entry->getRawFloat ()); return true;
	case FAttributeValue::kText: value = entry->getInt (); return true;
	default: return false;
	}
}

bool FDefaults::getInt (const char8* key, int32& value)
{
	int64 wide = 0;
	if (!getInt64 (key, wide))
		return false;
	value = (int32)wide;
	return true;
}

int64 FDefaults::getIntValue (const char8* key)
{
	int64 value = 0;
	return getInt64 (key, value) ? value : 0;
}

bool FDefaults::setFloat (const char8* key, double value)
{
	return getValues ().setFloat (key, value);
}

bool FDefaults::setFloatIfAbsent (const char8* key, double value)
{
	return !hasValue (key) && setFloat (key, value);
}

bool FDefaults::getFloat (const char8* key, double& value)
{
	FStringIDAttribute* entry = values ? values->findAttribute (key) : nullptr;
	if (!entry)
		return false;
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger: value = (double)entry->getRawInt (); return true;
	case FAttributeValue::kFloat: value = entry->getRawFloat (); return true;
	case FAttributeValue::kText: value = entry->getFloat (); return true;
	default: return false;
	}
}

double FDefaults::getFloatValue (const char8* key)
{
	double value = 0;
	return getFloat (key, value) ? value : 0;
}

bool FDefaults::setString8 (const char8* key, const char8* text)
{
	return text && getValues ().setString (key, text);
}

bool FDefaults::setString8IfAbsent (const char8* key, const char8* text)
{
	return !hasValue (key) && setString8 (key, text);
}

const char8* FDefaults::getString8 (const char8* key)
{
	FStringIDAttribute* entry = values ? values->findAttribute (key) : nullptr;
	if (!entry || entry->getKind () != FAttributeValue::kText)
		return nullptr;
	if (!entry->isText16 ())
		return entry->getText8 ();
	// A 16-bit value stays 16-bit: the caller gets a narrowed copy, so that
	// asking for 8-bit text never loses characters of the stored value.
	narrowed.assign (entry->getText16 ());
	narrowed.toMultiByte (0);
	return narrowed.text8 ();
}

bool FDefaults::setString (const char8* key, const char16* text)
{
	return text && getValues ().setString (key, text);
}

bool FDefaults::setStringIfAbsent (const char8* key, const char16* text)
{
	return !hasValue (key) && setString (key, text);
}

const char16* FDefaults::getStringValue (const char8* key)
{
	FStringIDAttribute* entry = values ? values->findAttribute (key) : nullptr;
	return entry && entry->getKind () == FAttributeValue::kText ? entry->getText16 () : nullptr;
}

bool FDefaults::setObject (const char8* key, CmObject* object)
{
	return object && getValues ().setAttributeObject (key, object, 1);
}

CmObject* FDefaults::getObject (const char8* key, const char8* className)
{
	return values ? values->getObject (key, className) : nullptr;
}

bool FDefaults::hasValue (const char8* key) const
{
	return values && values->hasAttribute (key);
}

bool FDefaults::removeValue (const char8* key)
{
	return values && values->removeAttribute (key);
}

// ---- FDefaultPool ----

FDefaultPool& FDefaultPool::instance ()
{
	static FDefaultPool pool;
	return pool;
}

FDefaultPool::FDefaultPool (const FDefaultPool& other) : CmObject (other)
{
	restore (other);
}

FDefaultPool::~FDefaultPool ()
{
	removeAllGroups ();
	if (loadedAutoSavers)
		loadedAutoSavers->release ();
}

tresult FDefaultPool::queryInterface (const TUID _iid, void** obj)
{
	if (IDefaultPool::iid.equals (_iid) || IDefaultPool2::iid.equals (_iid) || IDefaultPool3::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDefaultPool3*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

uint32 FDefaultPool::addRef ()
{
	return this == &instance () ? 1 : CmObject::addRef ();
}

uint32 FDefaultPool::release ()
{
	return this == &instance () ? 1 : CmObject::release ();
}

void FDefaultPool::removeAllGroups ()
{
	for (FDefaults* group : groups)
		group->release ();
	groups.clear ();
}

FDefaults* FDefaultPool::groupAt (int32 index) const
{
	return index >= 0 && index < (int32)groups.size () ? groups[(size_t)index] : nullptr;
}

FDefaults* FDefaultPool::findGroup (const char8* name, int32 version, bool create)
{
	if (closed || !name || !*name)
		return nullptr;
	for (auto it = groups.begin (); it != groups.end (); ++it)
	{
		if (std::strcmp ((*it)->getName ().text8 (), name) != 0)
			continue;
		if ((*it)->getVersion () == version)
			return *it;
		// Stored with another version: the group is discarded.
		(*it)->release ();
		groups.erase (it);
		break;
	}
	if (!create)
		return nullptr;
	auto* group = new FDefaults (name, version);
	auto at = groups.begin ();
	while (at != groups.end () && compareCaseless ((*at)->getName (), group->getName ()) <= 0)
		++at;
	groups.insert (at, group);
	return group;
}

bool FDefaultPool::removeGroup (const char8* name, int32 version)
{
	for (auto it = groups.begin (); it != groups.end (); ++it)
		if (name && std::strcmp ((*it)->getName ().text8 (), name) == 0 && (*it)->getVersion () == version)
		{
			(*it)->release ();
			groups.erase (it);
			return true;
		}
	return false;
}

tresult FDefaultPool::setInt (const char* group, const char* key, int32 value)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && found->setInt (key, value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::getInt (const char* group, const char* key, int32* value)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && value && found->getInt (key, *value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::setFloat (const char* group, const char* key, double value)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && found->setFloat (key, value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::getFloat (const char* group, const char* key, double* value)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && value && found->getFloat (key, *value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::setString8 (const char* group, const char* key, const char* text)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && found->setString8 (key, text) ? kResultOk : kResultFalse;
}

const char* FDefaultPool::getString8 (const char* group, const char* key)
{
	FDefaults* found = findGroup (group, 0, true);
	return found ? found->getString8 (key) : nullptr;
}

tresult FDefaultPool::setString16 (const char* group, const char* key, const char16* text)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && found->setString (key, text) ? kResultOk : kResultFalse;
}

const char16* FDefaultPool::getString16 (const char* group, const char* key)
{
	FDefaults* found = findGroup (group, 0, true);
	return found ? found->getStringValue (key) : nullptr;
}

tresult FDefaultPool::setObject (const char* group, const char* key, FUnknown* object)
{
	FDefaults* found = findGroup (group, 0, true);
	if (!object)
		return kResultFalse;
	if (!found)
	{
		// Refused (a closed pool, no group name): the reference handed over goes.
		object->release ();
		return kResultFalse;
	}
	if (CmObject* cmObject = asCmObject (object))
		return found->setObject (key, cmObject) ? kResultOk : kResultFalse;
	// Kept through its interface, owned.
	found->getValues ().entryFor (key, 0)->setInterface (object, FAttributeValue::kOwned);
	return kResultFalse;
}

FUnknown* FDefaultPool::getObject (const char* group, const char* key)
{
	FDefaults* found = findGroup (group, 0, true);
	FStringIDAttribute* entry = found && found->countValues () ? found->getValues ().findAttribute (key) : nullptr;
	if (!entry)
		return nullptr;
	if (CmObject* object = found->getObject (key))
		return object;
	return entry->getInterfaceValue ();
}

CmObject* FDefaultPool::getObject (const char8* group, const char8* key, const char8* className, int32 version)
{
	FDefaults* found = findGroup (group, version, true);
	return found ? found->getObject (key, className) : nullptr;
}

bool FDefaultPool::setObject (const char8* group, const char8* key, CmObject* object, int32 version)
{
	FDefaults* found = findGroup (group, version, true);
	if (!found)
	{
		// Refused (a closed pool, no group name): the reference handed over goes.
		if (object)
			object->release ();
		return false;
	}
	return found->setObject (key, object);
}

bool FDefaultPool::getInt64 (const char8* group, const char8* key, int64& value)
{
	FDefaults* found = findGroup (group, 0, true);
	return found && found->getInt64 (key, value);
}

bool FDefaultPool::storeAttributes (FAttributes& attributes)
{
	for (FDefaults* group : groups)
		if (group->countValues () > 0)
			attributes.storeObjectInSubList ("Entries", group, false);
	if (!autoSavers.empty ())
	{
		auto* savers = new FAttributes;
		for (CmObject* saver : autoSavers)
		{
			auto* state = new FAttributes;
			if (saver->storeAttributes (*state))
				savers->setObject (saver->getClassName (), state, true);
			else
				state->release ();
		}
		attributes.setObject ("AutoSavers", savers, true);
	}
	return true;
}

bool FDefaultPool::loadAttributes (FAttributes& attributes)
{
	removeAllGroups ();
	for (;;)
	{
		auto* group = new FDefaults;
		if (!attributes.loadNextFromSubList ("Entries", group))
		{
			group->release ();
			break;
		}
		groups.push_back (group);
	}
	if (loadedAutoSavers)
		loadedAutoSavers->release ();
	loadedAutoSavers = attributes.getSubAttributes ("AutoSavers");
	if (loadedAutoSavers)
		loadedAutoSavers->addRef ();
	return true;
}

bool FDefaultPool::load ()
{
	return loadAttributesFile (kFileName, kRootName, this);
}

bool FDefaultPool::afterLoad ()
{
	if (loadedAutoSavers)
	{
		for (CmObject* saver : autoSavers)
			if (FAttributes* state = loadedAutoSavers->getSubAttributes (saver->getClassName ()))
				saver->loadAttributes (*state);
		loadedAutoSavers->release ();
		loadedAutoSavers = nullptr;
	}
	for (Hook hook : loadHooks ())
		hook ();
	loaded = true;
	return true;
}

bool FDefaultPool::save (bool runHooks)
{
	if (!loaded)
		return false;
	if (runHooks)
		for (Hook hook : saveHooks ())
			hook ();
	// A failed write keeps the previous file and is reported.
	return saveAttributesFile (kFileName, kRootName, this, false);
}

void FDefaultPool::close ()
{
	removeAllGroups ();
	autoSavers.clear ();
	closed = true;
}

void FDefaultPool::restore (const FDefaultPool& saved)
{
	if (&saved == this)
		return;
	removeAllGroups ();
	for (FDefaults* group : saved.groups)
		groups.push_back (group->clone ());
	autoSavers = saved.autoSavers;
	if (saved.loadedAutoSavers)
		saved.loadedAutoSavers->addRef ();
	if (loadedAutoSavers)
		loadedAutoSavers->release ();
	loadedAutoSavers = saved.loadedAutoSavers;
	loaded = saved.loaded;
	closed = saved.closed;
}

void FDefaultPool::addAutoSaver (CmObject* object)
{
	if (object)
		autoSavers.push_back (object);
}

void FDefaultPool::addLoadHook (Hook hook)
{
	if (hook)
		loadHooks ().push_back (hook);
}

void FDefaultPool::addSaveHook (Hook hook)
{
	if (hook)
		saveHooks ().push_back (hook);
}

// ---- FPlugDefaults ----

tresult FPlugDefaults::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugDefaults::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlugDefaults*> (this);
		return kResultOk;
	}
	return FDefaultPool::queryInterface (_iid, obj);
}

tresult FPlugDefaults::load (const char16* fileName, const char* rootName)
{
	return loadAttributesFile (fileName, rootName, this) ? kResultOk : kResultFalse;
}

tresult FPlugDefaults::save (const char16* fileName, const char* rootName)
{
	return saveAttributesFile (fileName, rootName, this, false) ? kResultOk : kResultFalse;
}

// ---- remembered locations of native paths ----

namespace {

constexpr const char8* kDefaultPathsGroup = "Default Paths";

void loadGlobalDefaultPath ()
{
	FNFileSystem::instance ().getDefaultPath ().loadDefaultPath (FNFileSystem::kGlobalDefaultKey);
}

void saveGlobalDefaultPath ()
{
	FNPath& path = FNFileSystem::instance ().getDefaultPath ();
	// An empty path was never chosen: nothing to remember.
	if (!path.fullPath ().isEmpty ())
		path.storeDefaultPath (FNFileSystem::kGlobalDefaultKey);
}

} // namespace

// The native file system's remembered folder travels with the settings: read
// when they are loaded, written before they are saved.
ONE_TIME_STARTUP (hookGlobalDefaultPath, "FNFileSystem", 50)
{
	FDefaultPool::addLoadHook (loadGlobalDefaultPath);
	FDefaultPool::addSaveHook (saveGlobalDefaultPath);
	return true;
}

void FNPath::storeDefaultPath (const char8* key) const
{
	if (!key || !*key)
		return;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kDefaultPathsGroup, 0, true))
	{
		String text = fullPath ();
		text.toWideString (0);
		group->setString (key, text.text16 ());
	}
}

bool FNPath::loadDefaultPath (const char8* key)
{
	FDefaults* group = key && *key ? FDefaultPool::instance ().findGroup (kDefaultPathsGroup, 0, false) : nullptr;
	const char16* text = group ? group->getStringValue (key) : nullptr;
	if (!text)
		return false;
	FNPath remembered (text, kFile);
	remembered.setFlags (getFlags ());
	remembered.setKind (getKind ());
	name = remembered.getName ();
	folder = remembered.getFolder ();
	fileType.clear ();
	return true;
}
