// The classes of plug-in modules in the component registry: descriptions
// made from the factories' class records, their records in the module cache,
// the instances they hand out and the wrappers that may replace them.
#include "components/fcomponentregistry.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cstring>

DEFINE_FCLASS (FPluginComponent, &FComponentDescription::metaClass, 0);
DEFINE_FCLASS (FPluginWrapper, &CmObject::metaClass, 0);

namespace {

// Counted in char16 units. registerFactoryClasses sets the last unit to zero, so a provider's path
// or location can hold 1023 characters.
constexpr int32 kProviderBufferSize = 1024;

// Process-wide lists; the hooks are borrowed, the rest owned.
struct PluginLists
{
	// Called in the order they were added. A hook must be removed before it is destroyed, since a
	// bare pointer stays here.
	std::vector<IPluginInitHook*> initHooks;
	// The order is the priority: applyWrappers returns the first result that a callback gives.
	std::vector<FPluginWrapper*> wrappers;
	// Lets writeModuleInfo turn such a module away without asking its factory again. The list
	// lasts as long as the process and is not saved.
	std::vector<FPath*> modulesWithoutClasses; ///< copies of the paths of modules that registered nothing

	~PluginLists ()
	{
		for (FPluginWrapper* wrapper : wrappers)
			wrapper->release ();
		for (FPath* path : modulesWithoutClasses)
			path->release ();
	}
};

PluginLists& lists ()
{
	// Created on the first call, so hooks and wrappers can be added during static initialization
	// elsewhere, whatever the order.
	static PluginLists lists;
	return lists;
}

// Gives an empty pointer for a null object, a refused query or a null result, so callers can pass
// optional objects and just test what they get. The reference from queryInterface passes to the
// returned pointer.
template <class T> IPtr<T> queryFace (FUnknown* object)
{
	void* face = nullptr;
	if (!object || object->queryInterface (T::iid, &face) != kResultOk || !face)
		return nullptr;
	return IPtr<T>::adopt (static_cast<T*> (face));
}

// Copies an 8-bit text up to its terminator, at most size - 1 bytes, and
// zero-fills the rest of the field: a record from a module or a settings
// file may end without a terminator.
void copyText (char8* out, const char8* in, size_t size)
{
	// With a size of 4, "abcd" becomes "abc" and a zero. A null input leaves the field empty,
	// which readModuleInfo relies on for missing keys.
	std::memset (out, 0, size);
	if (in)
		for (size_t i = 0; i + 1 < size && in[i]; i++)
			out[i] = in[i];
}

// Each byte becomes one 16-bit unit of the same value.
void widenText (char16* out, const char8* in, size_t size)
{
	// The size counts 16-bit units, not bytes. The cast through uint8 in the loop keeps a byte
	// such as 0xE9 at 0x00E9; a signed char would be extended to 0xFFE9.
	std::memset (out, 0, size * sizeof (char16));
	if (in)
		for (size_t i = 0; i + 1 < size && in[i]; i++)
			out[i] = static_cast<char16> (static_cast<uint8> (in[i]));
}

void copyText16 (char16* out, const char16* in, size_t size)
{
	// As in widenText, the size is in units, so callers pass 64 and not the sizeof of the field.
	std::memset (out, 0, size * sizeof (char16));
	if (in)
		for (size_t i = 0; i + 1 < size && in[i]; i++)
			out[i] = in[i];
}

// Every text of a record ends inside its field.
void terminate (ModuleClassInfoW& info)
{
	// sizeof serves as the index only for the 8-bit fields. The others have 64 units of 16 bits,
	// where sizeof would give the byte count and point past the field, hence the 63.
	info.category[sizeof (info.category) - 1] = 0;
	info.name[63] = 0;
	info.subCategories[sizeof (info.subCategories) - 1] = 0;
	info.vendor[63] = 0;
	info.version[63] = 0;
	info.sdkVersion[63] = 0;
}

void widenClassInfo (const ModuleClassInfo2& in, ModuleClassInfoW& out)
{
	std::memset (&out, 0, sizeof (out));
	// The id is raw bytes and may contain zeros, so it is copied whole and not as text.
	std::memcpy (out.cid, in.cid, sizeof (out.cid));
	out.cardinality = in.cardinality;
	out.classFlags = in.classFlags;
	copyText (out.category, in.category, sizeof (out.category));
	copyText (out.subCategories, in.subCategories, sizeof (out.subCategories));
	widenText (out.name, in.name, 64);
	widenText (out.vendor, in.vendor, 64);
	widenText (out.version, in.version, 64);
	widenText (out.sdkVersion, in.sdkVersion, 64);
}

// The 16-bit record of a class from the richest interface the factory
// offers; false when the factory refuses the index.
bool getClassRecord (IModuleFactory* factory, IModuleFactory2* factory2, IModuleFactory3* factory3, int32 index,
                     ModuleClassInfoW& out)
{
	// Cleared first, so a factory that fills in only part of the record leaves zeros and not stack
	// contents.
	std::memset (&out, 0, sizeof (out));
	if (factory3)
	{
		// The factory writes straight into the wide record here, so its texts still have to be
		// ended. The other branch gets this from the copy functions.
		if (factory3->getClassInfoUnicode (index, &out) != kResultOk)
			return false;
		terminate (out);
		return true;
	}
	ModuleClassInfo2 record;
	// getClassInfo fills just the smaller ModuleClassInfo at the front of this record. The
	// clearing makes what follows it, such as vendor and version, come out empty. The cast needs
	// both types to begin with the same layout.
	std::memset (&record, 0, sizeof (record));
	const tresult result = factory2 ? factory2->getClassInfo2 (index, &record)
	                                : factory->getClassInfo (index, reinterpret_cast<ModuleClassInfo*> (&record));
	if (result != kResultOk)
		return false;
	widenClassInfo (record, out);
	return true;
}

// Whether the object answers the interface (the reference is given back).
bool answers (FUnknown* object, const FUID& interfaceId)
{
	void* face = nullptr;
	if (!object || object->queryInterface (interfaceId, &face) != kResultOk || !face)
		return false;
	// The pointer is read as an FUnknown, which holds for interfaces that have it as their first
	// base.
	static_cast<FUnknown*> (face)->release ();
	return true;
}

String classKey (int32 index, const char8* word)
{
	String key;
	// Index 3 with "Name" gives "Class 03 - Name". writeModuleInfo and readModuleInfo both build
	// their keys here; with another format, records already saved would no longer be found and
	// would count as incomplete.
	key.format ("Class %02i - %s", (int)index, word);
	return key;
}

// Accepts exactly 32 hexadecimal digits in either case, two for each of the 16 bytes of a class
// id. Null and empty texts fail. readModuleInfo needs this check before it converts the text.
bool isHexId (const char16* text)
{
	if (!text)
		return false;
	int32 n = 0;
	for (; text[n]; n++)
	{
		const char16 c = text[n];
		if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
			return false;
	}
	return n == 32;
}

void showModuleStatus (FModule* module)
{
	if (!hasApplication ())
		return;
	String text;
	// The file name is preferred, and the module's own name stands in when it has no path.
	if (FPath* path = module->getPath ())
		text.assign (path->getName ());
	else
		module->getName (text);
	showStartupStatus (text.text16 ());
}

bool isRememberedWithoutClasses (FModule* module)
{
	// A module without a path cannot be recognized again, and writeModuleInfo does not add one to
	// the list either.
	if (!module->getPath ())
		return false;
	for (FPath* path : lists ().modulesWithoutClasses)
		if (path->isEqual (module->getPath ()))
			return true;
	return false;
}

} // namespace

