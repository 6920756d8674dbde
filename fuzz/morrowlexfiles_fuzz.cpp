// The screenshot tool's files: its white and black lists (translation files
// read into translators that answer nothing for a missing text, then used
// as the tool uses them), and its two settings files, "Last Session Path"
// (root "Path": a folder, taken only inside the tool's root) and "Last
// Output Type" (root "Type": the image type whose extension names the
// screenshots, taken only when the tool lists it).
//
// Input: one mode byte. Bit 2 clear: a list file (bit 0: the code "de",
// else "us"), the rest the file's bytes. Bit 2 set: a settings file in the
// shared attribute-set layout (bit 1 the XML form; bit 3 the output type,
// else the session path).
#include "fuzztarget.h"

#include "attributesetinput.h"
#include "core/fstring.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "tools/morrowlex/morrowlex.h"
#include "tools/morrowlex/morrowlextext.h"
#include "ui/translation/utranslator.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace morrowlexfiles_fuzz {

void useList (const vdfuzz::Bytes& body, const char8* code)
{
	// A private translator: the process-wide one is left as it was.
	auto list = std::make_unique<UTranslator> ();
	list->setNullForMissing (true);
	list->setLanguage (code, nullptr);
	list->loadFromMemory (body.data (), (int32)body.size (), true, false);
	list->getLanguageCount ();
	std::unique_ptr<std::vector<std::pair<const char16*, const char16*>>> pairs (list->findEntriesByPrefix (u""));
	if (!pairs)
		return;
	size_t used = 0;
	for (const auto& [source, translation] : *pairs)
	{
		if (++used > 64)
			break;
		if (!list->translate (source))
			std::abort (); // a listed text must be known
		std::u16string out;
		Morrowlex16::matchNumbers (source, source, translation, out);
		Morrowlex16::matchQuoted (source, source, translation, out);
	}
}

void useSettings (vdfuzz::ModeStream& in)
{
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	const bool type = (in.mode & 8) != 0;
	vdfuzz::readModeSet (in, type ? "Type" : "Path", *stored);
	if (type)
	{
		FFileType read;
		read.loadAttributes (*stored);
		// Only a listed type is taken: its extension is one of ours.
		const std::vector<FFileType> listed {FFileType (u"tiff", nullptr, u"tif", nullptr),
		                                     FFileType (u"PNG", nullptr, u"png", nullptr)};
		if (const FFileType* taken = Morrowlex::listedOutputType (read, listed))
			if (taken < listed.data () || taken >= listed.data () + listed.size () ||
			    !(taken->getShortExtension () == read.getShortExtension ()))
				std::abort ();
		FAttributes again;
		read.storeAttributes (again);
		return;
	}
	FNPath path (FPath::kFolder);
	path.loadAttributes (*stored);
	char8 native[FNPath::kNativePathSize] = {};
	if (!path.getNativePath (native))
		return;
	// A root that exists nowhere: no stored path may be taken.
	const std::string root = (std::filesystem::temp_directory_path () / "vd-morrowlex-fuzz-none").string ();
	if (Morrowlex::acceptsSessionFolder (native, root))
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size > 0 && (data[0] & 4))
	{
		vdfuzz::ModeStream in (data, size);
		useSettings (in);
		return 0;
	}
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	useList (input.rest (), (mode & 1) ? "de" : "us");
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const std::string list = "\xEF\xBB\xBF<Translation>\n<LanguageTable><language key=\"us\">English</language>"
	                         "<language key=\"de\">Deutsch</language></LanguageTable>\n<StringTable>\n"
	                         "<String Key=\"Compressor\"><us>-</us><de>Kompressor</de></String>\n"
	                         "<String Key=\"Track [n] of [m]\"><de>Spur [n] von [m]</de></String>\n"
	                         "</StringTable></Translation>\n";
	for (uint8_t mode : {0, 1})
	{
		vdfuzz::Bytes seed (1, mode);
		seed.insert (seed.end (), list.begin (), list.end ());
		seeds.push_back (seed);
	}
	FNPath session (u"/home/user/Morrowlex/Session 'Velora Dozu' (12_29_26  20:01:02)/", FPath::kFolder);
	FAttributes path;
	session.storeAttributes (path);
	FFileType tiff (u"tiff", nullptr, u"tif", nullptr);
	FAttributes type;
	tiff.storeAttributes (type);
	// An extension with a path in it (never taken).
	FFileType escaping (u"PNG", nullptr, u"png/../../../escaped", nullptr);
	FAttributes escapingType;
	escaping.storeAttributes (escapingType);
	for (uint8_t form : {0, 2})
	{
		seeds.push_back (vdfuzz::modeSetSeed (uint8_t (4 | form), "Path", path));
		seeds.push_back (vdfuzz::modeSetSeed (uint8_t (12 | form), "Type", type));
		seeds.push_back (vdfuzz::modeSetSeed (uint8_t (12 | form), "Type", escapingType));
	}
}

} // namespace morrowlexfiles_fuzz

VD_FUZZ_TARGET (morrowlexfiles, morrowlexfiles_fuzz::fuzzOne, morrowlexfiles_fuzz::writeSeeds)
