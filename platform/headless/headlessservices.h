// The headless platform's services (ui/platform/iplatformservices.h): the
// clipboard in memory, cursors as tokens that remember what they stand for,
// system drags and opened links recorded, system icons as small bitmaps.
// Tests read and script them here and call reset when they end.
#pragma once

#include "core/rect.h"

#include <functional>
#include <string>
#include <vector>

class CmObject;
class IDataSource;
class UControl;
class UMenu;
class UMenuItem;
class UTextEdit;
class UView;
class UWindow;

namespace HeadlessServices {

/** What the current mouse cursor stands for: "kind:N" for a standard cursor,
 * "mask:X,Y" or "bitmap:X,Y" (hot spot) for made ones; empty before any. */
const std::string& getCurrentCursor ();
/** Whether the mouse pointer is shown. */
bool isCursorShown ();
/** How many times a cursor was made current. */
int32 countCursorSets ();

/** One recorded system drag. */
struct RecordedDrag
{
	UView* source = nullptr;
	IDataSource* data = nullptr; // borrowed: valid while the drag's pack lives
	bool hasImage = false;
	Point offset;
	/** The picture as it was when the drag started: its size and its stored
	 * (premultiplied) 0xAARRGGBB words, row by row; empty without one. */
	Point imageSize;
	std::vector<uint32> imagePixels;
	/** The stored word at a point of the picture, 0 outside it. */
	uint32 imagePixel (int32 x, int32 y) const
	{
		return x >= 0 && y >= 0 && x < imageSize.x && y < imageSize.y ? imagePixels[size_t (y * imageSize.x + x)] : 0;
	}
};
const std::vector<RecordedDrag>& getDrags ();
/** The answer the next system drags give (0 by default) while drags do not
 * run in process. */
void setDragResult (int32 result);
/** Whether system drags run in process (false by default): the drag loop
 * takes the queued mouse moves, modifier changes and the release as a
 * window system's drag loop would (they reach no window as mouse events),
 * enters the windows under the pointer, moves over them and drops at the
 * release through the drag pack's platform calls, and answers the drop
 * result (0 when released outside every window, refused, or when the queue
 * ran out before a release). */
void setDragsRunInProcess (bool inProcess);
/** Called with each system drag while it runs, when its data is still
 * alive (tests read what is dragged); empty: none (the default). */
void setDragHook (std::function<void (UView* source, IDataSource* data)> hook);

/** The links handed to the opener, in order. */
const std::vector<std::string>& getOpenedLinks ();
/** For each of them, the text (UTF-8) that would tell it did not open;
 * empty where none was given. */
const std::vector<std::string>& getLinkNotOpenedTexts ();

/** Whether the platform has the system icons (true by default). */
void setIconsAvailable (bool available);
/** The fixed test icons of the icon factory (PlatformServices::getIconFactory,
 * null while icons are not available): every kind the factory names gives a
 * square icon whose side tells the kind, kIconSizes in the order of
 * kIconKinds; a file's icon is 32 pixels square, a folder's 33. */
constexpr const char* kIconKinds[] = {"kIconGenericClosedFolder", "kIconGenericOpenFolder", "kIconDesktop",
                                      "kIconMyComputer", "kIconTrash", "kIconFullTrash"};
constexpr int32 kIconSizes[] = {10, 11, 12, 13, 14, 15};
/** How many file icons the factory made since the last reset. */
int32 countFileIconRequests ();
/** Whether mask and bitmap cursors can be made (true by default). */
void setCustomCursorsAvailable (bool available);

//--- Platform menus: recorded stand-ins that apply every change kind.
/** One native item as the platform menu shows it. */
struct RecordedMenuItem
{
	UMenuItem* item = nullptr; // borrowed: the menu model keeps it
	std::u16string title;
	bool enabled = false;
	bool checked = false;
	bool hidden = false;
	bool submenu = false;
	char16 accessKey = 0;
	uint32 keyCode = 0; // UKeyCode::toInt
};
/** A platform menu or bar while it exists. */
struct RecordedMenu
{
	CmObject* owner = nullptr; // the UMenu or UMenuBar (borrowed)
	bool bar = false;
	std::vector<RecordedMenuItem> items;
	/** "insert <title> @<index>", "remove <title> @<index>", "update <title>
	 * <kind>", "mark <title> @<index>", "build", "attach", "refresh",
	 * "updating <0|1>", "reread", "blocked <0|1>", in order. */
	std::vector<std::string> log;
	int32 markedIndex = -1;
	bool blocked = false;
	UWindow* window = nullptr;
};
/** The platform menu of a menu or bar, or null while it has none. */
const RecordedMenu* findPlatformMenu (const CmObject* menuOrBar);
/** Platform menus alive now. */
int32 countPlatformMenus ();
/** Whether platform menus can be made (true by default). */
void setPlatformMenusAvailable (bool available);
/** Whether insertions are refused (false by default). */
void setMenuInsertionsRefused (bool refused);
/** Popups are answered by script, inside their modal loop (a nested loop
 * on the main loop): the handler sees the menu and the point and answers
 * the chosen item, or null to dismiss the popup; it may open further
 * popups. Without a handler every popup is dismissed. */
void setMenuPopupHandler (std::function<UMenuItem* (UMenu* menu, const Point& where)> handler);
/** Popups run so far and the depth of popups running now. */
int32 countMenuPopups ();
int32 getMenuPopupDepth ();

//--- Platform controls: recorded stand-ins of native widgets.
struct RecordedControl
{
	UControl* control = nullptr; // borrowed
	/** "texteditor", "scrollbar", "button", "checkbox", "progressbar",
	 * "radiobutton" or "control". */
	std::string kind;
	std::u16string title;
	bool enabled = true;
	int32 value = 0;
	Rect rect;           ///< window coordinates
	bool focused = false;
	int32 invalidations = 0;
	Point preferredSize; ///< fixed per kind
	/** "title", "enable", "disable", "value", "rect", "focus", "unfocus". */
	std::vector<std::string> log;
	/** Scroll bars: what the scroller shows after the last value change. */
	bool scrollerEnabled = false;
	double scrollerPosition = 0;
	double scrollerProportion = 0;
};
/** The widget of a control, or null while it has none. */
const RecordedControl* findPlatformControl (const UControl* control);
int32 countPlatformControls ();
/** Whether widgets can be made (true by default). */
void setPlatformControlsAvailable (bool available);
/** A click on a part of a scroll bar's scroller as the user would make it
 * (UScrollBar::ScrollerPart; knobPosition 0..1 for a knob drag). False when
 * the control has no scroller widget or the value did not change. */
bool clickScroller (const UControl* control, int32 part, double knobPosition = 0);

//--- Multi-line text editors: the native editor of a text editor view, a
// recorded stand-in that types the keys its control routes to it (letters,
// Return and Tab, Backspace and Delete, the arrows, Home and End with Shift
// selecting; Ctrl+A all, Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo), finds
// and undoes by the editors' shared rules (ui/texteditor/utexteditorsearch.h)
// and performs "Undo", "Redo", "Cut", "Copy", "Paste" (an editor clipboard
// of its own) and "Select All" by name.
struct RecordedTextEditor
{
	UControl* control = nullptr; // borrowed
	std::u16string text;
	int32 selectionStart = 0;
	int32 selectionEnd = 0;
	bool readOnly = false;
	std::u16string faceName;
	int32 fontSize = 0;
	uint32 background = 0;  ///< packed ARGB of the last colour set
	int32 scrolledTo = -1;  ///< the last position scrolled into sight
	int32 undoSteps = 0;    ///< steps the editor's own history holds
	/** "setText", "append", "find", and the edit commands performed. */
	std::vector<std::string> log;
};
/** The native editor of a text editor view while it is attached, or null. */
RecordedTextEditor* findTextEditor (const UControl* control);
/** What the editors' Copy and Cut put aside (reset empties it). */
std::u16string& textEditorClipboard ();

//--- One-line text fields of text edits: recorded stand-ins of native fields.
struct RecordedTextEdit
{
	UTextEdit* control = nullptr; // borrowed
	std::u16string text;
	Rect rect; ///< window coordinates, 2 pixels wider on both sides
	bool secure = false;
	bool focused = false;
	int32 selectionStart = 0;
	int32 selectionEnd = 0;
	int32 invalidations = 0;
	int32 changeReports = 0; ///< onTextChanged calls
	/** What the field shows: the text, masked in a secure field. */
	std::u16string shownText () const;
};
/** The field of a text edit while it edits, or null. */
const RecordedTextEdit* findTextEdit (const UTextEdit* control);
int32 countTextEdits ();

//--- File dialogs: the file system's dialogs (storage/filedialog.h) answer
// from a scripted queue; the headless event handler installs the runner when
// no other one is installed. With an empty queue a dialog is cancelled.
struct RecordedFileDialog
{
	int32 mode = 0; ///< FileDialogRequest::Mode
	std::u16string title;
	std::u16string startFolder; ///< full path text, empty without one
	std::u16string initialName;
	int32 typeCount = 0;
	int32 defaultType = 0;
	uint32 options = 0;
	bool accessoryView = false;
};
/** The answer of the next dialog: the chosen full paths in order (none:
 * cancelled; a path naming an existing folder is a folder path) and the
 * type index it reports (-1: the request's default). Each chosen path is
 * reported to the request's events as the selection before it closes. */
void queueFileDialogAnswer (std::vector<std::u16string> paths, int32 typeIndex = -1);
/** The dialogs run so far, in order. */
const std::vector<RecordedFileDialog>& getFileDialogs ();
/** Scripted answers not yet used. */
int32 countQueuedFileDialogAnswers ();

//--- Plug-in view wrappers: recorded native views of plug-in editors (made
// for views in windows with a headless platform window).
struct RecordedPlugViewWrapper
{
	UView* view = nullptr; // borrowed: the plug-in view that made it
	Rect rect;             ///< window coordinates, the last one set
	/** "rect" per setRect. */
	std::vector<std::string> log;
};
/** The wrapper of a plug-in view, or null while it has none. */
const RecordedPlugViewWrapper* findPlugViewWrapper (const UView* view);
int32 countPlugViewWrappers ();
/** Whether wrappers can be made (true by default). */
void setPlugViewWrappersAvailable (bool available);

/** Empties the clipboard and the records, back to the defaults. */
void reset ();

} // namespace HeadlessServices