// ---- FPluginComponent ----

FPluginComponent::FPluginComponent (FModule* module, const ModuleClassInfoW* info, const char16* path)
: FComponentDescription (nullptr, nullptr, nullptr, 1, nullptr), module (module), ownPath (nullptr)
{
	// Without a record the description keeps the base values, and the path argument is ignored as
	// well.
	if (!info)
		return;
	// Works on a copy because terminate writes into the record and the caller's is const.
	ModuleClassInfoW record = *info;
	terminate (record);
	// Just the value 1 means a single instance; 0, negative and larger values from a record become
	// kManyInstances.
	cardinality = record.cardinality == 1 ? 1 : kManyInstances;
	setNameText (record.name);
	setCategory (record.category);
	setClassId (record.cid);
	classFlags = (int32)record.classFlags;
	subCategories.assign (record.subCategories);
	vendor.assign (record.vendor);
	version.assign (record.version);
	sdkVersion.assign (record.sdkVersion);
	if (module)
	{
		// Read at this moment, so the module's factory info must have been set before its
		// components are made. writeModuleInfo and readModuleInfo call setFactoryInfo first for
		// that reason.
		const ModuleFactoryInfo& factoryInfo = module->getFactoryInfo ();
		char8 text[256];
		if (vendor.isEmpty ())
		{
			// copyText fills as many bytes as the field has, so text must be at least as large as
			// each of the three fields copied through it.
			copyText (text, factoryInfo.vendor, sizeof (factoryInfo.vendor));
			vendor.assign (text);
		}
		// The address and mail fields come from the factory whenever there is a vendor, even if
		// the class named its own and the factory's was not used.
		if (!vendor.isEmpty ())
		{
			copyText (text, factoryInfo.url, sizeof (factoryInfo.url));
			url.assign (text);
			copyText (text, factoryInfo.email, sizeof (factoryInfo.email));
			email.assign (text);
		}
	}
	// An empty path counts as none, and getPath then answers with the module's path.
	// registerFactoryClasses passes an empty text when it has no provider.
	if (path && path[0])
		ownPath = new FNPath (path, FPath::kFile);
}

