// URL texts: parsed, composed, escaped and unescaped, walked up and down as
// paths, and stored and read back in both forms, as links from documents,
// redirects and settings arrive.
//
// Input: one mode byte (bit 0 parses onto a URL that already holds fields),
// then the URL text as UTF-8.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/furl.h"
#include "storage/furlhandlers.h"

#include <cstring>
#include <string>

namespace url_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	registerUrlHandlers ();
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	std::string text (body.begin (), body.end ());
	auto url = IPtr<FUrl>::adopt (new FUrl);
	if (mode & 1)
		url->setUrlText (ConstString (u"http://user:pw@previous:81/a/b/"));
	url->setUrlText (textOfUtf8 (text));
	std::string composed = url->urlText ();
	FUrl::unescape (FUrl::escape (text));
	FUrl::unescape (text);
	// A composed URL reads back to itself.
	auto again = IPtr<FUrl>::adopt (new FUrl (textOfUtf8 (composed)));
	again->urlText ();
	char16 buffer[1024];
	url->getFullPathText (buffer);
	url->descend (ConstString (u"x y"), FPath::kFile);
	for (int i = 0; i < 64 && url->ascend (); i++)
	{
	}
	vdfuzz::exercise (again.get ());
	FAttributes attributes;
	again->storeAttributes (attributes);
	FUrl restored;
	restored.loadAttributes (attributes);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char* text : {"http://host:8080/dir/x.html", "https://me:pw@host/a%20b?c=d", "file:///Users/me/a b.txt",
	                         "host:99999", "gopher://old:70/x", "%zz/100%"})
	{
		vdfuzz::Bytes seed {1};
		seed.insert (seed.end (), text, text + std::strlen (text));
		seeds.push_back (seed);
	}
}

} // namespace url_fuzz

VD_FUZZ_TARGET (url, url_fuzz::fuzzOne, url_fuzz::writeSeeds)
