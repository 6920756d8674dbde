/*
 * Turns tag texts into typed nodes, fills those nodes from their attributes, and keeps, searches
 * and measures the resulting tree. A text goes through findSkinTagType to a type number, and
 * createSkinNode asks that row's creator for the node. readAttributes then copies the texts into
 * fields, and for views whose size could not be read as numbers resolveExpressions settles it
 * afterwards. The tag table and the option bits are shared by the whole process; the creators are
 * filled in on first use. A node needs its name before insertChild places it, because
 * findChildSorted later relies on that order.
 */
#include "ui/skins/skinnodes.h"

#include "objects/cmobject.h"

#include "ui/skins/skinresources.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/columnnodes.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/viewnodes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

// The result points into the list, so it holds only until that value is changed or the list grows.
// When a name occurs twice the earlier one wins, which is also the one setXmlAttribute replaces.
const char8* getXmlAttribute (const SkinAttributes& list, const char8* name)
{
	for (const SkinAttribute& attribute : list)
		if (attribute.name == name)
			return attribute.value.c_str ();
	return nullptr;
}

bool getXmlAttributeInt (const SkinAttributes& list, const char8* name, int32& out)
{
	// Leaves out untouched when it returns false, so a caller can preset its default. A value
	// without a number still returns true, with 0.
	const char8* value = getXmlAttribute (list, name);
	if (!value || !*value)
		return false;
	int64 number = 0;
	// The casts keep the low 32 bits instead of saturating: 4294967297 becomes 1.
	out = scanSkinInt64 (value, number) ? (int32)(uint32)(uint64)number : 0;
	return true;
}

// Both texts go into std::string and must not be null. Later duplicates of the name stay in the
// list, but getXmlAttribute never reaches them.
void setXmlAttribute (SkinAttributes& list, const char8* name, const char8* value)
{
	for (SkinAttribute& attribute : list)
		if (attribute.name == name)
		{
			attribute.value = value;
			return;
		}
	list.push_back ({name, value});
}

// Returns a reference, so callers switch bits in place for the whole process. Turning
// kSkinSortedSections on over children that were appended while it was off breaks findChildSorted,
// whose binary search expects name order.
int32& skinOptions ()
{
	static int32 options = kSkinResetScheme | kSkinFollowIncludes | kSkinSortedSections | kSkinTranslateTitles;
	return options;
}

//------------------------------------------------------------------------
// The tag table
//------------------------------------------------------------------------

