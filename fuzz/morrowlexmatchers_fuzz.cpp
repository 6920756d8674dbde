// The screenshot tool's template matchers on fuzzed pairs: a composed text,
// a translation's source and its translation, as the tool meets them when a
// translation file (outside bytes) holds templates. Every matcher and the
// key-text translation run; results must stay within the matchers' buffer
// and end on a code point, and set names made from the text must be one
// safe file name.
//
// Input: text, source and translation as UTF-8, separated by zero bytes.
#include "fuzztarget.h"

#include "core/fstring.h"
#include "tools/morrowlex/morrowlextext.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace morrowlexmatchers_fuzz {

std::u16string wide (const std::string& utf8)
{
	String text;
	text.assignUtf8 (utf8.c_str ());
	return std::u16string (text.text16 () ? text.text16 () : u"");
}

void check (const std::u16string& out)
{
	if (out.size () >= Morrowlex16::kResultUnits)
		std::abort (); // past the buffer
	if (!out.empty () && out.back () >= 0xD800 && out.back () <= 0xDBFF)
		std::abort (); // cut inside a pair
}

int fuzzOne (const uint8_t* data, size_t size)
{
	std::string parts[3];
	int part = 0;
	for (size_t i = 0; i < size; i++)
	{
		if (data[i] == 0 && part < 2)
			part++;
		else
			parts[part] += char (data[i]);
	}
	const std::u16string text = wide (parts[0]);
	const std::u16string source = wide (parts[1]);
	const std::u16string translation = wide (parts[2]);
	// The translation of any piece is the piece reversed by code points (a
	// surrogate pair stays in its order): every lookup hits.
	const Morrowlex16::Lookup lookup = [kept = std::make_shared<std::map<std::u16string, std::u16string>> ()] (
	                                       const char16* piece) -> const char16* {
		const std::u16string forward (piece);
		std::u16string reversed;
		for (size_t end = forward.size (); end > 0;)
		{
			size_t start = end - 1;
			if (start > 0 && forward[start] >= 0xDC00 && forward[start] <= 0xDFFF && forward[start - 1] >= 0xD800 &&
			    forward[start - 1] <= 0xDBFF)
				start--;
			reversed.append (forward, start, end - start);
			end = start;
		}
		return (*kept)[piece] = reversed, (*kept)[piece].c_str ();
	};
	auto keys = [&] (const std::u16string& core, std::u16string& out) {
		return Morrowlex16::translateKeyText (core, true, lookup, out);
	};
	std::u16string out;
	if (Morrowlex16::matchPrefix (text, source, translation, lookup, keys, out))
		check (out);
	if (Morrowlex16::matchNumbers (text, source, translation, out))
		check (out);
	if (Morrowlex16::matchQuoted (text, source, translation, out))
		check (out);
	if (Morrowlex16::matchPlaceholder (text, source, translation, lookup, out))
		check (out);
	if (Morrowlex16::translateKeyText (text, true, lookup, out))
		check (out);
	char16 buffer[Morrowlex16::kResultUnits];
	Morrowlex16::copyToBuffer (translation + text, buffer);
	Morrowlex16::hasLetter (buffer);
	const std::u16string safe = Morrowlex16::safeFileName (text, 255);
	if (safe.empty () || safe.find (u'/') != std::u16string::npos || safe.find (u"..") != std::u16string::npos ||
	    Morrowlex16::utf8Size (safe) > 255)
		std::abort (); // not one safe file name
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* const triples[][3] = {
	    {"Track 3 of 12", "Track [n] of [m]", "Piste [n] sur [m]"},
	    {"Delete \"Bass\"", "Delete \"%s\"", "\"%s\" l\xC3\xB6schen"},
	    {"Move \"A\" to \"B\"", "Move \"%s\" to \"%s\"", "\"%s\" nach \"%s\""},
	    {"Open Track settings", "Open %s settings", "Einstellungen von %s"},
	    {"Mute: Bass!", "Mute", "Stumm"},
	    {"Shift+Space", "Shift", "Umschalt"},
	    {"Over/view ../x", "Bar [a] [b]", "Takt [a] [b]"},
	};
	for (const auto& triple : triples)
	{
		vdfuzz::Bytes seed;
		for (int i = 0; i < 3; i++)
		{
			if (i > 0)
				seed.push_back (0);
			seed.insert (seed.end (), triple[i], triple[i] + std::char_traits<char>::length (triple[i]));
		}
		seeds.push_back (seed);
	}
}

} // namespace morrowlexmatchers_fuzz

VD_FUZZ_TARGET (morrowlexmatchers, morrowlexmatchers_fuzz::fuzzOne, morrowlexmatchers_fuzz::writeSeeds)
