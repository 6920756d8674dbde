#include "ui/skins/viewnodes.h"

#include "ui/graphics/uscheme.h"
#include "ui/skins/skinvalues.h"

#include <cstring>

namespace {

std::string viewTextOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

uint32 viewWordsOf (const SkinAttributes& list, const char8* name, const StyleWord* table)
{
	return (uint32)parseStyleWords (getXmlAttribute (list, name), table);
}

// A spacing read as a size, else kept as an expression (empty when absent).
void readSpacing (const SkinAttributes& list, int32 spacing[4], std::string& expression)
{
	if (!getSizeAttribute (list, "spacing", spacing))
		expression = viewTextOf (list, "spacing");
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
		attach = std::strcmp (attachText, "all") == 0 ? 0xF00u : viewWordsOf (list, "attach", SkinWords::kAttachment);
	style = viewWordsOf (list, "style", SkinWords::kRowColumn) & ~0x3u;
	const char8* titleText = getXmlAttribute (list, "title");
	const char8* untranslated = getXmlAttribute (list, "titleNT");
	title = titleText ? titleText : (untranslated ? untranslated : "");
	translateTitle = titleText != nullptr;
}

void FRowColumnNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kRowColumn);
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
	group = viewTextOf (list, "group");
	style = viewWordsOf (list, "style", SkinWords::kAlign);
	if (style == 0)
		style = 3;
}

void FAlternateViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kAlternative);
}

void FExchangeableViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	templateList = viewTextOf (list, "templatelist");
	style = viewWordsOf (list, "style", SkinWords::kExchangeable);
}

void FExpandViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kExpandable);
	base = viewTextOf (list, "base");
	expandTemplate = viewTextOf (list, "expandtemplate");
	sizer = viewTextOf (list, "sizer");
	id = viewTextOf (list, "id");
}

void FExtensibleViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	const char8* styleText = getXmlAttribute (list, "style");
	style = (uint32)findStyleWord (styleText, SkinWords::kExtensibleKind) |
	        (uint32)parseStyleWords (styleText, SkinWords::kExtensibleOptions);
	base = viewTextOf (list, "base");
	extension = viewTextOf (list, "extension");
	separatorValue = viewTextOf (list, "separator-value");
	getXmlAttributeInt (list, "separator-size", separatorSize);
	getXmlAttributeInt (list, "min-topleft", minTopLeft);
	getXmlAttributeInt (list, "min-bottomright", minBottomRight);
}

void FSeparatorViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kSeparator);
	bitmap = viewTextOf (list, "bitmap");
	getXmlAttributeInt (list, "min-topleft", minTopLeft);
	getXmlAttributeInt (list, "min-bottomright", minBottomRight);
}

void FScrollViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style |= (int32)viewWordsOf (list, "style", SkinWords::kScrolling);
	horizontalValue = viewTextOf (list, "horizontal-value");
	verticalValue = viewTextOf (list, "vertical-value");
	child = viewTextOf (list, "child");
	backgroundColor = viewTextOf (list, "bgcolor");
}

void FMultiPaneNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kMultiPane);
	getXmlAttributeInt (list, "tabwidth", tabWidth);
}

void FFrameDecorNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	kind = (int32)(uint32)findStyleWord (getXmlAttribute (list, "style"), SkinWords::kFrameDecoration);
	backgroundColor = viewTextOf (list, "bgcolor");
}

void FDependentContentViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	templateName = viewTextOf (list, "template");
	style = viewWordsOf (list, "style", SkinWords::kDependentContent);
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
	templateName = viewTextOf (list, "template");
	scale = getXmlAttributeNumber (list, "scale", 100);
	alpha = getXmlAttributeNumber (list, "alpha", 255);
	getSizeAttribute (list, "clip", clip);
}

void FHoverPadNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = viewWordsOf (list, "style", SkinWords::kHoverPad);
	showDelay = getXmlAttributeNumber (list, "show-delay", -1);
	hideDelay = getXmlAttributeNumber (list, "hide-delay", -1);
	setting = getXmlAttributeNumber (list, "setting", 1);
}

namespace {

template <class Node> FTagNode* makeViewTagNode (int32)
{
	return new Node;
}

} // namespace

void registerViewNodeClasses (void (*registerSkinTagCreator) (int32 type, FTagNodeCreator creator))
{
	registerSkinTagCreator (kTagFrame, makeViewTagNode<FFrameNode>);
	registerSkinTagCreator (kTagRow, makeViewTagNode<FFrameRowNode>);
	registerSkinTagCreator (kTagCol, makeViewTagNode<FFrameColNode>);
	registerSkinTagCreator (kTagController, makeViewTagNode<FControllerNode>);
	registerSkinTagCreator (kTagRowcol, makeViewTagNode<FRowColumnNode>);
	registerSkinTagCreator (kTagRack, makeViewTagNode<FRackViewNode>);
	registerSkinTagCreator (kTagAlign, makeViewTagNode<FAlignViewNode>);
	registerSkinTagCreator (kTagAlternative, makeViewTagNode<FAlternateViewNode>);
	registerSkinTagCreator (kTagExchangeable, makeViewTagNode<FExchangeableViewNode>);
	registerSkinTagCreator (kTagExpandable, makeViewTagNode<FExpandViewNode>);
	registerSkinTagCreator (kTagExtensible, makeViewTagNode<FExtensibleViewNode>);
	registerSkinTagCreator (kTagSeparated, makeViewTagNode<FSeparatorViewNode>);
	registerSkinTagCreator (kTagScrollview, makeViewTagNode<FScrollViewNode>);
	registerSkinTagCreator (kTagMultipane, makeViewTagNode<FMultiPaneNode>);
	registerSkinTagCreator (kTagDecor, makeViewTagNode<FFrameDecorNode>);
	registerSkinTagCreator (kTagDependentcontentview, makeViewTagNode<FDependentContentViewNode>);
	registerSkinTagCreator (kTagCustomview, makeViewTagNode<FCustomViewNode>);
	registerSkinTagCreator (kTagRender, makeViewTagNode<FRenderedViewNode>);
	registerSkinTagCreator (kTagHoverpad, makeViewTagNode<FHoverPadNode>);
}