namespace {

// The position of a row is its SkinTagType value, and the second column holds such values as plain
// numbers. A row inserted in the middle needs its enumerator at the same place and the base
// numbers after it renumbered. A base of 0 ends the chain; -1 marks a tag without a class, which
// never gets a creator.
SkinTagEntry tagTable[kTagTypeCount] = {
	{"unknown", -1, nullptr},
	{"comment", 0, nullptr},
	{"skin", 0, nullptr},
	{"header", 0, nullptr},
	{"info", 0, nullptr},
	{"include", 0, nullptr},
	{"resources", 0, nullptr},
	{"res", 0, nullptr},
	{"bitmap", 7, nullptr},
	{"filmstrip", 8, nullptr},
	{"dbitmap", 8, nullptr},
	{"bitmapcollection", 0, nullptr},
	{"propertycollection", 0, nullptr},
	{"section", 8, nullptr},
	{"cursor", 7, nullptr},
	{"animation", 0, nullptr},
	{"fontres", -1, nullptr},
	{"bitmapfont", 0, nullptr},
	{"shape", -1, nullptr},
	{"area", -1, nullptr},
	{"preset", 7, nullptr},
	{"scheme", 0, nullptr},
	{"color", 0, nullptr},
	{"size", 0, nullptr},
	{"brush", -1, nullptr},
	{"pen", -1, nullptr},
	{"surface", 107, nullptr},
	{"translations", 5, nullptr},
	{"scripts", 0, nullptr},
	{"script", 0, nullptr},
	{"definitions", 0, nullptr},
	{"define", 0, nullptr},
	{"customsettings", 0, nullptr},
	{"customitem", 0, nullptr},
	{"templates", 0, nullptr},
	{"frame", 0, nullptr},
	{"row", 35, nullptr},
	{"col", 35, nullptr},
	{"font", 0, nullptr},
	{"variant", 0, nullptr},
	{"controller", 0, nullptr},
	{"separated", 46, nullptr},
	{"property", 0, nullptr},
	{"for", 0, nullptr},
	{"set", 0, nullptr},
	{"mutable", 0, nullptr},
	{"view", 0, nullptr},
	{"template", 46, nullptr},
	{"control", 46, nullptr},
	{"align", 46, nullptr},
	{"alternative", 46, nullptr},
	{"button", 46, nullptr},
	{"helpbutton", 46, nullptr},
	{"switch", 46, nullptr},
	{"checkbox", 46, nullptr},
	{"radiobutton", 46, nullptr},
	{"radiogroup", 74, nullptr},
	{"scrollbar", 46, nullptr},
	{"slider", 46, nullptr},
	{"rangeslider", 58, nullptr},
	{"knob", 46, nullptr},
	{"ringknob", 60, nullptr},
	{"text", 46, nullptr},
	{"edit", 62, nullptr},
	{"valuebox", 63, nullptr},
	{"rationalbox", 62, nullptr},
	{"updownbox", 46, nullptr},
	{"optmenu", 62, nullptr},
	{"opttoggle", 62, nullptr},
	{"bitmaptext", 62, nullptr},
	{"image", 46, nullptr},
	{"label", 46, nullptr},
	{"textview", 46, nullptr},
	{"expandable", 46, nullptr},
	{"rowcol", 46, nullptr},
	{"rack", 74, nullptr},
	{"bitmapscale", 46, nullptr},
	{"bitmapdisplay", 46, nullptr},
	{"decor", 46, nullptr},
	{"multipane", 46, nullptr},
	{"listbox", 46, nullptr},
	{"progressbar", 46, nullptr},
	{"bitmapradiobutton", 46, nullptr},
	{"graphics", 46, nullptr},
	{"a", 46, nullptr},
	{"customview", 46, nullptr},
	{"scrolldisplay", 46, nullptr},
	{"texteditor", 46, nullptr},
	{"pathselector", 46, nullptr},
	{"scrollview", 46, nullptr},
	{"matrix", 80, nullptr},
	{"columns", 0, nullptr},
	{"column", 0, nullptr},
	{"extensible", 46, nullptr},
	{"sizehandle", 46, nullptr},
	{"hoverpad", 46, nullptr},
	{"dependentcontentview", 46, nullptr},
	{"popupoverlaygadget", 53, nullptr},
	{"keycommandmemo", 48, nullptr},
	{"texture", 46, nullptr},
	{"render", 46, nullptr},
	{"dragpad", 46, nullptr},
	{"bitmaptextswitch", 53, nullptr},
	{"windowcomposer", 0, nullptr},
	{"windowcomposerview", 46, nullptr},
	{"exchangeable", 46, nullptr},
	{"taglist", 0, nullptr},
	{"item", 0, nullptr},
	{"valuedefine", 0, nullptr},
	{"viewlist", 46, nullptr},};

// Ignores the type because the class passes its own to the base constructor. The creators below
// pass it on, since one class there serves several rows.
template <class Node> FTagNode* makeSkinNode (int32)
{
	return new Node;
}
FTagNode* makePlainNode (int32 type) { return new FTagNode (type); }
FTagNode* makeIncludeNode (int32 type) { return new FIncludeNode (type); }
FTagNode* makeResNode (int32 type) { return new FResNode (type); }
FTagNode* makeItemNode (int32 type) { return new FTagItemNode (type); }
FTagNode* makeViewNode (int32 type) { return new FViewNode (type); }
FTagNode* makeControlNode (int32 type) { return new FControlNode (type); }

// Every tag with a class gets a creator at first use: the classes built here
// for what they read, the plain base of their family for the rest (their own
// readers register over these as they are built).
bool fillCreators ()
{
	for (int32 type = 1; type < kTagTypeCount; type++)
	{
		SkinTagEntry& entry = tagTable[type];
		// Creators that are already set are kept, so this has to run after the specific ones have
		// been entered.
		if (entry.baseType < 0 || entry.creator)
			continue;
		// The control test sits inside the view test because "control" itself derives from "view".
		// "keycommandmemo" (base 48, then 46) passes both, while a tag based directly on 46 gets
		// the plain view node.
		if (isSkinTypeOf (type, kTagView))
			entry.creator = isSkinTypeOf (type, kTagControl) ? makeControlNode : makeViewNode;
		else if (isSkinTypeOf (type, kTagRes))
			entry.creator = makeResNode;
		else if (isSkinTypeOf (type, kTagItem))
			entry.creator = makeItemNode;
		else if (isSkinTypeOf (type, kTagInclude))
			entry.creator = makeIncludeNode;
		else
			entry.creator = makePlainNode;
	}
	return true;
}

void ensureCreators ()
{
	// The initialiser of a local static runs once, even when several threads arrive together, so
	// later calls cost only a check.
	static const bool filled = []
	{
		tagTable[kTagComment].creator = makeSkinNode<FCommentNode>;
		tagTable[kTagSkin].creator = makeSkinNode<FSkinNode>;
		tagTable[kTagInfo].creator = makeSkinNode<FInfoNode>;
		tagTable[kTagScript].creator = makeSkinNode<FScriptNode>;
		tagTable[kTagDefine].creator = makeSkinNode<FDefinitionNode>;
		tagTable[kTagVariant].creator = makeSkinNode<FVariantNode>;
		tagTable[kTagProperty].creator = makeSkinNode<FPropertyNode>;
		tagTable[kTagTemplate].creator = makeSkinNode<FTemplateNode>;
		tagTable[kTagBitmap].creator = makeSkinNode<FBitmapNode>;
		tagTable[kTagSection].creator = makeSkinNode<FSectionNode>;
		tagTable[kTagFilmstrip].creator = makeSkinNode<FFilmStripNode>;
		tagTable[kTagDbitmap].creator = makeSkinNode<FDynamicBitmapNode>;
		tagTable[kTagBitmapcollection].creator = makeSkinNode<FBitmapCollectionNode>;
		tagTable[kTagPropertycollection].creator = makeSkinNode<FPropertyCollectionNode>;
		tagTable[kTagCursor].creator = makeSkinNode<FCursorNode>;
		tagTable[kTagBitmapfont].creator = makeSkinNode<FBitmapFontNode>;
		tagTable[kTagPreset].creator = makeSkinNode<FPresetNode>;
		tagTable[kTagValuedefine].creator = makeSkinNode<FValueDefineNode>;
		tagTable[kTagFor].creator = makeSkinNode<FForLoopNode>;
		tagTable[kTagSet].creator = makeSkinNode<FConditionNode>;
		tagTable[kTagKeycommandmemo].creator = makeSkinNode<FKeyCommandMemoNode>;
		tagTable[kTagRadiobutton].creator = makeSkinNode<FRadioButtonNode>;
		tagTable[kTagBitmapradiobutton].creator = makeSkinNode<FBitmapRadioButtonNode>;
		tagTable[kTagSizehandle].creator = makeSkinNode<FSizeHandleNode>;
		tagTable[kTagWindowcomposerview].creator = makeSkinNode<FWindowComposerViewNode>;
		tagTable[kTagViewlist].creator = makeSkinNode<FViewListViewNode>;
		tagTable[kTagHeader].creator = makeSkinNode<FHeaderNode>;
		tagTable[kTagResources].creator = makeSkinNode<FResourcesNode>;
		tagTable[kTagScheme].creator = makeSkinNode<FSchemeNode>;
		tagTable[kTagTemplates].creator = makeSkinNode<FTemplatesNode>;
		tagTable[kTagScripts].creator = makeSkinNode<FScriptsNode>;
		tagTable[kTagDefinitions].creator = makeSkinNode<FDefinitionsNode>;
		tagTable[kTagTranslations].creator = makeSkinNode<FTranslationsNode>;
		tagTable[kTagMutable].creator = makeSkinNode<FMutableNode>;
		tagTable[kTagWindowcomposer].creator = makeSkinNode<FWindowComposerSettingsNode>;
		tagTable[kTagSurface].creator = makeSkinNode<FSurfaceNode>;
		tagTable[kTagColor].creator = makeSkinNode<FColorNode>;
		tagTable[kTagSize].creator = makeSkinNode<FSizeNode>;
		tagTable[kTagFont].creator = makeSkinNode<FFontNode>;
		// Writes the row directly. Going through registerSkinTagCreator would call ensureCreators
		// again while this initialiser is still running, which C++ leaves undefined.
		auto setCreator = [] (int32 type, FTagNodeCreator creator) { tagTable[type].creator = creator; };
		registerViewNodeClasses (setCreator);
		registerControlNodeClasses (setCreator);
		registerColumnNodeClasses (setCreator);
		// Comes last, so that the fallback classes reach only rows that nobody claimed above.
		return fillCreators ();
	}();
	(void)filled;
}

} // namespace

