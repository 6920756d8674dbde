/*
 * Turns the attribute lists of column, settings and animation tags into node fields. Each
 * readAttributes first lets FTagNode read the list, then copies texts into strings of its own and
 * turns style words into bits through a SkinWords table. Nothing here draws or builds a view. The
 * function at the end pairs each tag type with a creator, through which the skin reader gets its
 * empty nodes before their attributes are read.
 */
#include "ui/skins/columnnodes.h"

#include "core/fstring.h"
#include "ui/skins/skinvalues.h"

#include <cstring>

namespace {

// A std::string must not be built from a null pointer, so an absent attribute becomes the empty
// string and can no longer be told from an empty one.
std::string textOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

// "title" (even empty) is translated; else "titleNT" is shown as written.
void readTitle (const SkinAttributes& list, std::string& title, bool& translate)
{
	const char8* translated = getXmlAttribute (list, "title");
	const char8* untranslated = getXmlAttribute (list, "titleNT");
	title = translated ? translated : (untranslated ? untranslated : "");
	// With both attributes present "title" wins. With neither, the title is empty and still marked
	// for translation; only a lone "titleNT" clears the flag.
	translate = translated != nullptr || untranslated == nullptr;
}

} // namespace

void FColumnListNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kColumnOptions);
	autosave = textOf (list, "autosave");
}

void FColumnNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	readTitle (list, title, translateTitle);
	const char8* just = getXmlAttribute (list, "just");
	// Three cases: no attribute gives 1, "center" gives 0, other words give their bits. "center"
	// is compared first because zero bits from the table mean that no word was recognised, which
	// falls back to 1.
	if (!just)
		justification = 1;
	else if (std::strcmp (just, "center") == 0)
		justification = 0;
	else
	{
		const uint32 bits = (uint32)parseStyleWords (just, SkinWords::kJustification);
		justification = bits ? (int32)bits : 1;
	}
	getXmlAttributeInt (list, "width", width);
	getXmlAttributeInt (list, "minwidth", minWidth);
	tip = textOf (list, "tip");
	// The same text is looked up twice: one table gives the cell kind, the other the flags, and
	// the two are joined. Without the attribute the style stays as it was.
	if (const char8* text = getXmlAttribute (list, "style"))
		style = (uint32)(findStyleWord (text, SkinWords::kColumnKind) | parseStyleWords (text, SkinWords::kColumnStyle));
	if (const char8* text = getXmlAttribute (list, "disable"))
		disabled = (uint32)parseStyleWords (text, SkinWords::kColumnOptions);
	// Tests the style just read, so it has to come after it. Other kinds of column leave data
	// alone, even when a bitmap is named.
	if (style & 0x10)
		data = textOf (list, "bitmap");
}

void FCustomSettingsNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	readTitle (list, title, translateTitle);
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kCustomSettings);
	category = textOf (list, "category");
}

void FCustomItemNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	readTitle (list, title, translateTitle);
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kCustomItem);
	group = textOf (list, "group");
	condition = textOf (list, "condition");
	command = textOf (list, "command");
	alternative = textOf (list, "alternative");
	controller = textOf (list, "controller");
	family = textOf (list, "family");
	// Cleared first, so that an absent or empty attribute leaves no key from an earlier read.
	shortcut.clear ();
	if (const char8* text = getXmlAttribute (list, "shortcut"); text && *text)
		shortcut.fromString (String (text).text16 (), false);
}

// Scans the group text at every call, so it follows later changes of group. A result of 0 stands
// for a written 0 as well as for no number.
int32 FCustomItemNode::getGroupNumber () const
{
	int64 number = 0;
	return scanSkinInt64 (group.c_str (), number) ? (int32)number : 0;
}

int16 animationModeBits (const char8* text)
{
	// The word table yields 64 bits; the mask drops everything above bit 15, so 0x12345 would
	// become 0x2345.
	return (int16)(parseStyleWords (text, SkinWords::kAnimationMode) & 0xFFFF);
}

void FAnimationNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	attributes = list;
	mode = animationModeBits (getXmlAttribute (list, "mode"));
}

namespace {

// One plain function per node class, which fits a function pointer. The type argument is ignored
// because each node's constructor passes its own tag to FTagNode.
template <class Node>
FTagNode* makeNode (int32)
{
	return new Node;
}

} // namespace

void registerColumnNodeClasses (void (*registerSkinTagCreator) (int32 type, FTagNodeCreator creator))
{
	registerSkinTagCreator (kTagColumns, makeNode<FColumnListNode>);
	registerSkinTagCreator (kTagColumn, makeNode<FColumnNode>);
	registerSkinTagCreator (kTagCustomsettings, makeNode<FCustomSettingsNode>);
	registerSkinTagCreator (kTagCustomitem, makeNode<FCustomItemNode>);
	registerSkinTagCreator (kTagAnimation, makeNode<FAnimationNode>);
}
