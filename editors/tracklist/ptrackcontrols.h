// Track headers: the column at the left of the project window's event
// display (PTrackControlList), one header panel (PTrackControls) per row of
// its track list, at the rows' heights and scrolled with the event display.
// A panel frames a view built from the skin's template for the track's kind
// ("AudioTrackControls" for audio tracks, "TrackControls" for the others)
// on the track's controller (PTrackController: the track's "name", and the
// track's mixer channel as the sub-controller "channel", so the skin binds
// the record, monitor, mute and solo switches and the meter straight to
// the channel). The column selects tracks (click, shift for ranges, command
// to toggle), resizes rows by their bottom edges (option: that row only,
// command: every row), moves the dragged tracks as one undo step and offers
// the headers' context menu. Main thread only.
#pragma once

#include "core/iptr.h"
#include "model/data/meventcontroller.h"
#include "ui/desktop/ifocusnavigator.h"
#include "ui/views/uview.h"

#include <functional>
#include <vector>

class MEvent;
class MRoot;
class MTrackEventColorController;
class String;
class PTrackList;
class PTrackListEntry;
class PVuView;
class UScale;
class UStringValue;
class UValue;

/** The controller a track's header is built on: "name" (tag 1024) follows
 * the track's name and renames it as one undo step when edited (an audio
 * track's controller, PAudioTrackController, renames its events too with a
 * modifier held); the object
 * "channel" is the track's mixer channel (held while the controller lives),
 * so a skin's <controller name="channel"> binds the channel's own values,
 * and a view element "meter" becomes the channel's level meter. A
 * dependent of its track. */
class PTrackController : public MEventController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackController, MEventController)

	static constexpr int32 kNameTag = 1024;
	static constexpr int32 kEditGroupTag = 1025;

	/** A reference on the track; the channel as the track reports it now. */
	explicit PTrackController (MEvent* track);
	~PTrackController () override;

	/** "name", "notepadchars" and, of a folder track, "editGroup" (1 while
	 * its tracks are edited together; enabled while edit groups are on,
	 * its change sets the folder's mark); then the base's. */
	UValue* findValue (const char8* name) override;
	/** "channel" the mixer channel, "color" the track's colour controller. */
	FUnknown* getObject (const char8* name) override;
	/** The colour controller's controls ("colorfield", "colortrackname",
	 * ...) first; the element "meter": the channel's level meter (PVuView)
	 * with the element's "options" ("simple", "usebackcolor"), none
	 * without a channel; "TrackControlAlignView" (the controls' row kept
	 * one row high) and "MEventNotepadTipView" (the track's notepad as a
	 * tooltip; "notepadchars" 1 while it has text); null for other names. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "showmeter" true while the track has a channel. */
	bool testCondition (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The mixer channel the controller was made with (null without). */
	FObject* getChannel () const { return channel.get (); }
	/** The track's colour controller (made with this controller for a
	 * track; null otherwise). */
	MTrackEventColorController* getColorController () const { return colorController.get (); }
	/** The channel the track reports now (borrowed), or null: the audio
	 * track's device. */
	static FObject* channelOf (MEvent* track);

	/** The user's name for the track as one undo step "Rename Track" when
	 * the track is in a project and the name differs; false otherwise. */
	bool renameTrack (const String& name);
	/** The header's meters show the channel the controller holds now. */
	void reconnectMeters ();
	/** The track's frozen state. */
	static bool isTrackFrozen (MEvent* track);
	bool isFrozen () const { return frozen; }
	/** Keeps the state; "locked", "timeType" and "delay" are disabled while
	 * frozen, and "showAutomation" off and disabled. */
	virtual void setFrozen (bool frozen);

protected:
	/** The user's name for the track (renameTrack); false when it could
	 * not be changed. */
	virtual bool submitRename (const String& text, MRoot* root);
	/** A value of the name the controller already has (none is made). */
	virtual UValue* findExistingValue (const char8* name);
	/** Switches the track to seconds (linear) or to the project's musical
	 * time as one undo step "Change Time Base"; a refused switch tells the
	 * user once. False when nothing was switched (an armed track keeps its
	 * time base). */
	bool setTimeMode (bool linear);
	/** The channel the controller holds from now on (null: none). */
	void setChannel (FObject* newChannel) { channel = sharePtr (newChannel); }
	UStringValue* getNameValue () const { return nameValue; }

private:
	IPtr<FObject> channel;
	IPtr<MTrackEventColorController> colorController;
	UStringValue* nameValue = nullptr; ///< owned
	UValue* notepadValue = nullptr;    ///< "notepadchars", owned
	UValue* editGroupValue = nullptr;  ///< a folder's "editGroup", owned
	std::vector<IPtr<PVuView>> meters; ///< the header's meter views
	bool renaming = false;
	bool frozen = false;
};

/** The header of one row: the view built from the skin (its only child,
 * following the panel's size) inset by the track's folder depth, over a
 * background in the track list's colours ("trackListItemNormal",
 * "trackListItemSelect", "trackListItemRecord" for an armed track,
 * "trackListItemIndent" for the indentation, "trackListLine" for the line
 * below, none when that colour is 0). Its context menu offers "Select All
 * Events", "Duplicate Tracks", "Remove Selected Tracks" and, with more than
 * one track list, "Toggle Track List". */
