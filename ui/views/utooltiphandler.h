// Tooltips and extended tips. One process-wide UToolTipHandler watches the
// mouse in every window through the event-handler registry and, for the
// deepest view under the mouse that can show a tip, shows either
// - the view's plain tooltip (shortcut words in its first bracketed group
//   rewritten into the user's key names) through the window's native
//   tooltip, or
// - an extended tip, when the view's "tipexID" names an entry of the tips
//   file: a popup window with title, brief text and "More...", opened after
//   500 ms (on the main run loop's timers, so the virtual clock headless)
//   and closing itself after 30 s.
//
// The tips come from "tipex.xml" in the language folder of a tips folder,
// read with the foundation's XML reader (UTipexXmlHandler); a malformed file
// gives an alert naming the file and the parser's error, and leaves no
// extended tips. "More..." opens the link through the platform's link
// opener. The handler's on/off switch is what the "Show Tips" preference
// binds to (setEnabled / isEnabled).
//
// Main thread only.
#pragma once

#include "components/fparslow2.h"
#include "core/fstring.h"
#include "core/ftimer.h"
#include "ui/events/ieventhandler.h"
#include "ui/views/uview.h"

#include <map>
#include <string>

class FNPath;
class UColor;
class UPopupWindow;

/** One entry of the tips file. */
class UTipExItem : public CmObject
{
public:
	DECLARE_CMCLASS (UTipExItem, CmObject)

	enum Flags : int32
	{
		kKeyCode = 0x1,  ///< the view's command key follows the title
		kLinkItem = 0x2, ///< a top-level "link": only a link
	};

	UTipExItem () = default;
	UTipExItem (const UTipExItem& other) = default;

	/** Another item with an equal ID (case counts). */
	bool isEqual (const CmObject* other) const override;
	/** By ID; -1 for another class. */
	int32 compare (const CmObject* other) const override;
	uint32 hash (uint32 size) const override;

	bool isLinkItem () const { return (flags & kLinkItem) != 0; }

	String id;
	String title;
	String brief;
	String link;
	int32 flags = 0;
};

/** The items of a tips file by the bytes of their ID (UTF-8, as the views'
 * "tipexID" holds them; counted; the first of an ID stays). */
using UTipExItemTable = std::map<std::string, IPtr<UTipExItem>>;

/** Reads "tipex.xml": "tip" entries with "title", "brief", "link" and
 * "dynamic", and top-level "link" items. A "tip" inside an open one stops
 * the parse as an error. */
class UTipexXmlHandler : public XmlHandler
{
public:
	DECLARE_CMCLASS (UTipexXmlHandler, XmlHandler)

	explicit UTipexXmlHandler (UTipExItemTable* items = nullptr) : items (items) {}
	UTipexXmlHandler (const UTipexXmlHandler& other) : XmlHandler (other), items (other.items) {}

	void startElement (INewParslow* parser, const char* name, const char** attributes) override;
	void endElement (INewParslow* parser, const char* name) override;
	void characterData (INewParslow* parser, const char* text, int32 length) override;

	/** Parses a whole file's bytes into the table; false with the parser's
	 * error text on a malformed file. */
	static bool parse (const void* data, int32 size, UTipExItemTable& items, String& error);

private:
	UTipExItemTable* items; ///< not owned
	IPtr<UTipExItem> current;
	std::string currentKey; ///< the ID's bytes as the file has them
	std::string text;
	bool collecting = false;

	void addCurrent ();
};

/** Accepts views with a tooltip text or a "tipexID", and views the tip ID
 * spy gives an ID. */
class UCanToolTipFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override;
};

class UToolTipHandler : public CmObject, public IEventHandler, public ITimerCallback
{
public:
	DECLARE_ABSTRACT_CMCLASS (UToolTipHandler, CmObject)

	/** The process-wide handler, made (and registered, enabled) on first
	 * use; it fills the UI services' tooltip slots. */
	static UToolTipHandler& instance ();
	/** The handler if one exists, else null. */
	static UToolTipHandler* peek ();
	/** Leaves the registry and goes (the shut-down; tests between cases). */
	static void releaseInstance ();

	/** Reads folder/<language>/tipex.xml (else folder/us); false without
	 * folder or file, and on a malformed file (after an alert). */
	bool loadTips (const FNPath& folder);
	/** Switching off hides; registered with the event-handler registry only
	 * while on. */
	void setEnabled (bool on);
	bool isEnabled () const { return enabled; }
	/** A hidden, detached or destroyed view: its tip goes. */
	void viewGone (UView* view);
	/** Typing began (a key down, a key in a text field) or a field's edit
	 * ended: the tip goes, as after a click, and shows again only over
	 * another view (a tip left standing covered the next field). */
	void dismiss () { hide (false); }
	/** dismiss on the process-wide handler, when there is one. */
	static void dismissShown ();
	/** The item the view's "tipexID" names (remembered in its attribute
	 * "TipExItem"), or null. */
	UTipExItem* getItem (UView* view);
	/** Opens base URL + link through the link opener; false without either. */
	bool openLink (UTipExItem* item);
	/** The plain tooltip text with its first bracketed group's shortcut
	 * words rewritten. */
	static void rewriteShortcuts (String& text);
	/** The tip colours of the current scheme (else the default one): its
	 * "tooltipback" and "tooltipfore". */
	static void getTipColors (UColor& back, UColor& fore);

	int32 getShowDelay () const { return showDelay; }
	void setShowDelay (int32 ms) { showDelay = ms; }
	int32 getAutoClose () const { return autoClose; }
	void setAutoClose (int32 ms) { autoClose = ms; }
	const String& getBaseUrl () const { return baseUrl; }
	const UTipExItemTable& getItems () const { return items; }
	UView* getCurrentView () const { return currentView; }
	const String& getCurrentText () const { return currentText; }
	UTipExItem* getCurrentItem () const { return currentItem.get (); }
	UWindow* getTipWindow () const { return tipWindow; }
	bool isPending () const { return delayTimer != nullptr; }

	//--- IEventHandler; none consumes the event.
	bool onMouseDown (UWindow* window, int16 clickCount) override;
	/** A key typed anywhere: dismiss. */
	bool onKeyDown (const UKeyCode& key) override;
	bool onMouseMove (UWindow* window) override;
	void onMouseExit (UWindow* window) override;
	void onWindowMoved (UWindow* window) override;
	void onWindowOpenClose (UWindow* window, bool open) override;
	/** Another window's activation or deactivation hides the tip; the tip
	 * window going inactive is forgotten. */
	void onWindowActivate (UWindow* window, bool active) override;
	void onApplicationActivate (bool active) override;
	//--- ITimerCallback: the delay ran out.
	void onTimer (Timer* timer) override;

private:
	UToolTipHandler ();
	~UToolTipHandler () override;

	bool enabled = true;
	bool registered = false;
	UView* currentView = nullptr; ///< not counted; viewGone clears it
	String currentText;
	IPtr<UTipExItem> currentItem;
	UWindow* tipWindow = nullptr; ///< not counted; forgotten when it closes
	UTipExItemTable items;
	Timer* delayTimer = nullptr;
	int32 showDelay = 500;
	int32 autoClose = 30000;
	String baseUrl;

	void hide (bool forget);
	void stopTimer ();
	void openTip (const UPoint& screenPoint);
	bool nearTipWindow (UWindow* window) const;
};