FPluginComponent::FPluginComponent (const FPluginComponent& other)
: FComponentDescription (other), module (other.module), ownPath (other.ownPath), vendor (other.vendor),
  url (other.url), email (other.email)
{
	// The path object is shared between the copies, so each holds a reference that its destructor
	// gives back.
	if (ownPath)
		ownPath->addRef ();
}

FPluginComponent::~FPluginComponent ()
{
	if (ownPath)
		ownPath->release ();
}

FPath* FPluginComponent::getPath () const
{
	// The class's own path goes before the module's. The caller gets no reference, and null when
	// there is neither.
	if (ownPath)
		return ownPath;
	return module ? module->getPath () : nullptr;
}

const char16* FPluginComponent::getFileName () const
{
	FPath* path = getPath ();
	// The text is kept in a member, so the pointer returned is good until the next call on this
	// component. A missing path gives an empty text, not null.
	fileName.assign (path ? ConstString (path->getName ()) : ConstString (u""));
	return fileName.text16 ();
}

FUnknown* FPluginComponent::createFromFactory ()
{
	IModuleFactory* factory = module ? module->getFactory (true) : nullptr;
	if (!factory)
		return nullptr;
	void* object = nullptr;
	// Asks for FUnknown::iid, which gives the object's identity pointer; newInstance stores it and
	// releaseInstance searches by it. Success with a null object is treated as failure. The
	// reference belongs to the caller.
	if (factory->createInstance (getClassId (), FUnknown::iid, &object) != kResultOk || !object)
		return nullptr;
	return static_cast<FUnknown*> (object);
}

FUnknown* FPluginComponent::createInstance (FUnknown* context, int64 argument)
{
	FUnknown* object = createFromFactory ();
	if (!object)
		return nullptr;
	// The delegating object takes its own hold on the instance, so the factory's reference is
	// given back on the next line. From then on, releasing the wrapper is what lets the instance
	// go.
	auto* wrapper = new CmDelegatingUnknown (object, module);
	object->release ();

	bool anyApplied = false;
	// Three outcomes follow: a replacement is returned in place of the delegating object, a
	// wrapper applied but gave nothing and creation fails, or none applied and the delegating
	// object itself is returned.
	FUnknown* replacement = FComponentRegistry::applyWrappers (wrapper, this, context, anyApplied);
	if (replacement)
	{
		// The wrapper's result now owns the delegating object.
		active = true;
		return replacement;
	}
	if (anyApplied)
	{
		// Releasing the wrapper also drops the instance. The undecorated object is not handed out
		// when a wrapper was meant for it.
		wrapper->release ();
		return nullptr;
	}
	active = true;
	return static_cast<FObject*> (wrapper);
}

FUnknown* FPluginComponent::newInstance (bool delegating)
{
	FUnknown* object = createFromFactory ();
	if (!object)
		return nullptr;
	// A delegating instance is not recorded: the caller ends it with an ordinary release, and
	// releaseInstance does the same for it. Registered wrappers are not applied in either branch
	// of this method.
	if (delegating)
	{
		auto* wrapper = new CmDelegatingUnknown (object, module);
		object->release ();
		return static_cast<FObject*> (wrapper);
	}
	// The factory's reference goes to the caller, who gives it back through
	// releaseInstance; until then the module keeps one use for it.
	module->addUse ();
	instances.push_back (object);
	return object;
}

