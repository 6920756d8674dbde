/*
 * Hands program and bank files of the older plug-in generation to a loaded plug-in and, the other
 * way, turns the plug-in's own program list into preset files on disk. Import reads a file into
 * memory and picks the route by its extension alone. Conversion runs through a short-lived
 * converter that borrows the effect, counts the programs, then builds each preset in memory,
 * settles its file name and writes it out. A program that fails at one of these steps is skipped
 * and the run goes on. The converter also carries the user's answer about taken names from one
 * program to the next.
 */
#include "plugins/hosting/kpxlegacyprograms.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/kpxpluginfolders.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/presetfile.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "devices/presets/ppresetchoicevalue.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"

#include <filesystem>
#include <vector>

DEFINE_FCLASS (KpxLegacyProgramConverter, &CmObject::metaClass, 0);

namespace {

/** The whole file at path in a memory stream; null when it cannot be read
 * whole. */
IPtr<FMemoryStream> legacyReadWhole (const char* path)
{
	return KpxFolders::readWholeFile (FNPath (KpxFolders::textOfPath (path).text16 (), FPath::kFile));
}

bool legacyEndsWith (const std::string& text, const char* suffix)
{
	// Only the text is lowered, so the suffix must be passed in lower case: "Bank.KXB" matches
	// ".kxb". The size test comes first because lower.size () - n is unsigned and would wrap for a
	// text shorter than the suffix.
	std::string lower = text;
	for (char& c : lower)
		c = (char)std::tolower ((unsigned char)c);
	size_t n = std::strlen (suffix);
	return lower.size () >= n && lower.compare (lower.size () - n, n, suffix) == 0;
}

} // namespace

//------------------------------------------------------------------------
// Import
//------------------------------------------------------------------------
bool KpxCtrlInternalEffect::importProgramFile (const char* path)
{
	// Without a path the file selector would ask: the views open it.
	if (!path || !*path || !instance)
		return false;
	IPtr<FMemoryStream> whole = legacyReadWhole (path);
	if (!whole)
		return false;
	if (legacyEndsWith (path, ".kxb"))
	{
		// A bank is the component's state as a whole.
		restoreComponentState (whole.get ());
		if (KpxUnitNode* root = getRootUnit ())
			if (UValue* choice = root->getPresetChoiceValue ())
			{
				// With the choice already at 0 there is no new value to set, so the change is
				// announced explicitly: the state behind it has been replaced either way.
				if (choice->getValue () != 0)
					choice->setValue (0);
				else
					choice->notifyChanged (1);
			}
		return true;
	}
	// A program goes to the current program of the "KXPL" list.
	instance->setProgramData (kLegacyProgramListId, -1, whole.get ());
	return true;
}

int32 KpxCtrlInternalEffect::convertProgramsToPresets (int32 source, const char* folder)
{
	// Without this flag on the effect nothing is converted and the count is 0.
	if (!(flags & kNoEditForwarding))
		return 0;
	auto converter = IPtr<KpxLegacyProgramConverter>::adopt (new KpxLegacyProgramConverter (this, source));
	return converter->convert (folder ? folder : "");
}

//------------------------------------------------------------------------
// KpxLegacyProgramConverter
//------------------------------------------------------------------------
KpxLegacyProgramConverter::KpxLegacyProgramConverter (KpxCtrlInternalEffect* processor, int32 source)
: processor (processor), source (source)
{
}

int32 KpxLegacyProgramConverter::countPrograms ()
{
	// A count of 0 ends convert () before it creates a folder or switches the processor off.
	if (source == 1)
		return countXmlPresets ();
	if (source != 0 || !processor || !processor->getController ())
		return 0;
	Kpx::IUnitInfo* units = processor->getController ()->getUnitInfo ();
	int32 lists = 0;
	kpxGuard ([&] { lists = units ? units->getProgramListCount () : 0; }, "getProgramListCount");
	// The number of lists comes from the plug-in, so the search is capped at 1024 whatever it
	// reports.
	for (int32 i = 0; i < lists && i < 1024; i++)
	{
		Kpx::ProgramListInfo info {};
		bool got = false;
		kpxGuard ([&] { got = units->getProgramListInfo (i, info) == kResultOk; }, "getProgramListInfo");
		// The first matching list decides. Its count is forced into 0 to 1048576, so a reported -1
		// becomes 0.
		if (got && info.id == kLegacyProgramListId)
			return std::clamp (info.programCount, 0, 1 << 20);
	}
	return 0;
}

bool KpxLegacyProgramConverter::getProgramName (int32 index, String& name)
{
	Kpx::IUnitInfo* units = processor && processor->getController () ? processor->getController ()->getUnitInfo () : nullptr;
	if (!units)
		return false;
	Kpx::String128 text {};
	bool got = false;
	kpxGuard ([&] { got = units->getProgramName (kLegacyProgramListId, index, text) == kResultOk; }, "getProgramName");
	if (!got)
		return false;
	// The plug-in filled the 128 characters, so the last one is made a terminator before the text
	// is read as a string.
	text[127] = 0;
	name.assign (text);
	return true;
}

