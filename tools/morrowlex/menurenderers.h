// The tool's own pictures of the menu state, drawn into screenshots and the
// Define window because a screen grab does not show an open menu:
// MenuBarRenderer draws the main menu bar with the open menu's title
// highlighted, PopupRenderer the open popup with its open sub-menus, the
// item of the tool's menu title highlighted and the pointer on it.
//
// Both hold a tree of NestedWidgetBase widgets: each has a rectangle and
// owns its children, lays itself out and draws itself. Texts are measured
// through the live translator (so each item is as wide as its widest
// translation with "supersize") and drawn through the draw device, which
// translates them. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"

#include <vector>

class Morrowlex;
class UBitmap;
class UDrawDevice;
class UFont;
class UMenu;
class UMenuItem;

class NestedWidgetBase : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (NestedWidgetBase, CmObject)

	NestedWidgetBase () = default;
	~NestedWidgetBase () override;

	/** drawSelf, then every child in order. */
	virtual void draw (UDrawDevice& port);
	/** offset by the difference to the top-left corner. */
	virtual void moveTo (const UPoint& point);
	virtual void drawSelf (UDrawDevice& port) = 0;
	virtual void setHighlighted () {}
	/** Every child's layout. */
	virtual void layout ();
	/** Appends the child (taken over), then updateBounds. */
	virtual void addChild (NestedWidgetBase* widget);
	virtual void moveToAndFit (const UPoint& point);
	/** The union of the children's rectangles. */
	virtual void updateBounds ();
	/** updateBounds, then every side moved inwards by the margin. */
	virtual void updateBoundsWithMargin (int32 margin);
	virtual void offset (const UPoint& vector);
	virtual void relayout ();
	virtual NestedWidgetBase* lastChild () const;
	virtual NestedWidgetBase* findWidgetAt (const UPoint& point);
	virtual NestedWidgetBase* findWidget (const char16* key);
	virtual int32 countLeaves () const;
	virtual int32 leafIndexOf (const NestedWidgetBase* widget) const;
	virtual NestedWidgetBase* leafAt (int32 index);
	virtual bool matches (const char16* key) const { return false; }

	URect rect;
	std::vector<IPtr<NestedWidgetBase>> children;

protected:
	int32 leafIndexOf (const NestedWidgetBase* widget, int32& counted) const;
	NestedWidgetBase* leafAt (int32 index, int32& counted);
};

class NestedWidgetRenderer : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (NestedWidgetRenderer, CmObject)

	/** The tree with its top-left corner at the point. */
	virtual void draw (UDrawDevice& port, const UPoint& point);
	virtual void layout ();
	NestedWidgetBase* getRoot () const { return root.get (); }

protected:
	IPtr<NestedWidgetBase> root;
};

class PopupRenderer : public NestedWidgetRenderer
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupRenderer, NestedWidgetRenderer)

	/** Builds, lays out and highlights the tree of the tool's active menu
	 * (bounded by monitor 0 from the tool's popup position). */
	explicit PopupRenderer (Morrowlex* tool);
	/** The tree, then the pointer on the highlighted item. */
	void draw (UDrawDevice& port, const UPoint& point) override;
	NestedWidgetBase* getHighlighted () const { return highlighted; }

private:
	Morrowlex* tool;
	NestedWidgetBase* highlighted = nullptr;

	void buildBody (NestedWidgetBase* boundary, NestedWidgetBase* parentItem, UMenu* menu);
};

class MenuBarRenderer : public NestedWidgetRenderer
{
public:
	DECLARE_ABSTRACT_CMCLASS (MenuBarRenderer, NestedWidgetRenderer)

	/** One title per menu of the application's menu bar (or of the bar
	 * given), the active menu's title highlighted. */
	explicit MenuBarRenderer (Morrowlex* tool, class UMenuBar* bar = nullptr);
	/** The layout; the tool's popup then hangs under the highlighted title. */
	void layout () override;
	NestedWidgetBase* getHighlighted () const { return highlighted; }

private:
	Morrowlex* tool;
	NestedWidgetBase* highlighted = nullptr;
};

