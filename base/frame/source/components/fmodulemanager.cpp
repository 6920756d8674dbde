#include "components/fmodulemanager.h"

#include "components/applicationservices.h"
#include "components/bundleinfo.h"
#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "components/interfacecontainer.h"
#include "core/fdynlibrary.h"
#include "core/iptr.h"
#include "core/nativetext.h"
#include "core/sysdynlib.h"
#include "core/textcodec.h"
#include "objects/cmlinkedlist.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"

#include <cstdio>
#include <string>
#include <vector>

DEFINE_FCLASS (FModuleBase, &CmObject::metaClass, 0);
DEFINE_FCLASS (FModule, &FModuleBase::metaClass, 0);
// Not created by name.
MetaClass FModuleManager::metaClass ("FModuleManager", nullptr, nullptr, nullptr, 0);

namespace {

// The UTF-8 text of a path for messages and the loader.
std::string nativeOf (const FPath& path)
{
	String text = path.fullPath ();
	std::vector<char8> bytes;
	if (!textToNativeBytes (text, bytes))
		return {};
	return std::string (bytes.data ());
}

void report (const FPath* path, const char8* what, const char8* detail = nullptr)
{
	std::fprintf (stderr, "Module \"%s\" %s%s%s\n", path ? nativeOf (*path).c_str () : "(no path)", what,
	              detail && detail[0] ? ": " : "", detail ? detail : "");
}

// The loader's message in the user's words: the executable's path it
// begins with goes (the bundle is named beside it).
std::string loaderReason (const char8* message, const char8* executable)
{
	std::string text = message ? message : "";
	const std::string prefix = std::string (executable) + ": ";
	if (text.compare (0, prefix.size (), prefix) == 0)
		text.erase (0, prefix.size ());
	return text.empty () ? std::string ("its library is not a library of this system")
	                     : "its library cannot be loaded (" + text + ")";
}

} // namespace

// ---- FModuleBase ----

FModuleBase::FModuleBase (const FPath* path) : lock ("FModuleBase")
{
	if (path)
		this->path = static_cast<FPath*> (path->clone ());
}

FModuleBase::FModuleBase (const FModuleBase& other) : CmObject (other), lock ("FModuleBase"), flags (other.flags)
{
	if (other.path)
		path = static_cast<FPath*> (other.path->clone ());
}

FModuleBase::~FModuleBase ()
{
	if (path)
		path->release ();
}

bool FModuleBase::isEqual (const CmObject* other) const
{
	if (other == this)
		return true;
	const FModuleBase* module = FCast<FModuleBase> (other);
	return module && path && module->path && path->isEqual (module->path);
}

int32 FModuleBase::addUse ()
{
	FGuard guard (lock);
	return ++useCount;
}

int32 FModuleBase::releaseUse ()
{
	FGuard guard (lock);
	// A release without a use never drives the count below 0: a later use
	// must not be left without its module's code.
	if (useCount > 0 && --useCount > 0)
		return useCount;
	if ((flags & kResident) == 0)
		unload ();
	return 0;
}

void FModuleBase::getName (String& out) const
{
	out.assign (u"");
	if (path)
		path->getNameWithoutExtension (out, false);
}

bool FModuleBase::isLoaded () const
{
	FGuard guard (lock);
	return bundle != nullptr;
}

int32 FModuleBase::getUseCount () const
{
	FGuard guard (lock);
	return useCount;
}

int32 FModuleBase::getFlags () const
{
	FGuard guard (lock);
	return flags;
}

void FModuleBase::setResident (bool on)
{
	FGuard guard (lock);
	flags = on ? (flags | kResident) : (flags & ~kResident);
}

const char8* FModuleBase::getLoadError () const
{
	return loadError.text8 ();
}

void* FModuleBase::getFunctionPointer (const char8* name)
{
	FGuard guard (lock);
	return bundle ? bundle->getFunction (name) : nullptr;
}

