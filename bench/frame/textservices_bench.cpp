// Base64 of a 48 KiB credential-sized block against GLib's coder, and the
// string matcher over a menu of 1,000 names against a plain full-table edit
// distance (what one writes without the matcher).
#include "core/fstring.h"
#include "core/fstringmatcher.h"
#include "objects/base64.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The values run from 1 to 255: 1, 132, 8 and so on. As 131 and 255 share no factor, each run of
// 255 bytes holds every value once.
std::string sampleBytes ()
{
	std::string bytes (48 * 1024, 0);
	for (size_t i = 0; i < bytes.size (); i++)
		bytes[i] = (char)(1 + (i * 131) % 255); // no zero byte: the texts end at one
	return bytes;
}

void Base64Encode_Ours (benchmark::State& state)
{
	std::string bytes = sampleBytes ();
	for (auto _ : state)
	{
		// encodeBase64 replaces the text it is given, so each pass needs a fresh String. That copy
		// is timed here, while GLib reads straight from the bytes.
		String text (bytes.c_str ());
		encodeBase64 (text);
		benchmark::DoNotOptimize (text.text8 ());
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)bytes.size ());
}

void Base64Encode_GLib (benchmark::State& state)
{
	std::string bytes = sampleBytes ();
	for (auto _ : state)
	{
		// GLib returns a newly allocated string that the caller must release with g_free;
		// allocation and release are both timed.
		gchar* text = g_base64_encode ((const guchar*)bytes.data (), bytes.size ());
		benchmark::DoNotOptimize (text);
		g_free (text);
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)bytes.size ());
}

void Base64Decode_Ours (benchmark::State& state)
{
	// Both decoding rows take their input from our encoder, so they decode the same text.
	String encoded (sampleBytes ().c_str ());
	encodeBase64 (encoded);
	std::string text = encoded.text8 ();
	for (auto _ : state)
	{
		// Decoding also works in place; without a new copy the second pass would be given already
		// decoded bytes.
		String copy (text.c_str ());
		decodeBase64 (copy);
		benchmark::DoNotOptimize (copy.text8 ());
	}
	// Counts the Base64 text read, not the bytes decoded, so this rate is not on the same footing
	// as the encoding rows.
	state.SetBytesProcessed (state.iterations () * (int64_t)text.size ());
}

void Base64Decode_GLib (benchmark::State& state)
{
	String encoded (sampleBytes ().c_str ());
	encodeBase64 (encoded);
	std::string text = encoded.text8 ();
	for (auto _ : state)
	{
		gsize length = 0;
		guchar* bytes = g_base64_decode (text.c_str (), &length);
		benchmark::DoNotOptimize (bytes);
		g_free (bytes);
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)text.size ());
}

std::vector<std::u16string> menuNames ()
{
	const char16_t* words[] = {u"Volume", u"Track", u"Insert", u"Send", u"Marker", u"Record", u"Export", u"Mixer",
	                           u"Channel", u"Audio", u"Preferences", u"Window", u"Tempo", u"Cycle", u"Solo"};
	std::vector<std::u16string> names;
	// Name 0 is "Volume Send A" and name 1 "Track Preferences B". The words repeat every 15 names
	// and the letter every 26, so the 1,000 names hold 390 different ones.
	for (int i = 0; i < 1000; i++)
		names.push_back (std::u16string (words[i % 15]) + u" " + words[(i * 7 + 3) % 15] + u" " +
		                 std::u16string (1, (char16_t)(u'A' + i % 26)));
	return names;
}

void MatchMenu_Ours (benchmark::State& state)
{
	IPtr<IObjectDescriptionList> list = IPtr<IObjectDescriptionList>::adopt (createObjectDescriptionList ());
	for (const std::u16string& name : menuNames ())
		list->add (nullptr, name.c_str (), nullptr);
	// The list and the matcher are made once, outside the time. The pattern is "send" with two
	// letters swapped, so no name contains it exactly.
	IPtr<IStringMatcher> matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (u"sned"));
	for (auto _ : state)
	{
		// The result list belongs to this pass: the IPtr lets go of it at the end of the body, and
		// that is timed too.
		IPtr<IStringMatchResultList> found = IPtr<IStringMatchResultList>::adopt (matcher->matchDescriptions (list.get ()));
		benchmark::DoNotOptimize (found->count ());
	}
}

// The plain way: a full (p + 1) x (t + 1) table of the lower-cased texts per name.
int plainDistance (const std::u16string& pattern, const std::u16string& name)
{
	// table[i][j] is the least number of edits between the first i characters of the pattern and
	// the first j of the name. The first row and column are distances from an empty text: i or j
	// edits.
	std::vector<std::vector<int>> table (pattern.size () + 1, std::vector<int> (name.size () + 1));
	for (size_t i = 0; i <= pattern.size (); i++)
		table[i][0] = (int)i;
	for (size_t j = 0; j <= name.size (); j++)
		table[0][j] = (int)j;
	for (size_t j = 0; j < name.size (); j++)
		for (size_t i = 0; i < pattern.size (); i++)
		{
			int same = toLowerChar16 (pattern[i]) == toLowerChar16 (name[j]) ? 0 : 1;
			// Takes the cheapest of replacing or keeping, dropping a pattern character, and adding
			// a name character. All three neighbours are filled by then. A swap costs two edits:
			// "sned" to "send" gives 2.
			table[i + 1][j + 1] = std::min ({table[i][j] + same, table[i][j + 1] + 1, table[i + 1][j] + 1});
		}
	return table[pattern.size ()][name.size ()];
}

void MatchMenu_PlainTable (benchmark::State& state)
{
	std::vector<std::u16string> names = menuNames ();
	std::u16string pattern = u"sned";
	for (auto _ : state)
	{
		// A distance is at least the difference in length, so against the four-letter pattern a
		// name of 14 or more characters scores 10 or more and is not counted.
		int accepted = 0;
		for (const std::u16string& name : names)
			if (plainDistance (pattern, name) < 10)
				accepted++;
		benchmark::DoNotOptimize (accepted);
	}
}

} // namespace

// Rows run in the order registered, which puts each of ours directly before its counterpart.
BENCHMARK (Base64Encode_Ours);
BENCHMARK (Base64Encode_GLib);
BENCHMARK (Base64Decode_Ours);
BENCHMARK (Base64Decode_GLib);
BENCHMARK (MatchMenu_Ours);
BENCHMARK (MatchMenu_PlainTable);
