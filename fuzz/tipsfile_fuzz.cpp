// The tips file ("tipex.xml"): read by the tips reader into a table of
// items, then used the way the tooltip handler does (look-ups by ID, the
// items' texts, flags and links, comparing and cloning items).
//
// Input: the file's bytes as they are.
#include "fuzztarget.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/views/utooltiphandler.h"

#include <cstdlib>
#include <string>

namespace tipsfile_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	UTipExItemTable items;
	String error;
	if (!UTipexXmlHandler::parse (data, (int32)size, items, error))
		return 0;
	const UTipExItem* previous = nullptr;
	for (const auto& [key, item] : items)
	{
		if (items.find (key) == items.end ())
			std::abort ();
		auto copy = adoptPtr (item->clone ());
		if (!copy->isEqual (item.get ()))
			std::abort ();
		if (previous)
			item->compare (previous);
		item->hash (97);
		String all (item->title);
		all.append (item->brief);
		all.append (item->link);
		all.length ();
		(void)item->isLinkItem ();
		previous = item.get ();
	}
	return 0;
}

// Files of the forms the reader knows: tips with every child, link items,
// entries it skips, and non-ASCII texts.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	struct Tip
	{
		const char* id;
		const char* title;
		const char* brief;
		const char* link;
		bool keyCode;
	};
	const Tip tips[] = {{"mute", "Mute", "Silences the track.", "mute.html", true},
	                    {"solo", "Solo", "", "", false},
	                    {"gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", "Ein Text.", "", false}};
	std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tips>\n";
	for (const Tip& t : tips)
	{
		file += std::string ("<tip ID=\"") + t.id + "\"><title>" + t.title + "</title>";
		if (*t.brief)
			file += std::string ("<brief>") + t.brief + "</brief>";
		if (*t.link)
			file += std::string ("<link>") + t.link + "</link>";
		if (t.keyCode)
			file += "<dynamic style=\"keyCode\"/>";
		file += "</tip>\n";
	}
	file += "<link ID=\"manual\">manual/index.html</link>\n<link ID=\"empty\"> </link>\n<tip><title>no id</title></tip>\n";
	file += "</tips>\n";
	seeds.emplace_back (file.begin (), file.end ());
	const std::string nested = "<tips><tip ID=\"a\"><tip ID=\"b\"/></tip></tips>";
	seeds.emplace_back (nested.begin (), nested.end ());
}

} // namespace tipsfile_fuzz

VD_FUZZ_TARGET (tipsfile, tipsfile_fuzz::fuzzOne, tipsfile_fuzz::writeSeeds)