class PTrackControls : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackControls, UView)

	static constexpr int32 kIndent = 11;
	enum Tags : int32
	{
		kSelectAllEvents = 1500,
		kToggleTrackList = 1501,
	};

	/** The panel around a built view (null: an empty panel); the frame is
	 * the view's size plus the panel's margins. */
	PTrackControls (UView* content, PTrackController* controller);
	~PTrackControls () override;

	PTrackListEntry* getEntry () const { return entry.get (); }
	/** The row it belongs to (a reference). */
	void setEntry (PTrackListEntry* entry);
	MEvent* getTrack () const;
	PTrackController* getController () const { return controller.get (); }
	/** The folder depth of the track (0 without an entry). */
	int32 getIndentDepth () const;
	/** Where the built view lies: left 1 + 11 per folder level, a line at
	 * the bottom. */
	URect getContentRect () const;
	/** The built view takes its place again (the depth or size changed). */
	void refreshLayout ();

	void draw (const URect& area) override;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	/** The track's changes repaint the panel. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ContextMenu" adds the track's items (2: the column adds its own);
	 * "MenuSelect" with the panel's tags. */
	int32 handleMessage (FMessage* message) override;

	/** Not excluded, in no folder (its parent node has no track above). */
	static bool isTopLevelTrack (MEvent* track);

private:
	IPtr<PTrackListEntry> entry;
	IPtr<PTrackController> controller;
	UView* content = nullptr; ///< the built view (a child)
};

/** The column of headers of one track list: the list's dependent (its
 * rows) and of its row scale (their heights), a panel per row at the row's
 * place, moved up by the event display's vertical scroll value. */
class PTrackControlList : public UView, public IFocusNavigator
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackControlList, UView)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }
	/** Tab from a header's name field goes to the name field of the next
	 * (Shift: the previous) header that shows one; past the last it stays
	 * where it is. Other views and the arrows: null (the others decide). */
	UView* getNextFocusView (UView* current, bool forward, bool arrow, int32 axis) override;

	/** The pixels at a header's bottom that resize its row. */
	static constexpr int32 kResizeEdge = 6;
	enum Tags : int32
	{
		kColorSimilarTracks = 1002,
		kColorSimilarSelectedTracks = 1003,
	};

	PTrackControlList (const URect& rect, PTrackList* list);
	~PTrackControlList () override;

	PTrackList* getTrackList () const { return list.get (); }
	bool adjustsHeight () const { return adjustHeight; }
	void setAdjustHeight (bool on) { adjustHeight = on; }
	/** The vertical scroll position the column follows (a reference). */
	void setScrollValue (UValue* value);
	/** The event display's scroll view (a reference): the column follows
	 * its vertical value and hands it the wheel turned over the headers. */
	void setScrollView (UView* view);

	/** Panels for the rows that have none, panels of rows that went taken
	 * away; kept panels keep their views. forceAll builds every panel anew.
	 * A row whose header cannot be built gets an empty panel. */
	void rebuild (bool forceAll = false);
	/** Every panel at its row's place and height. */
	void relayout ();
	int32 countPanels () const { return int32 (panels.size ()); }
	PTrackControls* getPanel (int32 index) const;
	PTrackControls* findPanel (MEvent* track) const;
	/** The panel under a point of the column, or null. */
	PTrackControls* panelAt (const UPoint& where) const;
	/** On the panel's bottom edge, right of its indentation and first 27
	 * pixels, and the row can change its height. */
	bool isOnResizeEdge (const UPoint& where, const PTrackControls* panel) const;

	/** A click's selection: plain selects the row alone (across every list
	 * of the collection), command toggles it, shift takes the range from
	 * the first selected row. */
	void selectClicked (PTrackListEntry* entry, int32 modifiers);
	/** The heights of the rows the drag changes: option the panel's alone,
	 * command every row, else the selected rows (with the clicked one). */
	void resizeRows (PTrackControls* panel, int32 modifiers, int32 height);
	/** The tracks moved before the row at the index (past the last: to the
	 * end), or into the folder given (after its last track), in their
	 * order, as one undo step "Move Tracks"; false when nothing moved. */
	bool moveTracks (const std::vector<MEvent*>& tracks, int32 targetIndex, MEvent* intoFolder = nullptr);
	/** The reorder indicator of the header drag under way (null: none). */
	class PTrackReorderFeedback* getReorderFeedback () const { return reorderFeedback; }
	/** The tracks that give one colour to the similar tracks of the list
	 * (the same class): tag 1002 all, 1003 the selected ones. */
	bool colorSimilarTracks (PTrackControls* panel, bool selectedOnly);

	/** What builds a row's header; the default builds the skin's template
	 * on the track's controller. Tests replace it and put it back. */
	using Factory = std::function<PTrackControls* (PTrackListEntry* entry)>;
	static Factory& factory ();
	static PTrackControls* createTrackControls (PTrackListEntry* entry);

	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	/** "ContextMenu": the colour items over a header (1); "MenuSelect"
	 * with tags 1002 and 1003; "Wheel" to the scroll view. */
	int32 handleMessage (FMessage* message) override;

private:
	void sync ();
	void removePanel (size_t index);
	void setOwnHeight ();
	void dragHeight (PTrackControls* panel, int32 modifiers);
	void dragReorder (PTrackControls* panel);
	void collectDragged (PTrackControls* panel, std::vector<MEvent*>& out) const;

	IPtr<PTrackList> list;
	IPtr<UScale> scale;
	IPtr<UValue> scrollValue;
	IPtr<UView> scrollView;
	IPtr<CmObject> mixer; ///< heard: a track's channel may come or go
	std::vector<PTrackControls*> panels; ///< children, in row order
	IPtr<PTrackControls> menuPanel;      ///< the panel of the open context menu
	const PTrackListEntry* lastPlainPress = nullptr; ///< the entry of the last press without Shift or Ctrl; compared, never used
	bool adjustHeight = false;
	bool rebuilding = false;
	class PTrackReorderFeedback* reorderFeedback = nullptr; ///< the drag's, on its stack
};
