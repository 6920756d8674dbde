/*
 * Finds the user-interface language and answers questions about the language table. getLanguage
 * returns a fixed index if setLanguage gave one; otherwise its first call runs detection, which
 * asks the platform for its preferred localizations and matches them against the table. Detection
 * also sets the process-wide 8-bit encoding, which setLanguage does not touch. The static look-ups
 * need no instance state.
 */
#include "ui/app/ulocale.h"

#include "core/fstring.h"
#include "core/textcodec.h"
#include "core/wideliteralcache.h"
#include "ui/platform/iplatformeventhandler.h"

namespace
{

struct Language
{
	const char8* code;
	const char8* alternativeCode;
	const char8* name;
};

// The row number is the language index, so rows must keep their places: kJapanese, kChinese and
// kKorean name rows 3, 9 and 17. Chinese is the one row whose alternative code differs from its
// code.
constexpr Language kLanguages[ULocale::kNumLanguages] = {
    {"us", "us", "English"},     {"de", "de", "German"},     {"fr", "fr", "French"},      {"jp", "jp", "Japanese"},
    {"es", "es", "Spanish"},     {"it", "it", "Italian"},    {"ar", "ar", "Arabic"},      {"bg", "bg", "Bulgarian"},
    {"ca", "ca", "Catalan"},     {"zh", "zh_CN", "Chinese"}, {"cs", "cs", "Czech"},       {"da", "da", "Danish"},
    {"el", "el", "Greek"},       {"fi", "fi", "Finnish"},    {"he", "he", "Hebrew"},      {"hu", "hu", "Hungarian"},
    {"is", "is", "Icelandic"},   {"ko", "ko", "Korean"},     {"nl", "nl", "Dutch"},       {"no", "no", "Norwegian"},
    {"pl", "pl", "Polish"},      {"pt", "pt", "Portuguese"}, {"ro", "ro", "Romanian"},    {"ru", "ru", "Russian"},
    {"hr", "hr", "Croatian"},    {"sr", "sr", "Serbian"},    {"sk", "sk", "Slovak"},      {"sq", "sq", "Albanian"},
    {"sv", "sv", "Swedish"},     {"th", "th", "Thai"},       {"tr", "tr", "Turkish"},     {"ur", "ur", "Urdu"},
    {"id", "id", "Indonesian"},  {"uk", "uk", "Ukrainian"},  {"be", "be", "Belarusian"},  {"sl", "sl", "Slovenian"},
    {"et", "et", "Estonian"},    {"lv", "lv", "Latvian"},    {"lt", "lt", "Lithuanian"},  {"fa", "fa", "Farsi"},
    {"vi", "vi", "Vietnamese"},  {"hy", "hy", "Armenian"},   {"az", "az", "Azeri"},       {"eu", "eu", "Basque"},
    {"mk", "mk", "Macedonian"},  {"af", "af", "Afrikaans"},  {"fo", "fo", "Faeroese"},    {"hi", "hi", "Hindi"},
    {"ms", "ms", "Malay"},       {"bp", "bp", "Brazilian Portuguese"},
};

bool validIndex (int32 index)
{
	return index >= 0 && index < ULocale::kNumLanguages;
}

} // namespace

ULocale& ULocale::instance ()
{
	static ULocale locale;
	return locale;
}

int32 ULocale::getLanguage ()
{
	if (fixed)
		return fixedLanguage;
	if (!detected)
		detectLanguage ();
	return detectedLanguage;
}

void ULocale::setLanguage (int32 index)
{
	fixedLanguage = index;
	fixed = true;
}

void ULocale::detectLanguage ()
{
	int32 count = 0;
	const char16* const* preferred = PlatformLocale::preferredLocalizations (count);
	// A null list counts as empty, so detection still completes with the language kept so far.
	detectLanguage (preferred, preferred ? count : 0);
}

void ULocale::detectLanguage (const char16* const* preferred, int32 count)
{
	// The loop runs on after a match, so a later entry replaces an earlier one: "German", "fr"
	// gives 1, then 2. For each entry the names of the whole table are tried before the
	// alternative codes; without a match detectedLanguage keeps its value.
	for (int32 i = 0; i < count; i++)
	{
		if (!preferred[i])
			continue;
		ConstString localization (preferred[i]);
		int32 match = -1;
		for (int32 index = 0; index < kNumLanguages && match < 0; index++)
			if (localization.compare (ConstString (kLanguages[index].name)) == 0)
				match = index;
		for (int32 index = 0; index < kNumLanguages && match < 0; index++)
			if (localization.compare (ConstString (kLanguages[index].alternativeCode)) == 0)
				match = index;
		if (match >= 0)
			detectedLanguage = match;
	}
	// Set even when nothing matched, so the encoding fits detectedLanguage either way.
	setDefaultMultiByteEncodingForLanguage (getLanguageCode (detectedLanguage));
	detected = true;
}

const char8* ULocale::getLanguageCode (int32 index)
{
	return validIndex (index) ? kLanguages[index].code : kLanguages[0].code;
}

const char16* ULocale::getLanguageName (int32 index)
{
	return validIndex (index) ? WideLiteralCache::instance ().widen (kLanguages[index].name) : nullptr;
}

int32 ULocale::findLanguageCode (const char8* code)
{
	if (!code)
		return 0;
	// Compares the code column alone: "zh" gives 9, but "zh_CN" gives 0, the same answer as for
	// English.
	for (int32 index = 0; index < kNumLanguages; index++)
		if (ConstString (code).compare (ConstString (kLanguages[index].code)) == 0)
			return index;
	return 0;
}

int32 ULocale::findLanguageName (const char16* name)
{
	if (!name)
		return 0;
	for (int32 index = 0; index < kNumLanguages; index++)
		if (ConstString (name).compare (ConstString (kLanguages[index].name)) == 0)
			return index;
	return 0;
}

bool ULocale::isDoubleByteLanguage (int32 index)
{
	return index == kJapanese || index == kChinese || index == kKorean;
}

bool ULocale::isLeadByte (int32 index, uint8 byte)
{
	switch (index)
	{
		// Shift-JIS uses 0xA1 to 0xDF for single-byte half-width katakana, hence the gap between
		// the two ranges.
		case kJapanese: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
		case kChinese: return byte >= 0x81 && byte <= 0xFC;
		case kKorean: return byte >= 0x81 && byte <= 0xBF;
		default: return false;
	}
}

int32 ULocale::getMeasurementSystem ()
{
	const char16* name = PlatformLocale::measurementSystemName ();
	if (!name)
		return -1;
	ConstString text (name);
	if (text.compare (ConstString ("U.S."), -1, 1) == 0)
		return 0;
	if (text.compare (ConstString ("Metric"), -1, 1) == 0)
		return 1;
	return -1;
}

// Assigning a fresh value keeps references from instance valid; the 8-bit encoding is left as it
// was.
void ULocale::reset ()
{
	*this = ULocale ();
}
