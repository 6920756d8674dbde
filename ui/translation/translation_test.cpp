/*
 * Tests the way of a translation from file bytes to the text shown. The readers are run against a
 * recorder that logs what they deliver, so both file formats can be compared entry by entry. The
 * translator tests share a fixture that installs a fresh translator as the global instance and
 * puts the previous one back; those that call initialize with files write lang.cfg and the
 * translation file first, since it reads them. The remaining tests cover the check of format
 * specifiers and the lists of language dependents and filters.
 */
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ulocale.h"
#include "ui/translation/translationreader.h"
#include "ui/translation/translationregistries.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Logs what a reader delivers.
struct TranslationRecorder : ITranslationReceiver
{
	std::vector<std::string> log;
	int32 answer = kTaken;
	int32 addLanguage (const char8* code, const char16* name) override
	{
		log.push_back (std::string ("lang ") + code + "=" + utf8 (name));
		return kTaken;
	}
	int32 addTranslation (const char16* key, const char8* language, const char16* text) override
	{
		// The entry is logged before the answer is given, so a translation answered with
		// kStopReading is still in the log.
		log.push_back (utf8 (key) + "|" + language + "|" + utf8 (text));
		return answer;
	}
	static std::string utf8 (const char16* text)
	{
		// The conversion works in place on a local copy, and the result is returned as a string of
		// its own because that copy ends here. A null result becomes an empty string.
		String s (text);
		s.toMultiByte (kCodePageUTF8);
		return s.text8 () ? s.text8 () : "";
	}
};

bool readTranslation (const std::string& data, TranslationRecorder& recorder, bool names = true, String* error = nullptr,
           int32* line = nullptr)
{
	TranslationReadRequest request;
	request.receiver = &recorder;
	request.data = data.data ();
	request.size = (int32)data.size ();
	request.takeLanguageNames = names;
	bool ok = parseTranslationData (request, false);
	// The error text and line are copied out whether or not the read succeeded, because the
	// request ends with this function.
	if (error)
		*error = request.errorText;
	if (line)
		*line = request.errorLine;
	return ok;
}

// The three leading bytes are the UTF-8 mark that selects the XML reader. Literals are split after
// a hex escape where the next letter is a hex digit: without the split, the "a" of "ais" would
// become part of the escape. The doubled backslashes put a backslash and an "n" into the data,
// which the reader has to turn into a line feed.
const char* kXml = "\xEF\xBB\xBF<Translation>\n"
                   "<LanguageTable><language key=\"de\">Deutsch</language><language key=\"fr\">Fran\xC3\xA7"
                   "ais</language></LanguageTable>\n"
                   "<StringTable>\n"
                   " <String Key=\"Save\"><de>Sichern</de><fr>Enregistrer</fr></String>\n"
                   " <String Key=\"Line\\nTwo\"><de>Zeile\\nZwei \\x</de></String>\n"
                   " <String><de>Without key</de></String>\n"
                   " <String Key=\"Open\"><wrap><de>\xC3\x96" "ffnen</de></wrap></String>\n"
                   "</StringTable></Translation>\n";

// The same content in the older format (Windows-1252 bytes).
const char* kOld = "<Translation>\n"
                   "<!-- a comment -->\n"
                   "<LanguageTable><language key=\"de\">Deutsch</language><language key=\"fr\">Fran\xE7"
                   "ais</language></LanguageTable>\n"
                   "<StringTable>\n"
                   " <String Key=\"Save\"><de>Sichern</de><fr>Enregistrer</fr></String>\n"
                   " <String Key=\"Line\\nTwo\"><de> Zeile\\nZwei</de></String>\n"
                   " <String Key=\"Open\"><de>\xD6" "ffnen</de><us>=</us></String>\n"
                   "</StringTable></Translation>\n";

