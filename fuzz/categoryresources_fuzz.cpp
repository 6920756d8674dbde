// Category resources from outside bytes: the attribute documents the program
// reads into its category trees ("typelist" and the five other vocabularies).
// What was read is used as the program uses it: every look-up, both menus,
// the texts, copies of the nodes and of the tree, stored again.
//
// Input: one mode byte (the vocabulary's root name, 0 to 5), then the
// document's bytes.
#include "fuzzobjects.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/media/fcategorytree.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"
#include "ui/menus/umenu.h"

#include <fstream>
#include <iterator>
#include <string>

namespace categoryresources_fuzz
{

const char8* const kNames[] = {"typelist",          "templatecategorylist", "applicationtypelist",
                               "postcategorylist",  "characterlist",        "stylelist"};

void useTree (FXmlTree& tree)
{
	UNode* root = tree.getRoot ();
	for (int32 i = 0; i <= root->countChildren (); i++)
	{
		UNode* category = tree.getCategoryAt (i);
		if (!category)
			continue;
		const String name (category->getName ());
		tree.getColorIndexOf (name.text8 ());
		tree.findCategory (name.text16 ());
		String path;
		FXmlTree::formatTypePath (category, category->getChild (0), path);
		tree.getGmProgramOf (FVariant (path.text8 ()));
		FXmlTree::formatCategoryPath (path);
		for (int32 t = 0; t < category->countChildren () && t < 64; t++)
			if (UNode* type = category->getChild (t))
			{
				tree.hasType (type->getName ().text16 (), name.text16 ());
				auto set = adoptPtr (new Dovrel::PAttributes);
				set->set ("MusicalCategory", FVariant (name.text8 ()), 0);
				set->set ("MusicalInstrument", FVariant (type->getName ().text16 ()), 0);
				tree.isTransposeLocked (set.get ());
			}
		IPtr<UNode> copy = adoptPtr (category->clone ());
	}
	UNode* node = nullptr;
	UNode* category = nullptr;
	for (int32 n = 0; n < 256 && tree.getTypeAt (n, node, category) && node; n++)
		tree.findTypeNode (node->getName ().text16 (), node, category);
	// The menus the program installs at start-up (the editors' hook).
	static const bool menusInstalled = OneTimeProcedure::runRegistered (true, "FXmlTreeMenus", 50);
	(void)menusInstalled;
	UMenu menu;
	tree.buildMenu (menu, nullptr, true, 0);
	UMenu flat;
	tree.buildMenu (flat, nullptr, false, 0x5);
	IPtr<FXmlTree> copy = adoptPtr (tree.clone ());
	FAttributes form;
	root->storeAttributes (form);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const char8* name = kNames[input.byte () % 6];
	vdfuzz::Bytes body = input.rest ();
	auto stream = adoptPtr (new FMemoryStream (body.data (), (int64)body.size ()));
	FXmlTree tree;
	tree.loadFrom (stream.get (), name);
	useTree (tree);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// The shipped vocabularies, read and written again by our writer.
	for (uint8_t mode = 0; mode < 6; mode++)
	{
		const std::string path = std::string (VD_SKIN_SOURCE_DIR) + "/../../Resources/" + kNames[mode] + ".xml";
		std::ifstream file (path, std::ios::binary);
		std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
		auto in = adoptPtr (new FMemoryStream (text.data (), (int64)text.size ()));
		FXmlTree tree;
		if (!tree.loadFrom (in.get (), kNames[mode]))
			continue;
		FAttributes form;
		tree.getRoot ()->storeAttributes (form);
		FMemoryStream out;
		FXmlArchive (&out, FXmlArchive::kWrite).writeSet (kNames[mode], form);
		seeds.push_back (vdfuzz::withMode (mode, out));
	}
}

} // namespace categoryresources_fuzz

VD_FUZZ_TARGET (categoryresources, categoryresources_fuzz::fuzzOne, categoryresources_fuzz::writeSeeds)
