// Window states and window layouts. A UWindowState is one captured window:
// the ID of its window factory and the window's state as its factory stored
// it (an attribute set). A UWindowLayout is a captured arrangement: the
// states in capture order, the stacking order as positions into the states
// (front first), the main screen's size at capture time, a name, a number
// (ID) and flags. Layouts are captured from the open windows and applied to
// the desktop through the window factories; they are stored in an attribute
// form (settings file, XML projects) and a binary form (binary projects).
//
// Window operations go through WindowLayoutHost. Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/rect.h"
#include "objects/cmlinkedlist.h"
#include "objects/tarray.h"
#include "storage/fmemorystream.h"

class FAttributes;
class UWindow;
class UWindowFactory;

/** One captured window. */
class UWindowState : public CmObject
{
public:
	DECLARE_CMCLASS (UWindowState, CmObject)

	UWindowState () = default;
	explicit UWindowState (const char8* factoryId);
	/** The factory ID and an owned copy of the state set; the legacy window
	 * data is not copied. */
	UWindowState (const UWindowState& other);
	~UWindowState () override;
	UWindowState& operator= (const UWindowState&) = delete;

	const String& getFactoryId () const { return factoryId; }
	void setFactoryId (const char8* id) { factoryId.assign (id ? id : ""); }
	/** The state set (borrowed), or null. */
	FAttributes* getState () const { return state; }
	/** Keeps the set with a reference of its own (null: none). */
	void setState (FAttributes* set);
	/** Window data of an old binary layout; kept, never interpreted. */
	FMemoryStream& getLegacyData () { return legacyData; }

	/** False without a state set or for a minimized window. Otherwise the
	 * name becomes the factory ID and, when the set holds the point
	 * "Position", the rectangle its position and "Size" (10 x 10 when
	 * missing): true only then. */
	bool getFrame (Rect& frame, String& name) const;
	/** Empties (or makes) the state set and lets the factory store the
	 * window into it; the factory's result. */
	bool captureWindow (UWindowFactory* factory, UWindow* window, CmObject* context);
	/** The window made (or found) and restored by the factory of this ID;
	 * null without factory or state set. */
	UWindow* createWindow (CmObject* context);
	/** The factory of this ID restores the given window; false without
	 * factory or state set. */
	bool restoreWindow (UWindow* window);

	/** "Factory ID" and, when there is a state set, an owned copy of it as
	 * "State". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** The binary form of old layouts: the factory ID, an int32 length
	 * (at most kMaxLegacyData) and that many bytes of window data. Such a
	 * state has no state set. There is no binary writer. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return false; }

	static constexpr int32 kMaxLegacyData = 0xFFFFF;

private:
	String factoryId {""};
	FMemoryStream legacyData;
	FAttributes* state = nullptr;
};

/** A captured arrangement of windows. */
class UWindowLayout : public CmObject
{
public:
	DECLARE_CMCLASS (UWindowLayout, CmObject)

	enum Flags : uint16
	{
		kCaptured = 0x2,  ///< holds a capture; can be applied
		kWorkspace = 0x4, ///< is a workspace
		kLocked = 0x8,    ///< a workspace that switching away does not record into
	};

	UWindowLayout ();
	/** Copies name, every state (each by its copy), the stacking order, the
	 * flags, the screen size and the ID. */
	UWindowLayout (const UWindowLayout& other);
	~UWindowLayout () override;
	UWindowLayout& operator= (const UWindowLayout&) = delete;

	int32 getId () const { return id; }
	void setId (int32 value) { id = value; }
	const String& getName () const { return name; }
	void setName (const char16* text) { name.assign (text ? text : u""); }
	uint16 getFlags () const { return flags; }
	void setFlag (uint16 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	bool isCaptured () const { return (flags & kCaptured) != 0; }
	bool isWorkspace () const { return (flags & kWorkspace) != 0; }
	bool isLocked () const { return (flags & kLocked) != 0; }
	int32 getScreenWidth () const { return screenWidth; }
	int32 getScreenHeight () const { return screenHeight; }
	void setScreenSize (int32 width, int32 height)
	{
		screenWidth = width;
		screenHeight = height;
	}

	int32 countStates () const { return states.count (); }
	UWindowState* getState (int32 index) const;
	/** Appends a state (the layout takes over the caller's reference). */
	void addState (UWindowState* state);
	TArray<int32>& getZOrder () { return zOrder; }
	/** getFrame of the state at the index; false when there is none. */
	bool getStateFrame (int32 index, Rect& frame, String& name) const;

	/** Captures the open floating and document windows that a registered
	 * factory owns and whose factory stores them (see the source for the
	 * order); records the main screen's size while the window manager
	 * transfers state. Sets the captured bit. */
	void capture (CmObject* context);
	/** Re-creates the arrangement: windows of the states are made or found
	 * and restored (fitted to a smaller screen), windows of the registered
	 * factories that the layout lacks are asked to close when their factory
	 * agrees, and the windows are stacked as captured. False when the layout
	 * was never captured or another apply is running. */
	bool apply (CmObject* context);
	/** Restores one existing window from the first state of its factory and
	 * remembers the pair for the apply that follows; the factory's result. */
	bool restoreWindow (CmObject* context, UWindow* window);
	/** Moves the window to its state's frame scaled by x and y and, for a
	 * sizable window, scales its current size (kept within its limits). */
	static bool scaleWindow (UWindow* window, UWindowState* state, double x, double y);
	/** Forgets the window and state remembered by restoreWindow. */
	static void clearRememberedWindow ();

	/** Attribute form: "Name", "Window States", "Z-Order", "ScreenWidth",
	 * "ScreenHeight" (when recorded), "Locked" (when locked), "ID". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** Binary form, written as version 5; versions 3 to 5 (and later) read. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	static constexpr int32 kBinaryVersion = 5;
	static constexpr int32 kMaxStates = 1000;

private:
	int32 id = -1;
	String name;
	CmDLinkedList states;
	TArray<int32> zOrder {0, 10};
	uint16 flags = 0;
	int32 screenWidth = 0;
	int32 screenHeight = 0;
};

/** Appends one new object (from make) per set of the object list of the
 * name, read from its first set on. */
void readObjectList (FAttributes& attributes, const char8* name, CmContainer& list, CmObject* (*make) ());

/** A layout list in binary form: an int32 marker (0; -1 means an empty list
 * and nothing follows), an int32 count and the layouts. Reading empties the
 * list first; a layout that cannot be read ends the list with failure. */
bool storeLayoutList (FArchive& archive, CmLinkedList& list);
bool loadLayoutList (FArchive& archive, CmLinkedList& list);