std::string KpxLegacyProgramConverter::legalFileName (const String& name, int32 index)
{
	std::string text = KpxFolders::pathOfText (name);
	// Working byte by byte leaves UTF-8 characters whole, as the bytes of a multi-byte character
	// are all 0x80 or above. The unsigned cast matters: as negative chars they would count as
	// below 0x20 and become "_".
	for (char& c : text)
		if (c == '/' || c == '\\' || c == '*' || c == '?' || (unsigned char)c < 0x20 || c == 0x7f)
			c = '_';
	// Blanks go before the checks for an empty name and a leading dot, so neither can hide behind
	// them: " .a/b " becomes ".a_b" and then "_a_b". A name of blanks at index 4 gives "Program
	// 5".
	const size_t first = text.find_first_not_of (' ');
	text = first == std::string::npos ? std::string () : text.substr (first, text.find_last_not_of (' ') - first + 1);
	// A program without a name still gets a file the preset list shows, and
	// none is hidden by a leading dot.
	if (text.empty ())
		text = std::string ("Program") + (index >= 0 ? " " + std::to_string (index + 1) : std::string ());
	if (text[0] == '.')
		text[0] = '_';
	// Within a file name's 255 bytes, with room for the extension and a
	// number that makes it unique; cut at a character's start.
	if (text.size () > kMaxNameBytes)
	{
		// A three-byte character at bytes 199 to 201 has a continuation byte at 200, so the cut
		// moves back to 199 and drops it whole.
		size_t cut = kMaxNameBytes;
		while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80)
			cut--;
		text.resize (cut);
	}
	return text;
}

int32 KpxLegacyProgramConverter::askClash (const std::string& fileName)
{
	if (dontAskAgain)
		return lastAnswer;
	String message;
	message.formatWide (String (getTranslatedLiteral ("There is already a preset with the name '%s'.")).text16 (),
	                    KpxFolders::textOfPath (fileName).text16 ());
	bool notAgain = false;
	int32 answer = runAlert (message.text16 (), 1, getTranslatedLiteral ("Overwrite"),
	                         getTranslatedLiteral ("Make unique name"), getTranslatedLiteral ("Don't convert"), &notAgain);
	// An alert result of 0 counts as declining, so no existing file is replaced without a choice.
	// The answer is reused only if the user asked not to be asked again, and only within this
	// converter, which serves one conversion.
	lastAnswer = answer == 0 ? kDontConvert : answer;
	dontAskAgain = notAgain;
	return lastAnswer;
}

int32 KpxLegacyProgramConverter::convert (const std::string& folderText)
{
	if (!processor || !processor->getController () || !processor->getInstance ())
		return 0;
	int32 count = countPrograms ();
	if (count <= 0)
		return 0;
	FUID id;
	processor->getClassId (id);
	std::string folder = folderText.empty () ? KpxFolders::userPresetFolder (id) : folderText;
	if (folder.empty ())
		return 0;
	std::error_code error;
	std::filesystem::create_directories (folder, error);
	// The folder itself is tested, not the result of creating it, since that is also false for a
	// folder that was already there.
	if (!std::filesystem::is_directory (folder, error))
		return 0;

	FComponentDescription* description = FComponentRegistry::instance ()->findById (id.toTUID ());
	std::vector<PresetMetaAttribute> meta;
	if (description)
	{
		// The meta information is UTF-8, as every preset's.
		auto text = [] (const String& value) { return KpxFolders::pathOfText (value); };
		meta.push_back ({"PlugInName", PresetMetaAttribute::kString, 0, 0, text (String (description->getName ())), 0});
		meta.push_back ({"PlugInCategory", PresetMetaAttribute::kString, 0, 0, text (description->subCategories), 0});
		meta.push_back ({"PlugInVendor", PresetMetaAttribute::kString, 0, 0, text (String (description->getVendor ())), 0});
	}
	// Without a registered description this stays empty, and the presets are written without the
	// information chunk.
	std::string info = meta.empty () ? std::string () : writePresetMetaInfo (meta);

	bool wasOn = processor->isOn ();
	// Every early way out of the loop below is a continue, so the switch back on after it is
	// reached. A return added in between would leave the processor off.
	if (wasOn)
		processor->setOn (false);
	int32 written = 0;
	for (int32 i = 0; i < count; i++)
	{
		String name;
		if (!getProgramName (i, name))
			continue;
		// The whole file is made in memory first: a program whose data the
		// plug-in does not give leaves no file behind.
		auto data = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		if (!processor->getInstance ()->getProgramData (kLegacyProgramListId, i, data.get ()) || data->getSize () <= 0)
			continue;
		data->rewind ();
		auto bytes = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		PresetFile file (bytes.get ());
		file.setClassId (id);
		if (!file.writeFileHeader () || !file.writeProgramChunk (data.get (), kLegacyProgramListId) ||
		    (!info.empty () && !file.writeMetaInfoChunk (info.data (), (int32)info.size ())) || !file.writeEntryList ())
			continue;

		std::string base = legalFileName (name, i);
		std::string path = folder + "/" + base + ".kpxpreset";
		// Files written earlier in this run count too, so two programs of one name clash with each
		// other. With "Lead" and "Lead 2" taken, the unique name is "Lead 3"; overwriting keeps
		// the path as it is.
		if (std::filesystem::exists (path, error))
		{
			int32 answer = askClash (base);
			if (answer == kDontConvert)
				continue;
			if (answer == kMakeUnique)
				for (int32 n = 2; std::filesystem::exists (path, error); n++)
					path = folder + "/" + base + " " + std::to_string (n) + ".kpxpreset";
		}
		// The names are UTF-8 throughout: the clash test above and the file
		// made here name the same file, whatever the name's characters.
		FNPath target (KpxFolders::textOfPath (path).text16 (), FPath::kFile);
		FNFileSystem& files = FNFileSystem::instance ();
		FStream* out = files.createStream (target, kStreamWrite, nullptr);
		if (!out)
			continue;
		bool whole = out->writeRaw (bytes->getData (), bytes->getSize ()) == bytes->getSize ();
		// Closed before the check, so a partial file is no longer open when it is deleted.
		files.closeStream (out);
		if (!whole)
		{
			files.deleteFile (target); // no partial file stays
			continue;
		}
		written++;
	}
	if (wasOn)
		processor->setOn (true);
	return written;
}