bool FPluginComponent::takeBackInstance (FUnknown* identity)
{
	auto it = std::find (instances.begin (), instances.end (), identity);
	if (it == instances.end ())
		return false;
	// Removes one entry, matching the one reference and the one module use that newInstance took
	// for it.
	instances.erase (it);
	// The object goes first: its code must still be loaded to run.
	identity->release ();
	if (module)
		module->releaseUse ();
	return true;
}

// ---- FPluginWrapper ----

FPluginWrapper::FPluginWrapper (const char8* category, const FUID& interfaceId, Callback callback)
: category (category ? category : ""), interfaceId (interfaceId), callback (callback)
{
}

// ---- FComponentRegistry: module classes ----

void FComponentRegistry::addInitHook (IPluginInitHook* hook)
{
	// Duplicates are not filtered: a hook added twice is called twice, and removeInitHook takes
	// away one entry per call.
	if (hook)
		lists ().initHooks.push_back (hook);
}

void FComponentRegistry::removeInitHook (IPluginInitHook* hook)
{
	auto& hooks = lists ().initHooks;
	auto it = std::find (hooks.begin (), hooks.end (), hook);
	if (it != hooks.end ())
		hooks.erase (it);
}

bool FComponentRegistry::hasOnlyAcceptedCategories (IModuleFactory* factory)
{
	if (!factory)
		return false;
	// One class outside the list rejects the whole factory, not just that class. A factory with no
	// classes passes, a null one does not.
	const int32 count = factory->countClasses ();
	for (int32 i = 0; i < count; i++)
	{
		ModuleClassInfo2 record;
		std::memset (&record, 0, sizeof (record));
		factory->getClassInfo (i, reinterpret_cast<ModuleClassInfo*> (&record));
		// The category is ended here because strcmp below would otherwise run past a field that
		// the factory filled completely.
		record.category[sizeof (record.category) - 1] = 0;
		bool accepted = false;
		for (const String& category : acceptedCategories)
			if (std::strcmp (category.text8 (), record.category) == 0)
				accepted = true;
		if (!accepted)
			return false;
	}
	return true;
}

bool FComponentRegistry::addPluginComponent (FModule* module, const ModuleClassInfoW& info, const char16* path,
                                             const char16* location)
{
	auto* component = new FPluginComponent (module, &info, path);
	// Null means the location is worked out from the module's path, so module must not be null
	// then. An empty text is a given location and stays empty.
	if (location)
		component->location.assign (location);
	else
		getRelativeLocation (module->getPath (), component->location);
	return addDescription (component);
}

