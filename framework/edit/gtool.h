// Tools: the editing modes of an editor (select, size, draw, line, and the
// kinds of the editors above). An edit-unit controller owns its tools and
// hands the chosen one to each viewer of the unit (framework/edit/gviewer.h),
// which asks it for a manipulator at every press, for the cursor and the
// crosshair wish while hovering, and keeps the held modifier keys in it. A
// tool may have options: variants with a name, icon and cursor, one of them
// current (its tag; -1 none).
//
// The named modifier masks the tools read live in the edit-modifier pool
// (framework/commands/geditmodifiers.h): the sets "Drag & Drop", "Size
// Objects" and "Select Tool".
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <string>
#include <vector>

class GManipulator;
class GViewer;
class UBitmap;
class UCursor;
class GToolPanel;
class UPoint;
class URect;
class UView;

//------------------------------------------------------------------------
/** One variant of a tool. Holds a reference on icon and cursor. */
class GToolOption : public CmObject
{
public:
	DECLARE_CMCLASS (GToolOption, CmObject)

	GToolOption () = default;
	GToolOption (const char16* name, int32 tag, UBitmap* icon, UCursor* cursor);
	GToolOption (const GToolOption& other);
	GToolOption& operator= (const GToolOption&) = delete;
	~GToolOption () override;

	const String& getName () const { return name; }
	int32 getTag () const { return tag; }
	UBitmap* getIcon () const { return icon; }
	UCursor* getCursor () const { return cursor; }

private:
	FString name;
	int32 tag = 0;
	UBitmap* icon = nullptr;
	UCursor* cursor = nullptr;
};

//------------------------------------------------------------------------
class GTool : public CmObject
{
public:
	DECLARE_CMCLASS (GTool, CmObject)

	enum ToolFlags : int32
	{
		kHidden = 0x2,       ///< left out of tool bars and tool popups
		kPaletteMenu = 0x20, ///< the tool button's menu offers "Open as Palette"
	};
	/** Cursor types: 0 none, then the named cursors. */
	enum CursorType : int32
	{
		kNoCursor,
		kSizeHorizontalCursor,
		kSizeVerticalCursor,
		kSizeSwNeCursor,
		kSizeNwSeCursor,
		kPencilCursor,
	};

	explicit GTool (UView* view = nullptr);
	/** A tool of that name with modes options (tags 0 .. modes - 1, no
	 * names), for tools that only switch modes. */
	GTool (const char8* name, int32 modes);
	/** Copies modifiers, flags, wishes, options (new copies), the current
	 * tag, cursor type and selection kinds; unbound. */
	GTool (const GTool& other);
	GTool& operator= (const GTool&) = delete;
	~GTool () override;

	//--- Virtual operations
	virtual GManipulator* createManipulator (GViewer* viewer, const UPoint& where) { return nullptr; }
	/** The manipulator's finish. */
	virtual bool finishManipulation (GManipulator* manipulator);
	/** Stores the view; a bound tool with a current option sends the view
	 * "ToolConfigure" ("OptionTag", "Tool"). */
	virtual void setView (UView* view);
	virtual UView* getView () const { return view; }
	virtual void hover (const UPoint& where, bool inside) {}
	/** Types 1 to 5 the named cursor; 0 the current option's cursor. */
	virtual UCursor* getCursor (const UPoint& where);
	/** The current option's icon; null without one. */
	virtual UBitmap* getIcon ();
	virtual const char16* getDefaultTitle () { return name.text16 (); }
	virtual const char16* getTitle () { return getDefaultTitle (); }
	virtual void setTitle (const char16* text) {}
	virtual bool setSelectionKinds (int32 mask);
	virtual void setCrossHair (bool on) { crossHair = on; }
	virtual bool wantsCrossHair () { return crossHair || transientCrossHair; }
	virtual void setShowsVerticalLine (bool on) { verticalLine = on; }
	virtual bool showsVerticalLine () { return verticalLine; }
	virtual void setShowsHorizontalLine (bool on) { horizontalLine = on; }
	virtual bool showsHorizontalLine () { return horizontalLine; }
	virtual void setTransientCrossHair (bool on) { transientCrossHair = on; }
	virtual bool hasTransientCrossHair () { return transientCrossHair; }
	virtual bool isAvailable () { return true; }
	virtual bool isDrawing () { return false; }
	/** Whether snapping applies while this tool is the current one. */
	virtual bool isSnapEnabled () { return true; }
	/** The tool's command name (the name given at construction here). */
	virtual const char8* getName () const { return name8.c_str (); }
	/** The current tag becomes tag (change 1 at once) and a bound view
	 * hears "ToolConfigure". */
	virtual void setOption (int32 tag);

