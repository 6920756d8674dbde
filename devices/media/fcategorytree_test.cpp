/*
 * Checks the category trees in two settings. Some tests point the program's folder at the shipped
 * share folder and query the process-wide trees, so their expected numbers come from the shipped
 * lists; the others parse kDocument, a small document in memory, or damaged copies of it. A test
 * that changes process-wide state, such as the folder override, the installed menus or the colour
 * look-up, has to put it back, because later tests may run in the same process.
 */
#include "devices/media/fcategorytree.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"
#include "core/onetimeprocedure.h"
#include "model/tracks/mtrackautocolor.h"
#include "storage/sysfolders.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

/** The program's folder is the shipped share folder while it lives. */
struct ShippedResources
{
	// The reset drops a category tree that may have been loaded from elsewhere, so the next
	// instance() reads the share folder.
	ShippedResources ()
	{
		SysFolders::setOverride (SysFolders::kProgramFolder, VD_SHARE_DIR);
		FCategoryTree::reset ();
	}
	// Drops the category tree again so that later tests do not get the one read from the share
	// folder. The other five trees, once made, stay loaded until shut-down.
	~ShippedResources ()
	{
		FCategoryTree::reset ();
		SysFolders::setOverride (SysFolders::kProgramFolder, nullptr);
	}
};

// A null argument leaves the attribute out altogether, which exercises the failed get. The
// category goes in as 8-bit text and the instrument as 16-bit text, so a look-up has to handle
// both kinds.
IPtr<Dovrel::PAttributes> fileAttributes (const char8* category, const char16* instrument)
{
	auto set = adoptPtr (new Dovrel::PAttributes);
	if (category)
		set->set ("MusicalCategory", FVariant (category), 0);
	if (instrument)
		set->set ("MusicalInstrument", FVariant (instrument), 0);
	return set;
}

std::string treeNodeName (const UNode* node)
{
	// The temporary String lives to the end of the return expression, by which time its text has
	// been copied into the std::string. A null node gets a visible name, so a wrong look-up prints
	// a mismatch.
	return node ? String (node->getName ()).text8 () : std::string ("(none)");
}

// A small tree: a category without "ColorIndex", one named "?" without
// types (last, as the walk wants it), a bad entry of another class.
const char kDocument[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<typelist>\r"
                         "<string name=\"String\" value=\"root\" wide=\"true\"/>\r"
                         "<list name=\"Children\" type=\"obj\">\r"
                         "<obj class=\"CategoryNode\" ID=\"1\"><int name=\"ColorIndex\" value=\"4\"/>"
                         "<string name=\"String\" value=\"Keys\" wide=\"true\"/>"
                         "<list name=\"Children\" type=\"obj\">"
                         "<obj class=\"TypeNode\" ID=\"2\"><int name=\"gmPrg\" value=\"0\"/>"
                         "<string name=\"String\" value=\"Piano\" wide=\"true\"/></obj>"
                         "<obj class=\"TypeNode\" ID=\"3\"><int name=\"gmPrg\" value=\"16\"/>"
                         "<string name=\"String\" value=\"Organ\" wide=\"true\"/></obj>"
                         "</list></obj>\r"
                         "<obj class=\"CategoryNode\" ID=\"4\"><string name=\"String\" value=\"Loops\" wide=\"true\"/>"
                         "<list name=\"Children\" type=\"obj\">"
                         "<obj class=\"TypeNode\" ID=\"5\"><int name=\"transposeLock\" value=\"1\"/>"
                         "<string name=\"String\" value=\"Beat\" wide=\"true\"/></obj>"
                         "</list></obj>\r"
                         "<obj class=\"CategoryNode\" ID=\"6\"><string name=\"String\" value=\"?\" wide=\"true\"/></obj>\r"
                         "</list>\r</typelist>\r";

IPtr<FXmlTree> smallTree ()
{
	auto tree = adoptPtr (new FXmlTree);
	auto stream = adoptPtr (new FMemoryStream ((void*)kDocument, (int64)std::strlen (kDocument)));
	// EXPECT is used because ASSERT needs a function that returns void. After a failed load the
	// tree is still returned, with only its root.
	EXPECT_TRUE (tree->loadFrom (stream.get (), "typelist"));
	return tree;
}

} // namespace

