/*
 * Works out the folders for plug-ins, presets and XML files, and turns a class ID into a vendor
 * and a name folder below them. Paths travel as UTF-8 std::string and become wide text where the
 * file system is asked. An empty string means a folder is not available, and joining passes it on.
 * findXmlFile tries the collected folders in order and takes the first that has the file.
 */
#include "plugins/hosting/kpxpluginfolders.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "core/onetimeprocedure.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"

#include <algorithm>
#include <string>

namespace {

std::string kpxFolderOf (SysFolders::Kind kind)
{
	char buffer[2048];
	if (!SysFolders::get (kind, buffer, (int32)sizeof (buffer)))
		return {};
	return buffer;
}

std::string kpxFolderJoin (const std::string& folder, const char* name)
{
	// Without this a missing base folder would turn into "/name" at the root.
	if (folder.empty ())
		return {};
	// The root already ends in a slash: "/" and "KPX3" give "/KPX3", while "/opt" gives
	// "/opt/KPX3".
	return folder == "/" ? folder + name : folder + "/" + name;
}

std::string kpxFolderLegal (const char16* text)
{
	String name (text);
	FNFileSystem::instance ().makeLegalName (name, u'_', true);
	// Dots go as well, so "Synth1.5" becomes "Synth1_5" and no vendor or plug-in name can yield
	// the folder "..".
	name.replaceChars (u".", u'_');
	return KpxFolders::pathOfText (name);
}

bool kpxFolderExists (const std::string& path)
{
	FNPath file (KpxFolders::textOfPath (path).text16 (), FPath::kFile);
	return FNFileSystem::instance ().fileExists (file);
}

} // namespace

namespace KpxFolders {

String textOfPath (const std::string& utf8)
{
	String text (utf8.c_str ());
	text.toWideString (kCodePageUTF8);
	return text;
}

std::string pathOfText (const String& text)
{
	// Converted in a copy, since toMultiByte changes the string it is called on.
	String bytes (text);
	bytes.toMultiByte (kCodePageUTF8);
	// A std::string cannot be built from null, so text without bytes becomes "".
	return bytes.text8 () ? bytes.text8 () : "";
}

const FFileType& pluginFileType ()
{
	static const FFileType type (u"KPX3 Plug-In", nullptr, u"kpx3", u"kpx3", nullptr, u"org.veloradozu.kpx3.plugin");
	return type;
}

const FFileType& presetFileType ()
{
	// Registration at startup passes on this object's address, so it has to be a static that
	// outlives the call.
	static const FFileType type (u"KPX3 Preset", nullptr, u"kpxpreset", u"kpxpreset", u"application/x-kpx3-preset",
	                             u"org.veloradozu.kpx3.preset");
	return type;
}

const FFileType& xmlFileType ()
{
	static const FFileType type (u"KPX XML File", nullptr, u"xml", u"xml", nullptr, nullptr);
	return type;
}

int32 collectPluginFolders (std::vector<std::string>& folders)
{
	// The list may already hold entries, so the result is what was added here: 2 to 4, depending
	// on the two system folders. Whether the folders exist is not checked.
	size_t before = folders.size ();
	std::string user = kpxFolderOf (SysFolders::kUserApplicationSupport);
	if (!user.empty ())
		folders.push_back (kpxFolderJoin (user, "KPX3"));
	folders.push_back ("/usr/local/lib/KPX3");
	folders.push_back ("/usr/lib/KPX3");
	std::string program = kpxFolderOf (SysFolders::kProgramFolder);
	if (!program.empty ())
		folders.push_back (kpxFolderJoin (program, "KPX3"));
	return (int32)(folders.size () - before);
}

// The path is changed only on success; findXmlFile relies on that.
bool appendVendorAndName (std::string& path, const FUID& classId)
{
	FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ());
	if (!description)
		return false;
	const char16* vendor = description->getVendor ();
	const char16* name = description->getName ();
	if (!vendor || !*vendor || !name || !*name)
		return false;
	std::string vendorFolder = kpxFolderLegal (vendor), nameFolder = kpxFolderLegal (name);
	// Tested again, because cleaning could leave nothing of a name, and an empty part would give a
	// path with a missing level.
	if (vendorFolder.empty () || nameFolder.empty ())
		return false;
	path = kpxFolderJoin (kpxFolderJoin (path, vendorFolder.c_str ()), nameFolder.c_str ());
	return true;
}

std::string userPresetFolder (const FUID& classId)
{
	std::string folder = kpxFolderJoin (kpxFolderOf (SysFolders::kUserApplicationSupport), "KPX3 Presets");
	if (folder.empty () || !appendVendorAndName (folder, classId))
		return {};
	return folder;
}

int32 collectXmlFolders (std::vector<std::string>& folders, const FUID& classId)
{
	size_t before = folders.size ();
	for (SysFolders::Kind kind : {SysFolders::kUserApplicationSupport, SysFolders::kLocalApplicationSupport})
	{
		std::string folder = kpxFolderOf (kind);
		if (!folder.empty ())
			folders.push_back (kpxFolderJoin (folder, "KPX XMLs"));
	}
	std::string program = kpxFolderOf (SysFolders::kProgramFolder);
	if (!program.empty ())
		folders.push_back (kpxFolderJoin (program, "KPX XMLs"));
	// The plug-in's own resources come last, so a file in one of the other folders wins over the
	// one it ships.
	if (FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ()))
		if (FPath* module = description->getPath ())
		{
			String text;
			if (module->getFullPath (text) && text.length () > 0)
				folders.push_back (pathOfText (text) + "/Contents/Resources/KPX XMLs");
		}
	return (int32)(folders.size () - before);
}

std::string findXmlFile (const FUID& classId, const char* fileName, bool includeFirst)
{
	if (!fileName || !*fileName)
		return {};
	std::vector<std::string> folders;
	collectXmlFolders (folders, classId);
	// With all four folders collected, includeFirst = false leaves the last three.
	for (size_t i = includeFirst ? 0 : 1; i < folders.size (); i++)
	{
		std::string path = folders[i];
		// The result is not needed: for an unknown class the path stays the plain folder, and the
		// file is looked for directly in it.
		appendVendorAndName (path, classId);
		path = kpxFolderJoin (path, fileName) + ".xml";
		if (kpxFolderExists (path))
			return path;
	}
	return {};
}

IPtr<FMemoryStream> readWholeFile (const FNPath& file)
{
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* in = files.openStream (file, kStreamRead, nullptr);
	if (!in)
		return nullptr;
	// Seeking to the end gives the size. Without the second seek the read would start there.
	const int64 size = in->seek (0, 2);
	in->seek (0, 0);
	auto whole = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	// A negative size makes an empty buffer here and is turned down below, once the stream is
	// closed.
	std::vector<char> buffer ((size_t)std::max<int64> (size, 0));
	const int64 got = size > 0 ? in->readRaw (buffer.data (), size) : 0;
	files.closeStream (in);
	// A short read gives null, not part of a file. An empty file passes, 0 being equal to 0, and
	// gives an empty stream.
	if (size < 0 || got != size)
		return nullptr;
	whole->writeRaw (buffer.data (), got);
	// Writing left the position at the end; the caller reads from the start.
	whole->rewind ();
	return whole;
}

} // namespace KpxFolders

// Preset files are known by their extension everywhere paths are typed.
ONE_TIME_STARTUP (registerPresetFileTypeHook, "KPX3PresetType", 50)
{
	FFileType::registerFileType (const_cast<FFileType*> (&KpxFolders::presetFileType ()));
	return true;
}
