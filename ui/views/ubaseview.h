// UBaseView: the view that stands for one window content, panel, dialog or
// popup built from a skin template. It carries what a window needs around
// it: the template's name, the window style, size limits, a scheme, a
// background brush and a counted controller, and the template's view-style
// flags. While it is the only content of a window, its size limits go to
// that window too.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

#include <string>

class IController;

class UBaseView : public UView
{
public:
	DECLARE_CMCLASS (UBaseView, UView)

	/** Bits of the base view's own flag word. */
	enum BaseFlags : uint32
	{
		kHasBackground = 0x4,         ///< the background brush is set
		kTakesControllerFocus = 0x8,  ///< "focusController": the controller takes the window's focus
		kAlwaysResizeToContent = 0x10, ///< "alwaysResizeToContent"
		kStrippable = 0x20,           ///< "strippable": a sole subview may stand for the base view
	};

	UBaseView () = default;
	UBaseView (const URect& size, uint64 style, const char16* title);
	/** Same style, limits, flags, scheme, brush and template name; the
	 * controller is not copied. */
	UBaseView (const UBaseView& other);
	~UBaseView () override;

	uint64 getWindowStyle () const { return windowStyle; }
	void setWindowStyle (uint64 style) { windowStyle = style; }

	const std::string& getTemplateName () const { return templateName; }
	void setTemplateName (const char8* name) { templateName = name ? name : ""; }

	uint32 getBaseFlags () const { return baseFlags; }
	bool hasBaseFlag (uint32 bit) const { return (baseFlags & bit) != 0; }
	void setBaseFlag (uint32 bit, bool on) { baseFlags = on ? (baseFlags | bit) : (baseFlags & ~bit); }
	void setTakesControllerFocus (bool on) { setBaseFlag (kTakesControllerFocus, on); }
	bool isStrippable () const { return hasBaseFlag (kStrippable); }

	/** Stores the limits (left, top: minimum width and height; right,
	 * bottom: maximum) and hands them to the own window. */
	void setSizeLimits (const URect& limits);
	const URect& getSizeLimits () const { return sizeLimits; }

	/** The scheme of this view and its subviews (counted; null: the
	 * parent's). */
	void setScheme (UScheme* newScheme);
	UScheme* getScheme () const override;
	/** The background brush (copied; flag kHasBackground). */
	void setBackground (const UBrush& brush);
	UBrush* getBackground () const override;

	/** Replaces the controller and keeps a reference; an object that is
	 * itself a view is not kept (the field stays null). */
	void setController (IController* newController);
	IController* getController () const { return controller; }

	/** The window of which this view is the only subview; null when none. */
	UWindow* getOwnWindow () const;

private:
	std::string templateName;
	uint64 windowStyle = 0;
	uint32 baseFlags = 0;
	URect sizeLimits;
	UScheme* scheme = nullptr;
	UBrush* background = nullptr;
	IController* controller = nullptr;
};
