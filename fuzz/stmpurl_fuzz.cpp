// "stmp" URLs, as peers and callers hand them to the messenger: parsed,
// given their handler, their port defaulted as opening does (nothing is
// opened here) and composed again; a composed URL reads back to itself.
//
// Input: the text after "stmp://", as UTF-8.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "net/nurlmsghandler.h"
#include "storage/furl.h"

#include <string>

namespace stmpurl_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	NUrlMsgHandler::registerScheme ();
	std::string text = "stmp://" + std::string (reinterpret_cast<const char*> (data), size);
	auto url = IPtr<FUrl>::adopt (new FUrl);
	if (url->setUrlText (textOfUtf8 (text)) != kResultOk)
		return 0;
	if (url->getProtocol () == "stmp")
	{
		if (!url->findHandler () || !FCast<NUrlMsgHandler> (url->getHandler ()))
			__builtin_trap ();
		if (url->getPort () == 0 && (!url->setDefaultPort () || url->getPort () != NUrlMsgHandler::kDefaultPort))
			__builtin_trap ();
	}
	std::string composed = url->urlText ();
	auto again = IPtr<FUrl>::adopt (new FUrl (textOfUtf8 (composed)));
	if (again->getProtocol () == "stmp" && url->getProtocol () == "stmp" &&
	    (again->getHost () != url->getHost () || again->getPort () != url->getPort ()))
		__builtin_trap ();
	vdfuzz::exercise (again.get ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char* text : {"192.168.1.20:6991", "127.0.0.1", "studio-a:7000/x", "10.0.0.1:65535", "host:0", "[::1]:6991"})
		seeds.emplace_back (text, text + std::string (text).size ());
}

} // namespace stmpurl_fuzz

VD_FUZZ_TARGET (stmpurl, stmpurl_fuzz::fuzzOne, stmpurl_fuzz::writeSeeds)
