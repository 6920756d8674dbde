// The status line's fields: a title and a value text side by side with a
// thin divider after them, the texts in the warning colour while a second
// ("worry") value is on, the field as wide as its texts (the skin's control
// class "status-view-item": name the value, "title" the title, "worry" the
// worry value, "style" the words "expand-only", "raster-width" and
// "shorten-middle"). Our skin's "ArrangeStatusView" shows the project's
// record time, record format, frame rate, pan law, the event colour and the
// record folder (a click opens the folder), which takes the rest of the line
// and shortens its path in the middle to fit, the whole path its tooltip.
// A field with a drop rank (the skin attribute "drop", 1 dropped first)
// leaves a line too narrow to hold every field with the record folder's
// least: the folder field (the one taking the rest) hides such fields,
// lowest rank first, and shows them again as the line widens.
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/translation/translationregistries.h"

#include <string>

class FControlNode;
class IController;
class UDrawPort;

class PStatusLineItem : public UControl, public ILanguageDependent
{
public:
	enum Styles : uint32
	{
		kExpandOnly = 0x1,  ///< never shrinks
		kRasterWidth = 0x2, ///< the wanted width grows by its remainder modulo the raster
		kShortenMiddle = 0x4, ///< the value follows the title, cut in the middle to fit the field
	};

	/** The value shown and the worry value (a reference on each, the item
	 * their dependent; the worry value may be null). */
	PStatusLineItem (const URect& rect, const char16* title, UValue* value, UValue* worryValue, uint32 style);
	~PStatusLineItem () override;

	/** The value's change fits the width, the worry value's the colours. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" is ignored (0). */
	int32 handleMessage (FMessage* message) override;
	/** A click performs the item's command (its skin attributes
	 * "commandCategory" and "commandName") when the program knows it. */
	bool onMouseDown (const UPoint& where) override;
	void setCommand (const char8* category, const char8* name);
	void draw (const URect& area) override;
	void languageChanged () override { fitWidth (); }

	/** The texts' width plus three margins, by the style's rules. */
	virtual void fitWidth ();
	/** The value's text at the right of the client rectangle. */
	virtual void drawValue (UDrawPort& port, const URect& client, const URect& area);
	/** The width an item of the style takes for the wanted width: with
	 * "raster-width" the wanted width plus its remainder modulo the raster;
	 * with "expand-only" the current width when that is enough. */
	static int32 widthFor (int32 wanted, int32 current, uint32 style, int32 raster);
	/** The width the texts want (before the style's rules). */
	virtual int32 wantedWidth () const;
	bool isWorrying () const;
	/** The value as drawn in a field of the width: whole when it fits (or
	 * without "shorten-middle"), else cut in the middle with "...". */
	String shownValue (int32 width) const;
	/** The whole value while the field shows it shortened, else the
	 * control's tooltip (the window controller's answer, the command's tip
	 * or the skin's). The tooltip handler asks with the point. The field
	 * taking the rest of the line adds a line naming the fields the line is
	 * too narrow for, so a dropped field is never gone without a word. */
	void getTooltip (String& text, const UPoint& where) override;
	void getTooltip (String& text) const override;
	const UFont& getTitleFont () const { return titleFont; }
	const UFont& getValueFont () const { return valueFont; }

	/** Fields with a drop rank are dropped first (1 before 2); 0 never. */
	void setDropRank (int32 rank) { dropRank = rank; }
	int32 getDropRank () const { return dropRank; }
	/** Hidden, 0 pixels wide, as the line is too narrow for it. */
	bool isDropped () const { return dropped; }
	/** The titles of the fields dropped from the line this field lies in,
	 * in the line's order, comma-separated; empty when none is. */
	String droppedTitles () const;
	/** The least width of the field taking the rest of the line: its
	 * title, three margins and room for a path shortened in the middle
	 * (at most its whole value). */
	int32 leastRestWidth () const;
	/** Lays out the line the field taking the rest lies in: ranked fields
	 * are dropped, lowest rank first, while the others and the rest's
	 * least do not fit the line's width; the others are shown at their
	 * widths side by side and the rest takes what is left. */
	static void fitLine (UView* line, PStatusLineItem* rest);
	/** The field taking the rest fits its line at each new width. */
	void clientSizeChanged (const URect& oldClient) override;

	/** The factory of the control class "status-view-item". */
	static UView* create (FControlNode* node, IController* controller);
	/** The skin sizes (margin, divider inset, raster), read once; default 10. */
	static int32 skinSize (const char8* name);

private:
	UFont titleFont;
	UFont valueFont;
	UPen dividerPen;
	UValue* worryValue = nullptr; ///< one reference
	std::string commandCategory;
	std::string commandName;
	int32 dropRank = 0;
	bool dropped = false;

	void applyColors ();
	/** The width fitWidth gives the field while it is shown. */
	int32 shownWidth () const;
	String valueText () const;
};

/** A status line field whose value is a view of its own (the skin's
 * template named by the item's property "customView", "customWidth" wide,
 * 100 by default, and "statusview.h" high) at the right of its title. */
class PStatusLineCustomItem : public PStatusLineItem
{
public:
	/** The view (may be null) becomes the item's child at its right edge,
	 * keeping its size. */
	PStatusLineCustomItem (const URect& rect, const char16* title, UView* customView, uint32 style);

	UView* getCustomView () const { return customView; }
	/** The title, three margins and the view's width. */
	int32 wantedWidth () const override;
	void fitWidth () override;
	/** The view, not a value text. */
	void drawValue (UDrawPort& port, const URect& client, const URect& area) override;

private:
	UView* customView = nullptr; ///< a child
	void placeCustomView ();
};
