// Category trees: the fixed vocabularies that describe media and presets
// (musical categories with their types, template categories, application
// types, post categories, characters, styles), read from the attribute files
// the program ships in its Contents folder's "Resources" ("typelist.xml" and
// the others). A tree's root ("root") holds categories; a category holds
// types. Names compare exactly.
//
// The category tree ("typelist") answers the look-ups of the rest of the
// program: a category's colour index (the auto colour mode 5 colours tracks
// by it; installed into MTrackAutoColor at start-up), whether a file's
// category and instrument mark it transpose-locked, a type's General MIDI
// program, and the category and type menus. The menus are the interface's
// work: the editors' start-up hook "FXmlTreeMenus" installs how they are
// built and popped up (editors/devices/categorymenus.cpp).
//
// Each tree is one process-wide object made on first use and deleted at
// shut-down. A missing or unreadable resource leaves a tree with only its
// root: every look-up then answers -1, false or none. Main thread.
#pragma once

#include "values/unode.h"

#include <memory>

class FStream;
class FVariant;
class UMenu;
class UPoint;

namespace Dovrel {
class IAttributes;
}

/** A category: its colour index ("ColorIndex", -1 when the stored form has
 * none). A copy copies its types: copies never share children. */
class CategoryNode : public UNode
{
public:
	DECLARE_CMCLASS (CategoryNode, UNode)

	CategoryNode () = default;
	CategoryNode (const char16* name, int32 colorIndex) : UNode (name, nullptr), colorIndex (colorIndex) {}
	CategoryNode (const CategoryNode& other) = default;

	int32 getColorIndex () const { return colorIndex; }
	void setColorIndex (int32 index) { colorIndex = index; }

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	int32 colorIndex = -1;
};

/** A type: its General MIDI program ("gmPrg", -128..127) and transpose lock
 * ("transposeLock", 0 or 1). */
class TypeNode : public UNode
{
public:
	DECLARE_CMCLASS (TypeNode, UNode)

	TypeNode () = default;
	TypeNode (const char16* name, int8 gmProgram, bool transposeLock)
	: UNode (name, nullptr), gmProgram (gmProgram), transposeLock (transposeLock)
	{
	}
	TypeNode (const TypeNode& other) = default;

	int8 getGmProgram () const { return gmProgram; }
	bool isTransposeLocked () const { return transposeLock; }

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	int8 gmProgram = 0;
	bool transposeLock = false;
};

/** A tree read from one shipped resource: the root "root", owned. */
class FXmlTree : public UTree
{
public:
	DECLARE_CMCLASS (FXmlTree, UTree)

	/** The root; with a name, loads "<name>.xml" from the program's
	 * resources (nothing more when it does not open or read). */
	explicit FXmlTree (const char8* name = nullptr);
	/** A copy holds only an empty root. */
	FXmlTree (const FXmlTree& other);
	~FXmlTree () override;

	UNode* getRoot () override { return root; }
	/** Replaces the nodes by the attribute document on the stream whose root
	 * set is named name. False (and only the root) when it does not read. */
	bool loadFrom (FStream* stream, const char8* name);
	/** The resource's path: the Contents folder's "Resources/<name>.xml";
	 * empty when the folder is unknown. */
	static String resourcePath (const char8* name);
	/** The look-ups answer from an index of the names, made on the first
	 * look-up after a load: a caller that changes the nodes afterwards
	 * calls this. */
	void invalidateIndex ();

