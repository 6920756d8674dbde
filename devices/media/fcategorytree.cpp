/*
 * Reads the shipped XML vocabularies into node trees and answers name look-ups on them. The
 * constructor turns a name into a path, reads the file into memory and hands it to loadFrom, which
 * fills the root. Look-ups by name go through getIndex, which builds hash maps over the nodes on
 * first use; the maps hold plain node pointers, so a change of the nodes has to be followed by
 * invalidateIndex before the next look-up. Menu calls are passed on to an installed table of
 * functions. TreeSlot keeps one lazily made object per tree class, which shut-down hooks release.
 */
#include "devices/media/fcategorytree.h"

#include "audioformats/media/mediaattributes.h"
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

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

DEFINE_FCLASS (CategoryNode, &UNode::metaClass, 0);
DEFINE_FCLASS (TypeNode, &UNode::metaClass, 0);
DEFINE_FCLASS (FXmlTree, &UTree::metaClass, 0);

namespace {

constexpr char16 kBar = u'|';

/** The resource files are small vocabularies: anything larger is no such
 * file and is not read. */
constexpr uint32 kMaxResourceSize = 4u << 20;

/** Keys by 16-bit text, found by views without a copy. */
struct NameHash
{
	using is_transparent = void;
	size_t operator() (std::u16string_view text) const { return std::hash<std::u16string_view> {}(text); }
};
template <typename T> using NameMap = std::unordered_map<std::u16string, T, NameHash, std::equal_to<>>;

std::u16string_view viewOf (const String& text)
{
	const char16* units = text.text16 ();
	return units ? std::u16string_view (units) : std::u16string_view ();
}

/** An 8-bit name as 16-bit text: ASCII widened into the buffer, anything
 * else converted as String converts it (the system's code page). */
struct WideName
{
	char16 buffer[64];
	String converted;
	std::u16string_view view;

