// Skin tag nodes: every element of a skin becomes an FTagNode, chosen by its
// tag through the tag table (110 entries: the tag text, the type the class
// derives from, and the creator that makes a node of the class). A node's
// type is its row in the table; it counts as its own type, every type of its
// base chain and type 0. Node classes register their creators in the table;
// a tag without a creator ("fontres", "shape", "area", "brush", "pen") is
// read as unknown and dropped with its content.
//
// Nodes own their children. Names and other texts are 8-bit (UTF-8). A tree
// is built by one thread and afterwards read on the main thread; nodes take
// no locks.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class CmObject;
class UIDescription;
struct StyleWord;

/** One attribute as written: the name and the value with its references
 * decoded. */
struct SkinAttribute
{
	std::string name;
	std::string value;
};
using SkinAttributes = std::vector<SkinAttribute>;

/** The value of the first attribute of the name; null when absent. */
const char8* getXmlAttribute (const SkinAttributes& list, const char8* name);
/** The first integer found in the value (each later position tried in
 * turn; no digits gives 0). False when absent or empty. */
bool getXmlAttributeInt (const SkinAttributes& list, const char8* name, int32& out);
/** Replaces the value of the first attribute of the name, or appends one. */
void setXmlAttribute (SkinAttributes& list, const char8* name, const char8* value);

/** Process-wide switches of the skin reader (0x1D at start):
 * 0x1 reset the main scheme before top-level loads, 0x2 keep comments,
 * 0x4 follow include files, 0x8 sorted sections, 0x10 translate titles. */
enum SkinOptionBits : int32
{
	kSkinResetScheme = 0x01,
	kSkinKeepComments = 0x02,
	kSkinFollowIncludes = 0x04,
	kSkinSortedSections = 0x08,
	kSkinTranslateTitles = 0x10,
};
int32& skinOptions ();

enum SkinTagType : int32
{
	kTagUnknown = 0,
	kTagComment = 1,
	kTagSkin = 2,
	kTagHeader = 3,
	kTagInfo = 4,
	kTagInclude = 5,
	kTagResources = 6,
	kTagRes = 7,
	kTagBitmap = 8,
	kTagFilmstrip = 9,
	kTagDbitmap = 10,
	kTagBitmapcollection = 11,
	kTagPropertycollection = 12,
	kTagSection = 13,
	kTagCursor = 14,
	kTagAnimation = 15,
	kTagFontres = 16,
	kTagBitmapfont = 17,
	kTagShape = 18,
	kTagArea = 19,
	kTagPreset = 20,
	kTagScheme = 21,
	kTagColor = 22,
	kTagSize = 23,
	kTagBrush = 24,
	kTagPen = 25,
	kTagSurface = 26,
	kTagTranslations = 27,
	kTagScripts = 28,
	kTagScript = 29,
	kTagDefinitions = 30,
	kTagDefine = 31,
	kTagCustomsettings = 32,
	kTagCustomitem = 33,
	kTagTemplates = 34,
	kTagFrame = 35,
	kTagRow = 36,
	kTagCol = 37,
	kTagFont = 38,
	kTagVariant = 39,
	kTagController = 40,
	kTagSeparated = 41,
	kTagProperty = 42,
	kTagFor = 43,
	kTagSet = 44,
	kTagMutable = 45,
	kTagView = 46,
	kTagTemplate = 47,
	kTagControl = 48,
	kTagAlign = 49,
	kTagAlternative = 50,
	kTagButton = 51,
	kTagHelpbutton = 52,
	kTagSwitch = 53,
	kTagCheckbox = 54,
	kTagRadiobutton = 55,
	kTagRadiogroup = 56,
	kTagScrollbar = 57,
	kTagSlider = 58,
	kTagRangeslider = 59,
	kTagKnob = 60,
	kTagRingknob = 61,
	kTagText = 62,
	kTagEdit = 63,
	kTagValuebox = 64,
	kTagRationalbox = 65,
	kTagUpdownbox = 66,
	kTagOptmenu = 67,
	kTagOpttoggle = 68,
	kTagBitmaptext = 69,
	kTagImage = 70,
	kTagLabel = 71,
	kTagTextview = 72,
	kTagExpandable = 73,
	kTagRowcol = 74,
	kTagRack = 75,
	kTagBitmapscale = 76,
	kTagBitmapdisplay = 77,
	kTagDecor = 78,
	kTagMultipane = 79,
	kTagListbox = 80,
	kTagProgressbar = 81,
	kTagBitmapradiobutton = 82,
	kTagGraphics = 83,
	kTagA = 84,
	kTagCustomview = 85,
	kTagScrolldisplay = 86,
	kTagTexteditor = 87,
	kTagPathselector = 88,
	kTagScrollview = 89,
	kTagMatrix = 90,
	kTagColumns = 91,
	kTagColumn = 92,
	kTagExtensible = 93,
	kTagSizehandle = 94,
	kTagHoverpad = 95,
	kTagDependentcontentview = 96,
	kTagPopupoverlaygadget = 97,
	kTagKeycommandmemo = 98,
	kTagTexture = 99,
	kTagRender = 100,
	kTagDragpad = 101,
	kTagBitmaptextswitch = 102,
	kTagWindowcomposer = 103,
	kTagWindowcomposerview = 104,
	kTagExchangeable = 105,
	kTagTaglist = 106,
	kTagItem = 107,
	kTagValuedefine = 108,
	kTagViewlist = 109,
	kTagTypeCount = 110,
};