// Rows handed out here have their creators filled in, unlike direct reads of tagTable, which may
// come before the first fill.
const SkinTagEntry* skinTagEntry (int32 type)
{
	if (type < 0 || type >= kTagTypeCount)
		return nullptr;
	ensureCreators ();
	return &tagTable[type];
}

// A negative length means the text ends with a null; otherwise the tag may be a slice of a larger
// buffer and is not copied. The text "unknown" is a row too and gives 0, not -1. No creators are
// needed for this lookup.
int32 findSkinTagType (const char8* tag, int32 length)
{
	if (!tag)
		return -1;
	// Tag texts are unique, so the first equal row is the only one.
	static const std::unordered_map<std::string_view, int32> types = [] {
		// The keys are views of the string literals in the table, which live as long as the
		// program.
		std::unordered_map<std::string_view, int32> map;
		for (int32 type = kTagTypeCount; type-- > 0;)
			map[tagTable[type].tag] = type;
		return map;
	}();
	auto found = types.find (length < 0 ? std::string_view (tag) : std::string_view (tag, (size_t)length));
	return found == types.end () ? -1 : found->second;
}

// Type 0 and rows with base -1 are silently ignored, so a tag without a class cannot be given one
// here.
void registerSkinTagCreator (int32 type, FTagNodeCreator creator)
{
	if (type > 0 && type < kTagTypeCount && tagTable[type].baseType >= 0)
	{
		// The defaults must be in place first. Otherwise the first later use of the table would
		// fill it and overwrite the creator registered here.
		ensureCreators ();
		tagTable[type].creator = creator;
	}
}

