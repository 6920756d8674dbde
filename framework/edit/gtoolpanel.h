// The tools of an editor on screen: GToolButton, the switch of one tool in a
// tool bar or the tool popup, whose press on a tool with options (while it
// is on) opens a menu of the options (and "Open as Palette" for tools with
// the palette flag); GToolPanel, the floating palette of one tool's options
// (a radio group of icon switches, six to a row, plus an invisible member
// for "no option"); GToolPopup, the borderless popup with one button per
// tool of an editor (its picture, or its name in words where it has none,
// the buttons then as wide as the widest name) that opens under the pointer, snaps its size to whole
// buttons and remembers its rows per tool count ("GToolPopupDefaults",
// "requiredRowsFor_%d_Tools"; 1000 for a single column).
//
// A chosen tool reaches the edit controller as a posted "Select Tool" with
// "Index" (the tool's position in the controller's tool list), so the
// controller's tool state stays the only one. A tool knows its open panel
// (GTool::openToolPanel, showOptionInPanel) and the two forget each other
// when either goes.
//
// Main thread only.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/upopupwindow.h"
#include "ui/views/uframe.h"

#include <vector>

class GEditController;
class GTool;
class URadioGroup;
class USizeHandle;
class UTimer;

class GToolButton : public UIconSwitch
{
public:
	DECLARE_CMCLASS (GToolButton, UIconSwitch)

	/** Style bit: no option strip at the bottom. */
	static constexpr uint32 kNoOptionStrip = 0x1000000;
	static constexpr int32 kStripHeight = 5;

	GToolButton () = default;
	/** Takes over one reference of the tool and follows it. */
	GToolButton (const URect& rect, UBitmap* bitmap, GTool* tool, uint32 style, UValue* value);
	/** The same tool (a reference of its own). */
	GToolButton (const GToolButton& other);
	~GToolButton () override;

	GTool* getTool () const { return tool; }
	bool hasOptionStrip () const { return !noStrip; }
	/** The option menu's items: the options, then (palette flag) a
	 * separator and "Open as Palette". The caller's reference. */
	UMenu* buildOptionMenu () const;
	/** What choosing the menu item of the flat index does: another option
	 * becomes current (the controller told), "Open as Palette" opens the
	 * panel. */
	void chooseMenuItem (int32 index);

	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	/** The frame less the option strip. */
	void updateClientRect () override;
	/** The width of the tool's name in words (drawn when it has no icon). */
	int32 titleWidth () const;

private:
	GTool* tool = nullptr; ///< counted
	bool noStrip = false;

	bool isOn ();
	CmObject* findController () const;
	void followTool ();
	void drawTitle ();
};

class GToolPanel : public UPanel
{
public:
	DECLARE_ABSTRACT_CMCLASS (GToolPanel, UPanel)

	static constexpr int32 kFirstTag = 1000;
	static constexpr int32 kOptionsPerRow = 6;

	/** The palette of the tool's options (the tool not counted; the
	 * controller not counted but watched, told when an option is chosen
	 * while it is there: controllers and views announce their end). */
	GToolPanel (GTool* tool, CmObject* controller);
	~GToolPanel () override;

	/** The values and switches anew from the tool's options. */
	void rebuild ();
	/** The radio group shows the current option, or (false) none. */
	void showCurrentOption (bool show);
	void setRadioValue (int32 index);
	URadioGroup* getRadioGroup () const { return radioGroup; }
	GTool* getTool () const { return tool; }
	/** The option switches' value of the position (the last one is the
	 * invisible no-option member). */
	UValue* getOptionValue (int32 position) const;
	int32 countOptionValues () const { return int32 (values.size ()); }
	/** The tool goes: the panel forgets it. */
	void forgetTool () { tool = nullptr; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	GTool* tool;           ///< not counted
	GuardPtr<CmObject> controller; ///< not counted; null once it went
	URadioGroup* radioGroup = nullptr; ///< a subview while built
	UValue* groupValue = nullptr;      ///< counted
	std::vector<UValue*> values;       ///< counted, tag 1000 + position

	void clearValues ();
};

class GToolPopup : public UPopupWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (GToolPopup, UPopupWindow)

	static constexpr int32 kSingleColumn = 1000;
	static constexpr int32 kIdleMs = 2000;
	/** Pixels the pointer may tremble from the press and still be a click. */
	static constexpr int32 kDragSlop = 3;
	static constexpr const char8* kSettingsGroup = "GToolPopupDefaults";

	/** Builds, places and opens the popup (made active) with a button per
	 * visible tool of the editor; without an editor it stays empty. The
	 * editor is watched: once it went, a pick selects nothing. */
	GToolPopup (GEditController* editor, bool openedWhilePressed);
	~GToolPopup () override;

	/** Snaps a frame to whole buttons for count tools: the rows the height
	 * holds (at least 1), the columns that go with them, more rows when
	 * they do not cover the count; answers the rows to remember (1000 for
	 * one column). */
	static int32 snapSize (int32 count, const UPoint& button, int32 height, int32& columns, int32& rows);

	int32 countTools () const { return toolCount; }
	int32 getRows () const { return rows; }
	const UPoint& getButtonSize () const { return buttonSize; }
	const FString& getDefaultsKey () const { return defaultsKey; }
	GToolButton* getButton (int32 index) const;

	/** Size changes snap to whole buttons and lay the buttons out. */
	void clientSizeChanged (const URect& oldClient) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	int32 handleMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	GuardPtr<GEditController> editor; ///< not counted; null once it went
	bool openedWhilePressed;
	bool dragged = false;   ///< the pointer left the press's place while held
	UPoint pressPoint;      ///< the press's place on the screen
	int32 rows = 1;
	UTimer* timer = nullptr;
	USizeHandle* sizeHandle = nullptr; ///< a subview
	UPoint buttonSize {25, 25};
	int32 toolCount = 0;
	FString defaultsKey;
	std::vector<GToolButton*> buttons; ///< subviews
	bool snapping = false;

	void layoutButtons ();
	void highlightAt (const UPoint& where);
	void restartTimer ();
	void endTracking ();
};