class FTagNode;
using FTagNodeCreator = FTagNode* (*) (int32 type);

/** One row of the tag table. */
struct SkinTagEntry
{
	const char8* tag;
	int32 baseType;          ///< the type the class derives from; -1 for none
	FTagNodeCreator creator; ///< null: the reader ignores the element
};

/** The row of a type (0 to 109); null outside the table. */
const SkinTagEntry* skinTagEntry (int32 type);
/** The type of a tag text (case-sensitive); -1 when it is not in the table. */
int32 findSkinTagType (const char8* tag, int32 length = -1);
/** Registers the creator of a tag's node class (start-up, main thread). */
void registerSkinTagCreator (int32 type, FTagNodeCreator creator);
/** True when type counts as base (0 counts for every type). */
bool isSkinTypeOf (int32 type, int32 base);
/** A new node for the type through its creator; null without one. */
FTagNode* createSkinNode (int32 type);

class FTagNode
{
public:
	explicit FTagNode (int32 type = 0) : type (type) {}
	virtual ~FTagNode ();
	FTagNode (const FTagNode&) = delete;
	FTagNode& operator= (const FTagNode&) = delete;

	/** Reads "name" and "data"; derived readers call this first unless they
	 * keep another attribute in the name. */
	virtual void readAttributes (const SkinAttributes& list);
	/** Resolves deferred expressions of this node and its children. */
	virtual void resolveExpressions ();
	virtual bool isValid () const { return true; }
	virtual void setContent (const char8* text, int32 length) {}
	virtual const char8* getContent () const { return nullptr; }
	/** The description that owns the tree; null for a loose node. */
	virtual UIDescription* getDescription () const;
	/** A new node of the same type with default contents. */
	FTagNode* newNode () const { return createSkinNode (type); }
	int32 getType () const { return type; }
	bool isOfType (int32 base) const { return isSkinTypeOf (type, base); }

	FTagNode* getParent () const { return parent; }
	int32 countChildren () const { return (int32)children.size (); }
	FTagNode* getChild (int32 index) const
	{
		return index >= 0 && index < (int32)children.size () ? children[(size_t)index] : nullptr;
	}
	const std::vector<FTagNode*>& getChildren () const { return children; }
	/** Counts every change of the child list (indexes over it check it). */
	uint32 countChanges () const { return changes; }