bool FComponentRegistry::writeModuleInfo (FDefaults& group, FModuleBase* moduleBase)
{
	FModule* module = FCast<FModule> (moduleBase);
	// False tells the caller that no class was registered. A module remembered from an earlier
	// call is turned away before its factory is asked for.
	if (!module || isRememberedWithoutClasses (module))
		return false;
	showModuleStatus (module);

	bool registered = false;
	IModuleFactory* factory = module->getFactory (true);
	// One use while the classes are read, given back below: the module stays
	// loaded afterwards only when something else keeps it.
	module->addUse ();
	const int32 count = factory ? factory->countClasses () : 0;
	if (factory && count > 0)
	{
		ModuleFactoryInfo info;
		std::memset (&info, 0, sizeof (info));
		factory->getFactoryInfo (&info);
		info.vendor[sizeof (info.vendor) - 1] = 0;
		info.url[sizeof (info.url) - 1] = 0;
		info.email[sizeof (info.email) - 1] = 0;
		// Must come before addPluginComponent below, whose component takes vendor, address and
		// mail from the module.
		module->setFactoryInfo (info);
		group.setString8 ("Vendor", info.vendor);
		group.setString8 ("Url", info.url);
		group.setString8 ("Email", info.email);
		group.setInt ("Flags", info.flags);
		// An uncached module still gets its classes registered now, but the -1 and the flag both
		// make readModuleInfo return false, so its factory has to be asked again.
		const bool uncached = (info.flags & ModuleFactoryInfo::kNoCache) != 0;
		group.setInt ("NumClasses", uncached ? -1 : count);

		if ((info.flags & ModuleFactoryInfo::kUnicodeClasses) == 0 && !hasOnlyAcceptedCategories (factory))
		{
			// This early way out has to give back the use taken above, or the module would stay in
			// use. It also bypasses the list of modules without classes.
			module->releaseUse ();
			return false;
		}

		IPtr<IModuleFactory2> factory2 = queryFace<IModuleFactory2> (factory);
		IPtr<IModuleFactory3> factory3 = queryFace<IModuleFactory3> (factory);
		for (int32 i = 0; i < count; i++)
		{
			ModuleClassInfoW record;
			// A class id that is already registered keeps its first description; the later one is
			// neither written nor announced to the hooks.
			if (!getClassRecord (factory, factory2.get (), factory3.get (), i, record) || findById (record.cid))
				continue;
			if (!uncached)
			{
				char8 id[FUID::kStringSize];
				// The id goes out as the 32-digit text that isHexId accepts, widened because
				// setString takes 16-bit text. readModuleInfo makes the same steps backwards.
				FUID (record.cid).toString (id);
				String idText (id);
				idText.toWideString ();
				group.setString (classKey (i, "CID").text8 (), idText.text16 ());
				group.setInt (classKey (i, "Cardinality").text8 (), record.cardinality);
				group.setString8 (classKey (i, "Category").text8 (), record.category);
				group.setString (classKey (i, "Name").text8 (), record.name);
				group.setInt (classKey (i, "ClassFlags").text8 (), (int32)record.classFlags);
				group.setString8 (classKey (i, "SubCategories").text8 (), record.subCategories);
				group.setString (classKey (i, "Vendor").text8 (), record.vendor);
				group.setString (classKey (i, "Version").text8 (), record.version);
				group.setString (classKey (i, "SdkVersion").text8 (), record.sdkVersion);
			}
			addPluginComponent (module, record, nullptr, nullptr);
			if (hasApplication ())
			{
				String status (getTranslatedLiteral (record.category));
				status.append (u" -> ");
				status.append (record.name);
				showStartupStatus (status.text16 ());
			}
			// Runs after the component has been added. The hooks get the group too, so they can
			// keep values beside the record and find them again in classRestored.
			for (IPluginInitHook* hook : lists ().initHooks)
				hook->classRegistered (module, record, i, &group);
			registered = true;
		}
	}
	module->releaseUse ();
	// Also reached when the module has classes but each was refused or known already. The list
	// owns the cloned path, so it does not depend on the module living on.
	if (!registered && module->getPath ())
		lists ().modulesWithoutClasses.push_back (static_cast<FPath*> (module->getPath ()->clone ()));
	return registered;
}