// Climbs from the type through the base column until it meets the wanted base. "valuebox" against
// "view" goes 64, 63, 62, 46 and is true; "bitmap" against "view" goes 8, 7, 0 and is false. Base
// 0 is answered before the climb, so it matches even a type outside the table.
bool isSkinTypeOf (int32 type, int32 base)
{
	if (base == 0)
		return true;
	// Base chains are at most four rows long; the bound guards the table.
	for (int32 steps = 0; type > 0 && type < kTagTypeCount && steps < kTagTypeCount; steps++)
	{
		if (type == base)
			return true;
		type = tagTable[type].baseType;
	}
	return false;
}

FTagNode* createSkinNode (int32 type)
{
	const SkinTagEntry* entry = skinTagEntry (type);
	// Row 0 has no creator, yet a node of type 0 is a plain FTagNode. Types outside the table and
	// tags without a class give null, which callers must expect.
	if (type == 0)
		return new FTagNode;
	return entry && entry->creator ? entry->creator (type) : nullptr;
}

//------------------------------------------------------------------------
// FTagNode
//------------------------------------------------------------------------

FScriptNode::~FScriptNode ()
{
	// Gives back the one reference this node holds; it is null as long as no script has been
	// compiled.
	if (compiled)
		compiled->release ();
}

// Deletes the whole subtree but does not take the node out of its parent's list. A node that still
// has a parent must go through removeChild first, or the parent would delete it a second time.
FTagNode::~FTagNode ()
{
	for (FTagNode* child : children)
		delete child;
}

// With a description attached, that object decides which section is used. A loose skin looks among
// its own children once, remembers the hit in sections[1], and makes the section when there is
// none.
FTagNode* FSkinNode::getResources ()
{
	if (description)
		return description->getResources ();
	if (!sections[1])
	{
		for (FTagNode* child : children)
			if (child->getType () == kTagResources)
				return sections[1] = child;
		sections[1] = createSkinNode (kTagResources);
		appendChild (sections[1]);
	}
	return sections[1];
}

// An absent attribute becomes an empty text, so reading a node again leaves nothing of the earlier
// values in these two fields.
void FTagNode::readAttributes (const SkinAttributes& list)
{
	const char8* value = getXmlAttribute (list, "name");
	name = value ? value : "";
	value = getXmlAttribute (list, "data");
	data = value ? value : "";
}

// The base class has nothing to resolve itself and only passes the call down, so views below plain
// tags are reached too.
void FTagNode::resolveExpressions ()
{
	for (FTagNode* child : children)
		child->resolveExpressions ();
}

// Climbs parent by parent until an override answers, as FSkinNode does with its own pointer. A
// tree whose top is another node ends in null.
UIDescription* FTagNode::getDescription () const
{
	return parent ? parent->getDescription () : nullptr;
}

// Takes ownership. The child must not be in another list, because nothing here detaches it from a
// former parent.
void FTagNode::appendChild (FTagNode* child)
{
	changes++;
	child->parent = this;
	children.push_back (child);
}

// The binary search needs the existing children in ascending byte order of their names, and the
// child's name already read. Renaming a child afterwards, or mixing in appendChild, breaks that
// order. Into a, c, c a new b goes to index 1 and a new c to the end.
void FTagNode::insertChild (FTagNode* child)
{
	if (!(skinOptions () & kSkinSortedSections))
	{
		appendChild (child);
		return;
	}
	changes++;
	child->parent = this;
	// After every child whose name is less than or equal to the new one, so
	// that equal names keep their reading order.
	auto at = std::upper_bound (children.begin (), children.end (), child->name,
	                            [] (const std::string& name, const FTagNode* node) { return name < node->name; });
	children.insert (at, child);
}

