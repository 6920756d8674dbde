// Link files: a crafted link collection read, copied, turned into a menu by
// a link-menu controller and every item picked. Only web and mail links may
// reach the opener; a pick of any other address opens nothing.
//
// Input: one byte choosing the UI language (index into the language table),
// then the file's bytes.
#include "fuzzobjects.h"

#include "core/fmessage.h"
#include "platform/headless/headlessservices.h"
#include "storage/fmemorystream.h"
#include "ui/app/ulinkopener.h"
#include "ui/app/ulocale.h"
#include "ui/menus/ulinkcollection.h"
#include "ui/menus/umenu.h"

#include <cstdlib>
#include <cstring>

namespace linkcollection_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const int32 language = input.byte () % 8;
	vdfuzz::Bytes bytes = input.rest ();
	ULocale::instance ().setLanguage (language);
	auto collection = IPtr<ULinkCollection>::adopt (new ULinkCollection);
	FMemoryStream stream (bytes.data (), (int64)bytes.size ());
	collection->load (&stream);
	ULinkCollection copy (*collection);
	LinkCollectionMenuController controller (100);
	controller.setCollection (&copy);
	auto menu = IPtr<UMenu>::adopt (new UMenu (u"Help"));
	controller.fillMenu (menu.get ());
	const size_t before = HeadlessServices::getOpenedLinks ().size ();
	for (int32 i = -1; i <= copy.countEntries (); i++)
	{
		auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
		select->setInt ("Tag", 100 + i);
		controller.handleMessage (select.get ());
	}
	const auto& links = HeadlessServices::getOpenedLinks ();
	for (size_t i = before; i < links.size (); i++)
		if (!ULinkOpener::isAllowed (links[i].c_str ()))
			std::abort ();
	HeadlessServices::reset ();
	ULocale::instance ().reset ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* const files[] = {
	    "<LinkCollection><languages><us/><de/></languages><entry id=\"Site\"><de><title>Seite</title>"
	    "<url>https://example.org/de</url></de><all><title>Forum</title><url>https://example.org/forum</url>"
	    "<category>Web</category></all></entry><entry id=\"Separator\"><all/></entry>"
	    "<entry id=\"Local\"><us><title>Local</title><url>file:///etc/passwd</url></us></entry></LinkCollection>",
	    "<LinkCollection><entry id=\"b\"><all><title>B</title></all><!--all--></entry></LinkCollection>",
	};
	for (uint8_t language : {0, 1})
		for (const char* file : files)
		{
			vdfuzz::Bytes seed {language};
			seed.insert (seed.end (), file, file + std::strlen (file));
			seeds.push_back (seed);
		}
}

} // namespace linkcollection_fuzz

VD_FUZZ_TARGET (linkcollection, linkcollection_fuzz::fuzzOne, linkcollection_fuzz::writeSeeds)