	/** Sets the child's parent and appends it. */
	void appendChild (FTagNode* child);
	/** Appends, or while sorted sections are on inserts in ascending name
	 * order after every equal name (equal names keep their reading order). */
	void insertChild (FTagNode* child);
	/** Removes without deleting; true when it was a child. */
	bool removeChild (FTagNode* child);
	/** Removes (without deleting) every child of exactly the type. */
	int32 removeChildrenOfType (int32 type);
	/** Collects every child that counts as the type; true when out is not
	 * empty afterwards. */
	bool collectChildrenOfType (int32 type, std::vector<FTagNode*>& out) const;
	/** The first child of the name counting as the type (deep: depth first
	 * through the children's children too). */
	FTagNode* findChild (const char8* name, int32 type, bool deep = false) const;
	/** Binary search of a section kept in name order (linear while sorted
	 * sections are off); the first of equal names that counts as the type. */
	FTagNode* findChildSorted (const char8* name, int32 type) const;
	/** The name the controls use for findChildSorted. */
	FTagNode* lookupChild (const char8* name, int32 type) const { return findChildSorted (name, type); }

	/** Properties: "property" children {name, value}. */
	const char8* getPropertyValue (const char8* name, int32 n = 0) const;
	int32 countProperties (const char8* name) const;
	FTagNode* getPropertyNode (int32 n) const;
	/** Absent: the default; else the first integer of the value cut to 32
	 * bits (no digits: 0). */
	int32 getPropertyInt (const char8* name, int32 defaultValue, int32 n = 0) const;
	/** Absent: the default; else true when the value holds "1", or "yes" or
	 * "true" in any case, anywhere. */
	bool getPropertyBool (const char8* name, bool defaultValue, int32 n = 0) const;

	std::string name;
	std::string data;

protected:
	FTagNode* parent = nullptr;
	std::vector<FTagNode*> children;
	int32 type;
	uint32 changes = 0;
};

/** The root of a description ("skin"): points back to its description and
 * keeps the six sections once found. */
class FSkinNode : public FTagNode
{
public:
	FSkinNode () : FTagNode (kTagSkin) {}
	UIDescription* getDescription () const override { return description; }
	/** The resources section, made and appended when the skin has none. */
	FTagNode* getResources ();

	UIDescription* description = nullptr;
	FTagNode* sections[6] = {};
};

/** "comment": the text is the name. */
class FCommentNode : public FTagNode
{
public:
	FCommentNode () : FTagNode (kTagComment) {}
	void readAttributes (const SkinAttributes&) override {}
};

/** "info": a header text {name, value}. */
class FInfoNode : public FTagNode
{
public:
	FInfoNode () : FTagNode (kTagInfo) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string value;
};

/** "include" and "translations": the file (backslashes as "/") is the name;
 * an include counts when its condition is empty or holds. */
class FIncludeNode : public FTagNode
{
public:
	explicit FIncludeNode (int32 type = kTagInclude) : FTagNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string condition;
};

/** "res" and the file resources ("bitmap", "filmstrip", "dbitmap",
 * "section", "cursor", "preset"): valid with a file; a film strip needs
 * frames, a section a rectangle. */
class FResNode : public FTagNode
{
public:
	explicit FResNode (int32 type = kTagRes) : FTagNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override;
	std::string path;
	int32 frameCount = 0;
	int32 rect[4] = {};
	SkinAttributes attributes; ///< all of them, for the resource's builder
};

/** "script": the source text comes as content; the compiled script is
 * kept once made (one counted reference). */
class FScriptNode : public FTagNode
{
public:
	FScriptNode () : FTagNode (kTagScript) {}
	~FScriptNode () override;
	CmObject* compiled = nullptr;
	void setContent (const char8* text, int32 length) override { source.append (text, (size_t)length); }
	const char8* getContent () const override { return source.c_str (); }
	std::string source;
};