TEST (CategoryTree, TheShippedVocabulariesAnswerTheirLookUps)
{
	ShippedResources resources;
	FCategoryTree& tree = FCategoryTree::instance ();
	ASSERT_GT (tree.getRoot ()->countChildren (), 10);
	EXPECT_EQ (tree.getColorIndexOf ("Bass"), 2);
	EXPECT_EQ (tree.getColorIndexOf ("Drum&Perc"), 5) << "entities in names read back";
	EXPECT_EQ (tree.getColorIndexOf ("bass"), -1) << "names compare exactly";
	EXPECT_EQ (tree.getColorIndexOf (nullptr), -1);
	EXPECT_TRUE (tree.hasType (u"Cello", u"Strings"));
	EXPECT_FALSE (tree.hasType (u"Cello", u"Bass"));
	EXPECT_FALSE (tree.hasType (u"", u"Strings"));

	EXPECT_EQ (tree.getGmProgramOf (FVariant ("Strings|Cello")), 42) << "only the type after the bar";
	EXPECT_EQ (tree.getGmProgramOf (FVariant ("Organ")), 16);
	EXPECT_EQ (tree.getGmProgramOf (FVariant ("Kazoo")), -1);
	EXPECT_EQ (tree.getGmProgramOf (FVariant (u"Organ")), -1) << "a 16-bit value is no 8-bit text";
	EXPECT_EQ (tree.getGmProgramOf (FVariant ("")), -1);

	// The table goes through the IAttributes overload. Pieces are tried from the end: in the
	// second row Snare, trimmed of its blank, matches at once and the pieces before it are not
	// reached; in the third Kazoo fails first and Snare then decides.
	struct Case
	{
		const char8* category;
		const char16* instrument;
		bool locked;
	} cases[] = {
	    {"Drum&Perc", u"Snare", true},
	    {"Drum&Perc", u"Kazoo| |Snare ", true}, // pieces trimmed, empty ones dropped
	    {"Drum&Perc", u"Snare|Kazoo", true},    // any piece counts
	    {"Keyboard", u"Piano", false},
	    {"Keyboard", u"Snare", false}, // a type of another category
	    {"Nothing", u"Snare", false},
	    {"Drum&Perc", nullptr, false},
	    {nullptr, u"Snare", false},
	};
	for (const Case& c : cases)
	{
		auto set = fileAttributes (c.category, c.instrument);
		EXPECT_EQ (tree.isTransposeLocked (set.get ()), c.locked) << (c.category ? c.category : "(none)");
	}
	EXPECT_FALSE (tree.isTransposeLocked (nullptr));

	UNode* node = nullptr;
	UNode* category = nullptr;
	ASSERT_TRUE (tree.findTypeNode (u"Violin", node, category));
	EXPECT_EQ (treeNodeName (category), "Strings");
	EXPECT_EQ (treeNodeName (tree.findCategory (u"Strings|Nothing")), "Strings");
	EXPECT_EQ (treeNodeName (tree.findCategory (u"Violin")), "Strings");
	// Holds as long as the shipped list has no type called Strings in this category or before it:
	// the walk meets types before their category, and such a type would give its own category
	// instead.
	EXPECT_EQ (tree.findCategory (u"Strings"), tree.getRoot ()) << "a category's parent is the root";
	EXPECT_EQ (tree.findCategory (u""), nullptr);

	// The other five are read too; each process-wide tree stays the same.
	for (FXmlTree* other : {(FXmlTree*)&FTemplateCategoryTree::instance (), (FXmlTree*)&FApplicationTypeTree::instance (),
	                        (FXmlTree*)&FPostCategoryTree::instance (), (FXmlTree*)&FCharacterTree::instance (),
	                        (FXmlTree*)&FStyleTree::instance ()})
		EXPECT_GT (other->getRoot ()->countChildren (), 2);
	EXPECT_EQ (&FStyleTree::instance (), &FStyleTree::instance ());
}

TEST (CategoryTree, AMissingOrBrokenResourceLeavesOnlyTheRoot)
{
	FXmlTree missing ("no such list");
	EXPECT_EQ (missing.getRoot ()->countChildren (), 0);
	EXPECT_EQ (treeNodeName (missing.getRoot ()), "root");
	EXPECT_EQ (missing.getColorIndexOf ("Bass"), -1);

	// The same tree is used for all the broken documents. It starts full, so the first failed load
	// also has to remove the nodes of the earlier good one.
	auto tree = smallTree ();
	const std::string document (kDocument);
	std::string mismatched = document;
	mismatched.replace (mismatched.rfind ("</list>"), 7, "</lost>");
	// The three are cut in half, cut by 14 characters, and whole but with one wrong end tag. The
	// 14 take off the closing typelist tag, the line ends around it and the last character of the
	// list tag before it, so that text stops inside a tag.
	for (const std::string& broken : {document.substr (0, document.size () / 2),
	                                  document.substr (0, document.size () - 14), mismatched})
	{
		auto stream = adoptPtr (new FMemoryStream ((void*)broken.data (), (int64)broken.size ()));
		EXPECT_FALSE (tree->loadFrom (stream.get (), "typelist")) << broken;
		EXPECT_EQ (tree->getRoot ()->countChildren (), 0) << broken;
	}
	auto stream = adoptPtr (new FMemoryStream ((void*)kDocument, (int64)std::strlen (kDocument)));
	EXPECT_FALSE (tree->loadFrom (stream.get (), "stylelist")) << "another root name";
}