	//--- Options
	/** The first option sets the current tag. */
	void addOption (const char16* name, int32 tag, UBitmap* icon = nullptr, UCursor* cursor = nullptr);
	/** An option of exactly that name (case-sensitive) and tag. */
	bool hasOption (const char16* name, int32 tag) const;
	int32 countOptions () const { return (int32)options.size (); }
	GToolOption* getOption (int32 index) const;
	/** The position of the current option, -1 when none has its tag. */
	int32 getOptionIndex () const;
	/** setOption with the tag at the position; nothing outside the list. */
	void setOptionIndex (int32 index);
	int32 getOptionTag () const { return optionTag; }

	//--- State
	int32 getSelectionKinds () const { return selectionKinds; }
	/** True when it changed. */
	bool setCursorType (int32 type);
	int32 getCursorType () const { return cursorType; }
	int32 getModifiers () const { return modifiers; }
	void setModifiers (int32 bits) { modifiers = bits; }
	int32 getToolFlags () const { return toolFlags; }
	void setToolFlags (int32 bits) { toolFlags = bits; }

	//--- Modes: the options by position
	const String& getToolName () const { return name; }
	int32 countModes () const { return options.empty () ? 1 : countOptions (); }
	int32 getMode () const;
	/** Kept within 0 .. countModes - 1. */
	void setMode (int32 value);

	//--- Palette (framework/edit/gtoolpanel.h)
	/** Opens the palette of the options, or brings the open one to the
	 * front; the controller (not counted) hears options chosen there. */
	GToolPanel* openToolPanel (CmObject* controller);
	/** An open palette shows the current option (true) or none. */
	void showOptionInPanel (bool show);
	GToolPanel* getToolPanel () const { return panel; }
	/** The palette goes; the tool forgets it. */
	void panelClosed (const GToolPanel* closed);

protected:
	int32 modifiers = 0;
	int32 toolFlags = 0;
	bool crossHair = false;
	bool transientCrossHair = false;
	bool verticalLine = true;
	bool horizontalLine = true;
	UView* view = nullptr; ///< not counted
	std::vector<GToolOption*> options; ///< owned
	int32 optionTag = 0;
	int32 cursorType = kNoCursor;
	int32 selectionKinds = 0;
	GToolPanel* panel = nullptr; ///< the open palette, not counted; copies have none
	FString name;
	std::string name8;

	/** "ToolConfigure" to the bound view (nothing for tag -1). */
	void sendConfigure ();
	/** The skin bitmap of the name, or null. */
	static UBitmap* skinIcon (const char8* name);
};

//------------------------------------------------------------------------
/** Selects objects by clicks and rubber bands, and drags the selection. */
class GSelectTool : public GTool
{
public:
	DECLARE_CMCLASS (GSelectTool, GTool)

	explicit GSelectTool (UView* view = nullptr, bool flag = false);
	GSelectTool (const GSelectTool& other) = default;