bool FModuleBase::load ()
{
	FGuard guard (lock);
	FNPath* native = path ? FCast<FNPath> (path) : nullptr;
	if (!native)
	{
		unload ();
		return false;
	}
	if (!bundle)
	{
		// Only a bundle folder is loaded: a plain library could never leave
		// the process again.
		const std::string folder = nativeOf (*native);
		char8 executable[FNPath::kNativePathSize];
		FNPath executablePath;
		if (!SysDynLib::bundleExecutable (folder.c_str (), executable, (int32)sizeof (executable)))
		{
			loadError.assign ("not a bundle folder");
			report (path, "cannot be loaded", loadError.text8 ());
			unload ();
			return false;
		}
		executablePath.setNativePath (executable);
		if (!FNFileSystem::instance ().fileExists (executablePath))
		{
			loadError.assign ("it holds no library for this machine");
			report (path, "cannot be loaded", loadError.text8 ());
			unload ();
			return false;
		}
		auto* library = new FDynLibrary;
		if (!library->load (native->fullPath (), false) || !library->isBundle ())
		{
			loadError.assign (loaderReason (library->getLoadError (), executable).c_str ());
			report (path, "cannot be loaded", loadError.text8 ());
			library->unload ();
			library->release ();
			unload ();
			return false;
		}
		bundle = library;
		auto entry = reinterpret_cast<BundleEntryFunction> (bundle->getFunction ("bundleEntry"));
		if (!entry || !entry (bundle->getHandle ()))
		{
			loadError.assign (entry ? "its entry refused to start" : "its library exports no \"bundleEntry\"");
			report (path, "cannot be loaded", loadError.text8 ());
			// The entry did not run or refused: the exit is not called.
			bundle->unload ();
			bundle->release ();
			bundle = nullptr;
			unload ();
			return false;
		}
	}
	if (getFactoryEntry ())
	{
		loadError.assign ("");
		return true;
	}
	loadError.assign ("it gives no class factory");
	report (path, "cannot be loaded", loadError.text8 ());
	unload ();
	return false;
}

void FModuleBase::unload ()
{
	FGuard guard (lock);
	if (!bundle)
		return;
	releaseFactory ();
	if (auto exit = reinterpret_cast<BundleExitFunction> (bundle->getFunction ("bundleExit")))
		exit ();
	FDynLibrary* library = bundle;
	bundle = nullptr;
	library->unload ();
	library->release ();
	useCount = 0;
}

// ---- FModule ----

FModule::FModule (const FPath* path) : FModuleBase (path)
{
}

FModule::FModule (const FModule& other) : FModuleBase (other), factoryInfo (other.factoryInfo)
{
}

FModule::~FModule ()
{
	unload ();
}

bool FModule::getFactoryEntry ()
{
	FGuard guard (lock);
	if (factory)
		return true;
	if (!bundle)
		return false;
	auto entry = reinterpret_cast<GetPluginFactoryFunction> (bundle->getFunction ("GetPluginFactory"));
	factory = entry ? entry () : nullptr;
	if (!factory)
		return false;
	void* face = nullptr;
	if (factory->queryInterface (IModuleFactory3::iid, &face) == kResultOk && face)
	{
		static_cast<IModuleFactory3*> (face)->setHostContext (&InterfaceContainer::instance ());
		static_cast<IModuleFactory3*> (face)->release ();
	}
	flags |= kResident;
	return true;
}

void FModule::releaseFactory ()
{
	FGuard guard (lock);
	if (factory)
	{
		IModuleFactory* released = factory;
		factory = nullptr;
		released->release ();
	}
}

void FModule::setFactoryInfo (const ModuleFactoryInfo& info)
{
	FGuard guard (lock);
	factoryInfo = info;
	if (info.flags & ModuleFactoryInfo::kStaysLoaded)
		flags |= kResident;
}

IModuleFactory* FModule::getFactory (bool load)
{
	FGuard guard (lock);
	if (!factory && load)
		FModuleBase::load ();
	return factory;
}

// ---- FModuleManager ----

const char8* FModuleManager::hostArchitecture ()
{
#if defined(__x86_64__)
	return "x86_64";
#elif defined(__aarch64__)
	return "arm64";
#elif defined(__i386__)
	return "i_386";
#else
	return "unknown";
#endif
}

FModuleManager::FModuleManager (const char16* name) : modules (new CmLinkedList), name (name ? name : u"")
{
	modules->ownership = CmContainer::kOwns;
}

FModuleManager::FModuleManager (const FModuleManager& other)
: CmObject (other), modules (new CmLinkedList), name (other.name), cachePool (other.cachePool),
  scanned (other.scanned)
{
	modules->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.countModules (); i++)
		modules->append (static_cast<CmObject*> (other.getModuleAt (i)->clone ()));
	if (cachePool)
		cachePool->addRef ();
}

FModuleManager::~FModuleManager ()
{
	modules->release ();
	if (cachePool)
		cachePool->release ();
}

const FFileType& FModuleManager::getModuleFileType ()
{
	static FFileType type (u"Module", u"BNDL", u"bundle", u"bundle", nullptr, u"com.apple.bundle");
	return type;
}

bool FModuleManager::isModuleFile (FPath& path)
{
	if (FNPath* native = FCast<FNPath> (&path))
	{
		if (native->isPackage ())
			return true;
		// A folder holding "Contents" is what this platform shows as one
		// item: it counts as a package, whatever its extension.
		if (native->isFolder ())
		{
			FNPath contents (ConstString (u"Contents"), *native, FPath::kFolder);
			if (FNFileSystem::instance ().folderExists (contents))
			{
				native->setKind (FPath::kPackage);
				return true;
			}
		}
	}
	const FString& fileName = path.getName ();
	const int32 dot = fileName.findLastChar (-1, u'.');
	if (dot < 0)
		return false;
	String extension (fileName.text16 () + dot + 1);
	FFileType probe;
	probe.setShortExtension (extension.text16 ());
	probe.setLongExtension (extension.text16 ());
	return probe.matches (getModuleFileType ());
}

