#include "devices/media/fcategorytree.h"

#include "devices/media/mediaattributes.h"
#include "model/tracks/mtrackautocolor.h"

#include "core/buffer.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/syssafefile.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"

#include <vector>

DEFINE_FCLASS (CategoryNode, &UNode::metaClass, 0);
DEFINE_FCLASS (TypeNode, &UNode::metaClass, 0);
DEFINE_FCLASS (FXmlTree, &UTree::metaClass, 0);

namespace {

constexpr char16 kBar = u'|';

/** The resource files are small vocabularies: anything larger is no such
 * file and is not read. */
constexpr uint32 kMaxResourceSize = 4u << 20;

String textOf (const FVariant& value)
{
	if (value.kind () == FVariant::kString8 && value.string8)
		return String (value.string8);
	if (value.kind () == FVariant::kString16 && value.string16)
		return String (value.string16);
	return String ();
}

} // namespace

//------------------------------------------------------------------------
// CategoryNode, TypeNode
//------------------------------------------------------------------------
bool CategoryNode::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("ColorIndex", colorIndex);
	return UNode::storeAttributes (attributes);
}

bool CategoryNode::loadAttributes (FAttributes& attributes)
{
	if (!attributes.getInt32 ("ColorIndex", colorIndex))
		colorIndex = -1;
	return UNode::loadAttributes (attributes);
}

bool TypeNode::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("gmPrg", gmProgram);
	attributes.setInt ("transposeLock", transposeLock ? 1 : 0);
	return UNode::storeAttributes (attributes);
}

bool TypeNode::loadAttributes (FAttributes& attributes)
{
	transposeLock = false;
	attributes.getInt8 ("gmPrg", gmProgram);
	int8 locked = 0;
	if (attributes.getInt8 ("transposeLock", locked))
		transposeLock = locked != 0;
	return UNode::loadAttributes (attributes);
}

//------------------------------------------------------------------------
// FXmlTree
//------------------------------------------------------------------------
FXmlTree::FXmlTree (const char8* name) : root (new UNode (u"root", nullptr))
{
	if (!name || !*name)
		return;
	const String path = resourcePath (name);
	Buffer contents;
	if (path.isEmpty () || SysSafeFile::readContents (path.text8 (), contents) != 0 ||
	    contents.getFillSize () > kMaxResourceSize)
		return;
	auto stream = adoptPtr (new FMemoryStream (contents.getAddress (), contents.getFillSize ()));
	loadFrom (stream.get (), name);
}

FXmlTree::FXmlTree (const FXmlTree& other) : UTree (other), root (new UNode (u"root", nullptr)) {}

FXmlTree::~FXmlTree ()
{
	root->release ();
}

