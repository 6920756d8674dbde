// Plug-in modules and the module manager.
//
// A module is a bundle folder ("Name.bundle") holding its executable as
// "Contents/<machine>-linux/Name.so" (the layout of core/sysdynlib.h) and a
// small "Contents/Info.plist" with its identifier and version. The
// executable exports "bundleEntry", "GetPluginFactory" and optionally
// "bundleExit" (components/imodulefactory.h).
//
// FModuleManager finds modules in the components folders (the system-wide
// and the user's "Korvathen/Components" data folders, then "Components" in
// the program's own folder), keeps one FModule per bundle and decides through
// the module cache ("Module Cache.xml" in the settings folder) whether a
// module must be loaded to learn its classes. The component registry is the
// one manager of the program. A bundle a scan cannot take is written to
// standard error and noted once; tellRefusedModules tells those noted since
// its last call in one notice of the host.
//
// The manager runs on the main thread and takes no lock; each module guards
// its bundle, factory and use count with its own recursive lock, so uses may
// be taken and given back on any thread. Not for the audio thread: loading
// and unloading run the system's loader.
#pragma once

#include "core/flock.h"
#include "core/fstring.h"
#include "components/imodulefactory.h"
#include "objects/cmdelegatingunknown.h"

#include <string>
#include <vector>

class CmLinkedList;
class CmObject;
class FDefaultPool;
class UMenu;
class UStringListValue;
class FDefaults;
class FDynLibrary;
class FFileType;
class FPath;

/** One bundle: loads its executable, calls its entry and exit, counts the
 * uses that live instances hold and unloads the code when the last use goes,
 * unless the module is resident. */
class FModuleBase : public CmObject, public IModuleUse
{
public:
	DECLARE_CMCLASS (FModuleBase, CmObject)

	/** Module flags. */
	enum : int32
	{
		kResident = 1 << 0 ///< not unloaded when the use count drops to 0
	};

	/** Keeps a clone of the path (none for null). */
	explicit FModuleBase (const FPath* path = nullptr);
	/** The same path, unloaded, no uses: two modules never share a bundle. */
	FModuleBase (const FModuleBase& other);
	FModuleBase& operator= (const FModuleBase&) = delete;
	/** Releases the path; does not unload (FModule's destructor does). */
	~FModuleBase () override;

	/** Another module with an equal path (native paths compare ignoring
	 * case); a module without a path equals only itself. */
	bool isEqual (const CmObject* other) const override;

	/** Under the lock: one more use; the new count. */
	int32 addUse () override;
	/** Under the lock: one use less (never below 0); the new count when above
	 * 0, else 0 after unloading (unless resident). */
	int32 releaseUse () override;
	/** The path's name without extension; empty without a path. */
	virtual void getName (String& out) const;
	/** Loads the executable and calls "bundleEntry", then getFactoryEntry;
	 * false (and unloaded) on any failure, with the reason on standard error. */
	virtual bool load ();
	using CmObject::load;
	/** Releases the factory, calls "bundleExit" when exported and unloads the
	 * executable; the use count becomes 0. Nothing when not loaded. */
	virtual void unload ();
	/** The base has no factory: true. */
	virtual bool getFactoryEntry () { return true; }
	virtual void releaseFactory () {}

	/** The named export of the loaded executable; null when not loaded or
	 * not exported. */
	void* getFunctionPointer (const char8* name);

	FPath* getPath () const { return path; }
	bool isLoaded () const;
	int32 getUseCount () const;
	int32 getFlags () const;
	void setResident (bool on);
	/** Where the loader's handle and the messages of the last load went. */
	const char8* getLoadError () const;

protected:
	FPath* path = nullptr;        ///< own clone, or null
	FDynLibrary* bundle = nullptr; ///< the loaded executable; null while unloaded
	mutable FLock lock;            ///< recursive: guards bundle, factory and uses
	int32 useCount = 0;
	int32 flags = 0;
	String loadError;
};

/** A module with a class factory. */
class FModule : public FModuleBase
{
public:
	DECLARE_CMCLASS (FModule, FModuleBase)