void FModuleManager::unloadAll ()
{
	saveCache ();
	modules->removeAll ();
}

FPath* FModuleManager::newOwnFolder () const
{
	FNPath* folder = FNPath::getWellKnownFolder (FNPath::kContentsFolder);
	if (!folder)
		return nullptr;
	folder->descend (name, FPath::kFolder);
	return folder;
}

void FModuleManager::scanSharedFolder (int32 folderKind, int32& count)
{
	char8 text[FNPath::kNativePathSize];
	if (!SysFolders::get ((SysFolders::Kind)folderKind, text, (int32)sizeof (text)))
		return;
	FNPath folder (FPath::kFolder);
	folder.setNativePath (text);
	folder.setKind (FPath::kFolder);
	folder.descend (ConstString (kMakerFolderName), FPath::kFolder);
	folder.descend (name, FPath::kFolder);
	if (FNFileSystem::instance ().folderExists (folder))
		count += scanFolder (folder, nullptr);
}

int32 FModuleManager::collectSearchFolders ()
{
	int32 count = 0;
	scanSharedFolder (SysFolders::kLocalApplicationSupport, count);
	scanSharedFolder (SysFolders::kUserApplicationSupport, count);
	return count;
}

int32 FModuleManager::scanModules ()
{
	if (scanned)
		return 0;
	showStartupStatus (name.text16 ());
	scanned = true;
	int32 count = 0;
	if (FPath* folder = newOwnFolder ())
	{
		count = scanFolder (*folder, nullptr);
		folder->release ();
	}
	showStartupStatus (u"");
	return count;
}

int32 FModuleManager::rescanModules ()
{
	scanned = false;
	return scanModules ();
}

int32 FModuleManager::scanFolder (const FPath& folder, const FFileType* type)
{
	const FNPath* native = FCast<FNPath> (&folder);
	if (!native)
		return 0;
	FNPath root (*native);
	if (!FNFileSystem::instance ().folderExists (root))
		return 0;
	scanFolderPath = &root;
	int32 count = 0;
	FNTreeWalker walker (&root);
	while (FPath* entry = walker.next ())
	{
		const FNPath* found = FCast<FNPath> (entry);
		if (!found)
			continue;
		FNPath candidate (*found);
		if (candidate.isLink ())
		{
			FNPath resolved (candidate);
			if (FNFileSystem::resolveLink (resolved))
			{
				resolved.setKind (FPath::kUnknownKind);
				resolved.classifyElement ();
				candidate = resolved;
			}
		}
		const bool qualifies = type ? candidate.getFileType ().matches (*type) : isModuleFile (candidate);
		if (qualifies && addModule (candidate))
			count++;
	}
	scanFolderPath = nullptr;
	saveCache ();
	return count;
}

bool FModuleManager::addModule (const FPath& path)
{
	FModuleBase* module = createModule (path);
	if (!module)
		return false;
	if (modules->containsEqual (module))
	{
		module->release ();
		return false;
	}
	std::string reason;
	if (!checkDescription (path, reason))
	{
		report (&path, "cannot be loaded", reason.c_str ());
		noteRefusedModule (path, reason.c_str ());
		module->release ();
		return false;
	}
	// Either appends the module to the list when it accepts it.
	if (loadCachedModuleInfo (module) || cacheModuleInfo (module))
		return true;
	// A module that loaded and offers nothing this program takes (no
	// classes, categories of another host) is no failure: only one that
	// could not be loaded is told.
	if (module->getLoadError ()[0])
		noteRefusedModule (path, module->getLoadError ());
	module->release ();
	return false;
}

bool FModuleManager::checkDescription (const FPath& bundle, std::string& reason)
{
	reason.clear ();
	if (!FCast<FNPath> (&bundle))
		return true;
	FNPath file (ConstString (u"Contents"), bundle, FPath::kFolder);
	file.descend (ConstString (BundleInfo::kFileName), FPath::kFile);
	// A bundle without one is taken (its name names its library); one whose
	// file is damaged may be half copied, and its version is unknown.
	if (!FNFileSystem::instance ().fileExists (file))
		return true;
	BundleInfo info;
	if (info.readFromBundle (bundle))
		return true;
	reason = "its description (Contents/Info.plist) cannot be read";
	return false;
}

