// Addresses handed to the link opener (a component's web site, a link of a
// view or a tip): whatever the text, the opener hands on only a web or mail
// link or nothing, never one that starts with an option dash, holds a
// control character or names another scheme; a mail link built from the
// same text keeps its fields escaped.
//
// Input: the address bytes (a zero byte ends the text early).
#include "fuzztarget.h"

#include "ui/app/ulinkopener.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace linkaddress_fuzz {

bool startsWith (const std::string& text, const char* prefix)
{
	return strncasecmp (text.c_str (), prefix, std::strlen (prefix)) == 0;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	const std::string text (reinterpret_cast<const char*> (data), size);
	const std::string openable = ULinkOpener::toOpenable (text.c_str ());
	if (!openable.empty ())
	{
		if (!startsWith (openable, "http:") && !startsWith (openable, "https:") && !startsWith (openable, "mailto:"))
			std::abort ();
		for (unsigned char c : openable)
			if (c < 0x20 || c == 0x7F)
				std::abort ();
	}
	const std::string mail = ULinkOpener::makeMailLink (text.c_str (), text.c_str (), text.c_str ());
	for (unsigned char c : mail)
		if (c <= 0x20 || c >= 0x7F)
			std::abort (); // every field escaped
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const std::string made[] = {ULinkOpener::toOpenable ("www.example.org/manual"),
	                            ULinkOpener::toOpenable ("https://example.org:8080/a?b=c"),
	                            ULinkOpener::makeMailLink ("support@example.org", "Take 3", "Line 1\nLine 2")};
	for (const std::string& link : made)
		seeds.push_back (vdfuzz::Bytes (link.begin (), link.end ()));
}

} // namespace linkaddress_fuzz

VD_FUZZ_TARGET (linkaddress, linkaddress_fuzz::fuzzOne, linkaddress_fuzz::writeSeeds)
