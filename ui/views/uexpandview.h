// UExpandView: a collapsible section of a header of fixed extent and a
// content view below it (vertical) or to its right. The content is built
// from a skin template (with the section's controller) when the section
// opens and dropped when it closes, unless it was given in code or the
// section keeps it (0x4). Opening and closing are animated over 250 ms
// along the axis (sigmoid value animations, owner the section) while the UI
// controller's animation switch is on, and keep the keyboard focus on the
// same index path inside the section. Sections inside one group container
// (the nearest ancestor answering "UExpandViewAware" with 1) form a group:
// a plain click on a header opens one and closes the others, option sets
// them all, command changes only the one. The open state follows an on/off
// value; the parent hears "expandStateChanged" after every change.
//
// setExpanded (open) changes this section at once (racks use it);
// setExpanded (open, group, openOthers), toggle and the value's changes
// animate when they may. An extent value, when set, gives the content's
// extent along the axis; its changes reopen an open section to the new
// extent. While a section opens, a curtain (a picture of the content at its
// opened size, taken as the opening starts) is drawn over the growing
// content, so the content shows at its final layout instead of squeezed; it
// goes when the opening ends, a closing or a new opening starts, or with the
// section.
//
// Main thread only.
#pragma once

#include "ui/views/uanimator.h"
#include "ui/views/uview.h"

#include <string>
#include <vector>

class IController;
class UCurtainView;
class UValue;
class UExpandView;

/** Records the focus view's index path inside a section and puts the focus
 * back on the same path (or the nearest existing view on it). */
class FocusIndexPathRestorer
{
public:
	explicit FocusIndexPathRestorer (UView* section);
	/** Gives the focus to the view at the path; nothing for an empty path. */
	void restore ();
	bool isEmpty () const { return path.empty (); }

private:
	UView* section;
	std::vector<int32> path;
};

class UExpandView : public UView, public IValueAnimationTarget
{
public:
	DECLARE_CMCLASS (UExpandView, UView)

	enum Flags : int32
	{
		kVertical = 0x1,        ///< the content lies below the header; else to its right
		kOpenOnAttach = 0x2,    ///< opened when attached (value on, or no value)
		kKeepContent = 0x4,     ///< closing keeps the content
		kHeaderClicks = 0x8,    ///< a click into the header area toggles
		kReplacesHeader = 0x10, ///< the content starts at the origin and replaces the header
		kNoAnimation = 0x20,
		kAlwaysOpen = 0x80,     ///< opened when attached and never closed
		kNoScrollIntoView = 0x100,
	};
	static constexpr uint32 kAnimationMs = 250;

	UExpandView () = default;
	/** The header extent is the frame's extent along the axis. The value
	 * (counted when given) follows the open state and opens or closes the
	 * section when it changes. */
	UExpandView (const URect& frame, int32 flags, const char16* title, const char8* identifier, UValue* value = nullptr);
	/** A section of templates: the header (may be empty) and the content,
	 * built with the controller (counted). */
	UExpandView (const URect& frame, int32 flags, const char16* title, const char8* headerTemplate,
	             const char8* contentTemplate, IController* controller, UValue* value, const char8* identifier);
	/** Shares the value and the controller; starts closed without content. */
	UExpandView (const UExpandView& other);
	~UExpandView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	/** The name by which containers find and store the section. */
	const String& getStorageName () const { return identifier; }
	/** Takes over the caller's reference; the content is shown while the
	 * section is expanded and kept while it is closed. */
	void setContentView (UView* content);
	UView* getContentView () const { return content; }
	UView* getHeaderView () const { return headerView; }
	/** The content's extent along the axis in pixels (counted; null: the
	 * content's own). */
	void setExtentValue (UValue* newValue);
	UValue* getExtentValue () const { return extentValue; }
	/** The rectangle's bottom (vertical) or right edge at its top or left
	 * plus the extent value (at least 0); nothing without one. */
	void addExtentValue (URect& r) const;
	int32 getHeaderExtent () const { return headerExtent; }
	bool isExpanded () const { return expanded; }
	bool isCollapsing () const { return collapsing; }

	/** Opens or closes this section at once; the value follows (with
	 * notification) and the parent hears "expandStateChanged". Whether the
	 * state changed. */
	bool setExpanded (bool open);
	/** Without group: expand or collapse this section (animated when it
	 * may). With group: every section of the group container opens when it
	 * is this one and open is set, or another one and openOthers is set,
	 * and closes otherwise; false without group container. */
	bool setExpanded (bool open, bool group, bool openOthers);
	bool setExpandedDirect (bool open) { return open ? expand (false) : collapse (false); }
	/** The click rule: command only this section, option the whole group,
	 * else opening closes the others and closing closes this one. */
	void toggle (bool open);
	/** False while not visible or animating, or without content to show. */
	bool expand (bool immediate);
	/** False while not visible, closing, always open or without content. */
	bool collapse (bool immediate);

	/** The nearest ancestor that answers "UExpandViewAware" as handled. */
	UView* findGroup () const;
	/** The sections inside the container (the group container when null),
	 * through all levels, in order; whether there is more than one. */
	bool hasSiblings (std::vector<UExpandView*>& out, UView* container = nullptr) const;

	bool setAnimatedValue (int32 tag, double value) override;
	/** The view, then the curtain's picture over its frame while opening. */
	void draw (const URect& area) override;
	/** The curtain while an opening runs with a picture, else null. */
	UCurtainView* getCurtain () const;
	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	int32 flags = kVertical;
	bool expanded = false;
	bool collapsing = false;
	bool remeasure = false;
	int32 headerExtent = 0;
	int32 targetExtent = 0;
	String identifier;
	std::string headerTemplate;
	std::string contentTemplate;
	UView* headerView = nullptr;
	UView* content = nullptr;
	IController* controller = nullptr;
	UValue* value = nullptr;
	UValue* extentValue = nullptr;
	FocusIndexPathRestorer* focusRestorer = nullptr;
	UCurtainView* curtain = nullptr; ///< owned, not in the view tree

	/** Takes the picture of the content at r (nothing for an empty r). */
	void takeCurtain (const URect& r);
	void dropCurtain ();

	bool vertical () const { return (flags & kVertical) != 0; }
	int32 extentOf (const URect& r) const { return vertical () ? r.getHeight () : r.getWidth (); }
	void setExtent (URect& r, int32 extent) const;
	/** Unless 0x100: inside a scroll view, the section at its opened size
	 * (the content at r) is scrolled into view when it does not lie inside
	 * the scroll view's frame. */
	void scrollOpeningIntoView (const URect& r, bool animated);
	/** The section's extent along the axis becomes the given one. */
	void fitExtent (int32 extent);
	/** The section fits around its subviews along the axis. */
	void fitAlongAxis ();
	UView* buildTemplate (const std::string& name);
	void buildHeaderView ();
	void addContentToTree ();
	URect contentRect () const;
	void finishClosing ();
	void endFocusRestore ();
	void stateChanged ();
	bool animationsAllowed (bool immediate) const;
};
