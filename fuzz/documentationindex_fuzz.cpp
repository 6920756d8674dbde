// The documentation index: a crafted XML index read into the manuals list
// with a condition evaluator that passes every other condition, then the
// list copied and every entry's title and path read.
//
// Input: the index's bytes.
#include "fuzzobjects.h"

#include "storage/fmemorystream.h"
#include "ui/app/uonlinehelp.h"

#include <cstring>

namespace documentationindex_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Bytes bytes (data, data + size);
	FMemoryStream stream (bytes.data (), (int64)bytes.size ());
	UOnlineHelp help;
	bool flip = false;
	help.readDocumentation (&stream, "/docs", [&flip] (const char8*) { return flip = !flip; });
	UOnlineHelp copy (help);
	for (const auto& entry : copy.getDocumentation ())
		if (entry->getTitle ().isEmpty () || entry->getPath ().empty ())
			__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* const indexes[] = {
	    "<docs><group><doc file=\"ops.pdf\" title=\"Operation\"><translation id=\"us\" file=\"/ops_de.pdf\" "
	    "title=\"Bedienung\"/></doc></group><doc condition=\"MAC\" file=\"mac.pdf\" title=\"Mac\"/></docs>",
	    "<doc file=\"a.pdf\" title=\"&#x263A; smile\"/>",
	};
	for (const char* index : indexes)
		seeds.emplace_back (reinterpret_cast<const uint8_t*> (index),
		                    reinterpret_cast<const uint8_t*> (index) + std::strlen (index));
}

} // namespace documentationindex_fuzz

VD_FUZZ_TARGET (documentationindex, documentationindex_fuzz::fuzzOne, documentationindex_fuzz::writeSeeds)
