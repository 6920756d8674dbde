// UScheme, first cut: the process-wide scheme pointers (default, current,
// override, system, dialog) and the two initialisations the application
// runs at start-up; the built-in size metrics and fonts, the standard
// controls the scheme makes (text and help buttons so far; the scroll bar
// and the rest come with the controls), and plain drawings of the scroll
// view frame, the outline and the frame elements. Colour tables, brushes,
// skin overrides and the themed look come with the scheme work of the
// graphics resources, which extends this class.
#pragma once

#include "objects/cmobject.h"

class UBrush;
class UColor;
class UControl;
class UDrawPort;
class UFont;
class URect;
class UValue;

class UScheme : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UScheme, CmObject)

	UScheme () = default;
	UScheme (const UScheme& other) = default;
	/** Leaves the skins' scheme registry (it keeps no reference). */
	~UScheme () override;

	/** Fills the default colour table. */
	virtual void initDefaultColors () {}
	/** Fills the default font table. */
	virtual void initDefaultFonts () {}
	/** The scheme's colour of that name; false when it has none (the first
	 * cut has no colour table). */
	virtual bool findColor (const char* name, UColor& color) { return false; }
	/** The brush of a colour index (17 "windowback", 22 "workarea", ...); null
	 * while the scheme has no brush table. No reference is added. */
	virtual UBrush* getBrush (int32 index) { return nullptr; }

	/** Size metrics by index: 0 "margin", 1 "buttonheight", 2 "buttonwidth",
	 * ... 6 "scrollbarwidth", 7 "listrowheight", 15 "columnheaderheight",
	 * 19 "dlg.inset", 20 "dlg.btn.inset.h", 21 "dlg.btn.inset.v",
	 * 22 "dlg.btn.spacing", 23 "dlg.btn.sizer.inset"; 0 for other indexes. */
	virtual int32 getSize (int32 index);
	/** The font of an index (0 "message", 1 "label", ... 13 "column"); font
	 * 0 for other indexes. */
	virtual void getFont (int32 index, UFont& font);
	/** A new standard control of a kind (the caller's reference): 0 a text
	 * button with the text as its title, 1 a help button with the text as
	 * its topic; null for the other kinds so far (4, the scroll bar, among
	 * them). */
	virtual UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char8* text);
	/** The 2-pixel border of a scroll view, told whether a bar corner
	 * exists. */
	virtual void drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner);
	/** A 1-pixel outline. */
	virtual void drawOutline (UDrawPort& port, const URect& rect);
	/** A frame element of a kind (0 work area, 2 dialog frame, 3 group
	 * frame with its title, 14 inactive top tab, 17 separator, 18 menu
	 * arrow; other kinds a plain frame) in the port's brush and pen. */
	virtual void drawFrameElement (UDrawPort& port, int32 kind, const URect& rect, const char16* title);

	/** The process-wide schemes; each pointer holds one reference. Main thread. */
	static UScheme* getDefault () { return defaultScheme; }
	static UScheme* getCurrent () { return currentScheme; }
	static UScheme* getOverride () { return overrideScheme; }
	static UScheme* getSystem () { return systemScheme; }
	/** The scheme of dialogs; null until the application sets one. */
	static UScheme* getDialog () { return dialogScheme; }
	/** Each setter adds a reference to the new scheme and releases the old. */
	static void setDefault (UScheme* scheme) { replace (defaultScheme, scheme); }
	static void setCurrent (UScheme* scheme) { replace (currentScheme, scheme); }
	static void setOverride (UScheme* scheme) { replace (overrideScheme, scheme); }
	static void setSystem (UScheme* scheme) { replace (systemScheme, scheme); }
	static void setDialog (UScheme* scheme) { replace (dialogScheme, scheme); }
	/** Releases all five and clears the pointers (the controller's end). */
	static void releaseAll ();

private:
	static UScheme* defaultScheme;
	static UScheme* currentScheme;
	static UScheme* overrideScheme;
	static UScheme* systemScheme;
	static UScheme* dialogScheme;

	static void replace (UScheme*& slot, UScheme* scheme);
};

/** The process-wide delegating scheme: the scheme of views without parent.
 * It forwards every question to the current scheme (none: the base
 * answers). A static object, never counted down to zero. Main thread. */
class UDelegatingScheme : public UScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDelegatingScheme, UScheme)

	static UDelegatingScheme* current ();

	bool findColor (const char* name, UColor& color) override;
	UBrush* getBrush (int32 index) override;
	int32 getSize (int32 index) override;
	void getFont (int32 index, UFont& font) override;
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char8* text) override;
	void drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner) override;
	void drawOutline (UDrawPort& port, const URect& rect) override;
	void drawFrameElement (UDrawPort& port, int32 kind, const URect& rect, const char16* title) override;
	/** Messages go to the current scheme ("styleDialogButtonsOnContent"). */
	int32 handleMessage (FMessage* message) override;

private:
	/** The current scheme when there is one other than this. */
	UScheme* target () const;
};