// Ownership goes back to the caller, who must delete the node or insert it elsewhere.
bool FTagNode::removeChild (FTagNode* child)
{
	auto at = std::find (children.begin (), children.end (), child);
	if (at == children.end ())
		return false;
	children.erase (at);
	child->parent = nullptr;
	changes++;
	return true;
}

// Only the count comes back, so a caller that wants to delete the nodes has to collect their
// pointers beforehand. The type must match exactly; derived types stay.
int32 FTagNode::removeChildrenOfType (int32 removedType)
{
	int32 removed = 0;
	// Runs from the end, so that erasing a child does not shift the ones still to be visited.
	for (size_t i = children.size (); i-- > 0;)
		if (children[i]->getType () == removedType)
		{
			children[i]->parent = nullptr;
			children.erase (children.begin () + (ptrdiff_t)i);
			removed++;
			changes++;
		}
	return removed;
}

// Looks at direct children only and does not clear out. Several parents can thus be gathered into
// one list, but true may then come from entries that were there before.
bool FTagNode::collectChildrenOfType (int32 collectedType, std::vector<FTagNode*>& out) const
{
	for (FTagNode* child : children)
		if (child->isOfType (collectedType))
			out.push_back (child);
	return !out.empty ();
}

// A match below an early child is returned before a later direct child is looked at. The wanted
// name must not be null, as it is compared with a std::string.
FTagNode* FTagNode::findChild (const char8* wanted, int32 wantedType, bool deep) const
{
	for (FTagNode* child : children)
	{
		if (child->name == wanted && child->isOfType (wantedType))
			return child;
		if (deep)
			if (FTagNode* found = child->findChild (wanted, wantedType, true))
				return found;
	}
	return nullptr;
}

FTagNode* FTagNode::findChildSorted (const char8* wanted, int32 wantedType) const
{
	if (!(skinOptions () & kSkinSortedSections))
		return findChild (wanted, wantedType);
	auto at = std::lower_bound (children.begin (), children.end (), wanted,
	                            [] (const FTagNode* node, const char8* name) { return node->name < name; });
	// Different kinds of node may share a name, so the run of equal names is walked until the type
	// fits too. With a colour and a bitmap both named "b", asking for kTagBitmap steps over the
	// colour.
	for (; at != children.end () && (*at)->name == wanted; ++at)
		if ((*at)->isOfType (wantedType))
			return *at;
	return nullptr;
}

// Counts n down only on a match, because the name and type tests come first: n = 1 gives the
// second property of that name. The text belongs to the child and lasts until its data changes or
// it is deleted.
const char8* FTagNode::getPropertyValue (const char8* wanted, int32 n) const
{
	for (FTagNode* child : children)
		if (child->getType () == kTagProperty && child->name == wanted && n-- == 0)
			return child->data.c_str ();
	return nullptr;
}

// A null name counts every property, which gives the range of n for getPropertyNode; with a name
// it gives the range for getPropertyValue.
int32 FTagNode::countProperties (const char8* wanted) const
{
	int32 count = 0;
	for (FTagNode* child : children)
		if (child->getType () == kTagProperty && (!wanted || child->name == wanted))
			count++;
	return count;
}

FTagNode* FTagNode::getPropertyNode (int32 n) const
{
	for (FTagNode* child : children)
		if (child->getType () == kTagProperty && n-- == 0)
			return child;
	return nullptr;
}

// The default stands only for a missing property. One that is present without digits gives 0, and
// larger numbers keep their low 32 bits.
int32 FTagNode::getPropertyInt (const char8* wanted, int32 defaultValue, int32 n) const
{
	const char8* value = getPropertyValue (wanted, n);
	if (!value)
		return defaultValue;
	int64 number = 0;
	return scanSkinInt64 (value, number) ? (int32)(uint32)(uint64)number : 0;
}

bool FTagNode::getPropertyBool (const char8* wanted, bool defaultValue, int32 n) const
{
	const char8* value = getPropertyValue (wanted, n);
	if (!value)
		return defaultValue;
	std::string lower (value);
	for (char8& c : lower)
		if (c >= 'A' && c <= 'Z')
			c = (char8)(c - 'A' + 'a');
	// Searches for substrings, so "10" is true as well as "Yes", while "0", "off" and an empty
	// value are false and do not fall back to the default.
	return lower.find ('1') != std::string::npos || lower.find ("yes") != std::string::npos ||
	       lower.find ("true") != std::string::npos;
}

//------------------------------------------------------------------------
// Node classes
//------------------------------------------------------------------------