/** "define": a named number. */
class FDefinitionNode : public FTagNode
{
public:
	FDefinitionNode () : FTagNode (kTagDefine) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 value = 0;
};

/** "variant": the condition is kept as the name. */
class FVariantNode : public FTagNode
{
public:
	FVariantNode () : FTagNode (kTagVariant) {}
	void readAttributes (const SkinAttributes& list) override;
};

/** "set": the flags it defines for its content ("A|B") are kept as the
 * name. */
class FConditionNode : public FTagNode
{
public:
	FConditionNode () : FTagNode (kTagSet) {}
	void readAttributes (const SkinAttributes& list) override;
};

/** "mutable": variables, settings and imposed flags for its content or for
 * the template named by "child". */
class FMutableNode : public FTagNode
{
public:
	FMutableNode () : FTagNode (kTagMutable) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string variable;
	std::string setting;
	std::string impose;
	std::string condition;
	std::string child;
};

/** "windowcomposer": where a window composer keeps its settings. */
class FWindowComposerSettingsNode : public FTagNode
{
public:
	FWindowComposerSettingsNode () : FTagNode (kTagWindowcomposer) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string storageId;
	std::string controllerId;
};

/** "property": "name" is the name, "value" the data. */
class FPropertyNode : public FTagNode
{
public:
	FPropertyNode () : FTagNode (kTagProperty) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string title;
	std::string extra;
	std::string condition;
	uint32 style = 0;
};

/** "item" (and "surface"): keeps every attribute for later questions. */
class FTagItemNode : public FTagNode
{
public:
	explicit FTagItemNode (int32 type = kTagItem) : FTagNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	/** The value; empty when absent. */
	const char8* getAttribute (const char8* name) const;
	bool getAttributeInt (const char8* name, int32& out) const;
	std::string title;
	bool translateTitle = true; ///< from "title"; "titleNT" is shown as written
	SkinAttributes attributes;
};

/** "surface": a resource item with a type. */
class FSurfaceNode : public FTagItemNode
{
public:
	FSurfaceNode () : FTagItemNode (kTagSurface) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string surfaceType;
};

/** "for": repeats its children while a template is built; the variable's
 * name is the node's name. */
class FForLoopNode : public FTagNode
{
public:
	FForLoopNode () : FTagNode (kTagFor) {}
	void readAttributes (const SkinAttributes& list) override;
	/** (|last - first| + 1) / step in 64 bits, 0 for a step below 1 (a step
	 * of 0 would divide by zero). */
	int64 countPasses () const;
	int32 range[2] = {};
	int32 offset[2] = {};
	int32 step = 1;
	std::string condition;
	uint32 style = 0; ///< 0x1 "failskip", 0x2 "failspace"
};

/** The base of every view element: geometry (or the "size" text kept to be
 * evaluated once the skin is read), attachment, title and the other texts
 * every view shares. */
class FViewNode : public FTagNode
{
public:
	explicit FViewNode (int32 type = kTagView) : FTagNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	/** Resolves the own size expression (depth 0), then the children. */
	void resolveExpressions () override;
	bool isValid () const override;

	/** The nearest "template" at or above this node; null when none. */
	FViewNode* getTemplateNode () const;
	/** Evaluates the size expression once; false only beyond depth 10. */
	bool resolveSize (int32 depth);
	/** The largest coordinate a skin gives a view. Sizes read from the skin
	 * saturate to 32 bits; the layouts add margins, spacing and neighbours
	 * to them, and views sized to their content add their children's
	 * edges, which would overflow. A million pixels is beyond any screen. */
	static constexpr int32 kMaxCoordinate = 1 << 20;
	/** left, top, left + width, top + height, each edge within
	 * -kMaxCoordinate to kMaxCoordinate (every view a skin makes takes its
	 * frame from here). */
	void getRect (int32 rect[4]) const;
	void setRect (const int32 rect[4]);
	/** "left", "top", "right", "bottom", "width", "height"; 0 otherwise. */
	int32 getEdge (const char8* edge, int32 length = -1) const;

	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	std::string sizeExpression;
	uint32 attach = 0;
	std::string title;
	std::string tooltip;
	std::string tooltipId;
	std::string command;
	std::string cursor;
	bool noFocus = false;
	int32 remoteFocus = 0;
	bool translateTitle = true;
	/** Every attribute as read, for the node families that read more. */
	SkinAttributes attributes;
};

