// UTextView: a view that draws a multi-line text (alert messages, the lines
// of progress dialogs, explanations, the skin's "textview") through the
// formatted-text layout (UFormatString): aligned by the low byte of its
// flags, shortened to its width with "fit-string", sized to the text with
// "auto-size" (wrapping at the maximum width when there is one, never below
// the construction size), following the text form of a bound value. With
// "edit" its context menu offers "Copy" and a click edits the text in a
// UTextEditorDialog; the edited text is shown, a bound value is not changed.
//
// The text is the view's name. Main thread only.
#pragma once

#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

class UValue;

class UTextView : public UView
{
public:
	DECLARE_CMCLASS (UTextView, UView)

	/** Flags: the alignment byte (skin "just") and the style words. */
	enum Flags : int32
	{
		kLeft = 0x1,
		kRight = 0x2,
		kTop = 0x10,
		kBottom = 0x20,
		kWordWrap = 0x40,
		kEdit = 0x1000,
		kFitString = 0x2000,
		kAutoSize = 0x4000,
	};

	UTextView ();
	/** With a value the text is its text form at once and the view follows
	 * it (a reference of its own); the rectangle's size is the least size;
	 * maxWidth 0 or less: no wrap width. With "auto-size" sized at once. */
	UTextView (const URect& size, const char16* text, int32 flags, UValue* value = nullptr, int32 maxWidth = -1);
	/** Its own reference to the same value, and a dependent of it. */
	UTextView (const UTextView& other);
	~UTextView () override;

	int32 getFlags () const { return flags; }
	UValue* getValue () const { return value; }
	const UFont& getFont () const { return font; }
	/** Copies the font; with "auto-size" sizes to the text. */
	virtual void setFont (const UFont& newFont);
	int32 getMaxWidth () const { return maxWidth; }

	/** A different text is stored and redrawn; an equal one changes nothing. */
	void setName (const char16* text) override;
	/** The value's change (message 1) shows its text form; the value going
	 * leaves the view without one. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** With "edit": "ContextMenu" appends "Copy" (2), "MenuSelect" with tag
	 * 1 puts the text on the clipboard (1). Nothing otherwise. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	/** With "edit": the text in a modal editor dialog; the click is taken. */
	bool onMouseDown (const UPoint& where) override;
	/** The widest line and the lines' height (wrapped at the maximum width
	 * when the text is wider), at least the least size; applied through
	 * the parent's layout. */
	virtual void sizeToContent ();
	/** Redraws what the new size moves; with "auto-size" a new width takes
	 * the height the text needs at it. */
	void clientSizeChanged (const URect& oldClient) override;

private:
	int32 flags = 0;
	UFont font;
	UValue* value = nullptr;
	int32 minWidth = 0;
	int32 minHeight = 0;
	int32 maxWidth = -1;

	void holdValue (UValue* newValue);
	void applyFrame (const URect& next);
	void measure (int32 wrapWidth, int32& width, int32& height) const;
};