namespace {

// Makes absent and empty the same for the readers below; those that must tell them apart call
// getXmlAttribute themselves.
std::string skinTextOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

} // namespace

void FInfoNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	value = skinTextOf (list, "value");
}

// Does not call the base reader, so "name" and "data" attributes are not looked at and the name
// holds the file alone.
void FIncludeNode::readAttributes (const SkinAttributes& list)
{
	name = skinTextOf (list, "file");
	std::replace (name.begin (), name.end (), '\\', '/');
	condition = skinTextOf (list, "condition");
}

void FResNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	path = skinTextOf (list, "path");
	// "url" is asked when "path" is absent and also when it is empty.
	if (path.empty ())
		path = skinTextOf (list, "url");
	std::replace (path.begin (), path.end (), '\\', '/');
	// The copy keeps the values as written: backslashes are replaced in path but not in the "path"
	// entry of attributes.
	attributes = list;
}

// frameCount and rect stay 0 after the reader of this class, so film strips and sections are valid
// only once something else has filled them. The rectangle holds edges, not sizes: 10, 10, 10, 20
// has no width and fails.
bool FResNode::isValid () const
{
	if (path.empty ())
		return false;
	if (isOfType (kTagFilmstrip))
		return frameCount > 0;
	if (isOfType (kTagSection))
		return rect[2] > rect[0] && rect[3] > rect[1];
	return true;
}

void FDefinitionNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	value = getXmlAttributeNumber (list, "value", 0);
}

void FVariantNode::readAttributes (const SkinAttributes& list)
{
	name = skinTextOf (list, "condition");
}

void FConditionNode::readAttributes (const SkinAttributes& list)
{
	name = skinTextOf (list, "condition");
}

void FMutableNode::readAttributes (const SkinAttributes& list)
{
	variable = skinTextOf (list, "variable");
	setting = skinTextOf (list, "setting");
	impose = skinTextOf (list, "impose");
	condition = skinTextOf (list, "condition");
	child = skinTextOf (list, "child");
}

void FWindowComposerSettingsNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	storageId = skinTextOf (list, "storage-id");
	controllerId = skinTextOf (list, "controller-id");
}

void FSurfaceNode::readAttributes (const SkinAttributes& list)
{
	FTagItemNode::readAttributes (list);
	surfaceType = skinTextOf (list, "type");
}

void FPropertyNode::readAttributes (const SkinAttributes& list)
{
	name = skinTextOf (list, "name");
	// The "value" attribute lands in data, which is where getPropertyValue and the readers built
	// on it look.
	data = skinTextOf (list, "value");
	title = skinTextOf (list, "title");
	extra = skinTextOf (list, "extra");
	condition = skinTextOf (list, "condition");
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kPropertyOptions);
}

void FTagItemNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	// An item without a name takes that of its template, so it can still be found by name.
	if (name.empty ())
		name = skinTextOf (list, "template");
	// Titles stay as written: the translator is asked when a title is shown.
	translateTitle = getXmlAttribute (list, "title") != nullptr;
	if (const char8* value = getXmlAttribute (list, "title"))
		title = value;
	else
		title = skinTextOf (list, "titleNT");
	attributes = list;
}

const char8* FTagItemNode::getAttribute (const char8* wanted) const
{
	const char8* value = getXmlAttribute (attributes, wanted);
	return value ? value : "";
}

bool FTagItemNode::getAttributeInt (const char8* wanted, int32& out) const
{
	return getXmlAttributeInt (attributes, wanted, out);
}

//------------------------------------------------------------------------
// FViewNode
//------------------------------------------------------------------------

void FViewNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	int32 rect[4] = {};
	const char8* size = getXmlAttribute (list, "size");
	// "size" gives left, top, width and height, whereas "rect" gives edges: 10, 20, 110, 70
	// becomes width 100 and height 50. A "size" that does not parse as numbers is kept as an
	// expression only when no "rect" can be read either.
	if (size && parseSkinSize (size, rect))
	{
		left = rect[0], top = rect[1], width = rect[2], height = rect[3];
	}
	else if (getRectAttribute (list, "rect", rect))
	{
		left = rect[0], top = rect[1];
		// The subtraction is done in 64 bits, since edges of opposite sign can exceed 32: from -1
		// to 2147483647 is 2147483648, stored as 2147483647.
		width = (int32)std::clamp ((int64)rect[2] - rect[0], (int64)INT32_MIN, (int64)INT32_MAX);
		height = (int32)std::clamp ((int64)rect[3] - rect[1], (int64)INT32_MIN, (int64)INT32_MAX);
	}
	else
		sizeExpression = size ? size : "";

	const char8* attachText = getXmlAttribute (list, "attach");
	if (attachText && std::strcmp (attachText, "all") == 0)
		attach = 0xF00;
	else
		attach = (uint32)parseStyleWords (attachText, SkinWords::kAttachment);

	const char8* titleText = getXmlAttribute (list, "title");
	const char8* untranslated = getXmlAttribute (list, "titleNT");
	title = titleText ? titleText : (untranslated ? untranslated : "");
	tooltip = skinTextOf (list, "tip");
	tooltipId = skinTextOf (list, "tipexID");
	command = skinTextOf (list, "command");
	cursor = skinTextOf (list, "cursor");
	const std::string focus = skinTextOf (list, "focus");
	// "noRemote" contains "no", so it has to be tested first; otherwise it would switch focus off
	// altogether. Both tests are case-sensitive.
	if (focus.find ("noRemote") != std::string::npos)
		noFocus = false, remoteFocus = 1;
	else if (focus.find ("no") != std::string::npos)
		noFocus = true, remoteFocus = 0;
	else
		noFocus = false;
	// The presence of "titleNT" alone turns translation off, even when "title" supplies the text.
	translateTitle = untranslated == nullptr;
	// Templates read all they need; views keep their attributes for the
	// controllers that build them (a display's "frame" and "popup"), the
	// other families for their own readers and the view factory.
	if (type != kTagTemplate)
		attributes = list;
}

void FViewNode::resolveExpressions ()
{
	// The node's own rectangle is settled before those of its children.
	resolveSize (0);
	FTagNode::resolveExpressions ();
}

// Looks at the kept attributes, so it means something only after readAttributes. An attribute that
// is present but empty counts as missing; "a" also passes with a name alone.
bool FViewNode::isValid () const
{
	auto has = [this] (const char8* attribute) {
		const char8* value = getXmlAttribute (attributes, attribute);
		return value && *value;
	};
	switch (type)
	{
	case kTagBitmapdisplay:
	case kTagTexture: return has ("bitmap");
	case kTagImage: return has ("bitmap") || has ("collection");
	case kTagGraphics: return has ("script");
	case kTagA: return has ("href") || !name.empty ();
	case kTagExtensible: return has ("base") && has ("extension") && has ("style");
	case kTagDependentcontentview:
	case kTagRender:
	case kTagPopupoverlaygadget: return has ("template");
	case kTagBitmaptextswitch: return has ("fontNames");
	case kTagDragpad: return has ("source") || has ("target");
	default: return true;
	}
}

FViewNode* FViewNode::getTemplateNode () const
{
	// Starts with the node itself, so a template returns itself. The cast relies on the creator of
	// "template" making a class derived from FViewNode; a creator registered in its place must do
	// so too.
	for (const FTagNode* node = this; node; node = node->getParent ())
		if (node->getType () == kTagTemplate)
			return static_cast<FViewNode*> (const_cast<FTagNode*> (node));
	return nullptr;
}

// A node without an open expression returns true at any depth. Depths 0 to 10 are evaluated and 11
// is refused, which bounds the recursion when the evaluator passes the depth on.
bool FViewNode::resolveSize (int32 depth)
{
	if (sizeExpression.empty ())
		return true;
	if (depth > 10)
		return false;
	int32 rect[4] = {};
	// The text is cleared only on success. After a failure the old rectangle stays, the result is
	// still true, and the next call tries again.
	if (evaluateRectExpression (this, sizeExpression.c_str (), rect, depth))
	{
		setRect (rect);
		sizeExpression.clear ();
	}
	return true;
}

void FViewNode::getRect (int32 rect[4]) const
{
	// The sums are made in 64 bits before they are limited. With left 1000000 and width 100000 the
	// right edge is 1100000, which becomes 1048576.
	const int64 edges[4] = {left, top, (int64)left + width, (int64)top + height};
	for (int32 i = 0; i < 4; i++)
		rect[i] = (int32)std::clamp<int64> (edges[i], -kMaxCoordinate, kMaxCoordinate);
}

// Takes edges, as getRect returns them, and stores origin and size. The origin is not limited
// here; that happens when the rectangle is read.
void FViewNode::setRect (const int32 rect[4])
{
	left = rect[0];
	top = rect[1];
	width = (int32)std::clamp ((int64)rect[2] - rect[0], (int64)INT32_MIN, (int64)INT32_MAX);
	height = (int32)std::clamp ((int64)rect[3] - rect[1], (int64)INT32_MIN, (int64)INT32_MAX);
}