// Each false is returned before a class is added, so a refused cache leaves the registry as it
// was. The module's factory info, however, is replaced before most of these checks.
bool FComponentRegistry::readModuleInfo (FDefaults& group, FModuleBase* moduleBase)
{
	FModule* module = FCast<FModule> (moduleBase);
	if (!module)
		return false;
	ModuleFactoryInfo info;
	std::memset (&info, 0, sizeof (info));
	copyText (info.vendor, group.getString8 ("Vendor"), sizeof (info.vendor));
	copyText (info.url, group.getString8 ("Url"), sizeof (info.url));
	copyText (info.email, group.getString8 ("Email"), sizeof (info.email));
	int32 flags = 0;
	group.getInt ("Flags", flags);
	info.flags = flags;
	module->setFactoryInfo (info);
	// Such a module has no class records in the cache, so there is nothing to restore.
	if (flags & ModuleFactoryInfo::kNoCache)
		return false;
	if ((flags & ModuleFactoryInfo::kUnicodeClasses) == 0)
	{
		// Older factories are asked for their categories: they must all be
		// accepted ones.
		IModuleFactory* factory = module->getFactory (true);
		// The use is held just while the categories are read and given back before the result is
		// judged, so both ways out are balanced.
		module->addUse ();
		const bool accepted = factory && hasOnlyAcceptedCategories (factory);
		module->releaseUse ();
		if (!accepted)
			return false;
	}
	if (hasApplication ())
	{
		String name;
		module->getName (name);
		showStartupStatus (name.text16 ());
	}

	const int64 count = group.getIntValue ("NumClasses");
	// Covers a missing count and the -1 that writeModuleInfo stores for uncached modules.
	if (count <= 0)
		return false;
	// The count comes from a file: records are read until the first one that
	// is incomplete, never sized from it.
	std::vector<ModuleClassInfoW> records;
	for (int64 i = 0; i < count; i++)
	{
		const int32 index = (int32)i;
		ModuleClassInfoW record;
		std::memset (&record, 0, sizeof (record));
		const char16* id = group.getStringValue (classKey (index, "CID").text8 ());
		int32 cardinality = 0;
		const char8* category = group.getString8 (classKey (index, "Category").text8 ());
		const char16* name = group.getStringValue (classKey (index, "Name").text8 ());
		// Id, cardinality, category and name are required, and one missing or malformed entry
		// rejects the whole module. The remaining texts are optional: copyText and copyText16 turn
		// null into an empty field.
		if (!isHexId (id) || !group.getInt (classKey (index, "Cardinality").text8 (), cardinality) || !category ||
		    !name)
			return false;
		// One class with a listed name is enough to refuse the cached records of the whole module.
		for (const String& uncached : uncachedClassNames)
			if (uncached.compare (ConstString (name)) == 0)
				return false;
		String idText (id);
		idText.toMultiByte ();
		FUID classId;
		classId.fromString (idText.text8 ());
		classId.toBytes (record.cid);
		record.cardinality = cardinality;
		copyText (record.category, category, sizeof (record.category));
		copyText16 (record.name, name, 64);
		record.classFlags = (uint32)group.getIntValue (classKey (index, "ClassFlags").text8 ());
		copyText (record.subCategories, group.getString8 (classKey (index, "SubCategories").text8 ()),
		          sizeof (record.subCategories));
		copyText16 (record.vendor, group.getStringValue (classKey (index, "Vendor").text8 ()), 64);
		copyText16 (record.version, group.getStringValue (classKey (index, "Version").text8 ()), 64);
		copyText16 (record.sdkVersion, group.getStringValue (classKey (index, "SdkVersion").text8 ()), 64);
		records.push_back (record);
	}
	// A second pass, started only when each record has been read. Adding classes in the first one
	// would leave classes 0 to 4 registered if record 5 turned out to be incomplete.
	for (int32 i = 0; i < (int32)records.size (); i++)
	{
		// Known ids are skipped without making the call fail; the result is true even if nothing
		// new was added.
		if (findById (records[i].cid))
			continue;
		addPluginComponent (module, records[i], nullptr, nullptr);
		for (IPluginInitHook* hook : lists ().initHooks)
			hook->classRestored (module, records[i], i, &group);
	}
	return true;
}

tresult FComponentRegistry::registerFactoryClasses (IModuleFactory* factory, FUnknown* provider)
{
	if (!factory)
		return kInvalidArgument;
	// The classes need a module to belong to, so the factory must be that of a module already in
	// the registry. A foreign factory is refused before anything is added.
	FModule* module = nullptr;
	for (int32 i = 0; i < countModules () && !module; i++)
		if (FModule* candidate = FCast<FModule> (getModuleAt (i)))
			if (candidate->getFactory (false) == factory)
				module = candidate;
	if (!module)
		return kInvalidArgument;

	IPtr<IModuleFactory2> factory2 = queryFace<IModuleFactory2> (factory);
	IPtr<IModuleFactory3> factory3 = queryFace<IModuleFactory3> (factory);
	IPtr<IComponentPathProvider> paths = queryFace<IComponentPathProvider> (provider);
	const int32 count = factory->countClasses ();
	for (int32 i = 0; i < count; i++)
	{
		ModuleClassInfoW record;
		if (!getClassRecord (factory, factory2.get (), factory3.get (), i, record) || findById (record.cid))
			continue;
		char16 path[kProviderBufferSize] = {};
		char16 location[kProviderBufferSize] = {};
		// A provider may have written part of the text before failing, so the buffer is made empty
		// again.
		if (paths && paths->getClassPath (&record, path, kProviderBufferSize) != kResultOk)
			path[0] = 0;
		if (paths && paths->getClassLocation (&record, location, kProviderBufferSize) != kResultOk)
			location[0] = 0;
		// Ends the text in case the provider filled the whole buffer, since the component reads it
		// up to a zero.
		path[kProviderBufferSize - 1] = 0;
		location[kProviderBufferSize - 1] = 0;
		// Location is a buffer and so not null: without a provider it stays empty and is not
		// derived from the module's path as in the other two callers.
		addPluginComponent (module, record, path, location);
	}
	return kResultOk;
}