// The order of the members matters: the scope is set up before the translator, and the translator
// exists before it is installed as the instance. The destructor body runs before the members are
// destroyed, so the instance is switched back while this translator is still alive.
struct TranslatorTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UTranslator translator;
	UTranslator* saved = UTranslator::setInstance (&translator);
	~TranslatorTest () override { UTranslator::setInstance (saved); }

	void writeFile (const std::filesystem::path& path, const std::string& bytes)
	{
		std::filesystem::create_directories (path.parent_path ());
		// The unnamed stream is closed at the end of the statement, so the bytes are in the file
		// before the code under test opens it.
		std::ofstream (path, std::ios::binary) << bytes;
	}
	std::filesystem::path prefsFolder ()
	{
		// The folder is derived from the translator's own path for its language file, so the tests
		// write where it will read.
		String native;
		UTranslator::getLanguageFilePath (native);
		return std::filesystem::path (native.text8 ()).parent_path ();
	}
	std::string translated (const char16* text) { return TranslationRecorder::utf8 (translator.translate (text)); }
};

} // namespace

TEST (TranslationFiles, FormatIsChosenByMarkOrDeclaration)
{
	struct Case
	{
		std::string data;
		bool xml;
	};
	// A mark needs content after it, and a declaration needs an encoding, whose name may be in
	// capitals. Encoding text behind 130 blanks does not count, nor does it behind a zero byte;
	// the explicit length of 25 keeps that zero and what follows in the string.
	const Case cases[] = {
	    {"\xEF\xBB\xBF<a/>", true},
	    {"<?xml version=\"1.0\" ENCODING=\"UTF-8\"?><a/>", true},
	    {"<?xml version=\"1.0\"?><a/>", false},
	    {"\xEF\xBB\xBF", false},
	    {std::string (130, ' ') + "encoding=\"utf-8\"", false},
	    {std::string ("<?xml \0 encoding=\"utf-8\"", 25), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ (isXmlTranslationData (c.data.data (), (int32)c.data.size ()), c.xml) << c.data;
}

TEST (TranslationFiles, BothFormatsDeliverTheSameTranslations)
{
	// The XML reader delivers "Open" although its translation sits inside an extra element, and
	// leaves the unknown escape "\x" as it is.
	TranslationRecorder xml;
	ASSERT_TRUE (readTranslation (kXml, xml));
	EXPECT_EQ (xml.log, (std::vector<std::string>{
	                        "lang de=Deutsch",
	                        "lang fr=Fran\xC3\xA7" "ais",
	                        "Save|de|Sichern",
	                        "Save|fr|Enregistrer",
	                        "Line\nTwo|de|Zeile\nZwei \\x",
	                        "Open|de|\xC3\x96" "ffnen",
	                    }))
	    << "a string without a key delivers nothing";

	// The older reader keeps the blank in front of "Zeile" and hands "=" on unchanged; its meaning
	// is left to the translator. The single byte E7 arrives as the two UTF-8 bytes C3 A7.
	TranslationRecorder old;
	ASSERT_TRUE (readTranslation (kOld, old));
	EXPECT_EQ (old.log, (std::vector<std::string>{
	                        "lang de=Deutsch",
	                        "lang fr=Fran\xC3\xA7" "ais",
	                        "Save|de|Sichern",
	                        "Save|fr|Enregistrer",
	                        "Line\nTwo|de| Zeile\nZwei",
	                        "Open|de|\xC3\x96" "ffnen",
	                        "Open|us|=",
	                    }))
	    << "accented letters are decoded once, intact";

	// With names switched off the language table delivers nothing, so the first log entry is
	// already a translation.
	TranslationRecorder noNames;
	ASSERT_TRUE (readTranslation (kOld, noNames, false));
	EXPECT_EQ (noNames.log.front (), "Save|de|Sichern");
}

TEST (TranslationFiles, ReaderErrorsStopAndReport)
{
	struct Case
	{
		std::string data;
		const char* message;
	};
	// None of these texts has a mark or an encoding declaration, so they go to the reader of the
	// older format. They cover its syntax errors as well as tags, attributes and text that are not
	// allowed at the point where they stand.
	const Case cases[] = {
	    {"<Translation><Foo/></Translation>", "This tag is not supported in that context!"},
	    {"<Translation a=\"1\"/>", "This tag doesn't support attributes (or unknown tag)!"},
	    {"<StringTable><de>x</de></StringTable>", "You must set the string key first!"},
	    {"<StringTable><String Key=\"a\"><String Key=\"b\"/></String></StringTable>", "The string key is already set!"},
	    {"<StringTable><String Name=\"a\"/></StringTable>", "The string tag doesn't support this attribute name!"},
	    {"<StringTable><String/></StringTable>", "The string tag requires a single 'key' attribute with value!"},
	    {"<LanguageTable><language/></LanguageTable>", "The language tag requires a single key/value pair!"},
	    {"<LanguageTable><language code=\"de\"/></LanguageTable>", "This tag doesnt support this attribute name!"},
	    {"<LanguageTable>Deutsch</LanguageTable>", "The language code is not set! Can't read a language name yet!"},
	    {"text", "The context is not valid for raw text yet!"},
	    {"<!-- open", "Non closed comment"},
	    {"<!DOCTYPE x>", "Non supported '<!' tag"},
	    {"<? open", "Non closed processing instruction ( '<? ... ?>')"},
	    {"<Translation></Other>", "Non expected end tag"},
	    {"<Translation></Translation x>", "syntax error at end tag"},
	    {"<Translation a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\">",
	     "Too many attribute/value pairs"},
	    {"<String Key>", "Attribute field not valid"},
	    {"<String Key=x>", "Attribute value invalid (or too int32)"},
	    {"<!x>", "Non supported '<!' tag"},
	    {"<\x01>", "Name is not legal"},
	    {"<StringTable><String Key=\"a\"><de><fr>x</fr></de></String></StringTable>",
	     "You haven't finished the previous translation!"},
	    {"<StringTable><String Key=\"a\"><de a=\"1\">x</de></String></StringTable>",
	     "Attribute/value pairs are not supported in that context!"},
	    {"<StringTable><String Key=\"a\">loose</String></StringTable>", "The language is not set!"},
	    {"<StringTable>loose</StringTable>", "The key is not set!"},
	};
	for (const Case& c : cases)
	{
		TranslationRecorder recorder;
		String error;
		EXPECT_FALSE (readTranslation (c.data, recorder, true, &error)) << c.data;
		// The message is compared as a prefix because the error text goes on after it, with a
		// marker for the place of the failure.
		EXPECT_TRUE (error.startsWith (String (c.message))) << c.data << " gave " << error.text8 ();
		EXPECT_GE (error.find (0, String ("  <====== HERE ======  ")), 0);
	}

	// The error line counts line ends before the failure.
	TranslationRecorder recorder;
	String error;
	int32 line = -1;
	EXPECT_FALSE (readTranslation ("<Translation>\r\n\n<Foo/>", recorder, true, &error, &line));
	EXPECT_EQ (line, 2);
	// Nesting deeper than the reader allows fails instead of exhausting the stack.
	std::string deep;
	for (int i = 0; i < 10000; i++)
		deep += "<Translation>";
	EXPECT_FALSE (readTranslation (deep, recorder));
	// A receiver's stop fails the read in both formats; what came before stays.
	TranslationRecorder stopping;
	stopping.answer = ITranslationReceiver::kStopReading;
	EXPECT_FALSE (readTranslation (kOld, stopping));
	// The three entries are the two languages and the translation that was answered with the stop.
	// Languages are answered with kTaken, so they do not end the read.
	EXPECT_EQ (stopping.log.size (), 3u);
	TranslationRecorder stoppingXml;
	stoppingXml.answer = ITranslationReceiver::kStopReading;
	EXPECT_FALSE (readTranslation (kXml, stoppingXml));
	EXPECT_EQ (stoppingXml.log.size (), 3u);
}

TEST (TranslationFiles, XmlEndTagInsideStringTableLeavesIt)
{
	TranslationRecorder recorder;
	// The end of the element x already takes the reader out of the string table. The String after
	// it therefore delivers nothing, yet the read succeeds.
	ASSERT_TRUE (readTranslation ("\xEF\xBB\xBF<t><StringTable><x/><String Key=\"a\"><de>A</de></String></StringTable></t>", recorder));
	EXPECT_TRUE (recorder.log.empty ());
}

TEST_F (TranslatorTest, LookupRules)
{
	translator.setLanguage ("de", nullptr);
	ASSERT_EQ (translator.loadTranslationData (kOld, (int32)std::strlen (kOld), nullptr), kResultOk);
	EXPECT_EQ (translated (u"Save"), "Sichern");
	EXPECT_EQ (translated (u"Missing"), "Missing");
	translator.addTranslation (u"Save", "de", u"Speichern");
	EXPECT_EQ (translated (u"Save"), "Sichern") << "the first entry of a key wins";
	// A text of "=" means that the translation is the same as the key, so the lookup gives "Same"
	// and not the sign.
	translator.addTranslation (u"Same", "de", u"=");
	EXPECT_EQ (translated (u"Same"), "Same");
	// The current language is "de" and has no entry for this key, so the lookup goes on to "us".
	translator.addTranslation (u"Color", "us", u"Colour");
	// A base language text equal to its key is not stored and is answered with 1, kNotTaken.
	EXPECT_EQ (translator.addTranslation (u"Kept", "us", u"Kept"), 1);
	EXPECT_EQ (translated (u"Color"), "Colour") << "the base language fills gaps";
	EXPECT_EQ (translator.getLanguageCount (), 0) << "loadTranslationData takes no language names";
	EXPECT_EQ (TranslationRecorder::utf8 (translator.findSource (u"Sichern")), "Save");

	// Keys that agree in their first 30 units share a bucket and stay apart.
	std::u16string a (30, u'k'), b (30, u'k');
	a += u"A";
	b += u"B";
	// The differing letter is unit 31 and does not enter the hash. The two lookups below can tell
	// the keys apart only by comparing the whole text.
	EXPECT_EQ (UTranslator::hashText (a.c_str ()), UTranslator::hashText (b.c_str ()));
	translator.addTranslation (a.c_str (), "de", u"first");
	translator.addTranslation (b.c_str (), "de", u"second");
	EXPECT_EQ (translated (a.c_str ()), "first");
	EXPECT_EQ (translated (b.c_str ()), "second");

	// The list of matches belongs to the caller, who deletes it. Both long keys start with these
	// 30 units, so it holds two entries.
	auto* found = translator.findEntriesByPrefix (std::u16string (30, u'k').c_str ());
	ASSERT_NE (found, nullptr);
	EXPECT_EQ (found->size (), 2u);
	delete found;

	char16 buffer[4];
	// A size of 4 leaves room for three characters and the terminator, so "Sichern" is cut to
	// "Sic".
	EXPECT_EQ (translator.translateInto (u"Save", buffer, 4), kResultOk);
	EXPECT_EQ (std::u16string (buffer), u"Sic");
	EXPECT_EQ (translator.translateInto (nullptr, buffer, 4), kInvalidArgument);
	EXPECT_EQ (translator.translateInto (u"Save", buffer, 0), kInvalidArgument);

	// From here on a missing key gives null where it gave the key itself before, so callers have
	// to be ready for null.
	translator.setNullForMissing (true);
	EXPECT_EQ (translator.translate (u"Missing"), nullptr);
}

TEST_F (TranslatorTest, InactiveOrDisabledTranslatorAnswersItsInput)
{
	const char16* text = u"Save";
	// The pointers are compared, not the characters: with no language set, the caller's own text
	// comes back without a copy.
	EXPECT_EQ (translator.translate (text), text);
	// Initialising with true disables the translator: loading data then fails, and the reverse
	// lookup finds nothing.
	translator.initialize (true);
	EXPECT_EQ (translator.translate (text), text);
	EXPECT_EQ (translator.loadTranslationData (kOld, (int32)std::strlen (kOld), nullptr), kResultFalse);
	EXPECT_EQ (translator.findSource (u"Sichern"), nullptr);
}

TEST_F (TranslatorTest, LanguageCodesAreCopiedAndBounded)
{
	char8 code[8] = "de";
	translator.setLanguage (code, nullptr);
	std::strcpy (code, "fr");
	EXPECT_STREQ (translator.getLanguageCode (), "de") << "the caller's text is copied";
	// The buffer has the minimum size and is filled with "x", so the comparison holds only if
	// getLanguage writes the terminator itself. The longer code is cut to its first two
	// characters.
	char8 out[3] = {'x', 'x', 'x'};
	translator.setLanguage ("frx-long", nullptr);
	translator.getLanguage (out);
	EXPECT_STREQ (out, "fr");
}

TEST_F (TranslatorTest, InitializeReadsLangCfgAndTheTranslationFile)
{
	writeFile (scope.programFolder () / "translation.xml", kXml);
	// The line end after the code is not part of it; the translator takes "de".
	writeFile (prefsFolder () / "lang.cfg", "de\n");
	translator.initialize (false);
	EXPECT_STREQ (translator.getLanguageCode (), "de");
	EXPECT_EQ (translated (u"Save"), "Sichern");
	EXPECT_EQ (translator.getLanguageCount (), 2);
	EXPECT_EQ (translator.getCurrentLanguageIndex (), 0);
	EXPECT_EQ (ULocale::instance ().getLanguage (), ULocale::kGerman);
	// Two languages are listed, so 0 and 1 are the valid indexes; 2 and -1 are just outside and
	// give null.
	EXPECT_EQ (translator.getLanguageCodeAt (2), nullptr);
	EXPECT_EQ (translator.getLanguageNameAt (-1), nullptr);
}

TEST_F (TranslatorTest, UnlistedLanguageFallsBackToTheBaseLanguage)
{
	writeFile (scope.programFolder () / "translation.xml", kXml);
	// The translation file lists "de" and "fr" but not "sv", so the translator falls back to "us",
	// for which the file has no texts.
	writeFile (prefsFolder () / "lang.cfg", "sv");
	translator.initialize (false);
	EXPECT_STREQ (translator.getLanguageCode (), "us");
	EXPECT_FALSE (translator.hasTranslations ());
	EXPECT_EQ (translated (u"Save"), "Save");
}

TEST_F (TranslatorTest, ShortLangCfgCountsAsAbsent)
{
	// A code needs two characters. The second content is two bytes long but starts with a zero,
	// which the explicit length keeps in the string.
	for (std::string content : {std::string ("d"), std::string ("\0e", 2)})
	{
		writeFile (prefsFolder () / "lang.cfg", content);
		// A new translator for each content keeps the language of the previous round from
		// affecting the result.
		UTranslator fresh;
		fresh.initialize (false);
		EXPECT_STREQ (fresh.getLanguageCode (), "us") << "no translation file: the base language";
	}
}

TEST_F (TranslatorTest, LanguagePreferenceOffersTheListedLanguages)
{
	writeFile (scope.programFolder () / "translation.xml", kXml);
	writeFile (prefsFolder () / "lang.cfg", "fr");
	std::vector<std::string> offered;
	std::function<void (CmObject*, bool)> callback;
	IPtr<CmObject> kept;
	// The hook has to be in place before initialize, which registers the preference. It refers to
	// local variables of this test and must not be called after the test ends.
	uiServices ().addChoicePreference = [&] (CmObject* value, const char16* title, const char16* const* path,
	                                         const char8* category, std::function<void (CmObject*, bool)> cb) {
		auto* list = FCast<UStringListValue> (static_cast<FObject*> (value));
		for (int32 i = 0; list && i < list->count (); i++)
			offered.push_back (TranslationRecorder::utf8 (list->getStringAt (i)));
		// The extra reference keeps the value alive after the hook returns, since it is examined
		// further down.
		kept = sharePtr (value);
		callback = cb;
	};
	translator.initialize (false);
	EXPECT_EQ (offered, (std::vector<std::string>{"Deutsch", "Fran\xC3\xA7" "ais"}));
	auto* value = FCast<UValue> (static_cast<FObject*> (kept.get ()));
	ASSERT_NE (value, nullptr);
	EXPECT_EQ (value->getTag (), UTranslator::kLanguagePreferenceTag);
	callback (kept.get (), false);
	// "fr" is the second language of the file, so the choice stands at index 1, and the callback
	// leaves it there.
	EXPECT_EQ (value->getValue (), 1);
}

TEST_F (TranslatorTest, SwitchLanguageWritesLangCfgAndReportsFailure)
{
	// The handler captures nothing, so it can reach the list only because the list is static. A
	// static list outlives the test, which is why it is cleared first.
	static std::vector<std::string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*,
	                                             int32) -> int32 {
		alerts.push_back (TranslationRecorder::utf8 (message));
		return 1;
	});
	translator.setLanguage ("de", nullptr);
	translator.addLanguage ("de", u"Deutsch");
	translator.addLanguage ("fr", u"Fran\u00E7ais");
	// A code that is already listed is not added again, whatever its name, so the count stays at
	// 2.
	translator.addLanguage ("de", u"Again");
	EXPECT_EQ (translator.getLanguageCount (), 2);

	// Choosing the language in use or an index outside the list is refused without telling the
	// user.
	EXPECT_FALSE (translator.switchLanguage (0)) << "the language in use";
	EXPECT_FALSE (translator.switchLanguage (7));
	EXPECT_TRUE (alerts.empty ());
	EXPECT_TRUE (translator.switchLanguage (1));
	std::ifstream file (prefsFolder () / "lang.cfg", std::ios::binary);
	std::string content ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	// The file holds the bare code with no line end.
	EXPECT_EQ (content, "fr");
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts[0], "You must restart the application for the language switch to take effect.");
	EXPECT_STREQ (translator.getLanguageCode (), "de") << "the switch takes effect at the next start";

	// A settings folder that cannot be written: the user is told so.
	std::filesystem::remove_all (prefsFolder ());
	writeFile (prefsFolder ().parent_path () / "blocker", "x");
	std::filesystem::path blocked = prefsFolder ();
	std::filesystem::remove_all (blocked);
	std::filesystem::create_directories (blocked.parent_path ());
	// lang.cfg would have to lie in a folder of this name. With a regular file in its place the
	// folder cannot be made, so the save fails.
	std::ofstream (blocked) << "a file where the folder should be";
	translator.setLanguage ("de", nullptr);
	EXPECT_FALSE (translator.switchLanguage (1));
	ASSERT_EQ (alerts.size (), 2u);
	EXPECT_EQ (alerts[1], "The language setting could not be saved.");
	// The handler is global, so the previous one is put back for whatever runs next.
	setAlertHandler (previous);
}

