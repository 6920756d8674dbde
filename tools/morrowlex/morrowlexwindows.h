// The tool's full-screen windows and the scheme of its dialogs.
//
// MorrowlexDefineWindow freezes the screen and lets the user choose the
// capture rectangle (drag its edges or the whole, or drag a new one open),
// mark areas whose texts stay untranslated (with Ctrl; right click removes),
// nudge the overlays and the rectangle with the wheel, and see a magnifier
// and the rectangle's size. Return keeps the rectangle and, once the window
// went, names and takes the set; Esc empties it and takes nothing. While it
// is open it gets every key first (the tool's key hook).
//
// MorrowlexSlideShowWindow is the base of the viewers: a title bar over a
// scrolling row of images. MorrowlexReviewWindow shows the last set in
// every language, MorrowlexBygoneWindow every recent set with its name and
// renames or trashes a set ("MenuSelect" with tag 1000 or 2000 and the set's
// "Path"). Return and Esc close them; Backspace in the Review window defines
// the set again.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uframe.h"

class Morrowlex;
class UBitmap;
class UFont;
class ULabel;
class URowColumn;

/** Edges of a rectangle near a point (strictly within the tolerance of the
 * edge's line): top 16, bottom 32, left 4, right 8. */
int32 morrowlexEdgesNear (const URect& rect, const UPoint& point, int32 tolerance);
/** The rectangle with inverted sides swapped, at least 16 x 16 (a smaller
 * side grows from its left or top). */
URect morrowlexNormalRect (const URect& rect);
/** A wheel step on the capture rectangle: one pixel whatever the step; a
 * corner of a rectangle above 48 x 48 moves outward, else one edge (top,
 * bottom, left, right), inside it grows or shrinks by 1. False when the
 * point hit nothing. */
bool morrowlexNudgeRect (URect& rect, const UPoint& point, int32 step);

class MorrowlexScheme : public UDelegatingScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (MorrowlexScheme, UDelegatingScheme)

	explicit MorrowlexScheme (UScheme* parent) : UDelegatingScheme (parent) {}
	/** Kind 0 a text button, 2 a platform check box, 3 a platform radio
	 * button; other kinds from the parent. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
	/** Made once over the current scheme, registered as "morrowlex". */
	static void install ();
};

class MorrowlexDefineWindow : public UFullScreenWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (MorrowlexDefineWindow, UFullScreenWindow)

	/** Builds, freezes the screen and opens the window (the desktop holds
	 * it until it closes); null when the tool has a key target already. */
	static MorrowlexDefineWindow* open (Morrowlex* tool);
	~MorrowlexDefineWindow () override;

	void draw (const URect& area) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	int32 handleMessage (FMessage* message) override;
	/** The wheel of handleMessage ("Wheel"); true when something moved. */
	bool wheel (const UPoint& where, int32 axis, int32 step);
	UBitmap* getFrozenImage () const { return frozen.get (); }

private:
	explicit MorrowlexDefineWindow (Morrowlex* tool);
	Morrowlex* tool;
	IPtr<UBitmap> frozen;
	IPtr<UBitmap> magnified;
	bool leaving = false;

	void freeze ();
	void updateMagnifier (const UPoint& where);
	/** The rectangle dragged while the button is down; the end normalised. */
	URect trackRubberBand (const URect& start, int32 mode, const UPoint& anchor);
	void leave (bool keep);
};

class MorrowlexSlideShowWindow : public UFullScreenWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (MorrowlexSlideShowWindow, UFullScreenWindow)

	explicit MorrowlexSlideShowWindow (Morrowlex* tool);
	~MorrowlexSlideShowWindow () override;
	void draw (const URect& area) override;
	bool onKeyDown (const UKeyCode& key) override;
	URowColumn* getRow () const { return row; }
	ULabel* getTitleLabel () const { return title; }

protected:
	Morrowlex* tool;
	URowColumn* row = nullptr;
	ULabel* title = nullptr;

	/** Adds an image of the file (with its name below when named). */
	bool addImage (const std::string& path, const std::u16string* name);
	void finishRow ();
};

class MorrowlexReviewWindow : public MorrowlexSlideShowWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (MorrowlexReviewWindow, MorrowlexSlideShowWindow)

	static MorrowlexReviewWindow* open (Morrowlex* tool);
	bool onKeyDown (const UKeyCode& key) override;

private:
	explicit MorrowlexReviewWindow (Morrowlex* tool);
};

class MorrowlexBygoneWindow : public MorrowlexSlideShowWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (MorrowlexBygoneWindow, MorrowlexSlideShowWindow)

	static MorrowlexBygoneWindow* open (Morrowlex* tool);
	/** The window itself takes no click (it answers false where none of its
	 * shots does); a click on a shot opens the shot's menu. */
	bool onMouseDown (const UPoint& where) override;
	/** "MenuSelect": tag 1000 renames, 2000 trashes the set of "Path". */
	int32 handleMessage (FMessage* message) override;
	void fill ();
	/** The menu of a shot: "Rename..." (1000) and "Move to Trash" (2000). */
	void popupShotMenu (const std::u16string& fileName, const UPoint& where);

private:
	explicit MorrowlexBygoneWindow (Morrowlex* tool);
	std::u16string menuShot;
};