	explicit FModule (const FPath* path = nullptr);
	FModule (const FModule& other);
	/** Unloads first. */
	~FModule () override;

	/** Under the lock: "GetPluginFactory"; the factory gets the host's
	 * interface container when it offers IModuleFactory3. The module becomes
	 * resident. True when a factory was obtained. */
	bool getFactoryEntry () override;
	void releaseFactory () override;

	/** Copies the record; its "stays loaded" flag makes the module resident. */
	void setFactoryInfo (const ModuleFactoryInfo& info);
	const ModuleFactoryInfo& getFactoryInfo () const { return factoryInfo; }
	/** The factory (no reference added); loads the module first when asked
	 * and there is none. Null when there is none. */
	IModuleFactory* getFactory (bool load);

private:
	ModuleFactoryInfo factoryInfo{};
	IModuleFactory* factory = nullptr; ///< the one reference "GetPluginFactory" gave
};

/** Finds modules in folder trees and keeps the accepted ones, in the order
 * found; decides through the module cache whether a module must be loaded. */
class FModuleManager : public CmObject
{
public:
	DECLARE_CMCLASS (FModuleManager, CmObject)

	/** The maker's folder inside the data folders, and the components folder
	 * inside it (the registry's name). */
	static constexpr const char16* kMakerFolderName = u"Korvathen";
	/** The module cache file and its root element. */
	static constexpr const char16* kCacheFileName = u"Module Cache";
	static constexpr const char8* kCacheRootName = "ModuleManager";
	static constexpr int32 kCacheVersion = 1;
	/** The slice of this machine in the texts of getArchitectures. */
	static const char8* hostArchitecture ();

	/** name: the folder name ("Components" for the registry). */
	explicit FModuleManager (const char16* name = u"Components");
	/** Unloaded clones of the modules; the same cache pool. */
	FModuleManager (const FModuleManager& other);
	FModuleManager& operator= (const FModuleManager&) = delete;
	~FModuleManager () override;

	/** "Module", "BNDL", extension "bundle", identifier "com.apple.bundle". */
	virtual const FFileType& getModuleFileType ();
	/** A package (a folder holding "Contents" counts as one here) or a path
	 * of the module file type. */
	virtual bool isModuleFile (FPath& path);
	/** Saves the cache, then releases every module. */
	virtual void unloadAll ();
	/** A new module for the path; none in the base. */
	virtual FModuleBase* createModule (const FPath& path) { return nullptr; }
	/** Describes the module from its cache group; false in the base. */
	virtual bool readModuleInfo (FDefaults& group, FModuleBase* module) { return false; }
	/** Describes the loaded module into its cache group; true in the base. */
	virtual bool writeModuleInfo (FDefaults& group, FModuleBase* module) { return true; }

	/** Scans the system-wide, then the user's components folder; the number
	 * of modules accepted. */
	int32 collectSearchFolders ();
	/** Scans the components folder in the program's folder, once per process
	 * (0 afterwards). */
	int32 scanModules ();
	/** Forgets the first scan and scans the program's folder again: modules
	 * already listed stay, new ones are added. */
	int32 rescanModules ();
	/** Walks the folder tree and offers every module file (or every file of
	 * the type, when given); the number accepted. */
	int32 scanFolder (const FPath& folder, const FFileType* type);
	/** Offers one path; true when a module was accepted for it. */
	bool addModule (const FPath& path);
	/** The module's folder relative to the folder being scanned ("" in it,
	 * "Effects/Delay" two levels down); false (and empty) outside a scan or
	 * outside that folder. */
	bool getRelativeLocation (const FPath* path, String& out) const;
	/** True when the module's executable has a slice for this machine. */
	bool checkArchitectures (FModuleBase* module);
	/** Appends the names of the executable's slices ("i_386", "ppc",
	 * "x86_64", "ppc64"; others are left out); false when there is no
	 * executable to look at. */
	bool getArchitectures (FModuleBase* module, std::vector<String>& out);
	/** The bundle's version from its Info.plist ("CFBundleVersion"); false
	 * for no native path or no such entry. */
	static bool getBundleVersion (const FPath& bundle, String& out);

