// Translation: looking up texts in the translator's dictionary against a
// std::unordered_map of the same pairs (what a user would pick instead), and
// reading a translation file of both formats against expat alone over the
// XML bytes (no handler work). 2000 strings of two languages.
#include "ui/translation/translationreader.h"
#include "ui/translation/utranslator.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kStrings = 2000;

// keyOf (7) gives "Menu entry number 7 of the mixer window". The number makes each key distinct;
// digits are ASCII, so the cast per character is enough.
std::u16string keyOf (int i)
{
	std::u16string key = u"Menu entry number ";
	for (char c : std::to_string (i))
		key += (char16_t)c;
	return key + u" of the mixer window";
}

// Built on the first call and kept until the program ends, so pointers and string views into the
// keys stay valid in the benchmarks.
const std::vector<std::u16string>& keys ()
{
	static const std::vector<std::u16string> all = [] {
		std::vector<std::u16string> out;
		for (int i = 0; i < kStrings; i++)
			out.push_back (keyOf (i));
		return out;
	}();
	return all;
}

// Cuts each UTF-16 unit down to one byte, which is right only for ASCII text such as the keys.
std::string narrow (const std::u16string& text)
{
	return std::string (text.begin (), text.end ());
}

const std::string& xmlFile ()
{
	// The text starts with the three bytes of a UTF-8 byte order mark; olderFile depends on
	// exactly these three being in front.
	static const std::string text = [] {
		std::string out = "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"de\">Deutsch</language>"
		                  "<language key=\"fr\">Francais</language></LanguageTable><StringTable>\n";
		for (const std::u16string& key : keys ())
			out += "<String Key=\"" + narrow (key) + "\"><de>Eintrag " + narrow (key) + "</de><fr>Entree " +
			       narrow (key) + "</fr></String>\n";
		return out + "</StringTable></Translation>\n";
	}();
	return text;
}

const std::string& olderFile ()
{
	// The same XML without its three leading mark bytes, so the two load benchmarks differ in that
	// alone.
	static const std::string text = xmlFile ().substr (3);
	return text;
}

void TranslatorLookup (benchmark::State& state)
{
	UTranslator translator;
	// The previous instance is put back after the loop, before the local translator is destroyed;
	// otherwise the process would keep a pointer to a dead object.
	UTranslator* saved = UTranslator::setInstance (&translator);
	translator.setLanguage ("de", nullptr);
	translator.loadFromMemory (xmlFile ().data (), (int32)xmlFile ().size (), false, false);
	size_t i = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (translator.translate (keys ()[i].c_str ()));
		// Walks the keys in order and returns to 0 after 1999, so lookups are spread over the
		// whole dictionary.
		i = (i + 1) % keys ().size ();
	}
	UTranslator::setInstance (saved);
	state.SetItemsProcessed (state.iterations ());
}

void UnorderedMapLookup (benchmark::State& state)
{
	std::vector<std::u16string> texts;
	for (const std::u16string& key : keys ())
		texts.push_back (u"Eintrag " + key);
	// The map holds views into keys () and texts. texts is filled completely first, because a
	// later push_back could move its strings.
	std::unordered_map<std::u16string_view, std::u16string_view> map;
	for (size_t k = 0; k < keys ().size (); k++)
		map.emplace (keys ()[k], texts[k]);
	size_t i = 0;
	for (auto _ : state)
	{
		// The caller has a zero-terminated text, as the translator's callers do.
		const char16_t* text = keys ()[i].c_str ();
		// Making the view scans for the terminating zero, and that cost belongs to the measured
		// lookup.
		auto found = map.find (std::u16string_view (text));
		benchmark::DoNotOptimize (found == map.end () ? text : found->second.data ());
		i = (i + 1) % keys ().size ();
	}
	state.SetItemsProcessed (state.iterations ());
}

void LoadFile (benchmark::State& state, const std::string& file)
{
	for (auto _ : state)
	{
		// A new translator per pass, so no load finds entries of the one before. Its construction
		// and destruction are timed too.
		UTranslator translator;
		translator.setLanguage ("de", nullptr);
		translator.loadFromMemory (file.data (), (int32)file.size (), true, false);
		benchmark::DoNotOptimize (translator.countTranslations ());
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)file.size ());
}

void TranslatorLoadXml (benchmark::State& state)
{
	LoadFile (state, xmlFile ());
}

void TranslatorLoadOlderFormat (benchmark::State& state)
{
	LoadFile (state, olderFile ());
}

void ExpatAloneXml (benchmark::State& state)
{
	const std::string& file = xmlFile ();
	for (auto _ : state)
	{
		// An expat parser is finished after its last buffer, so each pass makes a new one; the
		// final 1 marks the buffer as the last.
		XML_Parser parser = XML_ParserCreate ("UTF-8");
		benchmark::DoNotOptimize (XML_Parse (parser, file.data (), (int)file.size (), 1));
		XML_ParserFree (parser);
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)file.size ());
}

BENCHMARK (TranslatorLookup);
BENCHMARK (UnorderedMapLookup);
BENCHMARK (TranslatorLoadXml);
BENCHMARK (TranslatorLoadOlderFormat);
BENCHMARK (ExpatAloneXml);

} // namespace