	// The view points into this object's own buffer or converted text, so a WideName must outlive
	// the use of its view and must not be copied. A name of exactly 64 ASCII characters still
	// fits: n stops at 64 and text[64] is the terminator. A longer name, or a byte from 0x80 up,
	// leaves text[n] non-zero and takes the String route.
	explicit WideName (const char8* text)
	{
		size_t n = 0;
		for (; text[n] && n < 64; n++)
		{
			if ((unsigned char)text[n] >= 0x80)
				break;
			buffer[n] = (char16)text[n];
		}
		if (!text[n])
		{
			view = std::u16string_view (buffer, n);
			return;
		}
		converted = String (text);
		converted.toWideString ();
		view = viewOf (converted);
	}
};

// Narrows the view without copying, so the result lives only as long as the text behind it. Text
// of blanks alone comes back empty, which isTransposeLocked relies on to drop such pieces.
std::u16string_view trimmed (std::u16string_view piece)
{
	auto blank = [] (char16 c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
	while (!piece.empty () && blank (piece.front ()))
		piece.remove_prefix (1);
	while (!piece.empty () && blank (piece.back ()))
		piece.remove_suffix (1);
	return piece;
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
	// Resets the colour when the attribute is absent, so a node loaded a second time does not keep
	// the colour of the first load.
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
	// Comes before the children are removed, since the index points at them.
	invalidateIndex ();
	root->removeAllChildren ();
	if (loadAttributesFromStream (stream, name, root))
		return true;
	// A load that fails part way may have added children or renamed the root, so both are put back
	// to the state of a new tree.
	root->removeAllChildren ();
	root->setName (u"root");
	return false;
}

// Calls visit for each node below the root, children before their parent, until one call returns
// true; walk then returns true at once, and false when the nodes run out. With Keys holding Piano
// and Organ, and Loops holding Beat, the order is Piano, Organ, Keys, Beat, Loops. getIndex and
// getTypeAt depend on this order.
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

struct FXmlTree::Index
{
	struct Category
	{
		UNode* node = nullptr;
		NameMap<UNode*> types; ///< the first child of each name
	};
	NameMap<Category> categories; ///< the first category of each name
	NameMap<UNode*> firstType;    ///< the first type of each name in walk order
	NameMap<UNode*> firstNode;    ///< the first node of each name in walk order
};

void FXmlTree::invalidateIndex ()
{
	index.reset ();
}

const FXmlTree::Index& FXmlTree::getIndex () const
{
	if (index)
		return *index;
	index = std::make_unique<Index> ();
	for (int32 i = 0; i < root->countChildren (); i++)
		if (UNode* category = root->getChild (i))
		{
			auto entry = index->categories.try_emplace (std::u16string (viewOf (category->getName ())));
			// A second category with a name already taken is skipped together with its types, so
			// hasType does not see them. The walk below still offers them to firstType, so
			// findTypeNode can find them unless an earlier type has the name.
			if (!entry.second)
				continue;
			entry.first->second.node = category;
			for (int32 t = 0; t < category->countChildren (); t++)
				if (UNode* type = category->getChild (t))
					entry.first->second.types.try_emplace (std::u16string (viewOf (type->getName ())), type);
		}
	walk ([&] (UNode* each) {
		std::u16string name (viewOf (each->getName ()));
		if (each->getParent () != root)
			index->firstType.try_emplace (name, each);
		// The name is moved only here, after firstType has had its copy. As children are visited
		// before their parent, a category Organ holding a type Organ is entered in firstNode as
		// the type.
		index->firstNode.try_emplace (std::move (name), each);
		return false;
	});
	return *index;
}

UNode* FXmlTree::getCategoryAt (int32 index) const
{
	return root->getChild (index);
}

int32 FXmlTree::getColorIndexOf (const char8* category) const
{
	if (!category)
		return -1;
	const Index& names = getIndex ();
	// The temporary WideName lives until the end of this statement, long enough for find; its view
	// must not be kept for later use.
	auto found = names.categories.find (WideName (category).view);
	auto* node = found == names.categories.end () ? nullptr : FCast<CategoryNode> (found->second.node);
	return node ? node->getColorIndex () : -1;
}

bool FXmlTree::hasType (const char16* type, const char16* category) const
{
	if (!type || !*type || !category || !*category)
		return false;
	const Index& names = getIndex ();
	auto found = names.categories.find (std::u16string_view (category));
	return found != names.categories.end () && found->second.types.count (std::u16string_view (type)) > 0;
}

bool FXmlTree::isTransposeLocked (Dovrel::IAttributes* attributes) const
{
	if (!attributes)
		return false;
	FVariant categoryValue;
	FVariant instrumentValue;
	const bool found = attributes->get ("MusicalCategory", &categoryValue) == 0 &&
	                   attributes->get ("MusicalInstrument", &instrumentValue) == 0;
	bool locked = false;
	if (found)
		locked = isTransposeLocked (categoryValue, instrumentValue);
	// Both are cleared whether or not the reads worked: when the instrument is absent, the
	// category value has already been filled.
	categoryValue.clear ();
	instrumentValue.clear ();
	return locked;
}

bool FXmlTree::isTransposeLocked (const FVariant& categoryValue, const FVariant& instrumentValue) const
{
	const Index& names = getIndex ();
	auto category = names.categories.end ();
	if (categoryValue.kind () == FVariant::kString8 && categoryValue.string8)
		category = names.categories.find (WideName (categoryValue.string8).view);
	else if (categoryValue.kind () == FVariant::kString16 && categoryValue.string16)
		category = names.categories.find (std::u16string_view (categoryValue.string16));
	if (category == names.categories.end ())
		return false;
	// Declared outside the branch because instrument may view its text throughout the loop below.
	String converted;
	std::u16string_view instrument;
	if (instrumentValue.kind () == FVariant::kString16 && instrumentValue.string16)
		instrument = instrumentValue.string16;
	else if (instrumentValue.kind () == FVariant::kString8 && instrumentValue.string8)
	{
		converted = String (instrumentValue.string8);
		converted.toWideString ();
		instrument = viewOf (converted);
	}
	// The pieces between bars, trimmed, from the last to the first.
	const NameMap<UNode*>& types = category->second.types;
	// Each round searches backwards from end - 1, so the bar found last time is not found again.
	// For "Kazoo| |Snare " end is 14 and the bar 7, giving Snare; end 7 and bar 5 give a blank
	// piece, which is dropped; end 5 finds no bar and gives Kazoo, the last piece. The test for
	// end 0 keeps end - 1 from wrapping round when the text is empty or starts with a bar.
	for (size_t end = instrument.size ();;)
	{
		const size_t bar = end == 0 ? std::u16string_view::npos : instrument.rfind (kBar, end - 1);
		const size_t start = bar == std::u16string_view::npos ? 0 : bar + 1;
		const std::u16string_view piece = trimmed (instrument.substr (start, end - start));
		if (!piece.empty ())
		{
			auto type = types.find (piece);
			if (type != types.end ())
				if (auto* node = FCast<TypeNode> (type->second); node && node->isTransposeLocked ())
					return true;
		}
		if (bar == std::u16string_view::npos)
			return false;
		end = bar;
	}
}

// On failure node is null, but category keeps whatever the caller had in it.
bool FXmlTree::findTypeNode (const char16* name, UNode*& node, UNode*& category) const
{
	node = nullptr;
	if (!name || !*name)
		return false;
	const Index& names = getIndex ();
	auto found = names.firstType.find (std::u16string_view (name));
	if (found == names.firstType.end ())
		return false;
	node = found->second;
	category = node->getParent ();
	return true;
}

int32 FXmlTree::getGmProgramOf (const FVariant& value) const
{
	if (value.kind () != FVariant::kString8 || !value.string8 || !*value.string8)
		return -1;
	const char8* name = value.string8;
	// Cuts at the first bar only: "A|B|C" looks up "B|C". The category in front does not narrow
	// the search, so "Keys|Organ" gives the first Organ in walk order, whichever category holds
	// it.
	if (const char8* bar = std::strchr (name, '|'))
		name = bar + 1;
	if (!*name)
		return -1;
	const Index& names = getIndex ();
	auto found = names.firstType.find (WideName (name).view);
	auto* type = found == names.firstType.end () ? nullptr : FCast<TypeNode> (found->second);
	return type ? type->getGmProgram () : -1;
}

UNode* FXmlTree::findCategory (const char16* path) const
{
	if (!path || !*path)
		return nullptr;
	const std::u16string_view text (path);
	const Index& names = getIndex ();
	const size_t bar = text.find (kBar);
	if (bar != std::u16string_view::npos)
	{
		auto found = names.categories.find (text.substr (0, bar));
		return found == names.categories.end () ? nullptr : found->second.node;
	}
	auto found = names.firstNode.find (text);
	return found == names.firstNode.end () ? nullptr : found->second->getParent ();
}

bool FXmlTree::getTypeAt (int32 n, UNode*& node, UNode*& category) const
{
	node = nullptr;
	// n counts down once for each type passed. In the order Piano, Organ, Keys, Beat, n = 2 drops
	// to 1 at Piano and to 0 at Organ, Keys is passed as a category with children, and Beat is the
	// answer. A negative n acts like 0. When the walk runs out the result is false, with category
	// left as last set.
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

namespace {

// Borrowed, so the table has to outlive its installation. Each entry is tested on its own before
// use, so a table may leave some null.
const FXmlTree::Menus* installedMenus = nullptr;

} // namespace

const FXmlTree::Menus* FXmlTree::setMenus (const Menus* menus)
{
	const Menus* before = installedMenus;
	installedMenus = menus;
	return before;
}

void FXmlTree::buildMenu (UMenu& menu, UNode* node, bool subMenus, uint32 markMask) const
{
	if (installedMenus && installedMenus->build)
		installedMenus->build (*this, menu, node ? node : root, subMenus, markMask);
}

bool FXmlTree::chooseType (const UPoint& where, UNode*& node, UNode*& category) const
{
	node = category = nullptr;
	return installedMenus && installedMenus->chooseType && installedMenus->chooseType (*this, where, node, category);
}

int16 FXmlTree::chooseCategory (const UPoint& where, UNode*& node, uint32 markMask) const
{
	node = nullptr;
	if (!installedMenus || !installedMenus->chooseCategory)
		return -1;
	return installedMenus->chooseCategory (*this, where, node, markMask);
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
	// Built in a second string because p walks text's own characters. "Keys|Organ" becomes "(",
	// then "Keys", then ") " in place of the bar, then "Organ".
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
			// A bar at the very end gives true with an empty out. Only a null or empty input gives
			// false, and then out is untouched.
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
		// A function-local static in a class template: every Tree type gets a pointer of its own.
		// get returns it by reference so that instance and drop can change it.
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
	// Sets the pointer back to null, so a later instance() makes and loads a fresh tree.
	// References from before the drop must not be used after it.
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
ONE_TIME_STARTUP (installCategoryColorLookup, "FCategoryTreeColorLookup", 50)
{
	// The lambda asks for the instance on each call instead of holding a reference, so installing
	// it loads nothing and it keeps working after reset() has dropped a tree.
	MTrackAutoColor::setCategoryIndexLookup (
	    [] (const char8* category) { return FCategoryTree::instance ().getColorIndexOf (category); });
	return true;
}
