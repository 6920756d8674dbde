// UDialogController: the controller of a dialog that a skin template
// describes. It owns the dialog's named values (a value container), builds
// the template's view through the skin builder, puts it into a modal dialog
// with the template's standard button row and runs it. Main thread.
#pragma once

#include "ui/controllers/uvaluecontainer.h"

class FTemplateNode;
class UControl;
class UModalDialog;
class UScheme;
class UView;

class UDialogController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDialogController, UValueContainer)

	/** The template name is borrowed (a literal); the scheme (borrowed, may
	 * be null) is the dialog window's. */
	UDialogController (const char8* templateName, UScheme* scheme);
	/** The same template name and scheme; no dialog. */
	UDialogController (const UDialogController& other);
	~UDialogController () override;

	/** Builds the template's view (nothing without a template name or a skin
	 * builder), puts it into a modal dialog of the style, titled with the
	 * title, else the template's title, else windowName, else the template
	 * name (a window's name is its title: nothing replaces a title given);
	 * the template's buttons ("ok", "cancel", "help")
	 * form the standard row (OK 1, Cancel -1); the control of getFocusTag
	 * becomes the default one unless cancel is the default or the row's OK
	 * is (tag 1). Runs it modally. While it runs, the process-wide dialog
	 * scheme (when there is one) overrides the current scheme. */
	virtual void run (uint32 style, const char16* title, const char8* windowName);
	/** Closes the running dialog; nothing without one. */
	void closeDialog ();
	/** True when the last run ended through the standard row's OK. */
	bool wasConfirmed () const { return confirmed; }
	/** The standard row's buttons (values that are not the container's):
	 * OK (1) confirms and closes, Cancel (-1) closes; every other change is
	 * the container's. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The tag of the control that gets the initial focus. */
	virtual int32 getFocusTag () { return 1; }

	/** The template's view through the skin builder (its options filled in), or null. */
	UView* createView (struct UTemplateDialogOptions& options);
	/** The template of the template name in the current skin (borrowed),
	 * or null. */
	FTemplateNode* findTemplate () const;
	/** The first control of the tag among the subviews, depth first; null when none. */
	static UControl* findControl (UView* view, int32 tag);

	const char8* getTemplateName () const { return templateName; }
	/** The dialog while it runs (borrowed), else null. */
	UModalDialog* getDialog () const { return dialog; }

protected:
	/** A template with a help identifier but no OK: the help button alone. */
	static void addHelpButton (UModalDialog* dialog, const char8* helpIdentifier, int32 margin);

	const char8* templateName = nullptr;
	UModalDialog* dialog = nullptr;
	UScheme* scheme = nullptr;
	bool confirmed = false;
};
