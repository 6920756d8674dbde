#include "values/valuetext.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ValueText {

void readNumber (const char16* text, char16& op, double& number)
{
	// An 8-bit copy: characters outside ASCII cannot be part of a number.
	std::string copy;
	for (const char16* p = text; p && *p; p++)
		copy.push_back (*p < 128 ? (char)*p : ' ');
	op = 0;
	if (text && *text)
	{
		const char16* last = text;
		while (last[1])
			last++;
		op = *last;
	}
	size_t comma = copy.rfind (',');
	if (comma != std::string::npos)
		copy[comma] = '.';

	// Numbers read the same whatever the process locale is.
	static locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t)0);
	number = 0;
	for (size_t at = 0; at < copy.size (); at++)
	{
		const char* start = copy.c_str () + at;
		char* end = nullptr;
		double x = strtod_l (start, &end, cLocale);
		if (end != start)
		{
			number = x;
			return;
		}
	}
}

} // namespace ValueText
