// Plain window classes for dialog-like and document windows.
//
// UDialog: a document-kind window (type 0) with focus navigation and the
// dialog bit; messages it leaves unhandled go to its owner window (never
// "ContextMenu", never the desktop); its default scheme is the process-wide
// dialog scheme. UDocWindow: the document window base views open as type 1;
// an empty frame becomes (50, 50, 500, 400).
//
// Main thread only. Windows are not cloned (a copy would share its platform
// binding), so neither class has a clone.
#pragma once

#include "ui/desktop/uwindow.h"

class UDialog : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDialog, UWindow)

	/** Focus navigation and the dialog bit (0x80400) on top of the style. */
	static constexpr uint32 kAddedStyle = kFocusNavigation | kDialogBit;

	UDialog () = default;
	UDialog (const URect& size, uint32 style, const char16* title) : UWindow (size, style | kAddedStyle, title) {}

	int32 getWindowType () const override { return kDocumentWindow; }
	int32 handleMessage (FMessage* message) override;
	/** The process-wide dialog scheme (UScheme::getDialog), else the
	 * window's default. */
	UScheme* getDefaultScheme () const override;
};

class UDocWindow : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDocWindow, UWindow)

	UDocWindow () = default;
	UDocWindow (const URect& size, uint32 style, const char16* title);

	int32 getWindowType () const override { return kDocumentWindow; }
};
