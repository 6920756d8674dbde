// The help map: crafted text parsed into the topic map, every stored topic
// looked up again and its entry checked against the length limit, then the
// service copied as the application's clone would.
//
// Input: the map's bytes.
#include "fuzzobjects.h"

#include "ui/app/uonlinehelp.h"

#include <cstring>

namespace helpmap_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	UOnlineHelp help;
	help.parseHelpMap (reinterpret_cast<const char*> (data), size, "/help");
	for (const std::string& file : help.getHelpFiles ())
		help.lookUp (file.c_str ());
	UOnlineHelp copy (help);
	if (copy.countEntries () != help.countEntries ())
		__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* const maps[] = {
	    "// comment\r\n<main.help>\naudio/fade in  : fades/fade in.html  \n<extra> window/windows: windows.html\n",
	    "a: a.html\nb: http://x\nc: c.html\n",
	    "/x: y\n\tkey:\n: value\nkey: last",
	};
	for (const char* map : maps)
		seeds.emplace_back (reinterpret_cast<const uint8_t*> (map), reinterpret_cast<const uint8_t*> (map) + std::strlen (map));
}

} // namespace helpmap_fuzz

VD_FUZZ_TARGET (helpmap, helpmap_fuzz::fuzzOne, helpmap_fuzz::writeSeeds)
