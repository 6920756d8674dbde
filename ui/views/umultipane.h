// UMultiPane: a tab view. It keeps several panes of which only the active
// one is its subview (attached, drawn, hit); a row of tabs, one per pane and
// labelled with the pane's name, along its top or bottom edge switches the
// active pane, as do Command-Tab and Command-Shift-Tab and a bound value
// (the model's choice of the pane). Inactive panes keep their state and
// follow the view's size changes by their size modes, so a pane shown later
// already fits. Tabs and the pane frame come from the platform theme, or
// with "noPlatformTabs" from the scheme's tab elements. Skin "multipane".
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

#include <vector>

class UValue;

class UMultiPane : public UView
{
public:
	DECLARE_CMCLASS (UMultiPane, UView)

	enum Style : int32
	{
		kTabsTop = 0x1,
		kTabsBottom = 0x2,
		kHideTabs = 0x4,
		kHideFrame = 0x8,
		kSkipResize = 0x10,
		kRespectValue = 0x20,   ///< the value decides the pane on attach
		kNoPlatformTabs = 0x40, ///< the scheme's tab elements, no pane frame
	};

	UMultiPane (const URect& frame, int32 style);
	/** Style, tab widths and the value (counted); no panes, as a copied view
	 * has no subviews. */
	UMultiPane (const UMultiPane& other);
	~UMultiPane () override;

	/** Appends a pane (taking over the caller's reference); the first one
	 * becomes active unless kRespectValue. */
	bool addView (UView* pane) override;
	/** Takes the pane out (the reference goes back to the caller); the
	 * active one is replaced by the first pane. Whether it was a pane. */
	bool removeView (UView* pane) override;
	/** Shows the pane at the index (an index outside shows none but is
	 * kept) and sets a bound value with notification. */
	virtual void setActivePane (int32 index);
	int32 getActivePane () const { return activeIndex; }
	int32 getPaneCount () const { return (int32)panes.size (); }
	UView* getPane (int32 index) const;
	void setTabWidth (int32 width) { fixedTabWidth = width; }
	int32 getTabWidth () const { return tabWidth; }
	/** The tabs' own width, before a narrow frame shares its width out:
	 * the fixed width, else the widest pane name (the scheme's font 12 in
	 * bold) plus 18; 0 without names or scheme. */
	int32 getFullTabWidth () const;
	/** The frame width at which every tab shows its whole name: the pane
	 * count times the full tab width, with the strip's 8 pixels each side. */
	int32 getWidthForWholeTabs () const { return getPaneCount () * getFullTabWidth () + 16; }
	const URect& getTabStrip () const { return tabStrip; }
	void getTabRect (int32 index, URect& out) const;
	/** Binds the active index to the value (counted; the view hears it). */
	void setValue (UValue* value);
	UValue* getValue () const { return value; }
	int32 getStyle () const { return style; }

	void updateFrom (CmObject* sender, int32 message) override;
	bool drawFrame (URect& area) override;
	bool activate (bool state) override;
	UBrush* getBackground () const override;
	bool onKeyDown (const UKeyCode& key) override;
	void clientSizeChanged (const URect& oldClient) override;
	void sizeToFit (int32 marginX, int32 marginY) override;
	void updateClientRect () override;
	bool onFrameMouseDown (const UPoint& frameLocal) override;
	bool attached (UView* newParent) override;

private:
	std::vector<UView*> panes; ///< counted, in tab order
	int32 style;
	int32 tabWidth = 0;
	int32 fixedTabWidth = 0;
	URect tabStrip;
	int32 activeIndex = -1;
	UValue* value = nullptr;
	bool windowActive = false;

	int32 tabHeight ();
	void layoutTabs ();
	void drawTabs (class UDrawPort& port);
	void tellActivePane (UView* pane, bool onAttach);
};
