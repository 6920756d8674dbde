// Translation files in both formats (the XML format and the older tag
// format): read by the translator's readers into a translator and into the
// format checker, then used the way the program does (lookups of what was
// delivered, the language list, reverse and prefix lookups).
//
// Input: one mode byte (bit 0: language names taken; bit 1: the translator
// selects the delivered language "de" instead of "fr"), then the file bytes.
#include "fuzztarget.h"

#include "core/fstring.h"
#include "ui/translation/translationreader.h"
#include "ui/translation/translationregistries.h"
#include "ui/translation/utranslator.h"

#include <string>

namespace translationfile_fuzz {

// Receives everything and keeps the keys, so the entry can look them up.
struct KeyRecorder : ITranslationReceiver
{
	UTranslator& translator;
	std::vector<std::u16string> keys;
	explicit KeyRecorder (UTranslator& translator) : translator (translator) {}
	int32 addLanguage (const char8* code, const char16* name) override { return translator.addLanguage (code, name); }
	int32 addTranslation (const char16* key, const char8* language, const char16* text) override
	{
		if (keys.size () < 64)
			keys.emplace_back (key);
		return translator.addTranslation (key, language, text);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();

	// A private translator: the process-wide one is left as it was.
	UTranslator translator;
	translator.setLanguage ((mode & 2) ? "de" : "fr", nullptr);
	KeyRecorder recorder (translator);
	TranslationReadRequest request;
	request.receiver = &recorder;
	request.data = body.data ();
	request.size = (int32)body.size ();
	request.takeLanguageNames = (mode & 1) != 0;
	parseTranslationData (request, false);

	for (const std::u16string& key : recorder.keys)
	{
		const char16* text = translator.translate (key.c_str ());
		if (text)
			translator.findSource (text);
		char16 buffer[8];
		translator.translateInto (key.c_str (), buffer, 8);
		if (auto* found = translator.findEntriesByPrefix (key.substr (0, 2).c_str ()))
			delete found;
	}
	for (int32 i = 0; i < translator.getLanguageCount (); i++)
		String (translator.getLanguageNameAt (i)).length ();
	translator.getCurrentLanguageIndex ();

	String error;
	int32 line = 0;
	UTranslator::checkTranslationData (body.data (), (int32)body.size (), error, line);
	return 0;
}

// Writes a small translation table in both formats.
struct Entry
{
	const char* key;
	const char* de;
	const char* fr;
};

const Entry kEntries[] = {
    {"Save", "Sichern", "Enregistrer"},
    {"%d files", "%d Dateien", "%d fichiers"},
    {"Line\\nbreak", "Zeile\\nUmbruch", "="},
    {"Open", "\xC3\x96" "ffnen", "Ouvrir"},
};

std::string xmlForm ()
{
	std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Translation>\n<LanguageTable>\n";
	xml += "<language key=\"de\">Deutsch</language>\n<language key=\"fr\">Fran\xC3\xA7" "ais</language>\n";
	xml += "</LanguageTable>\n<StringTable>\n";
	for (const Entry& e : kEntries)
		xml += std::string ("<String Key=\"") + e.key + "\"><de>" + e.de + "</de><fr>" + e.fr + "</fr></String>\n";
	xml += "</StringTable>\n</Translation>\n";
	return xml;
}

std::string olderForm ()
{
	// The older format is 8-bit: the UTF-8 texts go in as Windows-1252.
	auto latin = [] (const char* utf8) {
		String text;
		text.assignUtf8 (utf8);
		text.toMultiByte (1252);
		return std::string (text.text8 ());
	};
	std::string old = "<!-- translations -->\n<Translation>\n<LanguageTable>\n";
	old += "<language key=\"de\">Deutsch</language>\n<language key=\"fr\">" + latin ("Fran\xC3\xA7" "ais") +
	       "</language>\n</LanguageTable>\n<StringTable>\n";
	for (const Entry& e : kEntries)
		old += std::string ("<String Key=\"") + e.key + "\">\n <de>" + latin (e.de) + "</de>\n <fr>" + latin (e.fr) +
		       "</fr>\n</String>\n";
	old += "</StringTable>\n</Translation>\n";
	return old;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const std::string& file : {xmlForm (), olderForm ()})
		for (uint8_t mode : {0, 1, 2, 3})
		{
			vdfuzz::Bytes seed (1, mode);
			seed.insert (seed.end (), file.begin (), file.end ());
			seeds.push_back (seed);
		}
}

} // namespace translationfile_fuzz

VD_FUZZ_TARGET (translationfile, translationfile_fuzz::fuzzOne, translationfile_fuzz::writeSeeds)