	int32 countModules () const;
	/** No reference added; null out of range. */
	FModuleBase* getModuleAt (int32 index) const;
	/** Removes the module from the list and hands its reference to the caller. */
	FModuleBase* takeModuleAt (int32 index);
	/** The first module whose name (without extension) is name, case-sensitive. */
	FModuleBase* findModule (const char16* name) const;
	int32 indexOfModule (const char16* name) const;
	/** A new menu with one item per module (title its name, tag its
	 * position, the target borrowed). Defined by the user interface library,
	 * which owns menus. */
	UMenu* makeModuleMenu (CmObject* target) const;
	/** A new string-list value: the first entry and the separator "~-~" when
	 * a first entry is given, then one entry per module name. Defined by the
	 * user interface library. */
	UStringListValue* makeModuleListValue (const char16* firstEntry) const;

	// ---- module cache ----
	/** The cache pool, made and loaded on first use; the process-wide
	 * defaults pool when none can be made. */
	FDefaultPool* getCachePool ();
	/** Describes the module from its group when the bundle is unchanged;
	 * true lists the module. */
	bool loadCachedModuleInfo (FModuleBase* module);
	/** Loads and describes the module and writes its group; true lists it. */
	bool cacheModuleInfo (FModuleBase* module);
	/** Writes the cache file when there is a pool and a listed module. */
	void saveCache ();
	/** The group of a module: inside the program's components folder
	 * "Components/<subfolders>/<name>"; elsewhere "Components" followed by
	 * the module's whole folder and its name, so that modules of equal name
	 * in different folders keep groups of their own. */
	void getCacheGroupName (const FPath& modulePath, String& out) const;
	/** The bundle's content date as the cache keeps it: the latest
	 * modification of the bundle folder, its Info.plist and its executable,
	 * in seconds (CmTime); 0 when none can be read. */
	static uint32 getBundleDate (const FPath& bundle);

	// ---- bundles the scans could not take ----
	/** The key of the notice that tells them (components/hostbehaviour.h). */
	static constexpr const char8* kRefusedNoticeKey = "PluginBundlesRefused";
	/** At most this many are named in one notice; the rest are counted. */
	static constexpr int32 kRefusedNamedInNotice = 12;
	/** Notes a bundle a scan offered and could not take, with the reason
	 * (UTF-8, the words standard error got). Once per path over the
	 * manager's life: a rescan that meets it again keeps the first; false
	 * then. */
	bool noteRefusedModule (const FPath& path, const char8* reason);
	/** Every bundle noted so far, told or not. */
	int32 countRefusedModules () const { return (int32)refused.size (); }
	/** The notice's text for the bundles noted and not yet told: a heading,
	 * then a line each, "<bundle name>: <reason>"; false (and empty) when
	 * there are none. Marks them told when markTold is set. */
	bool getUntoldRefusals (String& text, bool markTold);
	/** Tells the bundles noted since the last tell in one notice of the
	 * host (kRefusedNoticeKey; nothing without a host or without new
	 * ones). Main thread: after a start-up's scans, after a rescan. */
	void tellRefusedModules ();

	const String& getName () const { return name; }
	/** The folder being scanned (borrowed), null outside a scan. */
	const FPath* getScanFolder () const { return scanFolderPath; }

protected:
	/** The program's own components folder: name inside the Contents folder. */
	FPath* newOwnFolder () const;
	void scanSharedFolder (int32 folderKind, int32& count);

	CmLinkedList* modules;
	String name;
	FDefaultPool* cachePool = nullptr; ///< one reference; null until needed
	bool scanned = false;
	const FPath* scanFolderPath = nullptr;

private:
	/** True when the bundle has no information file or one that reads;
	 * else the reason. */
	static bool checkDescription (const FPath& bundle, std::string& reason);

	struct Refusal
	{
		std::string path;   ///< UTF-8, the key of "once"
		String name;        ///< the bundle folder's name
		std::string reason; ///< UTF-8
		bool told = false;
	};
	std::vector<Refusal> refused;
};
