#include "plugins/hosting/launchitems.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "plugins/sdk/kpxclass.h"
#include "core/iptr.h"
#include "devices/studio/pstudio.h"
#include "storage/fattributes.h"
#include "storage/ffilesystem.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fsystemprocess.h"
#include "storage/fxmlarchive.h"

#include <cstdlib>
#include <string>

KPX_DEFINE_CLASS (PLaunchDevice, CmObject, &PDevice::metaClass);

namespace {

OneTimeProcedure launchDevicesHook (
    true,
    [] () {
	    if (FNPath* contents = FNPath::getWellKnownFolder (FNPath::kContentsFolder))
	    {
		    FNPath start (*contents);
		    contents->release ();
		    if (FNPath* folder = findLaunchItemsFolder (start))
		    {
			    createLaunchDevices (*folder);
			    folder->release ();
		    }
	    }
	    return true;
    },
    "LaunchDevices", 50);

bool isProgramFile (FNPath& path)
{
	FNFileSystem& files = FNFileSystem::instance ();
	return files.fileExists (path) || files.folderExists (path);
}

} // namespace

PLaunchDevice::PLaunchDevice () : PDevice ("Launcher") {}

PLaunchDevice::PLaunchDevice (const PLaunchDevice& other)
: PDevice (other), launcherName (other.launcherName), path (other.path), resolved (other.resolved)
{
}

bool PLaunchDevice::loadAttributes (FAttributes& attributes)
{
	bool named = attributes.getString ("name", launcherName);
	bool hasPath = attributes.getString ("path", path);
	return named && hasPath && !launcherName.isEmpty () && !path.isEmpty ();
}

bool PLaunchDevice::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("name", launcherName);
	attributes.setString ("path", path);
	return true;
}

bool PLaunchDevice::resolvePath (const FNPath* itemsFolder)
{
	resolved.assign (u"");
	if (path.isEmpty ())
		return false;
	String text (path);
	text.toWideString ();
	// Items written with the other separator read the same.
	for (int32 i = 0, n = text.length (); i < n; i++)
		if (text.charAt16 (i) == u'\\')
			text.setChar (i, u'/');
	bool absolute = text.text16 ()[0] == u'/';
	bool bare = text.findChar (0, (char16)'/') < 0;
	if (absolute)
	{
		FNPath candidate (text.text16 (), FPath::kFile);
		if (isProgramFile (candidate))
			resolved.assign (text);
	}
	else if (text.text16 ()[0] == u'.')
	{
		// "./..." and "../..." start in the program's own (contents) folder.
		if (FNPath* contents = FNPath::getWellKnownFolder (FNPath::kContentsFolder))
		{
			String full;
			contents->getFullPath (full);
			contents->release ();
			full.toWideString ();
			while (full.length () > 1 && full.charAt16 (full.length () - 1) == u'/')
				full.remove (full.length () - 1);
			full.append (u"/");
			full.append (text);
			FNPath candidate (full.text16 (), FPath::kFile);
			if (isProgramFile (candidate))
				resolved.assign (full);
		}
	}
	if (resolved.isEmpty () && !absolute && itemsFolder)
	{
		String full;
		itemsFolder->getFullPath (full);
		full.toWideString ();
		full.append (u"/");
		full.append (text);
		FNPath candidate (full.text16 (), FPath::kFile);
		if (isProgramFile (candidate))
			resolved.assign (full);
	}
	if (resolved.isEmpty () && bare)
	{
		// The system's program lookup: the folders of the program path.
		const char* searchPath = std::getenv ("PATH");
		std::string folders = searchPath ? searchPath : "";
		String narrow (text);
		narrow.toMultiByte (65001);
		size_t at = 0;
		while (at <= folders.size () && resolved.isEmpty ())
		{
			size_t end = folders.find (':', at);
			std::string folder = folders.substr (at, end == std::string::npos ? std::string::npos : end - at);
			if (!folder.empty ())
			{
				String candidateText ((folder + "/" + narrow.text8 ()).c_str ());
				candidateText.toWideString (65001);
				FNPath candidate (candidateText.text16 (), FPath::kFile);
				if (FNFileSystem::instance ().fileExists (candidate))
					resolved.assign (candidateText);
			}
			if (end == std::string::npos)
				break;
			at = end + 1;
		}
	}
	return !resolved.isEmpty ();
}

CmObject* PLaunchDevice::createView (int32 kind)
{
	if (kind == 100 || resolved.isEmpty ())
		return nullptr;
	FNPath program (resolved.text16 (), FPath::kFile);
	auto process = IPtr<FSystemProcess>::adopt (new FSystemProcess (program, nullptr, true));
	if (process->launch ())
	{
		launches++;
		return nullptr;
	}
	// The user chose the entry and nothing would start: told once, with
	// the program the item names (not executable, or gone since start-up).
	String message;
	message.formatWide (String (getTranslatedLiteral ("The launch item \"%s\" could not start its program %s.")).text16 (),
	                    launcherName.text16 (), resolved.text16 ());
	tellHostWarning (message.text16 ());
	return nullptr;
}

FNPath* findLaunchItemsFolder (const FNPath& start)
{
	FNPath place (start);
	FNFileSystem& files = FNFileSystem::instance ();
	for (int32 level = 0; level < 64; level++)
	{
		auto* candidate = new FNPath (ConstString (u"Launch Items"), place, FPath::kFolder);
		if (files.folderExists (*candidate))
			return candidate;
		candidate->release ();
		// The next place is one level up; the root itself is not searched.
		if (!place.ascend () || place.isRoot ())
			return nullptr;
	}
	return nullptr;
}

int32 createLaunchDevices (const FNPath& folder)
{
	PStudio* studio = PStudio::current ();
	FNFileSystem& files = FNFileSystem::instance ();
	FFileIterator* entries = files.newIterator (folder, 0);
	if (!studio || !entries)
	{
		if (entries)
			entries->release ();
		return 0;
	}
	int32 added = 0;
	while (FPath* entry = entries->next ())
	{
		FStream* stream = files.openStream (*entry, kStreamRead, nullptr);
		if (!stream)
			continue;
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		bool read = false;
		{
			FXmlArchive archive (stream, FXmlArchive::kRead);
			read = archive.readSet ("launcher", *set);
		}
		files.closeStream (stream);
		auto device = IPtr<PLaunchDevice>::adopt (new PLaunchDevice);
		if (!read || !device->loadAttributes (*set) || !device->resolvePath (&folder))
			continue;
		String name (device->getLauncherName ());
		device->setDisplayName (name.text16 ());
		PLaunchDevice* kept = device.get ();
		kept->addRef ();
		if (!studio->addDevice (kept, 0x102))
		{
			kept->release ();
			continue;
		}
		String id (kept->getName ());
		id.toMultiByte ();
		studio->registerDevicePanelFunction (id.text8 (), kept->getDisplayName ().text16 (), kept,
		                                     [] (PDevice* device, const char16*) -> CmObject* {
			                                     return device ? device->createView (0) : nullptr;
		                                     });
		added++;
	}
	entries->release ();
	return added;
}