	static const char8* getToolName8 () { return "Select Tool"; }

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	const char8* getName () const override { return getToolName8 (); }
	const char16* getDefaultTitle () override;
	const char16* getTitle () override;
	void setTitle (const char16* text) override { title.assign (text ? text : u""); }
	UBitmap* getIcon () override;
	/** Makes the object selected (exclusive: the only one). */
	virtual void selectObject (CmObject* object, bool exclusive);

protected:
	FString title;

	void toggleObject (GViewer* viewer, CmObject* object);
	/** Drags the viewer's selection; the clicked object is the pack's
	 * reference. */
	void dragSelection (GViewer* viewer, CmObject* object);
	/** A click that selects, or with a started drag drags. */
	GManipulator* clickOrDrag (GViewer* viewer, CmObject* object, bool toggle);
};

/** Sizes objects by an edge (GSizeManipulator flags). */
class GSizeTool : public GTool
{
public:
	DECLARE_CMCLASS (GSizeTool, GTool)

	explicit GSizeTool (UView* view = nullptr, int32 sizeFlags = 0x4);
	GSizeTool (const GSizeTool& other) = default;

	int32 getSizeFlags () const { return sizeFlags; }

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	const char8* getName () const override { return "Size Tool"; }
	const char16* getDefaultTitle () override;
	UBitmap* getIcon () override;
	/** "size-vertical" over one sizable edge of an object, else "arrow". */
	UCursor* getCursor (const UPoint& where) override;
	/** The edge the cursor names at the point (1, 2, 4 or 8), else the
	 * flags left ambiguous; 0 without an object. */
	int32 edgeAt (const UPoint& where);

protected:
	int32 sizeFlags;
};

/** Draws: a direct manipulation, with the crosshair. */
class GDrawTool : public GTool
{
public:
	DECLARE_CMCLASS (GDrawTool, GTool)

	explicit GDrawTool (UView* view = nullptr);
	GDrawTool (const GDrawTool& other) = default;

	static const char8* getToolName8 () { return "Draw Tool"; }

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	const char8* getName () const override { return getToolName8 (); }
	const char16* getDefaultTitle () override;
	const char16* getTitle () override;
	void setTitle (const char16* text) override { title.assign (text ? text : u""); }
	UBitmap* getIcon () override;
	UCursor* getCursor (const UPoint& where) override;
	bool isDrawing () override { return true; }

protected:
	FString title;
};

/** Draws a line. */
class GLineTool : public GTool
{
public:
	DECLARE_CMCLASS (GLineTool, GTool)

	explicit GLineTool (UView* view = nullptr) : GTool (view) {}
	GLineTool (const GLineTool& other) = default;

	static const char8* getToolName8 () { return "Curve Tool"; }

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	const char8* getName () const override { return getToolName8 (); }
	const char16* getDefaultTitle () override;
	UBitmap* getIcon () override;
	UCursor* getCursor (const UPoint& where) override;
};

//------------------------------------------------------------------------
// The named modifier masks of the tools.

/** The "Drag & Drop" values; 4, 2 and 3 when the set is missing. */
int32 getDragConstraintModifier ();
int32 getDragCopyModifier ();
int32 getDragSharedCopyModifier ();
/** A new "Drag & Drop" set with the three names, added to the pool. */
void registerDragModifiers (int32 copy, int32 sharedCopy, int32 constraint);
/** The "Select Tool" mask of the name is not 0 and equals the held
 * modifiers; false without the set. */
bool isSelectToolModifier (const char8* name);
/** Stores the mask in the "Select Tool" set, made when missing. */
void setSelectToolModifier (const char8* name, int32 mask);
/** The "Size Objects" mask of the name (0 without the set or the name). */
int32 getSizeObjectsModifier (const char8* name);
/** Whether the "Size Objects" set exists. */
bool hasSizeObjectsModifiers ();
/** (0, 0, width, height / 4) of the bitmap (four states stacked), 30 x 30
 * without one. */
void toolButtonRect (UBitmap* bitmap, URect& out);
