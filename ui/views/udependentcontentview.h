// UDependentContentView: a view whose content is a skin template built
// again whenever a value changes (message 1). The template is built with
// the view's controller, or that controller's sub-controller of a name;
// without a controller (or sub-controller) the view shows nothing and
// shrinks to zero size. With kSizeByContent the view grows or shrinks by
// the change of the content's size; with kFillContent the content takes
// the view's client rectangle; otherwise the view fits its content.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/views/uview.h"

class IController;
class UIWizard;
class UValue;

class UDependentContentView : public UView
{
public:
	DECLARE_CMCLASS (UDependentContentView, UView)

	enum ContentFlags : int32
	{
		kSizeByContent = 1, ///< "sizewindow"
		kFillContent = 2,   ///< "sizechild"
	};

	UDependentContentView ();
	/** Watches the value (one reference) and builds the content at once;
	 * the controller is borrowed; the wizard builds the template (null: the
	 * current one). */
	UDependentContentView (const URect& frame, UValue* value, const char8* templateName, IController* controller,
	                       const char8* subControllerName = nullptr, UIWizard* wizard = nullptr, int32 flags = 0);
	/** Wraps an existing view (the caller's reference) as the first
	 * content: its frame, controller (of a base view) and name (the
	 * template) become the view's; it moves to (0, 0) and takes size mode
	 * 0xF00, the new view taking over its size mode. */
	UDependentContentView (UView* view, UValue* value, int32 flags);
	/** Own references to the value; no content (it is built again). */
	UDependentContentView (const UDependentContentView& other);
	~UDependentContentView () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** Builds the template again (a new content view replaces the old). */
	void rebuild ();

	UView* getContent () const { return content; }
	UValue* getValue () const { return value; }

private:
	int32 contentFlags = 0;
	UValue* value = nullptr;
	IController* controller = nullptr;
	String subControllerName;
	String templateName;
	UView* content = nullptr;
	UIWizard* wizard = nullptr;

	void watch (UValue* newValue);
};