TEST_F (TranslatorTest, LiteralsAreTranslatedOnceAndCached)
{
	translator.setLanguage ("de", nullptr);
	// Translations are added before the literals are first asked for, because the first result is
	// cached.
	translator.addTranslation (u"Literal Test Save", "de", u"Sichern");
	translator.addTranslation (u"Literal Test Blank", "de", u"=");
	const char16* first = getTranslatedLiteral ("Literal Test Save");
	EXPECT_EQ (std::u16string (first), u"Sichern");
	// The same pointer comes back, so the second call is answered from the cache.
	EXPECT_EQ (getTranslatedLiteral ("Literal Test Save"), first);
	EXPECT_EQ (std::u16string (getTranslatedLiteral ("Literal Test Missing")), u"Literal Test Missing");
	// For literals a missing translation turns into an empty text, not null. An entry of "=" is
	// not missing and still gives the key.
	translator.setNullForMissing (true);
	EXPECT_EQ (std::u16string (getTranslatedLiteral ("Literal Test Null")), u"");
	EXPECT_EQ (std::u16string (getTranslatedLiteral ("Literal Test Blank")), u"Literal Test Blank");
}

TEST (TranslationChecker, FormatSpecifiersMustMatch)
{
	UTranslationChecker& checker = UTranslationChecker::instance ();
	EXPECT_EQ (checker.addTranslation (u"%d files", "de", u"%s Dateien"), ITranslationReceiver::kStopReading);
	EXPECT_TRUE (checker.hasMismatch ());
	// Fetching the instance again clears the mismatch. The result therefore has to be read through
	// the reference kept above, before the next call of instance.
	EXPECT_FALSE (UTranslationChecker::instance ().hasMismatch ());
	struct Case
	{
		const char16* key;
		const char16* text;
	};
	// A percent sign at the end, before a blank, before a digit or doubled is no format specifier.
	// A key without specifiers puts no demand on its translation, so "%%" accepts "%d". A text of
	// "=" fits because it stands for the key.
	const Case fine[] = {{u"100%", u"100 Prozent"}, {u"% done", u"fertig"}, {u"%1 of %2", u"x"},
	                     {u"%%", u"%d"},           {u"%d of %s", u"%d von %s"}, {u"%d", u"="}};
	for (const Case& c : fine)
		EXPECT_EQ (checker.addTranslation (c.key, "de", c.text), ITranslationReceiver::kTaken);

	String error;
	int32 line = 0;
	std::string good = "<StringTable><String Key=\"%d files\"><de>%d Dateien</de></String></StringTable>";
	EXPECT_TRUE (UTranslator::checkTranslationData (good.data (), (int32)good.size (), error, line));
	std::string bad = "<StringTable>\n\n<String Key=\"%d files\"><de>%s Dateien</de></String></StringTable>";
	EXPECT_FALSE (UTranslator::checkTranslationData (bad.data (), (int32)bad.size (), error, line));
	// Two line ends come before the string, and the count starts at 0.
	EXPECT_EQ (line, 2);
	EXPECT_EQ (error, String ("printf mismatch at line 2"));
}