int32 FViewNode::getEdge (const char8* edge, int32 length) const
{
	// With a length the word may be a slice of a longer expression. The four edges come limited
	// from getRect, but "width" and "height" are the stored sizes.
	const std::string_view wanted = length < 0 ? std::string_view (edge) : std::string_view (edge, (size_t)length);
	int32 rect[4];
	getRect (rect);
	if (wanted == "left")
		return rect[0];
	if (wanted == "top")
		return rect[1];
	if (wanted == "right")
		return rect[2];
	if (wanted == "bottom")
		return rect[3];
	if (wanted == "width")
		return width;
	if (wanted == "height")
		return height;
	return 0;
}

// The view reader keeps no attribute list for templates, so what a template needs later must be
// read into a field here.
void FTemplateNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	background = skinTextOf (list, "background");
	wallpaper = skinTextOf (list, "wallpaper");
	schemeName = skinTextOf (list, "scheme");
	buttons = (uint32)parseStyleWords (getXmlAttribute (list, "buttons"), SkinWords::kWindowButtons);
	// The same text is read twice: once for the one kind of window, once for the options.
	// windowStyle combines both, while windowKind keeps the kind by itself.
	const char8* style = getXmlAttribute (list, "style");
	windowKind = findStyleWord (style, SkinWords::kWindowKind);
	windowStyle = windowKind | parseStyleWords (style, SkinWords::kWindowOptions);
	backgroundStyle = parseStyleWords (getXmlAttribute (list, "background-style"), SkinWords::kImageStyle);
	viewStyle = parseStyleWords (getXmlAttribute (list, "view-style"), SkinWords::kTemplateViewStyle);
	help = skinTextOf (list, "help");
	// Limits that are not plain numbers are kept as text, in the way "size" is for views.
	if (!getRectAttribute (list, "sizelimit", sizeLimits))
		sizeLimitExpression = skinTextOf (list, "sizelimit");
}

// Only the presence of "class" is asked for; getClassName is the one that also turns down an empty
// value.
bool FControlNode::isValid () const
{
	return getXmlAttribute (attributes, "class") != nullptr;
}

const char8* FControlNode::getAttribute (const char8* wanted) const
{
	const char8* value = getXmlAttribute (attributes, wanted);
	return value ? value : "";
}

bool FControlNode::getAttributeInt (const char8* wanted, int32& out) const
{
	return getXmlAttributeInt (attributes, wanted, out);
}

bool FControlNode::getClassName (std::string& out) const
{
	out = getAttribute ("class");
	return !out.empty ();
}

bool FControlNode::getStyle (const StyleWord* table, uint64& bits) const
{
	return getStyleAttribute (attributes, "style", table, bits);
}

bool FControlNode::getTextStyle (uint64& bits) const
{
	return getStyle (SkinWords::kTextDisplay, bits);
}

// Both tables read the same "style" attribute and their bits are merged. The first call already
// tells whether the attribute is there, so the result of the second is not needed.
bool FControlNode::getEditStyle (uint64& bits) const
{
	uint64 edit = 0;
	if (!getStyle (SkinWords::kTextDisplay, bits))
		return false;
	getStyle (SkinWords::kEdit, edit);
	bits |= edit;
	return true;
}

bool FControlNode::hasButtonStyle () const
{
	uint64 bits = 0;
	// A style made only of words from other tables gives no bits here and therefore counts as no
	// button style.
	return getStyle (SkinWords::kButton, bits) && bits != 0;
}

bool FControlNode::getJustification (uint64& bits) const
{
	const char8* just = getXmlAttribute (attributes, "just");
	bits = 0;
	if (!just || !*just)
		return false;
	// "center" on its own is a real choice whose bits are 0. Callers must use the returned bool,
	// not the bits, to tell it from a missing attribute.
	if (std::strcmp (just, "center") != 0)
		bits = parseStyleWords (just, SkinWords::kJustification);
	return true;
}

// The variable takes the place of the name, so the base reader is not called.
void FForLoopNode::readAttributes (const SkinAttributes& list)
{
	name = skinTextOf (list, "variable");
	getXmlAttributePoint (list, "range", range[0], range[1]);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	step = getXmlAttributeNumber (list, "step", 1);
	condition = skinTextOf (list, "condition");
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kLoopOptions);
}

int64 FForLoopNode::countPasses () const
{
	if (step < 1)
		return 0;
	// Taken in 64 bits because the full 32-bit range spans 4294967295. The direction does not
	// matter: 0 to 9 and 9 to 0 with step 2 both give (9 + 1) / 2 = 5 passes.
	const int64 span = (int64)range[1] - (int64)range[0];
	return ((span < 0 ? -span : span) + 1) / step;
}
