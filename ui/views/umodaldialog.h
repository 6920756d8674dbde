// UModalDialog: the window kind of dialogs (window type 2). It keeps a
// default control (the button Return presses and that is drawn as the
// default), gives its buttons Command-key shortcuts from their titles when it
// opens (Ctrl plays Command here), closes on Escape, Command-period and
// Command-W, and takes the dialog scheme and the scheme's dialog background.
//
// UStandardDialog: a content view wrapped into a dialog with the standard
// button row ("OK", "Cancel"), which remembers whether it was confirmed.
// runStandardDialog and runTemplateDialog build one, run it modally and
// answer whether it was confirmed (or has no cancel button).
//
// Life: a dialog run by those calls belongs to the call: runModal holds it,
// closing gives up the creator's reference and the call's own reference
// goes when it returns.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"

class UControl;

/** Accepts a control that carries the default-control mark
 * ("StdDefControl"). */
class UStdDefaultControlFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override;
};

/** Accepts a control that can be a dialog's default control (text
 * buttons). */
class UCanDefaultFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override;
};

class UModalDialog : public UWindow
{
public:
	// Windows are not copied (a window's platform binding and owned-window
	// list belong to it alone): no clone.
	DECLARE_ABSTRACT_CMCLASS (UModalDialog, UWindow)

	/** The bits every dialog adds to its style: the dialog bit, focus
	 * navigation, frame, title, menu and close button. */
	static constexpr uint32 kDialogBits = 0x804F0;

	/** An empty window without default control. */
	UModalDialog ();
	/** A window of the style plus kDialogBits, centred on its first open
	 * unless a remembered place exists. */
	UModalDialog (const URect& size, uint32 style, const char16* title);
	/** Releases the default control; messages posted to the dialog go. */
	~UModalDialog () override;

	int32 getWindowType () const override { return kModalDialog; }

	/** The control Return presses (borrowed), or null. */
	UControl* getDefaultControl () const { return defaultControl; }
	/** The previous one loses the default look and its reference; the new one
	 * is kept with a reference and drawn as the default. */
	void setDefaultControl (UControl* control);

	/** Adds the standard button row ("OK" and, unless cancelTag is -2,
	 * "Cancel") below the content (or on it when the scheme asks), aligned to
	 * the right, with a help button at its left for a help identifier;
	 * firstButtonOffset (optional) gets the first button's position in
	 * dialog coordinates. */
	void buildStandardLayout (int32 okTag, int32 cancelTag, const char8* helpIdentifier,
	                          UPoint* firstButtonOffset = nullptr);

	/** Gives the buttons their shortcuts, chooses the default control when
	 * none is set, opens, and, when there is no initial focus view, focuses
	 * the first text field (its Return then presses the default button,
	 * kDialogTakesReturn), else the default control. */
	bool open () override;
	/** Return and Enter press the default control; F1 is the window's;
	 * Escape (any modifiers), Command-period and Command-W ask to close; any
	 * other key presses the button of that shortcut, else the window's
	 * handling. */
	bool onKeyDown (const UKeyCode& key) override;
	/** Focus changes move the default look ("OnViewTakeFocus",
	 * "OnViewLooseFocus"); the rest is the window's. */
	int32 handleMessage (FMessage* message) override;
	/** A value's change goes on to the controller when it is a CmObject. */
	void updateFrom (CmObject* sender, int32 message) override;
	UBrush* getBackground () const override;
	UScheme* getDefaultScheme () const override;
	bool canClose () override { return true; }

	/** Gives every control that can be the default a Command-key shortcut:
	 * the first letter of its title not used by an earlier one (titles in
	 * Japanese, Chinese and Korean use their untranslated text). */
	void assignShortcuts ();
	/** The marked control, else the one whose client corner lies lowest,
	 * then farthest right; null without a candidate. */
	UControl* chooseDefaultControl ();

protected:
	UControl* defaultControl = nullptr;

	/** The exact style, no centring: windows that place themselves (the
	 * about box). */
	struct ExactStyle
	{
	};
	UModalDialog (const URect& size, uint32 style, const char16* title, ExactStyle);
};

class UStandardDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UStandardDialog, UModalDialog)

	UStandardDialog () = default;
	/** The content sits at the scheme's dialog margin and follows the dialog
	 * on all sides; the button row comes from buildStandardLayout (OK tag 1,
	 * Cancel tag -1) unless the controller's condition
	 * "skipAddStandardButtons" holds. The dialog cannot become smaller than
	 * it was built. Without a title the content's name is the title. */
	UStandardDialog (UView* content, uint32 style, bool hasCancel, const char16* title, const char8* helpIdentifier,
	                 FUnknown* controller);

	/** True until the dialog was confirmed. */
	bool isCancelled () const { return cancelled; }
	void setCancelled (bool state) { cancelled = state; }

	/** A pressed button's value (greater than 0): tag 1 confirms (unless the
	 * controller refuses "modal apply" with -1) and closes, tag -1 asks to
	 * close. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "modal ok" confirms, "modal cancel" cancels; the rest is the modal
	 * dialog's. */
	int32 handleMessage (FMessage* message) override;
	/** The default control moves to the start of its button row. */
	bool attached (UView* parentView) override;

protected:
	bool cancelled = true;
};

/** Builds a standard dialog around the content (without help identifier),
 * runs it modally; true when it has no cancel button or was confirmed. */
bool runStandardDialog (UView* content, uint32 style, bool hasCancel, const char16* title, FUnknown* controller);

/** What a skin template says about the dialog it describes. */
struct UTemplateDialogOptions
{
	enum Buttons : uint32
	{
		kOk = 0x1,
		kCancel = 0x2,
		kCancelIsDefault = 0x80,
	};
	uint32 buttons = kOk | kCancel;
	String helpIdentifier;
	String title;
	uint32 style = 0;
	URect sizeLimits;       ///< all zeros: none
	String backgroundColor; ///< colour text; empty: none
};

/** Builds the named template's view with the controller through the skin
 * builder (UIServices::buildTemplateView; the given wizard or the
 * process-wide one), wraps it into a standard dialog and runs it modally.
 * False without a skin builder or when the template or its view cannot be
 * built; else true when the dialog has no cancel button or was confirmed. */
bool runTemplateDialog (const char8* templateName, FUnknown* controller, uint32 style, const char16* title,
                        FUnknown* wizard = nullptr, const char8* defaultsName = nullptr, int32 defaultsVersion = 0);
