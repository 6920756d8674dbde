#include "ui/controllers/udialogcontroller.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UDialogController, &UValueContainer::metaClass, 0);

namespace
{

// The scheme size of the layout's margin (the buttons' sizes are the
// scheme's dialog button sizes).
constexpr int32 kControllerMarginSize = 0;
constexpr uint32 kSizableStyle = 0x1;
constexpr uint32 kFollowAllSides = 0xF00;

} // namespace

UDialogController::UDialogController (const char8* templateName, UScheme* scheme)
: templateName (templateName), scheme (scheme)
{
}

UDialogController::UDialogController (const UDialogController& other)
: UValueContainer (other), templateName (other.templateName), scheme (other.scheme)
{
}

UDialogController::~UDialogController () = default;

UView* UDialogController::createView (UTemplateDialogOptions& options)
{
	auto& build = uiServices ().buildTemplateView;
	if (!build || !templateName)
		return nullptr;
	return build (templateName, static_cast<IController*> (this), nullptr, options);
}

FTemplateNode* UDialogController::findTemplate () const
{
	UIDescription* description = templateName ? UIWizard::current ().getDescription () : nullptr;
	return description ? description->findTemplate (templateName) : nullptr;
}

UControl* UDialogController::findControl (UView* view, int32 tag)
{
	if (!view)
		return nullptr;
	for (int32 i = 0; i < view->countChildren (); i++)
	{
		UView* child = view->getChildAt (i);
		if (child->isTypeOf ("UControl", true) && static_cast<UControl*> (child)->getTag () == tag)
			return static_cast<UControl*> (child);
		if (child->countChildren () > 0)
			if (UControl* found = findControl (child, tag))
				return found;
	}
	return nullptr;
}

void UDialogController::run (uint32 style, const char16* title, const char8* windowName)
{
	if (!templateName)
	{
		dialog = nullptr;
		return;
	}
	confirmed = false;
	// The process-wide dialog scheme overrides the current one for the run.
	USchemeOverrideScope schemeOverride (UScheme::getDialog ());
	UTemplateDialogOptions options;
	UView* view = createView (options);

	// A window's name is its title: the window name (else the template's)
	// stands in only for a title neither the call nor the template gives,
	// so "Process Bars" never turns into "InsertDeleteBarsDialog".
	String dialogTitle (title ? title : u"");
	if (dialogTitle.isEmpty ())
		dialogTitle = options.title;
	if (dialogTitle.isEmpty ())
		dialogTitle.assign (windowName && *windowName ? windowName : templateName);
	// As every dialog run by a call: runModal holds it while it runs, and the
	// call's reference goes when the run returns.
	auto held = adoptPtr (new UModalDialog (URect (), style, dialogTitle.text16 ()));
	UModalDialog* running = held.get ();
	dialog = running;
	running->setController (static_cast<IController*> (this));
	if (scheme)
		running->setScheme (scheme);
	UScheme* dialogScheme = running->getScheme ();
	const int32 margin = dialogScheme ? dialogScheme->getSize (kControllerMarginSize) : 8;

	if (view)
	{
		running->addView (view);
		running->sizeToFit (margin, margin);
		view->setSizeMode (kFollowAllSides);
		if (style & kSizableStyle)
		{
			URect limits;
			running->getSizeLimits (limits);
			limits.left = view->getWidth ();
			limits.top = view->getHeight ();
			running->setSizeLimits (limits);
		}
	}

	const bool ok = (options.buttons & UTemplateDialogOptions::kOk) != 0;
	const bool cancel = (options.buttons & UTemplateDialogOptions::kCancel) != 0;
	const bool help = hasHelpButtons (options.helpIdentifier.text8 ());
	const int32 buttons = (ok ? 1 : 0) + (cancel ? 1 : 0) + (help ? 1 : 0);
	if (buttons > 0)
	{
		const int32 width = UScheme::dialogButtonWidth (dialogScheme);
		const int32 height = UScheme::dialogButtonHeight (dialogScheme);
		UPoint size;
		running->getSize (size);
		size.x = std::max (size.x, buttons * width + (buttons + 1) * margin);
		size.y += height + 2 * margin;
		running->setSize (size);
	}
	if (ok)
		running->buildStandardLayout (1, cancel ? -1 : -2, help ? options.helpIdentifier.text8 () : nullptr);
	else if (help)
		addHelpButton (running, options.helpIdentifier.text8 (), margin);

	const int32 focusTag = getFocusTag ();
	const bool noInitialControl =
	    (options.buttons & UTemplateDialogOptions::kCancelIsDefault) != 0 || (ok && focusTag == 1);
	if (!noInitialControl)
		if (UControl* control = findControl (view, focusTag))
			running->setDefaultControl (control);

	running->runModal ();
	dialog = nullptr;
}

void UDialogController::addHelpButton (UModalDialog* dialog, const char8* helpIdentifier, int32 margin)
{
	// Without OK there is no standard row: the help button alone sits in the
	// room the run added at the bottom left.
	UScheme* dialogScheme = dialog->getScheme ();
	const int32 width = UScheme::dialogButtonWidth (dialogScheme);
	const int32 height = UScheme::dialogButtonHeight (dialogScheme);
	const int32 bottom = dialog->getHeight () - margin;
	URect rect (margin, bottom - height, margin + width, bottom);
	UControl* button = dialogScheme ? dialogScheme->createControl (1, rect, 0, nullptr, String (helpIdentifier).text16 ()) : nullptr;
	if (!button)
		button = new UHelpButton (rect, helpIdentifier);
	button->setFrame (rect, false);
	button->setSizeMode (UView::kAttachLeft | UView::kAttachBottom);
	dialog->addView (button);
}

void UDialogController::updateFrom (CmObject* sender, int32 message)
{
	if (dialog && sender && sender->isTypeOf ("UValue", true) && indexOfValue (static_cast<UValue*> (sender)) < 0)
	{
		auto* button = static_cast<UValue*> (sender);
		if (button->getValue () > 0 && (button->getTag () == 1 || button->getTag () == -1))
		{
			confirmed = button->getTag () == 1;
			closeDialog ();
			return;
		}
	}
	UValueContainer::updateFrom (sender, message);
}

void UDialogController::closeDialog ()
{
	// Ends the modal run (hiding alone would leave the loop running).
	if (dialog)
		dialog->doClose ();
}
