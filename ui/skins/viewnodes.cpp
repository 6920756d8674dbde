#include "ui/skins/viewnodes.h"

#include "ui/graphics/uscheme.h"
#include "ui/skins/skinvalues.h"

#include <cstring>

namespace {

std::string textOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

uint32 wordsOf (const SkinAttributes& list, const char8* name, const StyleWord* table)
{
	return (uint32)parseStyleWords (getXmlAttribute (list, name), table);
}

// A spacing read as a size, else kept as an expression (empty when absent).
void readSpacing (const SkinAttributes& list, int32 spacing[4], std::string& expression)
{
	if (!getSizeAttribute (list, "spacing", spacing))
		expression = textOf (list, "spacing");
}

// The expression's rectangle becomes the left and top margin and the two
// gaps; the expression goes whether or not it could be evaluated.
void resolveSpacing (FViewNode* node, int32 spacing[4], std::string& expression)
{
	if (expression.empty ())
		return;
	int32 rect[4] = {};
	if (evaluateRectExpression (node, expression.c_str (), rect, 0))
	{
		spacing[0] = rect[0];
		spacing[1] = rect[1];
		spacing[2] = (int32)((int64)rect[2] - rect[0]);
		spacing[3] = (int32)((int64)rect[3] - rect[1]);
	}
	expression.clear ();
}

int32 currentMargin ()
{
	UScheme* scheme = skinApplicationScheme ();
	return scheme ? scheme->getSize (0) : 0;
}

} // namespace

void FFrameNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	getXmlAttributeInt (list, "width", width);
	getXmlAttributeInt (list, "height", height);
	if (!getXmlAttributeInt (list, "margin", margin))
		margin = currentMargin ();
	if (!getXmlAttributeInt (list, "spacing", spacing))
		spacing = currentMargin ();
	if (const char8* attachText = getXmlAttribute (list, "attach"))
		attach = std::strcmp (attachText, "all") == 0 ? 0xF00u : wordsOf (list, "attach", SkinWords::kAttachment);
	style = wordsOf (list, "style", SkinWords::kRowColumn) & ~0x3u;
	const char8* titleText = getXmlAttribute (list, "title");
	const char8* untranslated = getXmlAttribute (list, "titleNT");
	title = titleText ? titleText : (untranslated ? untranslated : "");
	translateTitle = titleText != nullptr;
}

void FRowColumnNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kRowColumn);
	readSpacing (list, spacing, spacingExpression);
	getXmlAttributeInt (list, (style & 0x2) ? "rowheight" : "colwidth", itemSize);
}

void FRowColumnNode::resolveExpressions ()
{
	resolveSpacing (this, spacing, spacingExpression);
	FViewNode::resolveExpressions ();
}

void FAlignViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	group = textOf (list, "group");
	style = wordsOf (list, "style", SkinWords::kAlign);
	if (style == 0)
		style = 3;
}

void FAlternateViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kAlternative);
}

void FExchangeableViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	templateList = textOf (list, "templatelist");
	style = wordsOf (list, "style", SkinWords::kExchangeable);
}

void FExpandViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kExpandable);
	base = textOf (list, "base");
	expandTemplate = textOf (list, "expandtemplate");
	sizer = textOf (list, "sizer");
	id = textOf (list, "id");
}

void FExtensibleViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	const char8* styleText = getXmlAttribute (list, "style");
	style = (uint32)findStyleWord (styleText, SkinWords::kExtensibleKind) |
	        (uint32)parseStyleWords (styleText, SkinWords::kExtensibleOptions);
	base = textOf (list, "base");
	extension = textOf (list, "extension");
	separatorValue = textOf (list, "separator-value");
	getXmlAttributeInt (list, "separator-size", separatorSize);
	getXmlAttributeInt (list, "min-topleft", minTopLeft);
	getXmlAttributeInt (list, "min-bottomright", minBottomRight);
}

void FSeparatorViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kSeparator);
	bitmap = textOf (list, "bitmap");
	getXmlAttributeInt (list, "min-topleft", minTopLeft);
	getXmlAttributeInt (list, "min-bottomright", minBottomRight);
}

void FScrollViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style |= (int32)wordsOf (list, "style", SkinWords::kScrolling);
	horizontalValue = textOf (list, "horizontal-value");
	verticalValue = textOf (list, "vertical-value");
	child = textOf (list, "child");
	backgroundColor = textOf (list, "bgcolor");
}

void FMultiPaneNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kMultiPane);
	getXmlAttributeInt (list, "tabwidth", tabWidth);
}

void FFrameDecorNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	kind = (int32)(uint32)findStyleWord (getXmlAttribute (list, "style"), SkinWords::kFrameDecoration);
	backgroundColor = textOf (list, "bgcolor");
}

void FDependentContentViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	templateName = textOf (list, "template");
	style = wordsOf (list, "style", SkinWords::kDependentContent);
}

void FCustomViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	readSpacing (list, spacing, spacingExpression);
}

void FCustomViewNode::resolveExpressions ()
{
	resolveSpacing (this, spacing, spacingExpression);
	FViewNode::resolveExpressions ();
}

void FRenderedViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	templateName = textOf (list, "template");
	scale = getXmlAttributeNumber (list, "scale", 100);
	alpha = getXmlAttributeNumber (list, "alpha", 255);
	getSizeAttribute (list, "clip", clip);
}

void FHoverPadNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kHoverPad);
	showDelay = getXmlAttributeNumber (list, "show-delay", -1);
	hideDelay = getXmlAttributeNumber (list, "hide-delay", -1);
	setting = getXmlAttributeNumber (list, "setting", 1);
}

namespace {

template <class Node>
FTagNode* makeNode (int32)
{
	return new Node;
}

} // namespace

void registerViewNodeClasses (void (*registerSkinTagCreator) (int32 type, FTagNodeCreator creator))
{
	registerSkinTagCreator (kTagFrame, makeNode<FFrameNode>);
	registerSkinTagCreator (kTagRow, makeNode<FFrameRowNode>);
	registerSkinTagCreator (kTagCol, makeNode<FFrameColNode>);
	registerSkinTagCreator (kTagController, makeNode<FControllerNode>);
	registerSkinTagCreator (kTagRowcol, makeNode<FRowColumnNode>);
	registerSkinTagCreator (kTagRack, makeNode<FRackViewNode>);
	registerSkinTagCreator (kTagAlign, makeNode<FAlignViewNode>);
	registerSkinTagCreator (kTagAlternative, makeNode<FAlternateViewNode>);
	registerSkinTagCreator (kTagExchangeable, makeNode<FExchangeableViewNode>);
	registerSkinTagCreator (kTagExpandable, makeNode<FExpandViewNode>);
	registerSkinTagCreator (kTagExtensible, makeNode<FExtensibleViewNode>);
	registerSkinTagCreator (kTagSeparated, makeNode<FSeparatorViewNode>);
	registerSkinTagCreator (kTagScrollview, makeNode<FScrollViewNode>);
	registerSkinTagCreator (kTagMultipane, makeNode<FMultiPaneNode>);
	registerSkinTagCreator (kTagDecor, makeNode<FFrameDecorNode>);
	registerSkinTagCreator (kTagDependentcontentview, makeNode<FDependentContentViewNode>);
	registerSkinTagCreator (kTagCustomview, makeNode<FCustomViewNode>);
	registerSkinTagCreator (kTagRender, makeNode<FRenderedViewNode>);
	registerSkinTagCreator (kTagHoverpad, makeNode<FHoverPadNode>);
}