// ---- instances and wrappers ----

void FComponentRegistry::releaseInstance (FUnknown* object)
{
	if (!object)
		return;
	// The caller may hold a different interface of the object than the one recorded. Asking for
	// FUnknown gives the same pointer for each of them, which is what makes the search possible.
	FUnknown* identity = nullptr;
	if (object->queryInterface (FUnknown::iid, reinterpret_cast<void**> (&identity)) != kResultOk || !identity)
	{
		object->release ();
		return;
	}
	// Gives back just the query's reference. The caller's own still keeps the object alive, so the
	// pointer stays valid for the search.
	identity->release ();
	// When a component recognizes the instance, takeBackInstance releases the caller's reference,
	// so the method must return at once; going on to the release below would drop it twice.
	for (FComponentDescription* description : descriptions)
		if (FPluginComponent* component = FCast<FPluginComponent> (description))
			if (component->countInstances () > 0 && component->takeBackInstance (identity))
				return;
	// Objects that no component recorded, such as delegating ones, are simply released.
	object->release ();
}

bool FComponentRegistry::setModuleResident (const char* classId, bool on)
{
	FPluginComponent* component = FCast<FPluginComponent> (findById (classId));
	// An unknown id, a class that is not from a plug-in and a component without a module all give
	// false.
	if (!component || !component->getModule ())
		return false;
	// Acts on the module, and so on each class it contains, not just the one named by the id.
	component->getModule ()->setResident (on);
	return true;
}

void FComponentRegistry::addWrapperForInterface (const FUID& interfaceId, FPluginWrapper::Callback callback)
{
	// The null category is stored as an empty text, which the category test in applyWrappers
	// passes over. This entry matches by interface alone.
	lists ().wrappers.push_back (new FPluginWrapper (nullptr, interfaceId, callback));
}

void FComponentRegistry::addWrapperForCategory (const char8* category, FPluginWrapper::Callback callback)
{
	lists ().wrappers.push_back (new FPluginWrapper (category, FUID (), callback));
}

FUnknown* FComponentRegistry::applyWrappers (CmDelegatingUnknown* object, FPluginComponent* component,
                                             FUnknown* context, bool& anyApplied)
{
	anyApplied = false;
	for (FPluginWrapper* wrapper : lists ().wrappers)
	{
		// The category is compared first; the object is queried only when that does not match and
		// the wrapper names an interface.
		bool applies = !wrapper->category.isEmpty () && component &&
		               std::strcmp (wrapper->category.text8 (), component->getCategory ()) == 0;
		if (!applies && wrapper->interfaceId.isValid ())
			applies = answers (object, wrapper->interfaceId);
		if (!applies)
			continue;
		// Set even if the callback is null or returns nothing, so that createInstance can tell a
		// refusal from no wrapper being concerned.
		anyApplied = true;
		// A null result does not end the search: the next wrapper that applies gets its turn.
		if (FUnknown* result = wrapper->callback ? wrapper->callback (object, component, context) : nullptr)
			return result;
	}
	return nullptr;
}

FUnknown* FComponentRegistry::wrapObject (FUnknown* object)
{
	if (!object)
		return nullptr;
	for (FPluginWrapper* wrapper : lists ().wrappers)
	{
		// There is no component here whose category could be compared, so wrappers registered for
		// a category are passed over.
		if (!wrapper->interfaceId.isValid ())
			continue;
		if (!answers (object, wrapper->interfaceId))
			continue;
		auto* temporary = new CmDelegatingUnknown (object, nullptr);
		FUnknown* result = wrapper->callback ? wrapper->callback (temporary, nullptr, nullptr) : nullptr;
		temporary->release ();
		// Unlike applyWrappers, the first wrapper that matches decides, even when its result is
		// null. The caller keeps its own reference to the object in each case.
		return result;
	}
	return nullptr;
}