/** "template": a window, panel, dialog or view group built by name. */
class FTemplateNode : public FViewNode
{
public:
	FTemplateNode () : FViewNode (kTagTemplate) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string background;
	std::string wallpaper;
	std::string schemeName;
	uint32 buttons = 0;
	uint64 windowStyle = 0;
	uint64 windowKind = 0;
	uint64 backgroundStyle = 0;
	uint64 viewStyle = 0;
	std::string help;
	int32 sizeLimits[4] = {};
	std::string sizeLimitExpression;
};

/** "control": a registered control class; valid with a "class" attribute. */
class FControlNode : public FViewNode
{
public:
	explicit FControlNode (int32 type = kTagControl) : FViewNode (type) {}
	bool isValid () const override;
	/** The raw value; empty when absent. */
	const char8* getAttribute (const char8* name) const;
	bool getAttributeInt (const char8* name, int32& out) const;
	bool getClassName (std::string& out) const;
	/** "style" read with all words of the table; false with 0 when absent
	 * or empty. */
	bool getStyle (const StyleWord* table, uint64& bits) const;
	/** "style" with the text-display words. */
	bool getTextStyle (uint64& bits) const;
	/** "style" with the text-display and edit words. */
	bool getEditStyle (uint64& bits) const;
	/** "style" holds a word of the button table ("default"). */
	bool hasButtonStyle () const;
	/** "just": absent or empty false; exactly "center" 0; else the
	 * justification words. */
	bool getJustification (uint64& bits) const;
};

/** "keycommandmemo": read as a control, but valid without a "class". */
class FKeyCommandMemoNode : public FControlNode
{
public:
	FKeyCommandMemoNode () : FControlNode (kTagKeycommandmemo) {}
	bool isValid () const override { return true; }
};

/** View tags whose node is the view base with nothing added; each class
 * answers its own type. */
template <int32 kType>
class FPlainViewNode : public FViewNode
{
public:
	FPlainViewNode () : FViewNode (kType) {}
};
using FRadioButtonNode = FPlainViewNode<kTagRadiobutton>;
using FBitmapRadioButtonNode = FPlainViewNode<kTagBitmapradiobutton>;
using FSizeHandleNode = FPlainViewNode<kTagSizehandle>;
using FWindowComposerViewNode = FPlainViewNode<kTagWindowcomposerview>;
/** "viewlist": keeps its raw attributes (as every view family but the plain
 * view and the template does). */
using FViewListViewNode = FPlainViewNode<kTagViewlist>;

/** Sections and other tags that read only "name" and "data". */
template <int32 kType>
class FPlainTagNode : public FTagNode
{
public:
	FPlainTagNode () : FTagNode (kType) {}
};
using FHeaderNode = FPlainTagNode<kTagHeader>;
using FResourcesNode = FPlainTagNode<kTagResources>;
using FSchemeNode = FPlainTagNode<kTagScheme>;
using FTemplatesNode = FPlainTagNode<kTagTemplates>;
using FScriptsNode = FPlainTagNode<kTagScripts>;
using FDefinitionsNode = FPlainTagNode<kTagDefinitions>;

/** "translations": an include of a translation file. */
class FTranslationsNode : public FIncludeNode
{
public:
	FTranslationsNode () : FIncludeNode (kTagTranslations) {}
};