	//--- Look-ups
	/** The i-th category, null outside. */
	UNode* getCategoryAt (int32 index) const;
	/** The first category of the name: its colour index; -1 for none, a
	 * null name or a category that stores none. */
	int32 getColorIndexOf (const char8* category) const;
	/** Whether the category of the name has a type of the name. */
	bool hasType (const char16* type, const char16* category) const;
	/** Whether the set's "MusicalCategory" names a category one of whose
	 * types named by a piece of its "MusicalInstrument" (pieces split at
	 * "|", trimmed, empty ones dropped, tried from the last) is locked. */
	bool isTransposeLocked (Dovrel::IAttributes* attributes) const;
	/** The same for the two values (8- or 16-bit texts). */
	bool isTransposeLocked (const FVariant& category, const FVariant& instrument) const;
	/** The first type (in walk order) of the name and its category. */
	bool findTypeNode (const char16* name, UNode*& node, UNode*& category) const;
	/** The General MIDI program of the type named by an 8-bit text (only
	 * the text after a first "|" when there is one); -1 for none. */
	int32 getGmProgramOf (const FVariant& value) const;
	/** "A|B": the category A (B is not looked at); a name alone: the parent
	 * of the first node of that name (the root for a category). */
	UNode* findCategory (const char16* path) const;
	/** The n-th type in walk order with its category; a category without
	 * types met on the way ends the walk with itself and no type. */
	bool getTypeAt (int32 n, UNode*& node, UNode*& category) const;

	/** Fills the menu with the node's children (the root's for null): with
	 * subMenus a child that has children becomes a sub-menu; an item is
	 * checked when bit (i mod 32) of the mask is set. Without the menus
	 * installed (setMenus) the menu stays as it was and a popup answers
	 * cancelled. */
	void buildMenu (UMenu& menu, UNode* node, bool subMenus, uint32 markMask) const;
	/** Pops up the type menu: false when cancelled. */
	bool chooseType (const UPoint& where, UNode*& node, UNode*& category) const;
	/** Pops up the category menu: the chosen category's position (and the
	 * node), -1 when cancelled. */
	int16 chooseCategory (const UPoint& where, UNode*& node, uint32 markMask) const;

	/** How the interface builds and pops up the menus: build fills the menu
	 * with the children of the node it is given (never null). */
	struct Menus
	{
		void (*build) (const FXmlTree& tree, UMenu& menu, UNode* node, bool subMenus, uint32 markMask);
		bool (*chooseType) (const FXmlTree& tree, const UPoint& where, UNode*& node, UNode*& category);
		int16 (*chooseCategory) (const FXmlTree& tree, const UPoint& where, UNode*& node, uint32 markMask);
	};
	/** Installs the menus (borrowed; null: none) and answers the ones
	 * before. Main thread. */
	static const Menus* setMenus (const Menus* menus);

	//--- Texts
	/** "category|type"; "Other" for no type. */
	static void formatTypePath (const UNode* category, const UNode* type, String& out);
	/** "A|B" becomes "(A) B". */
	static void formatCategoryPath (String& text);
	/** The text after a first "|", else the whole; false for empty text. */
	static bool getTextAfterBar (const char16* text, String& out);
	/** The name, or "Other" for one that begins with "?". */
	static void getDisplayName (const char16* name, String& out);

private:
	struct Index;
	UNode* root = nullptr;
	mutable std::unique_ptr<Index> index;

	const Index& getIndex () const;

	/** Every node below the root: each category's types, then itself. */
	template <typename Visit> bool walk (Visit&& visit) const;
};

/** The six vocabularies, each made and loaded on first use. */
class FCategoryTree : public FXmlTree
{
public:
	FCategoryTree () : FXmlTree ("typelist") {}
	static FCategoryTree& instance ();
	/** For tests: the next instance () reads its resource again. */
	static void reset ();
};

#define VD_DECLARE_XML_TREE(Name, resource)                                                                            \
	class Name : public FXmlTree                                                                                       \
	{                                                                                                                  \
	public:                                                                                                            \
		Name () : FXmlTree (resource) {}                                                                               \
		static Name& instance ();                                                                                      \
	};

VD_DECLARE_XML_TREE (FTemplateCategoryTree, "templatecategorylist")
VD_DECLARE_XML_TREE (FApplicationTypeTree, "applicationtypelist")
VD_DECLARE_XML_TREE (FPostCategoryTree, "postcategorylist")
VD_DECLARE_XML_TREE (FCharacterTree, "characterlist")
VD_DECLARE_XML_TREE (FStyleTree, "stylelist")

#undef VD_DECLARE_XML_TREE
