// View node classes of the layout and container elements, the frame nodes
// ("frame", "row", "col") and the "controller" node. Each reads a few
// attributes on top of the view base (FViewNode) into typed fields that the
// view builder uses; unknown words add nothing, absent attributes keep the
// defaults given here. Registered in the tag table with the other node
// classes. Main thread, like the description.
#pragma once

#include "ui/skins/skinnodes.h"

#include <string>

/** "frame", "row" and "col": automatic rows and columns. The style keeps
 * the layout words without the direction (the tag gives it); margin and
 * spacing default to the current scheme's margin when the skin is read. */
class FFrameNode : public FTagNode
{
public:
	explicit FFrameNode (int32 type = kTagFrame) : FTagNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	/** 0x1 (across) for a "row", 0x2 (down) for the others. */
	uint32 getDirection () const { return type == kTagRow ? 0x1u : 0x2u; }

	int32 width = 0;
	int32 height = 0;
	int32 margin = 0;
	int32 spacing = 0;
	uint32 attach = 0;
	uint32 style = 0;
	std::string title;
	bool translateTitle = true; ///< false for "titleNT"
};
class FFrameRowNode : public FFrameNode
{
public:
	FFrameRowNode () : FFrameNode (kTagRow) {}
};
class FFrameColNode : public FFrameNode
{
public:
	FFrameColNode () : FFrameNode (kTagCol) {}
};

/** "controller": its content is built with the sub-controller of its name. */
class FControllerNode : public FTagNode
{
public:
	FControllerNode () : FTagNode (kTagController) {}
};

/** "rowcol" and "rack": layout words, the spacing (left and top margin,
 * horizontal and vertical gaps) and the fixed extent of each child (-1:
 * each keeps its own). A spacing that is no size is kept as an expression
 * evaluated once the skin is read. */
class FRowColumnNode : public FViewNode
{
public:
	explicit FRowColumnNode (int32 type = kTagRowcol) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	void resolveExpressions () override;

	int32 reserved = 0;
	uint32 style = 0;
	int32 spacing[4] = {};
	int32 itemSize = -1;
	std::string spacingExpression;
};
class FRackViewNode : public FRowColumnNode
{
public:
	FRackViewNode () : FRowColumnNode (kTagRack) {}
};

/** "align": style 3 (centred both ways) when no word is given. */
class FAlignViewNode : public FViewNode
{
public:
	FAlignViewNode () : FViewNode (kTagAlign) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 3;
	std::string group;
};

/** "alternative". */
class FAlternateViewNode : public FViewNode
{
public:
	FAlternateViewNode () : FViewNode (kTagAlternative) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
};

/** "exchangeable": the tag list it switches between. */
class FExchangeableViewNode : public FViewNode
{
public:
	FExchangeableViewNode () : FViewNode (kTagExchangeable) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string templateList;
	uint32 style = 0;
};

/** "expandable": base and expanded templates, the sizer value and an id. */
class FExpandViewNode : public FViewNode
{
public:
	FExpandViewNode () : FViewNode (kTagExpandable) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string base;
	std::string expandTemplate;
	std::string sizer;
	std::string id;
};

/** "extensible": one side word ORed with the option words; valid with a
 * base, an extension and a style. */
class FExtensibleViewNode : public FViewNode
{
public:
	FExtensibleViewNode () : FViewNode (kTagExtensible) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !base.empty () && !extension.empty () && style != 0; }
	uint32 style = 0;
	std::string base;
	std::string extension;
	std::string separatorValue;
	int32 separatorSize = 0; ///< 0 when the skin gives none
	int32 minTopLeft = -1;
	int32 minBottomRight = -1;
};

/** "separated": dividers between the views its children make. */
class FSeparatorViewNode : public FViewNode
{
public:
	FSeparatorViewNode () : FViewNode (kTagSeparated) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	int32 minTopLeft = 35;
	int32 minBottomRight = 35;
	std::string bitmap;
};

/** "scrollview": the scrolled content is the template named by "child",
 * else the element's own children. */
class FScrollViewNode : public FViewNode
{
public:
	FScrollViewNode () : FViewNode (kTagScrollview) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 style = 0;
	std::string horizontalValue;
	std::string verticalValue;
	std::string child;
	std::string backgroundColor;
};

/** "multipane": style 0 when "style" is absent. */
class FMultiPaneNode : public FViewNode
{
public:
	FMultiPaneNode () : FViewNode (kTagMultipane) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 2;
	int32 tabWidth = -1;
};

/** "decor": a signed frame kind (first word) and a background colour. */
class FFrameDecorNode : public FViewNode
{
public:
	FFrameDecorNode () : FViewNode (kTagDecor) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 kind = 0;
	std::string backgroundColor;
};

/** "dependentcontentview": valid with a template. */
class FDependentContentViewNode : public FViewNode
{
public:
	FDependentContentViewNode () : FViewNode (kTagDependentcontentview) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !templateName.empty (); }
	uint32 style = 0;
	std::string templateName;
};

/** "customview": spacing as for "rowcol"; the name selects the settings. */
class FCustomViewNode : public FViewNode
{
public:
	FCustomViewNode () : FViewNode (kTagCustomview) {}
	void readAttributes (const SkinAttributes& list) override;
	void resolveExpressions () override;
	int32 spacing[4] = {};
	std::string spacingExpression;
};

/** "render": a template drawn into an image; valid with a template. */
class FRenderedViewNode : public FViewNode
{
public:
	FRenderedViewNode () : FViewNode (kTagRender) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !templateName.empty (); }
	std::string templateName;
	int32 scale = 100;
	int32 alpha = 255;
	int32 clip[4] = {};
};

/** "hoverpad". */
class FHoverPadNode : public FViewNode
{
public:
	FHoverPadNode () : FViewNode (kTagHoverpad) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	int32 showDelay = -1;
	int32 hideDelay = -1;
	int32 setting = 1;
};

/** Hands the creator of every class of this file to the setter (the tag
 * table calls it once when it fills its creators). */
void registerViewNodeClasses (void (*set) (int32 type, FTagNodeCreator creator));