TEST (CategoryTree, WalkOrderMenusAndTexts)
{
	auto tree = smallTree ();
	EXPECT_EQ (tree->getColorIndexOf ("Keys"), 4);
	EXPECT_EQ (tree->getColorIndexOf ("Loops"), -1) << "stored without a colour index";
	EXPECT_EQ (tree->getGmProgramOf (FVariant ("Keys|Organ")), 16);
	auto beat = fileAttributes ("Loops", u"Beat");
	EXPECT_TRUE (tree->isTransposeLocked (beat.get ()));

	// Types in walk order; the category without types ends the walk.
	const char* expected[] = {"Piano", "Organ", "Beat"};
	UNode* node = nullptr;
	UNode* category = nullptr;
	for (int32 n = 0; n < 3; n++)
	{
		ASSERT_TRUE (tree->getTypeAt (n, node, category));
		EXPECT_EQ (treeNodeName (node), expected[n]);
	}
	// Piano, Organ and Beat bring n from 3 down to 0. The walk then reaches the last category,
	// which has no types, and the call returns true with a null node.
	ASSERT_TRUE (tree->getTypeAt (3, node, category));
	EXPECT_EQ (node, nullptr);
	EXPECT_EQ (treeNodeName (category), "?");

	// The menus are the interface's (editors/devices/categorymenus_test.cpp):
	// without them a menu stays empty and a popup is cancelled.
	const FXmlTree::Menus* installed = FXmlTree::setMenus (nullptr);
	UMenu menu;
	tree->buildMenu (menu, nullptr, true, 0);
	EXPECT_EQ (menu.countItems (), 0);
	EXPECT_FALSE (tree->chooseType (UPoint (0, 0), node, category));
	EXPECT_EQ (node, nullptr);
	EXPECT_EQ (tree->chooseCategory (UPoint (0, 0), node, 0), -1);
	FXmlTree::setMenus (installed);

	String text;
	FXmlTree::formatTypePath (tree->getCategoryAt (0), tree->getCategoryAt (0)->getChild (1), text);
	EXPECT_EQ (std::string (text.text8 ()), "Keys|Organ");
	FXmlTree::formatTypePath (tree->getCategoryAt (1), nullptr, text);
	EXPECT_EQ (std::string (text.text8 ()), "Loops|Other");
	text.assign ("Keys|Organ");
	FXmlTree::formatCategoryPath (text);
	EXPECT_EQ (std::string (text.text8 ()), "(Keys) Organ");
	EXPECT_FALSE (FXmlTree::getTextAfterBar (u"", text));
	// Only the first bar splits, so the second stays in the result.
	ASSERT_TRUE (FXmlTree::getTextAfterBar (u"A|B|C", text));
	EXPECT_EQ (std::string (text.text8 ()), "B|C");
	FXmlTree::getDisplayName (u"?x", text);
	EXPECT_EQ (std::string (text.text8 ()), "Other");
}

TEST (CategoryTree, CopiesOwnTheirOwnNodes)
{
	auto tree = smallTree ();
	auto* keys = FCast<CategoryNode> (tree->getCategoryAt (0));
	ASSERT_NE (keys, nullptr);
	{
		// The inner block ends the copy's life before the checks that follow it, which show that
		// the original kept its children and that they still name it as their parent.
		IPtr<CategoryNode> copy = adoptPtr (keys->clone ());
		EXPECT_EQ (copy->getColorIndex (), 4);
		ASSERT_EQ (copy->countChildren (), 2);
		EXPECT_NE (copy->getChild (0), keys->getChild (0)) << "a copy never shares its types";
		EXPECT_EQ (copy->getChild (0)->getParent (), copy.get ());
		auto* organ = FCast<TypeNode> (copy->getChild (1));
		ASSERT_NE (organ, nullptr);
		EXPECT_EQ (organ->getGmProgram (), 16);
	}
	EXPECT_EQ (keys->countChildren (), 2) << "the copy's end leaves the original whole";
	EXPECT_EQ (keys->getChild (0)->getParent (), keys);

	IPtr<FXmlTree> treeCopy = adoptPtr (tree->clone ());
	EXPECT_EQ (treeCopy->getRoot ()->countChildren (), 0) << "a copied tree is empty";
}

// The program's start-up hook hands the auto colour mode the shipped
// tree's colour index (the look-up it waited for).
TEST (CategoryTree, TheStartUpHookInstallsTheColourLookUp)
{
	// Needed before the look-up is called, not before the hook runs: the hook only stores a
	// function, and the tree is read at the first call below.
	ShippedResources resources;
	const MTrackAutoColor::CategoryIndexLookup before = MTrackAutoColor::getCategoryIndexLookup ();
	ASSERT_TRUE (OneTimeProcedure::isRegistered (true, "FCategoryTreeColorLookup", 50));
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "FCategoryTreeColorLookup", 50));
	MTrackAutoColor::CategoryIndexLookup lookup = MTrackAutoColor::getCategoryIndexLookup ();
	ASSERT_NE (lookup, nullptr);
	EXPECT_EQ (lookup ("Bass"), 2);
	EXPECT_EQ (lookup ("Strings"), 10);
	EXPECT_EQ (lookup ("Kazoo"), -1);
	MTrackAutoColor::setCategoryIndexLookup (before);
}