TEST (TranslationRegistries, DependentsAndFilters)
{
	struct Dependent : ILanguageDependent
	{
		int32 told = 0;
		void languageChanged () override { told++; }
	};
	{
		// Dependents enter the list when they are constructed and leave it when they are
		// destroyed, so a scope is enough to register them for a while.
		Dependent a, b;
		LanguageDependents::notifyAll ();
		EXPECT_EQ (a.told, 1);
		EXPECT_EQ (b.told, 1);
	}
	// The count is taken relative to this value, since other dependents may already be listed.
	int32 before = LanguageDependents::instance ()->count ();
	{
		Dependent c;
		EXPECT_EQ (LanguageDependents::instance ()->count (), before + 1);
	}
	EXPECT_EQ (LanguageDependents::instance ()->count (), before);

	struct Ports : IRealtimeTranslatorBlacklist
	{
		const char8* getName () override { return "MIDI Ports"; }
		bool getTitle (String& title) override
		{
			title = "MIDI Ports";
			return true;
		}
		bool collect (CmContainer& list) override
		{
			list.add (new CmString ("Port 1"));
			return true;
		}
	};
	static Ports ports; // filters stay listed until exit
	// Constructing the filter has listed it under its name. Names are compared with case, so the
	// lower-case spelling finds nothing.
	EXPECT_EQ (TranslationFilters::findFilter ("MIDI Ports"), &ports);
	EXPECT_EQ (TranslationFilters::findFilter ("midi ports"), nullptr);
	auto list = adoptPtr (new CmArray);
	// The filter adds an object made with new and keeps no reference to it, so the array is set to
	// own its items before it is filled.
	list->ownership = CmContainer::kOwns;
	EXPECT_TRUE (TranslationFilters::collect ("MIDI Ports", *list));
	EXPECT_EQ (list->size (), 1);
	// An unknown name is answered with false, as no filter is there to fill the list.
	EXPECT_FALSE (TranslationFilters::collect ("None", *list));
}
