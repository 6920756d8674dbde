// TTimeControl: the control that shows a time value (a TTimeValueBase: the
// value owns the time and its domain) as a row of fields in the value's
// display format (days, hours, minutes, seconds and milliseconds or frames
// and subframes; bars, beats, sixteenths and ticks; feet and frames;
// samples) and edits it field by field.
//
// The control keeps a broken-down copy of the value (its display record, a
// TTimeComponents) while it is shown or edited and writes it back through
// the value. With the focus it edits: one field is selected (shown inverse);
// typed digits roll into it from the right and move on when the field is
// full; Backspace and Delete cut its last digit; the separators "." "," ":"
// ";" and the arrows move the selection; Up and Down, the wheel and the
// mouse step a field (the value's conversion carries a field that leaves
// its range); "-" toggles the sign where negative times can be; Return or
// Enter applies (a typed bar number alone goes to the start of that bar),
// Esc gives up what was typed. Command-C copies the value's time, Command-V
// pastes a time, a time dropped on it is taken; the keypad plus opens the
// Add Time popup, whose time is added to the value. A double click opens
// the platform text field, whose text goes to the value's parser.
//
// The mouse follows the value boxes' process-wide mouse mode
// (UValueBox::getMouseMode): 0, a press in the top or bottom quarter nudges
// the field under it up or down (at once, after 300 ms, then every 100 ms),
// a press elsewhere selects the field and a drag takes the time along; 1, a
// press steps down, a secondary press up (after 300, 200, 100 ms, then
// every 30 ms); 2, a vertical drag steps once, then every 3 pixels.
//
// Drawing is a fixed grid: every character sits in a cell one digit wide,
// the widths measured once per font (TFontSizeCache), so fields keep their
// places whatever the font and the display never jitters while it runs.
//
// Display-only (0x1000000) it takes no focus, no clicks, no keys, no drops.
// With "auto text" (0x2000000) a value whose integer value is 0 shows the
// translated "Auto". getText answers the value's text.
//
// Threads: main thread only. The selected field index and the open popup are
// process-wide, like the focus (only the focused control edits).
#pragma once

#include "transport/time/ttimecomponents.h"
#include "ui/controls/utextedit.h"

class FControlNode;
class IController;
class UColor;
class UDrawDevice;
class UDrawPort;
class UDragPack;
class UWindow;
class UFont;
class TTimeValueBase;
class TTimeValue;

/** The widths a fixed-grid time display needs of one font: the digit width
 * and, for up to ten separator characters, each one's width. */
struct TTimeMetrics
{
	static constexpr int32 kMaxSeparators = 10;
	double digitWidth = 0;
	int32 separatorCount = 0;
	char16 separators[kMaxSeparators] = {};
	double separatorWidths[kMaxSeparators] = {};
	/** Every separator as wide as a digit: cells need no rounding and a
	 * display draws as one text. */
	bool monospace = false;

	/** The character's width; one not stored counts with the first one's. */
	double separatorWidth (char16 c) const;
};

/** The process-wide cache of time display metrics per font (face, size and
 * style): each font is measured once for the process's life; the shut-down
 * hook "TTimeControl" empties it. Main thread. */
class TFontSizeCache
{
public:
	/** The font's metrics, measured on first use. */
	static void lookup (const UFont& font, TTimeMetrics& metrics);
	static int32 countEntries ();
	static void clear ();
	/** The separator characters of all formats in format order, each once:
	 * ". :;'+". */
	static const char16* separatorCharacters ();
};

/** One field's place in a fixed-grid layout: its cell runs from left to
 * right (for field 0 with the sign's cell, for every other field with its
 * separator at the left); the characters end at right. */
struct TTimeFieldCell
{
	int32 field = 0;
	double left = 0;
	double right = 0;
};

class TTimeControl : public UTextEdit
{
public:
	DECLARE_CMCLASS (TTimeControl, UTextEdit)

	/** Style bits of the time control (beside the text edit's). */
	enum TimeStyle : uint32
	{
		kCloseWindow = 0x200000,  ///< Return, Enter and Esc also close the window
		kDisplayOnly = 0x1000000, ///< no editing, no focus
		kAutoText = 0x2000000,    ///< "Auto" while the value's integer value is 0
		kNoNudgeZones = 0x4000000,
	};
	/** State flags. */
	enum TimeState : uint16
	{
		kPopupChild = 0x1,   ///< the control inside the Add Time popup
		kEditingFields = 0x2, ///< field editing: the selected field shows
		kFreshEntry = 0x4,   ///< editing began on field 0, no other field selected since
		kCancelling = 0x8,   ///< Esc reloads the fields and gives up the focus
	};

	TTimeControl ();
	/** On the value (a TTimeValueBase; any other value leaves the control
	 * without one), right-aligned; it takes the focus unless display-only. */
	TTimeControl (const URect& size, uint32 style, UValue* value, int32 displayWidth = -1);
	/** Fields, typed digits, state and metrics; the copy has no platform
	 * text field. */
	TTimeControl (const TTimeControl& other);

	/** The skin's control class "TimeControl": the value the node names
	 * (none, or one that is not a TTimeValueBase, makes no control), the
	 * node's edit style with "display-only" and "close-window", its
	 * "displaywidth" (-1 when absent), its "just", in the enclosing font of
	 * the skin. */
	static UView* createTimeControl (FControlNode* node, IController* controller);