bool FModuleManager::noteRefusedModule (const FPath& path, const char8* reason)
{
	std::string key = nativeOf (path);
	for (const Refusal& refusal : refused)
		if (refusal.path == key)
			return false;
	Refusal refusal;
	refusal.path = std::move (key);
	refusal.name.assign (path.getName ());
	refusal.reason = reason && reason[0] ? reason : "it cannot be loaded";
	refused.push_back (std::move (refusal));
	return true;
}

bool FModuleManager::getUntoldRefusals (String& text, bool markTold)
{
	text.assign (u"");
	int32 untold = 0;
	for (const Refusal& refusal : refused)
		if (!refusal.told)
			untold++;
	if (untold == 0)
		return false;
	text.assign (getTranslatedLiteral (untold == 1 ? "A plug-in bundle could not be loaded:"
	                                               : "Plug-in bundles that could not be loaded:"));
	int32 named = 0;
	for (Refusal& refusal : refused)
	{
		if (refusal.told)
			continue;
		if (named < kRefusedNamedInNotice)
		{
			String reason (refusal.reason.c_str ());
			reason.toWideString (kCodePageUTF8);
			text.append (u"\n").append (refusal.name).append (u": ").append (reason);
			named++;
		}
		if (markTold)
			refusal.told = true;
	}
	if (untold > named)
	{
		String more;
		more.formatWide (getTranslatedLiteral ("... and %d more"), (int)(untold - named));
		text.append (u"\n").append (more);
	}
	return true;
}

void FModuleManager::tellRefusedModules ()
{
	String text;
	if (getUntoldRefusals (text, true))
		tellHostNotice (kRefusedNoticeKey, text.text16 (), true);
}

bool FModuleManager::getRelativeLocation (const FPath* path, String& out) const
{
	out.assign (u"");
	if (!scanFolderPath || !path)
		return false;
	String folder = scanFolderPath->fullPath ();
	String text;
	if (path->isFile () || path->isPackage ())
	{
		text.assign (path->getFolder ());
		if (!text.isEmpty ())
			text.remove (text.length () - 1);
	}
	else
		text = path->fullPath ();
	if (!text.startsWith (folder, 1))
		return false;
	const int32 cut = folder.length () + 1;
	if (cut < text.length ())
		out.assign (text.text16 () + cut);
	return true;
}

bool FModuleManager::getArchitectures (FModuleBase* module, std::vector<String>& out)
{
	const FNPath* native = module && module->getPath () ? FCast<FNPath> (module->getPath ()) : nullptr;
	if (!native)
		return false;
	const std::string folder = nativeOf (*native);
	int32 types[16];
	const int32 count = SysDynLib::bundleProcessors (folder.c_str (), types, 16);
	if (count < 0)
		return false;
	for (int32 i = 0; i < count && i < 16; i++)
	{
		const char8* text = nullptr;
		switch (types[i])
		{
		case SysDynLib::kProcessorI386: text = "i_386"; break;
		case SysDynLib::kProcessorPowerPC: text = "ppc"; break;
		case SysDynLib::kProcessorX86_64: text = "x86_64"; break;
		case SysDynLib::kProcessorPowerPC64: text = "ppc64"; break;
		case SysDynLib::kProcessorArm64: text = "arm64"; break;
		default: break;
		}
		if (text)
			out.emplace_back (text);
	}
	return true;
}

bool FModuleManager::checkArchitectures (FModuleBase* module)
{
	std::vector<String> architectures;
	if (!getArchitectures (module, architectures))
		return false;
	for (const String& architecture : architectures)
		if (architecture == ConstString (hostArchitecture ()))
			return true;
	return false;
}

bool FModuleManager::getBundleVersion (const FPath& bundle, String& out)
{
	if (!FCast<FNPath> (&bundle))
		return false;
	BundleInfo info;
	if (!info.readFromBundle (bundle) || info.version.isEmpty ())
		return false;
	out.assign (info.version);
	return true;
}

int32 FModuleManager::countModules () const
{
	return modules->size ();
}

FModuleBase* FModuleManager::getModuleAt (int32 index) const
{
	return index >= 0 && index < countModules () ? static_cast<FModuleBase*> (modules->at (index)) : nullptr;
}

FModuleBase* FModuleManager::takeModuleAt (int32 index)
{
	FModuleBase* module = getModuleAt (index);
	if (!module)
		return nullptr;
	module->addRef ();
	modules->removeObject (module);
	return module;
}

int32 FModuleManager::indexOfModule (const char16* moduleName) const
{
	String text;
	for (int32 i = 0; i < countModules (); i++)
	{
		getModuleAt (i)->getName (text);
		if (text.compare (ConstString (moduleName ? moduleName : u"")) == 0)
			return i;
	}
	return -1;
}

FModuleBase* FModuleManager::findModule (const char16* moduleName) const
{
	return getModuleAt (indexOfModule (moduleName));
}