/** An item of a popup: title, key text, states. */
class PopupTextWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupTextWidget, NestedWidgetBase)

	explicit PopupTextWidget (UMenuItem* item);
	void drawSelf (UDrawDevice& port) override;
	void setHighlighted () override { highlighted = true; }
	void layout () override;
	bool matches (const char16* key) const override;

	String title;
	bool hasKey = false;
	UKeyCode key;
	String keyText;
	bool highlighted = false;
	bool enabled = true;
	bool checked = false;
};

class PopupBitmapWidget : public PopupTextWidget
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupBitmapWidget, PopupTextWidget)

	explicit PopupBitmapWidget (UMenuItem* item);
	void drawSelf (UDrawDevice& port) override;
	IPtr<UBitmap> icon;
};

class PopupSubMenuWidget : public PopupTextWidget
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupSubMenuWidget, PopupTextWidget)

	explicit PopupSubMenuWidget (UMenuItem* item) : PopupTextWidget (item) {}
	void drawSelf (UDrawDevice& port) override;
};

class PopupSeparatorWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupSeparatorWidget, NestedWidgetBase)

	PopupSeparatorWidget () { rect = URect (0, 0, 100, 8); }
	void drawSelf (UDrawDevice& port) override;
	void layout () override { rect.right = rect.left + 100; }
};

class PopupBodyWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupBodyWidget, NestedWidgetBase)

	explicit PopupBodyWidget (NestedWidgetBase* parentItem) : parentItem (parentItem) {}
	void drawSelf (UDrawDevice& port) override;
	/** Lays the child out and puts it under the items before. */
	void addChild (NestedWidgetBase* widget) override;
	void layout () override;
	NestedWidgetBase* getParentItem () const { return parentItem; }

private:
	NestedWidgetBase* parentItem;
};

class PopupBoundaryWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupBoundaryWidget, NestedWidgetBase)

	explicit PopupBoundaryWidget (const URect& bounds) : bounds (bounds) {}
	void drawSelf (UDrawDevice& port) override {}
	void layout () override;
	URect bounds;
};

/** The height of a desktop's own menu bar, where no window shows the bar. */
constexpr int32 kMenuBarHeight = 22;

class MenuBarTextWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (MenuBarTextWidget, NestedWidgetBase)

	/** The title is as high as the bar it stands in. */
	MenuBarTextWidget (const char16* title, bool enabled, int32 height = kMenuBarHeight);
	void drawSelf (UDrawDevice& port) override;
	void setHighlighted () override { highlighted = true; }
	void layout () override;
	bool matches (const char16* key) const override;

	String title;
	bool highlighted = false;
	bool enabled = true;
};

class MenuBarBoundaryWidget : public NestedWidgetBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (MenuBarBoundaryWidget, NestedWidgetBase)

	/** rowWidth: the width of the window's menu row the picture lies over
	 * (0: a desktop's own bar, drawn 300 beyond the last title). */
	explicit MenuBarBoundaryWidget (int32 rowWidth = 0) : rowWidth (rowWidth) {}
	void drawSelf (UDrawDevice& port) override;
	/** The titles left to right. */
	void layout () override;
	/** The titles' union; the whole row when it is wider than they are. */
	void updateBounds () override;

	int32 rowWidth;
};

/** The font of every rendered text: "Segoe UI" 12, else the default face
 * at 12. One process-wide instance. */
class MenuFont
{
public:
	static const UFont& get ();
};

/** Where the bar is drawn on the screen: the top-left corner of the
 * custom menu bar view showing it in a window (the main window's first),
 * else (0, 0), the top of the screen, where a desktop's own bar lies. */
UPoint menuBarScreenPosition (class UMenuBar* bar);
/** The height the bar is drawn with: that of the window's row showing it
 * (the skin's), so the picture covers the row whole; else kMenuBarHeight. */
int32 menuBarHeight (class UMenuBar* bar);
/** The width of the window's row showing the bar, which the picture spans;
 * 0 when no window shows it. */
int32 menuBarWidth (class UMenuBar* bar);
/** The text's width in the menu font through the live translator. */
int32 menuTextWidth (const char16* text);
/** A popup item's key text: each part of two or more characters by its
 * "[Key]" translation in the language shown, else as the program's menus
 * show it (the platform's modifier names, "Ctrl" on Linux). */
String buildKeyText (const UKeyCode& key);
/** The highlight of menu items: rows from the fill colour up to half way
 * to white, and a rounded frame. */
void drawMenuHighlight (UDrawDevice& port, const URect& rect, const char8* fill, const char8* frame);