	bool isDisplayOnly () const { return (getStyle () & kDisplayOnly) != 0; }
	bool isPopupChild () const { return (timeState & kPopupChild) != 0; }
	bool isEditingFields () const { return (timeState & kEditingFields) != 0; }
	uint16 getTimeState () const { return timeState; }
	const TTimeComponents& getFields () const { return fields; }
	int32 getTypedDigits () const { return typedDigits; }

	/** The selected field (process-wide, 0 at start). */
	static int32 getSelectedField ();
	/** Clamped to the fields shown with field 0; a change clears the fresh
	 * entry (unless the new field is 0) and the typed digits. */
	void selectField (int32 index);
	/** Steps one field by delta on the control's fields and applies them to
	 * the value at once (the target hears of it unless this is the popup
	 * child). */
	void stepField (int32 index, int32 delta);
	/** The field under the x position (client coordinates), -1 for none. */
	int32 fieldAt (int32 x);
	/** The fields again from the value (typed digits are dropped). */
	void reloadFields ();

	/** The fields a display draws of the value, in the port's font (made
	 * transparent), without a selection: the marker list's time cells. */
	static void drawTime (UDrawPort& port, const URect& rect, TTimeValueBase* value, uint8 justification);
	/** Places fields first to last of the record in the rectangle: right
	 * (and centred) justification ends the last field at the right edge,
	 * left justification ends it where the fields from 0 on would end.
	 * Answers the number of cells (field order). */
	static int32 layoutFields (const TTimeComponents& fields, const TTimeMetrics& metrics, const URect& rect,
	                           uint8 justification, int32 first, int32 last, TTimeFieldCell* cells);
	/** The text of field i: samples at least four digits, the zero-padded
	 * fields of the format to their digits (the hours too after a day
	 * count), others plain. */
	static void fieldText (const TTimeComponents& fields, int32 i, char8* text, int32 size);
	/** Draws fields first to last on the grid in the text colour; the
	 * selected field (-1 for none) in the selection's text colour on its
	 * cells filled with the selection's ground. */
	static void drawFields (UDrawDevice& port, const URect& rect, const TTimeComponents& fields,
	                        const TTimeMetrics& metrics, uint8 justification, int32 first, int32 last,
	                        int32 selected, const UColor& text, const UColor& selectionGround,
	                        const UColor& selectionText);

	/** The font fields first to last are drawn in, its metrics in metrics:
	 * the given one, or where they reach past the rectangle (a day count
	 * before a negative time), the largest smaller size in which they lie
	 * whole inside it (no smaller than 6): a time is never shown cut. */
	static UFont fittingFont (const UFont& font, const TTimeComponents& fields, const URect& rect,
	                          uint8 justification, int32 first, int32 last, TTimeMetrics& metrics);

	/** The popup open now (the Add Time dialog), or null. */
	static UWindow* getOpenPopup ();

	//--- UTextEdit, UControl, UView
	/** Only a TTimeValueBase (or none) is taken; the fields follow it. */
	void setValue (UValue* newValue) override;
	/** The value's text, or "Auto" (auto text, integer value 0). */
	void getText (String& text) override;
	/** Display-only or a disabled value: no field. */
	bool beginEdit () override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" steps the field under the pointer. */
	int32 handleMessage (FMessage* message) override;
	bool onMouseDown (const UPoint& where) override;
	/** Wants the mouse over every point, so that moves reach onMouseMove
	 * (the nudge cursors). */
	bool onMouseEnter (const UPoint& where) override { return true; }
	bool onMouseMove (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	void setFont (const UFont& newFont) override;
	void draw (const URect& area) override;
	bool isInteractive () const override { return !isDisplayOnly (); }

	/** The typed-digit count a field holds before the next one is selected. */
	static int32 fieldDigits (const TTimeComponents& fields, int32 i);

private:
	TTimeComponents fields;
	int8 typedDigits = 0;
	uint16 timeState = 0;
	TTimeMetrics metrics;
	bool metricsValid = false;
	uint32 lastPressTime = 0;
	Point lastPress {-100000, -100000};
	int32 metricsSize = 0;
	uint16 metricsStyle = 0;
	String metricsFace;

	TTimeValueBase* timeValue () const;
	TTimeValue* plainTimeValue () const;
	bool canEdit () const;
	void computeMetrics (const UFont& font);
	/** The fields' range as drawn now (the edited field included), and the
	 * font it fits in (the metrics follow it). */
	UFont drawnFont (const URect& rect, int32& first, int32& last);
	void applyFields (bool notify);
	/** Whether the fields differ from what the value shows now. */
	bool fieldsEdited () const;
	void endFieldEditing ();
	void giveUpFocus ();
	bool negativePossible () const;
	bool typeIntoField (char16 digit, bool backspace);
	bool commandKey (char16 upper);
	bool virtualKey (const UKeyCode& key);
	/** Whether this press follows the previous one as a double click. */
	bool isSecondPress ();
	void openTextInput ();
	void openAddTime ();
	void trackRepeat (int32 direction, bool clickMode);
	void trackDrag (const UPoint& where);
	void dragTime ();
	void textRect (URect& rect) const;
	bool canAcceptDrop (UDragPack* pack) const;
};
