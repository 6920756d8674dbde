// UAboutDialog: the window that shows the program's about picture, as the
// splash screen during start-up (with a status line the start-up fills) or
// as the about box the user opens and closes with a click (or Escape, as
// every dialog). It keeps its own style and places itself. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/views/umodaldialog.h"

class UFont;

class UAboutDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UAboutDialog, UModalDialog)

	/** Style bits of the three forms. */
	enum : uint32
	{
		kFramelessStyle = 0x808200,
		kSplashStyle = 0x8802C0,
		kAboutStyle = 0x800280,
		kSplashShown = 0x800000,
	};

	/** With a bitmap the dialog is the picture; without one it is 400 x 200
	 * with the application's title and an empty status line. */
	UAboutDialog (bool splash, IController* controller, UBitmap* bitmap, bool framed);

	bool isSplash () const { return splash; }
	/** The view that start-up status texts go to (not counted: a subview). */
	void setStatusLabel (UView* label) { statusLabel = label; }
	UView* getStatusLabel () const { return statusLabel; }
	/** Shows the text in the status line at once, also before the main loop
	 * runs; nothing without a status line. */
	void setStatusText (const char16* text);
	/** A label with the text, fitted to it, in the rectangle. */
	UView* addLabel (const URect& rect, const char16* text, const UFont& font, int32 flags);
	/** addLabel in the client area moved in by dx at the left (flag 1) and
	 * right (2), by dy at the top (0x10) and bottom (0x20). */
	UView* addLabelInset (const char16* text, const UFont& font, int32 flags, int32 dx, int32 dy);
	/** Gives the picture a new bitmap; a new size resizes and centres the
	 * dialog. False without a picture. */
	bool setImage (UBitmap* bitmap);
	/** A splash opens without a modal loop and draws at once; an about box
	 * runs modally. */
	void show ();

	/** An about box closes on a click its views do not take; a splash screen
	 * ignores clicks. */
	bool onMouseDown (const UPoint& where) override;
	/** A splash screen takes no dialog keys (Escape does not close it). */
	bool onKeyDown (const UKeyCode& key) override;

private:
	bool splash;
	UView* statusLabel = nullptr;

	void placeOnScreen ();
};
