// The module cache: one settings group per accepted module in a pool of its
// own ("Module Cache.xml"), trusted on a later start while the bundle's date
// and version are unchanged, so that the module need not be loaded.
#include "components/fmodulemanager.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/nativetext.h"
#include "core/singleton.h"
#include "core/sysdynlib.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmtime.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32 kModuleCacheUtf8 = 65001;

void groupNameOf (const FModuleManager& manager, const FModuleBase* module, String& out)
{
	out.assign ("");
	if (module->getPath ())
		manager.getCacheGroupName (*module->getPath (), out);
}

// The date of one element (seconds), 0 when it cannot be read.
uint32 modificationOf (const FPath& path)
{
	CmTime modified, created;
	if (!FNFileSystem::instance ().getDates (path, modified, created))
		return 0;
	return modified.getValue ();
}

} // namespace

FDefaultPool* FModuleManager::getCachePool ()
{
	if (!cachePool && !singletonsReleased ())
		if (ClassFactory* factory = ClassFactory::instance ())
			if (FUnknown* created = factory->createInstance (IPlugDefaults::iid))
			{
				void* face = nullptr;
				if (created->queryInterface (IPlugDefaults::iid, &face) == kResultOk && face)
				{
					// A missing or unreadable file leaves the pool empty.
					static_cast<IPlugDefaults*> (face)->load (kCacheFileName, kCacheRootName);
					static_cast<IPlugDefaults*> (face)->release ();
				}
				FObject* object = nullptr;
				if (created->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk)
				{
					if (FDefaultPool* pool = FCast<FDefaultPool> (object))
						cachePool = pool; // the query's reference
					else
						object->release ();
				}
				created->release ();
			}
	return cachePool ? cachePool : &FDefaultPool::instance ();
}

void FModuleManager::getCacheGroupName (const FPath& modulePath, String& out) const
{
	String folderText (modulePath.getFolder ());
	String moduleName;
	modulePath.getNameWithoutExtension (moduleName, false);
	String own;
	if (FPath* ownFolder = newOwnFolder ())
	{
		own = ownFolder->fullPath ();
		ownFolder->release ();
	}
	out.assign (name);
	// In the program's own folder: "Components/<subfolders>/<name>". A
	// module anywhere else is keyed by its whole folder, so that modules of
	// one name in the system-wide and the user's folder never share a group.
	if (!own.isEmpty () && folderText.startsWith (own) && folderText.length () > own.length () &&
	    folderText.charAt16 (own.length ()) == u'/')
		out.append (folderText.text16 () + own.length ());
	else if (folderText.isEmpty () || folderText.charAt16 (0) != u'/')
		out.append (u"/").append (folderText);
	else
		out.append (folderText);
	out.append (moduleName);
	out.toMultiByte (kModuleCacheUtf8);
}

uint32 FModuleManager::getBundleDate (const FPath& bundle)
{
	const FNPath* native = FCast<FNPath> (&bundle);
	if (!native)
		return 0;
	// The folder's own date does not change when a file inside it is
	// rewritten in place: the information file and the executable count too.
	uint32 date = modificationOf (*native);
	FNPath info (ConstString (u"Contents"), *native, FPath::kFolder);
	info.descend (ConstString (u"Info.plist"), FPath::kFile);
	date = std::max (date, modificationOf (info));
	std::vector<char8> folder;
	char8 executable[FNPath::kNativePathSize];
	if (textToNativeBytes (native->fullPath (), folder) &&
	    SysDynLib::bundleExecutable (folder.data (), executable, (int32)sizeof (executable)))
	{
		FNPath file;
		file.setNativePath (executable);
		date = std::max (date, modificationOf (file));
	}
	return date;
}

bool FModuleManager::loadCachedModuleInfo (FModuleBase* module)
{
	if (!module || !module->getPath () || !checkArchitectures (module))
		return false;
	FDefaultPool* pool = getCachePool ();
	String groupName;
	groupNameOf (*this, module, groupName);
	FDefaults* group = pool->findGroup (groupName.text8 (), kCacheVersion, true);
	if (!group)
		return false;
	int64 stored = group->getIntValue ("LastModified");
	const uint32 current = getBundleDate (*module->getPath ());
	String version;
	if (getBundleVersion (*module->getPath (), version))
	{
		const char16* storedVersion = group->getStringValue ("BundleVersion");
		if (!storedVersion || version.compare (ConstString (storedVersion)) != 0)
			stored = 0;
	}
	if (current != 0 && (uint32)stored == current && readModuleInfo (*group, module))
	{
		modules->append (module);
		return true;
	}
	pool->removeGroup (groupName.text8 (), kCacheVersion);
	return false;
}

bool FModuleManager::cacheModuleInfo (FModuleBase* module)
{
	if (!module || !module->getPath ())
		return false;
	if (!checkArchitectures (module))
	{
		std::vector<String> architectures;
		String list;
		if (getArchitectures (module, architectures))
			for (const String& architecture : architectures)
				list.append (list.isEmpty () ? u"" : u", ").append (architecture);
		String path = module->getPath ()->fullPath ();
		path.toMultiByte (kModuleCacheUtf8);
		list.toMultiByte (kModuleCacheUtf8);
		std::fprintf (stderr, "Module \"%s\" skipped: it holds no library for this machine (%s)%s%s\n", path.text8 (),
		              hostArchitecture (), list.isEmpty () ? "" : "; it has ", list.text8 ());
		std::string reason = "it holds no library for this machine (" + std::string (hostArchitecture ()) + ")";
		std::vector<char8> folder;
		char8 executable[FNPath::kNativePathSize];
		if (textToNativeBytes (module->getPath ()->fullPath (), folder) &&
		    SysDynLib::bundleExecutable (folder.data (), executable, (int32)sizeof (executable)))
		{
			FNPath file;
			file.setNativePath (executable);
			// There, but nothing the loader could name a machine of.
			if (FNFileSystem::instance ().fileExists (file))
				reason = "its library is damaged or no library of this system";
		}
		if (!list.isEmpty ())
			reason = "its library is for another machine (" + std::string (list.text8 ()) + ", not " +
			         hostArchitecture () + ")";
		noteRefusedModule (*module->getPath (), reason.c_str ());
		return false;
	}
	FDefaultPool* pool = getCachePool ();
	String groupName;
	groupNameOf (*this, module, groupName);
	FDefaults* group = pool->findGroup (groupName.text8 (), kCacheVersion, true);
	if (!group)
		return false;
	if (!writeModuleInfo (*group, module))
	{
		pool->removeGroup (groupName.text8 (), kCacheVersion);
		return false;
	}
	group->setInt ("LastModified", (int32)getBundleDate (*module->getPath ()));
	String version;
	if (getBundleVersion (*module->getPath (), version))
		group->setString ("BundleVersion", version.text16 ());
	modules->append (module);
	return true;
}

void FModuleManager::saveCache ()
{
	if (!cachePool || countModules () == 0)
		return;
	void* face = nullptr;
	if (cachePool->queryInterface (IPlugDefaults::iid, &face) == kResultOk && face)
	{
		// A failed save keeps the previous file (safe replacement).
		static_cast<IPlugDefaults*> (face)->save (kCacheFileName, kCacheRootName);
		static_cast<IPlugDefaults*> (face)->release ();
	}
}