String FXmlTree::resourcePath (const char8* name)
{
	String folder;
	if (!name || !*name || !wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return String ();
	folder.append ("/Resources/").append (name).append (".xml");
	return folder;
}

bool FXmlTree::loadFrom (FStream* stream, const char8* name)
{
	root->removeAllChildren ();
	if (loadAttributesFromStream (stream, name, root))
		return true;
	root->removeAllChildren ();
	root->setName (u"root");
	return false;
}

template <typename Visit> bool FXmlTree::walk (Visit&& visit) const
{
	// Each category's subtree after its own children, then the category.
	struct Walker
	{
		Visit& visit;
		bool below (UNode* node)
		{
			for (int32 i = 0; i < node->countChildren (); i++)
				if (UNode* child = node->getChild (i))
				{
					if (below (child) || visit (child))
						return true;
				}
			return false;
		}
	} walker {visit};
	return walker.below (root);
}

UNode* FXmlTree::getCategoryAt (int32 index) const
{
	return root->getChild (index);
}

int32 FXmlTree::getColorIndexOf (const char8* category) const
{
	if (!category)
		return -1;
	auto* node = FCast<CategoryNode> (root->findChild (String (category).text16 ()));
	return node ? node->getColorIndex () : -1;
}

bool FXmlTree::hasType (const char16* type, const char16* category) const
{
	if (!type || !*type || !category || !*category)
		return false;
	UNode* node = root->findChild (category);
	return node && node->hasChild (type);
}

bool FXmlTree::isTransposeLocked (Dovrel::IAttributes* attributes) const
{
	if (!attributes)
		return false;
	FVariant categoryValue;
	FVariant instrumentValue;
	const bool found = attributes->get ("MusicalCategory", &categoryValue) == 0 &&
	                   attributes->get ("MusicalInstrument", &instrumentValue) == 0;
	const String category = textOf (categoryValue);
	String instrument = textOf (instrumentValue);
	categoryValue.clear ();
	instrumentValue.clear ();
	if (!found || category.isEmpty ())
		return false;
	UNode* node = root->findChild (category.text16 ());
	if (!node)
		return false;
	instrument.toWideString ();
	std::vector<String> pieces;
	const char16* text = instrument.text16 ();
	for (const char16* start = text;;)
	{
		const char16* end = start;
		while (*end && *end != kBar)
			end++;
		String piece;
		piece.assign (start, (int32)(end - start));
		piece.trim ();
		if (!piece.isEmpty ())
			pieces.push_back (piece);
		if (!*end)
			break;
		start = end + 1;
	}
	for (auto it = pieces.rbegin (); it != pieces.rend (); ++it)
		if (auto* type = FCast<TypeNode> (node->findChild (it->text16 ())); type && type->isTransposeLocked ())
			return true;
	return false;
}

bool FXmlTree::findTypeNode (const char16* name, UNode*& node, UNode*& category) const
{
	node = nullptr;
	if (!name || !*name)
		return false;
	const ConstString wanted (name);
	return walk ([&] (UNode* each) {
		if (each->getParent () == root)
			return false;
		category = each->getParent ();
		if (each->getName ().compare (wanted) != 0)
			return false;
		node = each;
		return true;
	});
}

int32 FXmlTree::getGmProgramOf (const FVariant& value) const
{
	if (value.kind () != FVariant::kString8 || !value.string8 || !*value.string8)
		return -1;
	String name (value.string8);
	name.toWideString ();
	String after;
	getTextAfterBar (name.text16 (), after);
	UNode* node = nullptr;
	UNode* category = nullptr;
	if (!findTypeNode (after.text16 (), node, category))
		return -1;
	auto* type = FCast<TypeNode> (node);
	return type ? type->getGmProgram () : -1;
}

UNode* FXmlTree::findCategory (const char16* path) const
{
	if (!path || !*path)
		return nullptr;
	for (const char16* p = path; *p; p++)
		if (*p == kBar)
		{
			String head;
			head.assign (path, (int32)(p - path));
			return root->findChild (head.text16 ());
		}
	const ConstString wanted (path);
	UNode* found = nullptr;
	walk ([&] (UNode* each) {
		if (each->getName ().compare (wanted) != 0)
			return false;
		found = each->getParent ();
		return true;
	});
	return found;
}

bool FXmlTree::getTypeAt (int32 n, UNode*& node, UNode*& category) const
{
	node = nullptr;
	return walk ([&] (UNode* each) {
		if (each->getParent () == root)
		{
			if (each->countChildren () > 0)
				return false;
			category = each;
			return true;
		}
		category = each->getParent ();
		if (n-- > 0)
			return false;
		node = each;
		return true;
	});
}

void FXmlTree::buildMenu (UMenu& menu, UNode* node, bool subMenus, uint32 markMask) const
{
	UNode* parent = node ? node : root;
	for (int32 i = 0; i < parent->countChildren (); i++)
	{
		UNode* child = parent->getChild (i);
		if (!child)
			continue;
		String title;
		getDisplayName (child->getName ().text16 (), title);
		if (subMenus && child->countChildren () > 0)
		{
			auto* sub = new UMenu (title.text16 ());
			buildMenu (*sub, child, true, 0);
			menu.appendItem (sub);
			continue;
		}
		UCommandMenuItem* item = menu.appendItem (title.text16 (), 0, nullptr);
		if (item && (markMask & (1u << (i % 32))))
			item->setChecked (true);
	}
}

bool FXmlTree::chooseType (const UPoint& where, UNode*& node, UNode*& category) const
{
	node = category = nullptr;
	UMenu menu;
	buildMenu (menu, nullptr, true, 0);
	UMenuItem* chosen = nullptr;
	if (menu.popup (where, -1, nullptr, UMenu::kNoMark, &chosen) < 0 || !chosen)
		return false;
	// The chosen leaf's position among the menu's leaves is its position in
	// walk order: the types of each category in turn.
	int32 leaf = 0;
	for (int32 i = 0; i < menu.countItemsDeep (); i++)
	{
		UMenuItem* item = menu.getItemAtFlatIndex (i);
		if (item == chosen)
			return getTypeAt (leaf, node, category);
		if (item && !item->getSubMenu ())
			leaf++;
	}
	return false;
}

int16 FXmlTree::chooseCategory (const UPoint& where, UNode*& node, uint32 markMask) const
{
	node = nullptr;
	UMenu menu;
	buildMenu (menu, nullptr, false, markMask);
	const int32 chosen = menu.popup (where);
	if (chosen < 0)
		return -1;
	node = root->getChild (chosen);
	return node ? (int16)chosen : (int16)-1;
}

void FXmlTree::formatTypePath (const UNode* category, const UNode* type, String& out)
{
	out.assign (category ? category->getName ().text16 () : u"");
	out.toWideString ();
	out.append (u"|");
	out.append (type ? type->getName ().text16 () : u"Other");
}

void FXmlTree::formatCategoryPath (String& text)
{
	if (text.isEmpty ())
		return;
	text.toWideString ();
	String out (u"(");
	for (const char16* p = text.text16 (); *p; p++)
	{
		if (*p == kBar)
			out.append (u") ");
		else
			out.append (p, 1);
	}
	text = out;
}

bool FXmlTree::getTextAfterBar (const char16* text, String& out)
{
	if (!text || !*text)
		return false;
	for (const char16* p = text; *p; p++)
		if (*p == kBar)
		{
			out.assign (p + 1);
			return true;
		}
	out.assign (text);
	return true;
}

void FXmlTree::getDisplayName (const char16* name, String& out)
{
	out.assign (name && *name == u'?' ? u"Other" : (name ? name : u""));
}

//------------------------------------------------------------------------
// The six trees
//------------------------------------------------------------------------
namespace {

template <typename Tree> struct TreeSlot
{
	static Tree*& get ()
	{
		static Tree* tree = nullptr;
		return tree;
	}
	static Tree& instance ()
	{
		Tree*& tree = get ();
		if (!tree)
			tree = new Tree;
		return *tree;
	}
	static void drop ()
	{
		Tree*& tree = get ();
		if (tree)
			tree->release ();
		tree = nullptr;
	}
};

} // namespace

FCategoryTree& FCategoryTree::instance ()
{
	return TreeSlot<FCategoryTree>::instance ();
}

void FCategoryTree::reset ()
{
	TreeSlot<FCategoryTree>::drop ();
}

#define VD_DEFINE_XML_TREE(Name)                                                                                       \
	Name& Name::instance ()                                                                                            \
	{                                                                                                                  \
		return TreeSlot<Name>::instance ();                                                                            \
	}                                                                                                                  \
	ONE_TIME_SHUTDOWN (drop##Name, #Name, 50)                                                                          \
	{                                                                                                                  \
		TreeSlot<Name>::drop ();                                                                                       \
		return true;                                                                                                   \
	}

VD_DEFINE_XML_TREE (FTemplateCategoryTree)
VD_DEFINE_XML_TREE (FApplicationTypeTree)
VD_DEFINE_XML_TREE (FPostCategoryTree)
VD_DEFINE_XML_TREE (FCharacterTree)
VD_DEFINE_XML_TREE (FStyleTree)

#undef VD_DEFINE_XML_TREE

ONE_TIME_SHUTDOWN (dropFCategoryTree, "FCategoryTree", 50)
{
	FCategoryTree::reset ();
	return true;
}

// The auto colour mode 5 colours a track by its clips' category through the
// category tree, read when first asked.
ONE_TIME_STARTUP (installCategoryColorLookup, "FCategoryTree", 50)
{
	MTrackAutoColor::setCategoryIndexLookup (
	    [] (const char8* category) { return FCategoryTree::instance ().getColorIndexOf (category); });
	return true;
}
