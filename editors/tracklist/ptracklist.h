// Track lists: the rows of a project editor. A track list (PTrackList) shows
// the tracks of a root, one entry per track in tree order; the editor window
// keeps its lists in a collection (PTrackListCollection) that the root points
// to while the window lives. Each list has a control column
// (PTrackControlList, ptrackcontrols.h), an event area (PTrackViewList) and a vertical scroll
// value both follow. PTrackCountLimits answers how many tracks of a class a
// project may hold.
//
// It holds only what the project window uses so far: entries, selection (the
// tracks' own selected mark), row heights, the scroll and height values, the
// views as plain views, the collection's look-ups, and limits that are off
// unless an edition sets them. Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "editors/timeviews/mtimeview.h"
#include "model/data/meventfilter.h"
#include "timing/iglobaltransport.h"
#include "ui/views/uview.h"

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CmContainer;
class FAttributes;
class MEditContext;
class MEvent;
class MRoot;
class PTimeScale;
class UValue;
class UIntValue;
class UMenu;
class UScale;
class FArchive;
class GAction;
class IController;
class PTrackList;
class EditUnitFactory;
class PMixerChannel;
class PMixerDevice;
class PTrackOrderLink;
class PTrackOrderList;

/** One row: a track (one reference), its heights in pixels within limits
 * of its own, and its edit state. The normal height is the one the row
 * returns to after being enlarged; it is also kept in the track so that a
 * new list shows the track at its last height. The row is found from its
 * track through its list only: nothing of it is put into the track's
 * attributes, so copied or stored tracks never carry a pointer to it. */
class PTrackListEntry : public CmObject
{
public:
	DECLARE_CMCLASS (PTrackListEntry, CmObject)

	enum Flags : uint16
	{
		kEditStateChanged = 0x1,
		kSeen = 0x2, ///< by the current rebuild
		kEnlarged = 0x4,
		kDetached = 0x8,
	};
	static constexpr int32 kEditorHeight = 400;

	/** A row of no list (the class registry's): the default limits. */
	PTrackListEntry ();
	/** Heights from the list, then from the track: a fixed height, a stored
	 * height or the list's zoom, minimum and maximum rows, all clamped into
	 * the list's limits. */
	PTrackListEntry (MEvent* track, PTrackList* trackList, int16 editState = 0);
	PTrackListEntry (const PTrackListEntry& other) = default;
	~PTrackListEntry () override;

	MEvent* getTrack () const { return track.get (); }
	PTrackList* getTrackList () const { return trackList; }
	bool isSelected () const;
	void setSelected (bool on);

	/** The normal height when asked and enlarged, else the displayed one. */
	int32 getHeight (bool normal = false) const;
	/** The row count of that height (the list's rule); the remainder too. */
	int32 getRows (bool normal = false, int32* remainder = nullptr) const;
	/** Clamped into the row's limits (whole rows when the list snaps); kept
	 * as the normal height when keepEnlarged and enlarged. True when
	 * something changed. */
	bool setHeight (int32 h, bool keepEnlarged = false);
	bool setRows (int32 rows, bool keepEnlarged = false);
	/** True when the state changed. */
	bool setEnlarged (bool on);
	bool isEnlarged () const { return (flags & kEnlarged) != 0; }
	/** A height clamped into the row's limits (snapped as the list is). */
	int32 clampHeight (int32 h) const;

	int32 getMinHeight () const { return minHeight; }
	int32 getMaxHeight () const { return maxHeight; }
	bool isFixedHeight () const { return minHeight == maxHeight; }
	int32 getEditorHeight () const { return editorHeight; }
	int32 getTrackViewHeight () const { return trackViewHeight; }
	int16 getEditState () const { return editState; }
	/** 0 the track view, 1 the in-place editor; false when unchanged. */
	bool setEditState (int16 state);
	uint16 getFlags () const { return flags; }
	void setFlags (uint16 bits, bool on) { flags = on ? uint16 (flags | bits) : uint16 (flags & ~bits); }
	/** The track's factory of its row view and header ("EditUnit
	 * Factory" of its class), made on first request and kept with the row
	 * (clones share it); null for a kind of track without one. */
	EditUnitFactory* getEditUnitFactory ();
	/** Another factory for the row (a reference taken; null: the class's
	 * again on the next request). */
	void setEditUnitFactory (EditUnitFactory* factory);

	/** "Height" (normal), "TrackViewHeight", "EditorHeight", "EditState". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Heights out of range are clamped into the row's limits. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	friend class PTrackList;
	void storeInTrack (int32 h);
	void detach () { flags |= kDetached; }

	int32 minHeight = 14;
	int32 maxHeight = 376;
	PTrackList* trackList = nullptr; ///< not counted
	IPtr<MEvent> track;
	IPtr<CmObject> editUnitFactory; ///< an EditUnitFactory
	bool factoryAsked = false;
	int32 height = 36;
	int32 editorHeight = kEditorHeight;
	int32 trackViewHeight = 36;
	int32 savedHeight = -1;
	int16 editState = 0;
	uint16 flags = 0;
};

/** Takes an event whose parent list node is no lane node (the additional
 * nodes of lane tracks): the tracks "Tracks To Folder" may move. */
class NotAdditionalNodeFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};

/** The rows of one track area: the project's track tree walked depth first
 * into expanded folders, hidden and excluded tracks left out and, for a
 * list with an ID (0 and up), only the top-level tracks tagged with it
 * ("TLID", absent 0). ID -1 is the window's main list, which shows every
 * top-level track. The list owns its row scale (one tab per row, shared
 * with its clones, counted), its zoom value (the common height: rows when
 * snapped, pixels otherwise) and its scroll value. Row heights follow the
 * skin's defines "trackRowHeight" (17), "tcTopMargin" (2),
 * "trackMinHeight" (14), "tcMaxRows" (22) and "tcDefaultRows" (2).
 * Main thread only. */
class PTrackList : public CmObject
{
public:
	DECLARE_CMCLASS (PTrackList, CmObject)

	enum Flags : int32
	{
		kDraggingHeight = 0x1,
		kSelectionChanged = 0x2,
		kSnapped = 0x4,
		kSecondary = 0x8, ///< made for a skin element with its own list ID
	};
	static constexpr int32 kDefaultRowHeight = 36; ///< default rows × row height + margin

	/** The class registry's: no model, ID -1. */
	PTrackList () : PTrackList (nullptr, -1) {}
	PTrackList (MRoot* root, int32 id);
	/** Shares the model and the row scale (counted); copies the entries. */
	PTrackList (const PTrackList& other);
	~PTrackList () override;

	MRoot* getRoot () const { return root; }
	void setModel (MRoot* root);
	int32 getId () const { return id; }
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	/** Brings the entries into line with the track tree (new entries at
	 * their tracks' places, entries of tracks no longer shown removed) and
	 * lays the rows out again; true then. The same entries in the same order
	 * on rows of the same heights are left alone, nothing announced (false):
	 * every change deep in a track's events (each recording take's growth)
	 * reaches the list as a changed child, and relaying its rows out rebuilt
	 * and repainted the headers and the events of every row. */
	bool rebuild ();
	void update () { rebuild (); }
	/** Every entry of the track (all for none); false when none went. */
	bool removeEntriesOf (MEvent* track = nullptr);
	int32 countEntries () const { return (int32)entries.size (); }
	int32 getEntryCount () const { return countEntries (); }
	PTrackListEntry* getEntry (int32 index) const;
	/** The track's row in this list, or null. */
	PTrackListEntry* findEntry (MEvent* track) const;
	PTrackListEntry* getEntryForTrack (MEvent* track) const { return findEntry (track); }
	int32 indexOf (MEvent* track) const;
	int32 indexOfTrack (MEvent* track) const { return indexOf (track); }
	int32 indexOfEntry (const PTrackListEntry* entry) const;
	/** Removes the row and marks its track excluded from track lists
	 * ("TBan" 1); false when the list does not hold it. */
	bool excludeEntry (PTrackListEntry* entry);
	int32 countSelected () const;
	/** Marks the collection's track change at once; once per main-loop
	 * pass a self-posted "Idle" updates the enlarged
	 * rows and tells the dependents kSelectionChangedMessage. */
	void markSelectionChanged ();
	static constexpr int32 kSelectionChangedMessage = 0x53656C43; // "SelC"
	/** The first selected entry, or null. */
	PTrackListEntry* getFirstSelected () const;
	PTrackListEntry* getFirstSelectedEntry () const { return getFirstSelected (); }
	void deselectAll ();
	/** False when the list does not show the track. */
	bool selectTrack (MEvent* track, bool select);
	/** The sum of the row heights. */
	int32 getRowHeightSum () const;

	//--- heights and zoom
	int32 getRowHeight () const { return rowHeight; }
	int32 getTopMargin () const { return topMargin; }
	int32 getMinHeight () const { return minHeight; }
	int32 getMaxRows () const { return maxRows; }
	int32 getDefaultRows () const { return defaultRows; }
	int32 getDefaultHeight () const { return defaultRows * rowHeight + topMargin; }
	int32 getMaxHeight () const { return maxRows * rowHeight + topMargin; }
	/** Rows from a new track: clamped to 0..maximum rows. */
	void setDefaultRows (int32 rows);
	/** The old stored default height, as whole rows. */
	void setDefaultHeight (int32 pixels);
	/** The row count of a height (0 at or below a minimum under one row). */
	int32 rowsOf (int32 h) const;
	/** The height of that many rows (the minimum for 0). */
	int32 heightOfRows (int32 rows) const;
	bool isSnapped () const { return (flags & kSnapped) != 0; }
	/** The zoom value's range follows; heights are not re-snapped. */
	void setSnapped (bool on);
	/** The row scale gets one tab per entry; the zoom value the average of
	 * the resizable rows. */
	void relayout ();
	/** The active row scale holds one tab of each entry's height, and the
	 * default height. */
	bool rowsAsLaidOut () const;
	/** Enlarges the selected rows and makes the others normal while
	 * "Enlarge Selected Track" is on (always when forced). */
	void updateEnlargement (bool force = false);
	enum StepMode : int32
	{
		kOneRowMore = 0,
		kOneRowLess = 1,
		kExclusive = 2, ///< the selected rows 18 rows (back to 1 when there), the rest 1
	};
	/** True when a height changed. */
	bool stepRows (int32 mode, bool selectedOnly);
	/** Every resizable row to that many rows (0: the minimum height, at
	 * most maxRows); true when a height changed. */
	bool setAllRows (int32 rows);
	/** The rows shared out to fill the total in proportion to their heights
	 * (a running carry keeps the sum), each clamped. */
	void fitToTotalHeight (int32 total);
	/** The resizable rows share the visible height so that count tracks
	 * fill it (the fixed rows above the visible top take no share); then
	 * the scroll goes to the top (toTop), else to the first selected row or
	 * the row that was at the top. False when no track takes a share. */
	bool fitTracks (int32 count, int32 visibleTop, int32 visibleHeight, bool toTop);
	/** A snapshot: its default size the scroll position, one tab per row's
	 * normal height and one more for the enlarged height (the caller's
	 * reference). */
	UScale* createScale () const;
	/** Applies a snapshot of createScale, heights clamped; false for
	 * another object. */
	bool attachScale (CmObject* scale);

	//--- the row scale (shared with clones)
	UScale* getRowScale () const { return rowScale.get (); }
	/** The top of the row (the end of the rows for the count). */
	int32 getPosition (int32 index) const;
	/** The row at the pixel; -1 above the first or past the last row. */
	int32 getIndexAt (int32 pixel) const;

	/** The vertical scroll position in pixels (owned). */
	UValue* getScrollValue () const;
	/** The common track height (owned; its target is the list). */
	UValue* getHeightZoom () const { return getZoomValue (); }
	UValue* getZoomValue () const;
	/** The list's event view (borrowed), or null. */
	UView* getView () const { return view; }
	void setView (UView* value) { view = value; }
	/** How showSpan places a span that is not wholly in view. */
	enum ShowPlacement : int32
	{
		kShowNearest = 0, ///< the least move: all of it when it fits (its end at the foot when it lay below), else its start at the top
		kShowCentred = 1, ///< its middle at the middle of the visible height (its start at the top when it is taller)
		kShowCorner = 2,  ///< its top-left corner 20 pixels inside the visible part, on both axes
	};
	/** The one way the project window brings rows or events into view: the
	 * span (pixels of the event display, the rows from 0 down) goes into
	 * the visible part of the event display's scroll view, whose vertical
	 * position the header column follows, so both move together. A span
	 * with left < right asks for the horizontal too; otherwise the
	 * horizontal stays. Nothing moves when the span is wholly in view,
	 * unless always. Without a scroll view the list's scroll value moves
	 * the same way vertically. True when anything moved. */
	bool showSpan (const URect& span, int32 placement, bool always = false);
	/** The entry's row (the first selected entry's for none) centred in
	 * the visible height: always (Select Track's way), or only when the
	 * row is not wholly in view. False without such an entry or when
	 * nothing moved. */
	bool scrollEntryIntoView (PTrackListEntry* entry = nullptr, bool always = true);
	/** The first selected entry comes into view, centred, when its row is
	 * not wholly in view (scrollEntryIntoView). */
	void revealSelection ();
	/** Brings just-made tracks into view once their rows exist: now when
	 * the list already shows any of them, else at the next rebuild (the
	 * rows come a step after the command that made them). The span from
	 * the first to the last of them goes into the event display's scroll
	 * view: all of it when it fits, its end at the foot, else the first at
	 * the top; nothing moves when it is in view. Without a scroll view the
	 * scroll value moves the same way. The rows coming tell of the
	 * selection. The request is used up by that rebuild whether or not it
	 * shows them, so a later change (an undo of the add among them) leaves
	 * the view where it is. */
	void revealTracks (const std::vector<MEvent*>& tracks);
	/** Whether a request of revealTracks waits for its rows. */
	bool isRevealPending () const { return !pendingReveal.empty (); }

	/** A change of the zoom value moves every row's height by the change. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Old archives' binary records: read up to the end of the bytes and
	 * discarded. */
	bool load (FArchive& archive) override;
	/** "snapped", "UID" (the tracks' event IDs) and "TrackListEntry". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Each track restored at most once, heights clamped. */
	bool loadAttributes (FAttributes& attributes) override;

	/** "Idle" tells a changed selection: the dependents at once, and the
	 * desktop "Selection Changed" ("Model" the root, "Initiator" the list)
	 * posted. "Interpret" and "CanInterpret" carry out the list's commands
	 * (interpretCommand); "Zoom", "SetTrackEditMode" and "Edit Inplace"
	 * messages are taken (1); the rest are not handled. */
	int32 handleMessage (FMessage* message) override;

	/** The track list's commands (ptracklistcommands.cpp): 1 handled (or
	 * possible), -1 refused, 0 not the list's.
	 * - "Solo", "Solo Defeat", "Mute", "Record Enable", "Monitor": the
	 *   channel switches of the selected tracks (switchChannels).
	 * - "Lock/Unlock Track", "Lane Display Type", "Edit Channel Settings",
	 *   "Edit KPX Instrument", "Open Device Panel": stepped values
	 *   (stepTrackValue).
	 * - "Zoom" / "Zoom In Tracks", "Zoom Out Tracks" (selected rows one row
	 *   more or less), "Zoom In Vertically", "Zoom Out Vertically" (every
	 *   row), "Zoom Tracks Exclusive", "Zoom Tracks 1 Row" … "4 Rows" and
	 *   "Zoom Tracks Minimal" (every row to that count); -1 without rows. */
	int32 interpretCommand (FMessage* message, GAction* action, bool checkOnly);
	/** "Project" / "Duplicate Tracks": a copy of every selected track the
	 * project has room for ("Copy of " before its name unless the name holds
	 * it), inserted after the source tracks of its track list in order and
	 * selected alone, as one undo step; an audio track's copy leaves its
	 * source's channel (the project gives it one of its own). Asking
	 * answers for the first selected track (1 it can be copied, 0 not, -1
	 * none selected). */
	int32 duplicateTracks (GAction* action, bool checkOnly);
	/** "Folding: Toggle Selected Track": the first selected row's folder
	 * expands or collapses (1; no row selected: 1 and nothing; a row that
	 * is no folder: -1). */
	int32 toggleSelectedFolder (bool checkOnly);
	/** "Select Track: Next" and "Prev" (with "Add": keeping the
	 * selection): the row below the last selected one (above the first)
	 * becomes selected and is centred in the visible height. 0 when there
	 * is no such row (none selected, or at the end). */
	int32 selectNeighbourTrack (bool down, bool add, bool checkOnly);
	/** "Folding: Fold Tracks" (0), "Unfold Tracks" (1), "Toggle Tracks"
	 * (2): the list's top-level folders; asking answers 1 when the mode
	 * would change one (toggle: only with expanded and collapsed ones). */
	int32 foldTopLevelFolders (int32 mode, bool checkOnly);
	/** "Folding: Tracks To Folder": the selected tracks of every list of
	 * the collection (lanes aside) move into a new folder inserted where the
	 * first of them was, with its track list tag, as one undo step; -1
	 * without such a track. */
	int32 tracksToFolder (GAction* action, bool checkOnly);
	/** "Clean Up Lanes": the overlapping events of every selected track
	 * spread over lanes (the top of each stack lowest, empty lanes between
	 * closed), as one undo step. */
	int32 cleanUpLanes (GAction* action, bool checkOnly);
	/** "Toggle Group Tracks": the selected folders and the folders of the
	 * other selected tracks, over every list of the collection, each once;
	 * their "editGroup" values stepped (-1 with edit groups off or none). */
	int32 toggleGroupTracks (bool checkOnly);
	/** True for the names interpretCommand switches channels for. */
	static bool isChannelSwitch (const char8* name);
	/** The selected tracks' channel switch: every switch's wanted state
	 * (the opposite of its own) is fixed before any is switched, so a
	 * channel whose value follows a linked one is switched once only; a
	 * "Mute" while a solo is active gets a second pass (a mute click on a
	 * soloed channel first acts on its solo). Disabled values ("Record
	 * Enable" of a track without an input) are left out; -1 when no
	 * selected track has the switch enabled. */
	int32 switchChannels (FMessage* message, const char8* name, bool checkOnly);
	/** A stepped value of the selected tracks' controllers: "Lock/Unlock
	 * Track" ("locked") and "Lane Display Type" ("showLanes") on every
	 * selected track, "Edit Channel Settings" ("editSetting") and "Edit KPX
	 * Instrument" ("editSynth") on the first, each cycling to the next value
	 * (after the maximum the minimum) that every stepped track can take;
	 * "Open Device Panel" sets the first one's "panels" to its maximum. The
	 * first selected track must have the value enabled, else -1 (also when
	 * no value fits all). A string list's new entry is shown as a popup
	 * message, the title's. */
	int32 stepTrackValue (const char8* name, const String& title, bool firstOnly, bool cycle, bool checkOnly);
	/** The value of that name of the track's own controller (kept in
	 * holders while the caller uses it), or null. */
	static UValue* trackValueOf (MEvent* track, const char8* name, std::vector<IPtr<FObject>>& holders);
	/** The switchable controller of a track: its mixer channel (borrowed),
	 * or null. */
	static IController* channelControllerOf (MEvent* track);

	/** The header columns showing the list's rows, in the order they came
	 * (a column adds itself while it lives; borrowed). */
	void addHeaderColumn (class PTrackControlList* column);
	void removeHeaderColumn (class PTrackControlList* column);
	/** The first header of each row that has one, in row order. */
	void collectHeaders (std::vector<class PTrackControls*>& out) const;

private:
	void readSkinDefines ();
	void applyZoom (int32 value);
	/** Uses up revealTracks' request (see there). */
	void revealPendingTracks ();
	/** The scroll position (the top of the visible rows) moves to top,
	 * through the event display's scroll view when there is one. */
	void scrollTo (int32 top);
	/** Links the node's shown tracks (and those of expanded folders and
	 * shown lanes below them) after the predecessor (at the front when
	 * none), depth first; answers the last link made (the predecessor when
	 * none was). */
	PTrackOrderLink* walk (class MDataNode* node, bool topLevel, PTrackOrderList& order, PTrackOrderLink* after);

	MRoot* root = nullptr;
	int32 id = -1;
	int32 flags = kSnapped;
	int32 rowHeight = 17;
	int32 topMargin = 2;
	int32 minHeight = 14;
	int32 maxRows = 22;
	int32 defaultRows = 2;
	int32 lastZoomValue = 2;
	std::vector<PTrackListEntry*> entries;
	std::unordered_map<MEvent*, PTrackListEntry*> entryOf;
	IPtr<UScale> rowScale;
	UIntValue* scrollValue = nullptr;
	UIntValue* zoomValue = nullptr;
	UView* view = nullptr;
	std::vector<IPtr<MEvent>> pendingReveal; ///< revealTracks' tracks (held)
	std::vector<class PTrackControlList*> headerColumns; ///< borrowed
	bool registered = false; ///< a dependent of the model (clones are not)
	bool revealJoining = false; ///< the rebuild under way reveals tracks new to the tree
};

/** The height of an enlarged row in the track view (85 at first). */
int32& smartEnlargeHeight ();
/** A track's track list tag ("TLID"); 0 when absent. */
int32 trackListIdOf (MEvent* track);
/** "THid" or "TBan" above 0: the track has no row. */
bool isHiddenOrExcludedTrack (MEvent* track);

/** The track lists of one editor window (one reference each), in order. */
class PTrackListCollection : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackListCollection, CmObject)

	PTrackListCollection () = default;
	~PTrackListCollection () override;

	/** Takes over the caller's reference. */
	void addList (PTrackList* list);
	int32 countLists () const { return (int32)lists.size (); }
	PTrackList* getList (int32 index) const;
	PTrackList* findList (int32 id) const;
	PTrackList* getCurrentList () const { return currentList; }
	void setCurrentList (PTrackList* list) { currentList = list; }

	/** Over all lists in order. */
	int32 countEntries () const;
	PTrackListEntry* getEntry (int32 index) const;
	void deselectAll ();
	void selectTrack (MEvent* track, bool select);
	void revealSelection ();
	/** Just-made tracks become the selection alone (their rows may come a
	 * step later: the tracks' own flags carry it) and every list brings
	 * those it shows into view once their rows exist
	 * (PTrackList::revealTracks). */
	void selectAndRevealNewTracks (const std::vector<MEvent*>& tracks);
	void updateAll ();
	/** The track of the first selected entry, or null. */
	MEvent* getFirstSelectedTrack () const;
	/** Whether the object is one of the lists or one of their views. */
	bool isOwnObject (CmObject* object) const;

	/** A reference the lists keep for the time of one gesture. */
	CmObject* getTransient () const { return transient.get (); }
	void setTransient (CmObject* object) { transient = sharePtr (object); }
	void clearTransient () { transient = nullptr; }

	/** "TrackLists": per list its "ID", "Height" (default row height) and
	 * "Scroll". */
	bool storeAttributes (FAttributes& attributes) override;
	/** The stored heights and scroll positions of the lists with those IDs. */
	bool loadAttributes (FAttributes& attributes) override;

	//--- The mixer follows the track selection, and the tracks the mixer's
	/** The tracks' selection changed: once per main-loop pass the mixer
	 * follows ("Idle" posted to the collection). Nothing while a change
	 * of the other side waits, nor for the track selection that followed
	 * the mixer (the mixer's selection stays as the user made it). */
	void markTrackSelectionChanged ();
	/** The mixer's channel selection changed (a strip clicked in the mixer
	 * window): once per main-loop pass the tracks follow. Nothing while a
	 * change of the other side waits. */
	void markMixerSelectionChanged ();
	/** "Idle": the tracks follow the mixer when it changed, else the mixer
	 * follows the tracks (answer 1); anything else 0. */
	int32 handleMessage (FMessage* message) override;
	/** The program's mixer (KPXMixerDevice::getInstance) announcing a new
	 * channel selection marks the mixer's change; it going is forgotten. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Every shown track whose channel's selection differs from its own
	 * follows it: tracks of selected channels are selected, those of
	 * unselected channels and those without a channel deselected, and the
	 * first selected track is scrolled into view. Nothing when no track
	 * with a channel differs, or without the program's channel look-up.
	 * True when a selection changed. */
	bool syncTrackSelection ();
	/** The mixer ends with exactly the channels of the selected tracks
	 * selected: the channels of selected tracks are selected, every other
	 * selected channel of the mixer is deselected. Nothing when no selected
	 * track has a channel and no channel is selected, or without the
	 * program's channel look-up. */
	void syncMixerSelection ();
	/** The mixer channel of a track (borrowed, null for none); the program
	 * installs its look-up at start-up. */
	static std::function<PMixerChannel* (MEvent*)>& channelOfTrack ();

	//--- Solo follows the selection
	/** With "Enable Solo on Selected Track" on and any track soloed: the
	 * selected tracks not soloed yet are soloed and the soloed tracks not
	 * selected (nor inside a selected folder) unsoloed; a selection of
	 * soloed tracks changes nothing. Run by a list as it tells of its
	 * selection's change; once after blockSoloSync it does nothing. */
	void soloSelectedTracks ();
	/** The next selection change leaves solo alone. */
	void blockSoloSync () { soloBlocked = true; }

private:
	/** Hears the program's mixer of now (uncounted; its going is heard). */
	void watchMixer ();
	/** The watched mixer's selected channels, in its order. */
	std::vector<PMixerChannel*> mixerSelection () const;

	enum PendingBits : uint16
	{
		kTracksChanged = 0x1, ///< the mixer follows on the next pass
		kMixerChanged = 0x2,  ///< the tracks follow on the next pass
		kMixerIsSource = 0x4, ///< the tracks are following the mixer now
	};
	std::vector<PTrackList*> lists;
	PTrackList* currentList = nullptr;
	IPtr<CmObject> transient;
	PMixerDevice* watchedMixer = nullptr;
	/** The mixer's selection as the collection last made or heard it. */
	std::vector<PMixerChannel*> seenMixerSelection;
	uint16 pending = 0;
	bool soloBlocked = false;
};

/** The track-zoom button of a list (one reference): a press opens the menu
 * of the track list's zoom commands and the "Snap Track Heights" switch
 * (ptrackcontrolmemory.cpp). Without the skin bitmap "bmTrackControlOptions"
 * (none ships) a down arrow fills the bottom square of the view. */
class PTrackControlMemory : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackControlMemory, UView)

	/** Menu tags: 1234 to 1243 the zoom commands, 1244 the snap switch. */
	enum Tags : int32
	{
		kFirstZoomTag = 1234,
		kLastZoomTag = 1243,
		kSnapTag = 1244,
	};

	PTrackControlMemory (const URect& rect, PTrackList* list);
	PTrackControlMemory (const PTrackControlMemory& other);
	PTrackList* getTrackList () const { return list.get (); }
	/** The menu as it opens now (the caller's reference): the zoom commands
	 * in their order, a separator, "Snap Track Heights" checked while the
	 * list snaps; every item targets this view. */
	UMenu* buildMenu ();
	/** A press of the button (a value going to non-zero) pops the menu up
	 * at the view's bottom-left corner. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "MenuSelect": a zoom tag hands its "Zoom" command to the list; the
	 * snap tag switches every list of the root's collection (else this
	 * one) to the opposite of this list's state. Always 1. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;

private:
	IPtr<PTrackList> list;
};

/** The event area of a list: an event time view on an edit context (one
 * reference) and the editor's time scale. It is the edit unit of the events
 * on its list's tracks: its context is the project's, and it walks, draws
 * and hit-tests the events of every track of the list (folder tracks
 * aside) in an edit context of the track's own, kept while the track stays
 * in the list; each track's events lie in the track's row. Its selection
 * is an event selection over the events' selected flags. */
class PTrackViewList : public MTimeView, public IRecord
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackViewList, MTimeView)

	PTrackViewList (PTrackList* list, MEditContext* context);
	~PTrackViewList () override;

	//--- MEditUnit
	/** The events of the list's tracks, track by track in list order. */
	bool forEachEvent (EventVisitor visitor, void* userData) override;
	/** The context of the event's track, or the project's for none. */
	MEditContext* findContext (MEvent* event, int32 options = 0) const override;
	/** A transfer lands in the contexts of the shown tracks. */
	int32 countTargetContexts () const override { return countViewContexts (); }
	MEditContext* getTargetContextAt (int32 index) const override { return getViewContextAt (index); }

	//--- UView
	/** A drag of the list's own event selection shows the dragged events'
	 * images where they would land (PTVLMoveFeedback, up to 20 events),
	 * the shuffle lines while shuffling (PShuffleFeedback), the outline
	 * beyond 20 (PTVLDragFeedback); material from elsewhere that the rows
	 * take the insertion bar (PTVLInsertFeedback); other drags as the
	 * time view. */
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	/** The label beside the pointer while dragging: where the first
	 * dragged event lands, in the ruler's format (ptrackviewlistevents.cpp). */
	bool getDragFeedbackText (const UPoint& where, UDragPack* pack, String& text) override;
	/** Where a drag of the event selection holds it, from the selection
	 * rectangle's corner: while shuffling the pointer itself, else the
	 * grabbed event's snap point (its start plus its snap offset), so that
	 * the drop moves the events by the pointer's travel whichever event was
	 * grabbed; a range keeps the corner. */
	bool adjustDragOrigin (const UPoint& where, UDragPack* pack, UPoint& out) override;
	/** Up to this many dragged events show their images. */
	static constexpr int32 kMaxMoveFeedbackEvents = 20;

	//--- MTimeView
	/** One context per shown track, in list order. */
	int32 countViewContexts () const override;
	MEditContext* getViewContextAt (int32 index) const override;
	/** The row of the context's track. */
	bool getViewContextRect (int32 index, URect& out) const override;
	/** Changes when a count finds the rows otherwise than the last one did
	 * (a track, its height, its place or whether it shows events). */
	uint64 getViewLayoutRevision () const override { return layoutRevision; }
	/** The event's span in its track's row (a pixel in from the row's top
	 * and bottom); false without a scale or for a track the list does not
	 * show. */
	bool getEventRect (MEvent* event, MContext* context, URect& out) override;
	/** The row's own view takes the click first (a marker row's double
	 * clicks); else as the time view. */
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	/** The root's changes redraw the events (as the base); attaching watches
	 * the root of the project's context. */
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	/** Tracks added to or removed from the root renew the list's rows; a
	 * change of the rows (order, count, heights) sizes the view to them
	 * and redraws it. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** As high as the rows and a spare row (at least its parent's height). */
	void fitToRows ();
	/** A take scrolled into keeps its name at the area's left edge (the
	 * area's scroll view redraws it whole: no copied pixels keep a name
	 * where it stood). */
	bool pinsEventNames () const override { return true; }

	//--- IRecord (the transport's timer thread, under its locks)
	/** Recording starts: the event selection is emptied on the main loop
	 * (a posted message, so the takes about to be recorded become the
	 * selection alone); a range selection stays. Posts only. */
	bool punchIn (double eternalTime) override;
	bool punchOut (double) override { return true; }
	/** The message punchIn posts to the list itself. */
	static constexpr const char8* kRecordStartedMessage = "Record Started";

	PTrackList* getTrackList () const { return list.get (); }
	MEditContext* getEditContext () const { return context; }
	/** The pixels of the cycle shading (right one past the last), as the
	 * locators are now; false while the list hears no locators (no
	 * project active). */
	bool getCycleSpan (int32& left, int32& right);
	/** "TIna": no new track by drops, pastes or inserts. */
	bool refusesTrackInsertion () const { return refuseInsert; }
	void setRefuseTrackInsertion (bool on) { refuseInsert = on; }
	int32 getLineWeight () const { return lineWeight; }
	void setLineWeight (int32 value) { lineWeight = value; }
	/** The top and height of the row showing the track; false when not shown. */
	bool getTrackRow (MEvent* track, int32& top, int32& height) const;
	/** The row view of the track shown in that row (an audio track's,
	 * which draws the row's events), or null: the area draws them. */
	MTimeView* getContextView (int32 index) override;
	/** Each event of the track (shown or not: a folder's children), with
	 * its global span in the area's pixels, through an edit context made
	 * for the walk; false without a scale or a root. */
	using SpanVisitor = std::function<void (MEvent* event, MEditContext* context, int32 left, int32 right)>;
	bool forEachEventSpan (MEvent* track, const SpanVisitor& visit);
	/** Over the grid and under the events: each row's own drawing (the
	 * row views of the track kinds' factories). */
	void drawOverlay (UDrawPort& port, const URect& rect) override;

	//--- the event selection and who hears of it (ptracklistselection.h)
	/** An event selection is a PTrackListSelection (edit groups and
	 * virtual groups selected together); a range as the time view's. */
	GSelection* createSelectionList () override;
	/** The selection as it is now, none made. */
	GSelection* peekSelection () const { return selection; }
	/** Collects the selection's and the project's changes and tells its
	 * listeners once a pass (the synchronizer first). */
	class PSelectionChangeMessenger* getSelectionMessenger () const { return messenger.get (); }
	class PTrackSelectionSynchronizer* getSelectionSynchronizer () const { return synchronizer.get (); }

	/** Appends every selected event on the list's tracks (of the class, with
	 * bases, when given) once. */
	void collectSelectedObjects (CmContainer& out, const char8* className = nullptr) const;
	/** "Select Objects" reveals its list; "Interpret" and "CanInterpret"
	 * route the commands (ptrackviewlistcommands.cpp): the list's own
	 * operations by category, name and selection kind, then the rows, the
	 * edit unit, the headers and the time view (routeToRowsAndHeaders);
	 * "RequestFocus" and "Play Feedback". Answers: 2 and 1 handled, 0 not,
	 * -1 refused. "Selection Changed" of a track list on the list's own
	 * root redraws the rows' selection state (2); with a "ContextList"
	 * from another view, onContextListChanged. */
	int32 handleMessage (FMessage* message) override;
	/** As a time view; when the rows show those data, the list's
	 * selection-change messenger also hears of the refreshed selection. */
	bool onContextListChanged (CmContainer* contexts) override;
	/** The index of the context among the rows that show events. */
	int32 getContextRow (MEditContext* context) const override;

	//--- the row walk and the commands (ptrackviewlistcommands.cpp). Every
	// command answers 1 handled (or available when checkOnly) or -1 not;
	// a command that changes the project is one undoable step.
	enum RowFilter : int32
	{
		kLockFilter = 0x1,   ///< rows of locked tracks are passed over
		kLaneFilter = 0x2,   ///< rows of lane tracks are passed over
		kFolderFilter = 0x4, ///< rows of folder summaries are passed over
		kInPlace = 0x8,      ///< visits as the row is read: the visitor sets flags only, adds or moves nothing
	};
	/** Called for each event of a walk with its row (the index among the rows
	 * that show events) and context; false ends the walk. */
	using RowVisitor = std::function<bool (int32 row, MEditContext* context, MEvent* event)>;
	/** Every row that shows events, in list order, through the filters;
	 * each context's events in time order. One row (row ≥ 0) of the rows
	 * as last counted (countRows). */
	void walkRows (int32 filters, const RowVisitor& visit, int32 row = -1);
	/** The rows that show events. */
	int32 countRows () const { return countViewContexts (); }
	/** The track of a row as last counted (countRows). */
	MEvent* getRowTrack (int32 row) const;

	int32 selectAllOrNone (bool all, bool checkOnly);
	int32 selectInRange (double leftSeconds, double rightSeconds, bool checkOnly);
	int32 selectInLoop (bool checkOnly);
	int32 selectAllOnTracks (GAction* action, bool checkOnly);
	int32 selectFromCursor (bool toEnd, bool checkOnly);
	int32 invertEventSelection (bool checkOnly);
	/** Each selected object's events (or the track's row) selected and
	 * scrolled into view; folded folders holding them unfold. */
	int32 revealObjects (CmContainer* objects);
	enum TrackStep : int32
	{
		kTrackUp,
		kTrackDown,
		kTrackTop,
		kTrackBottom,
	};
	/** The track selection steps ("Up" and "Down" without a selected
	 * event; "Top" and "Bottom"): to the row above the first selected track
	 * or below the last (the first row when none is selected), or to the
	 * first or last row; alone or added, and the row comes into view.
	 * Nothing changes when the one selected track is there already. */
	int32 navigateTracks (int32 step, bool add);

	/** The selected events as a transfer matrix (the caller's reference), one
	 * transfer track per row with copies, or null without rows. */
	class MTransferMatrix* createTransferMatrix (GSelection* selection, int32 copyMode, bool forClipboard);
	int32 copySelection (bool checkOnly);
	int32 copyRange (bool checkOnly);
	int32 globalCopy (bool checkOnly);
	/** Puts the transfer on the rows from the row offset on (new tracks below
	 * the last row within the limits, none while insertion is refused);
	 * the changes go into the macro. False when it could not be placed. */
	bool placeTransfer (class MTransferMatrix& matrix, class MMacroCommand* macro, int32 rowOffset, int32 flags,
	                    int32 mode, double position, double* outPosition = nullptr);
	/** The Paste family through the edit unit's paste (one step "Paste"):
	 * at the cursor, a range's start or the matrix's own start, from the
	 * range's first row or the first selected track's row. */
	int32 pasteFromClipboard (GAction* action, bool pasteTime, bool checkOnly, bool atOrigin, bool byName);
	/** The edit unit's insertion on the rows: a matrix with transfer
	 * tracks (or whole tracks) goes to placeTransfer with the row offset
	 * that brings its first source row to the target row (its media into
	 * the project's pool first); loose media the edit unit places. An event
	 * selection is emptied for the placed events, which become it. */
	bool buildEditCommand (class MTransferMatrix& matrix, class MMacroCommand* macro, int32 row, int32 flags,
	                       int32 copyMode, double time, double* outTime = nullptr,
	                       MEditContext* contextHint = nullptr) override;
	int32 insertTransfer (GAction* action, bool checkOnly, int32 option = 0);

	int32 splitRange (class PRangeSelection* range, bool checkOnly, const char16* title, bool retryWithAll,
	                  double start, double end);
	int32 splitSelectedRange (bool checkOnly);
	int32 splitAtCursor (bool checkOnly);
	int32 splitLoop (bool checkOnly);
	int32 cropRange (bool checkOnly);
	bool getTimeCommandRange (double& start, double& end, bool& allTracks);
	int32 insertSilence (bool checkOnly);
	int32 deleteRange (bool checkOnly, class MMacroCommand* macro = nullptr);
	int32 changeStackingOrder (bool toFront, bool checkOnly);
	int32 groupEvents (bool group, bool checkOnly);
	int32 setLocatorsToContext (FMessage* message, bool checkOnly);
	/** The chosen events' or range's times alone: the list's contexts are
	 * whole tracks, no part whose times the transport commands could take
	 * (with nothing chosen "Locators to Selection" asks the in-place
	 * editors). */
	bool getSelectionTimesOrContext (double& start, double& end) override
	{
		return getSelectionTimes (nullptr, start, end);
	}

	/** No track may be made by drops, pastes or inserts into this list. */
	void disallowTrackInsertion () { refuseInsert = true; }

	//--- audio files dropped from outside (ptrackviewlistdrops.cpp)
	static constexpr int32 kMaxDroppedFiles = 256;
	/** The data's paths that name existing, readable regular files of an
	 * audio format we read (at most kMaxDroppedFiles, in order); nothing
	 * else of a dropped path is used. */
	static std::vector<IPtr<class FNPath>> checkedAudioPaths (class IDataSource* data);
	/** The question of a drop of several files: 1 "One track", 2
	 * "Different tracks", 0 cancelled. */
	using DropQuestion = std::function<int32 ()>;
	/** Replaces the question (null: the alert); answers the previous one.
	 * The program leaves it unset: the user answers the alert; tests
	 * script the answer here. */
	static DropQuestion setDropQuestion (DropQuestion question);
	static int32 askDropQuestion ();
	/** The checked files as clips of the pool and audio events at the
	 * snapped drop time: on the row under the point one after the other
	 * ("One track"), or from that row down one each ("Different tracks");
	 * rows that are no audio track (or locked) and rows past the last get
	 * new audio tracks within the limits. One step "Drop into project";
	 * 2 done, 0 nothing (no good file, cancelled, no room). */
	int32 dropAudioFiles (const UPoint& where, UDragPack* pack);
	/** A pack with paths from elsewhere: whether a checked audio file is
	 * among them; other packs as the time view. */
	/** Other packs from elsewhere: a transfer (acceptsTransferAt), clips
	 * that a row or a new track takes; else as the time view. */
	bool acceptsDrop (const UPoint& where, UDragPack* pack) override;
	/** Files (dropAudioFiles), else material from elsewhere (dropTransfer),
	 * else as the time view. */
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	/** The drag's kept transfer goes. */
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	/** The checked clips of a drop (one after the other on the row under
	 * the point, or one a row from it down, as the question answers) as
	 * audio events at the snapped drop time, new audio tracks where a row
	 * takes none; one step "Drop into project". count: the clips. */
	int32 dropClips (const UPoint& where, UDragPack* pack, class MTransferMatrix& clipMatrix, size_t count);
	/** The material of a pack from elsewhere (the caller's reference): its
	 * transfer matrix, else another edit view's dragged selection copied as
	 * that view copies it (a range of another list as its range transfer);
	 * moveSource is that other list when it shows this project. */
	class MTransferMatrix* newDropTransfer (UDragPack* pack, PTrackViewList*& moveSource);
	/** acceptsDrop's transfer of a drag: another view's selection is
	 * copied once, when the drag enters, not on every pointer move. */
	IPtr<CmObject> enteredPack;     ///< the drag's UDragPack
	IPtr<CmObject> enteredTransfer; ///< its MTransferMatrix, or null
	void forgetEnteredTransfer ();
	/** Whether the rows from the point's take the matrix: its first transfer
	 * track (by row) that decides: below the last row a new track (where
	 * the list makes tracks), a locked track no, a track of its kind yes. */
	bool acceptsTransferAt (const UPoint& where, class MTransferMatrix& matrix);
	/** The audio clips of a pack that hold audio. */
	static int32 collectDroppedClips (UDragPack* pack, std::vector<IPtr<class PAudioClip>>& out);
	/** A drop of material from another list, another project or another
	 * editor: placed from the row under the point (its first transfer
	 * track there) at the snapped time, or at its own time when
	 * constrained; several events of one class ask the one-track question;
	 * moved from another list of this project (no copy modifier), its
	 * events leave that list in the same step; one step "Drop into
	 * project". Shift alone replaces the event under the point. 2 done, 0
	 * nothing. */
	int32 dropTransfer (const UPoint& where, UDragPack* pack);
	/** Whether the track takes a transfer track's events: its class is the
	 * source's or derives from it, or the source's derives from the track's. */
	static bool acceptsTransferTrack (MEvent* track, class MTransferTrack& transfer);

	//--- moves and copies across rows (ptrackviewlistmoves.cpp)
	/** The row at a y of the list: past the last row the rows a new track
	 * each would take (the last row's height apiece), -1 above the first. */
	int32 rowAtY (int32 y) const;
	/** The top y of a row (rows past the last as rowAtY counts them); 0
	 * above the first. */
	int32 rowTopOf (int32 row) const;
	/** The first row holding a selected event (lane tracks passed over), -1
	 * for none. */
	int32 firstSelectedRow ();
	/** Whether the row belongs to a track's shown lanes: a lane's row, or
	 * the row of a track whose lanes are shown under it. */
	bool rowShowsLanes (int32 row) const;
	/** A y on such a row becomes the top of its lane (direction 1: of the
	 * next one); false, y left alone, on any other row. */
	bool snapToLane (int32& y, int32 direction) const;
	/** Whether the selection (an event selection by the events' flags)
	 * holds the event. */
	static bool holdsEvent (GSelection* selection, MEvent* event);
	/** Whether a shift of rows puts the source track's events on the target
	 * track: it is unlocked and one class derives from the other's (an
	 * audio track never takes a MIDI track's events). The drop and the
	 * move feedback ask the same. */
	static bool shiftTakes (MEvent* target, MEvent* source);
	/** The grabbed event's global start and its snap point's offset (0
	 * outside the event or while shuffling); false for a range selection
	 * or an event the rows do not show. */
	bool getEventDragAnchor (CmObject* object, double& start, double& snapOffset);
	/** "Move" and "Duplicate" with "Origin" and "Destination": the row and
	 * time differences of the drag (the grabbed event's snap point snapped,
	 * never before 0) handed to shiftSelectedEvents. A difference that is
	 * not finite (no zoom, a far pointer) is refused and nothing submitted. */
	int32 dragMoveEvents (GAction* action, bool checkOnly);
	/** The time difference of a drag from origin to destination (list
	 * coordinates): from the grabbed event's anchor when it has one (its
	 * snap point snapped, never before 0), else between the two points;
	 * with tickDelta, the same in the current context's ticks. The drop and
	 * the shuffle feedback's lines count the same. */
	double dragTimeDelta (const UPoint& origin, const UPoint& destination, CmObject* grabbed,
	                      double* tickDelta = nullptr);
	/** Shifts (or copies) the selected events by rows and time as one step:
	 * musical tracks by ticks, linear ones by seconds, never before 0; rows
	 * past the last make copies of the source tracks (settings only) within
	 * the limits. 1 submitted, -1 nothing. */
	int32 shiftSelectedEvents (GAction* action, bool checkOnly, int32 rowDelta, double tickDelta, bool move,
	                           GSelection* selection, double timeDelta, bool sharedCopy, const char16* title);
	/** Whether every selected event can go d rows away (a row of a track that
	 * takes it, or a new track below). */
	bool canShiftSelectionByRows (int32 rowDelta);
	/** "Up" and "Down" nudges: the nearest row offset every selected event
	 * fits, skipping rows that cannot take them. */
	int32 moveSelectionByRows (GAction* action, bool down, const char16* title, bool checkOnly);
	/** The "Nudge" commands on an event selection: "Left", "Right" by one
	 * grid step at the first event (times "Repeat"; the earliest stops at
	 * 0, one at 0 refuses), "Start/End Left/Right" within the events'
	 * bounds, "Snap Events" to the grid, "Up"/"Down" to the next rows that
	 * take the events; one step "Nudge". */
	int32 nudgeEvents (GAction* action, bool checkOnly);
	/** "Navigate" on an event selection: "Left"/"Right" to the neighbour in
	 * the row of the first (last) selected event, "Up"/"Down" to the
	 * nearest event of the next row that holds any ("Add" keeps the
	 * selection); "Right" with nothing selected takes the first event of
	 * the selected track's row. 0 for a range or another word. With
	 * upDownSelectsTracksOnly on, "Up" and "Down" (and their "Add" forms)
	 * step the track selection whatever is chosen. */
	int32 navigate (GAction* action, bool checkOnly);
	/** The preference "Use Up/Down Navigation Commands for Selecting Tracks
	 * only" ("PEventEdit" / "UpdownKey Data-Selection", under "Editing" /
	 * "Project"); off at start, lives as long as the process. */
	static std::atomic<bool>& upDownSelectsTracksOnly ();
	/** Registers that preference once with the process-wide preference
	 * manager (the start-up hook "PTrackViewList"). */
	static void registerNavigationPreference ();
	/** The front-most event across the cursor on every row (the selected
	 * tracks' only when asked) becomes the selection; false when none lies
	 * there. */
	bool selectEventsUnderCursor (bool selectedTracksOnly, double cursor, bool checkOnly);

	//--- edits along time (ptrackviewlistrepeat.cpp)
	/** The range's material on its selected rows as a new transfer (the
	 * caller's reference), or null without a range. */
	class MTransferMatrix* createRangeTransfer ();
	/** The removal of what lies where copied material lands (rows shifted
	 * by rowOffset, the range moved by timeOffset, copies times as long)
	 * on the tracks that delete overlaps; null when nothing is to go, while
	 * shuffling or without a span. The caller owns the result. */
	class MMacroCommand* buildRangeClearCommands (int32 rowOffset, int32 copies, double timeOffset);
	/** The repeat engine on the rows: count copies of the transfer one
	 * after another (musical material by whole bars), as one step (the
	 * title, else "Repeat"); a range repeat clears the landing stretch
	 * first and moves the range over the copies. False when nothing was
	 * placed. */
	bool repeatTransfer (class MTransferMatrix& transfer, int32 count, int32 flags, int32 mode, bool range,
	                     const char16* title);
	/** "Repeat" of a range (the count asked, 1..100) or, with a fixed count,
	 * "Duplicate" of it. */
	int32 repeatRange (GAction* action, bool checkOnly, int32 fixedCount, const char16* title);
	int32 duplicateEvents (GAction* action, bool checkOnly);
	/** "RepeatCount" and "SharedCopies" from the action (kept for the next
	 * time), else the count asked. */
	int32 repeatEvents (GAction* action, bool checkOnly);
	/** The locators' stretch filled with copies (the last cut at the right
	 * locator): 1 done, 0 nothing to fill, -1 not available. */
	int32 fillLoop (GAction* action, bool checkOnly);
	int32 cutRange (GAction* action, bool checkOnly);
	int32 deleteTime (GAction* action, bool checkOnly);
	/** An event selection cuts the locators' stretch of the whole project. */
	int32 cutTime (GAction* action, bool checkOnly);
	/** A range drag: the material moved (or copied) by rows and time, the
	 * landing place cleared, the range following, one step. */
	int32 moveRange (GAction* action, bool checkOnly);
	/** The selected events (or the action's "Object") removed; the event
	 * after the last one is selected instead unless "MouseManipulation".
	 * With a macro the changes go there unsubmitted. */
	int32 deleteEvents (GAction* action, bool checkOnly, class MMacroCommand* macro);
	int32 cutEvents (GAction* action, bool checkOnly);
	/** The earliest selected event's snap point to the cursor (never before
	 * 0), the others keeping their distances; one step "Move Events". */
	int32 moveEventsToCursor (GAction* action, bool checkOnly);
	/** The event a click joins the clicked one with: the next after it,
	 * unless an event starting before its end has a border at or after the
	 * reference time; from then on the nearest border after the reference
	 * wins. Null for none. */
	MEvent* findGluePartner (MEvent* event, MEditContext& context, double reference);
	/** "Glue" of a clicked event ("Object" at "Point"): with its partner,
	 * with every later event ("Glue All"), or the selected events row by
	 * row ("Glue Selected"); one step "Glue". */
	int32 glue (GAction* action, bool checkOnly);
	/** The contexts a time edit reaches: every track's, or the range's rows'. */
	std::vector<IPtr<MEditContext>> timeCommandContexts (bool allTracks);
	/** One edit of the time-command range per context into one preparer
	 * (the macro's, else submitted under the title); an edit that answers
	 * false cancels the whole (-1, nothing submitted). With collapseRange
	 * the range goes to its start in the same step. */
	using TimeEdit = std::function<bool (class MCommandPreparer& preparer, MEditContext& context, double start,
	                                     double end)>;
	/** Shift (a time edit over every track: 1 inserted, 2 deleted time)
	 * also runs over the project's tempo, signature and marker tracks that
	 * are not in the track list, so bars, tempo and markers keep their
	 * place; one that refuses cancels the whole. */
	int32 runTimeEdit (bool checkOnly, class MMacroCommand* macro, GAction* action, const char16* title,
	                   bool collapseRange, const TimeEdit& edit, int32 shift = 0);
	/** The range's transfer put on the clipboard. */
	void copyRangeToClipboard ();

	//--- single events and the selection (ptrackviewlistevents.cpp)
	/** The row and context among the rows that show the event. */
	bool findRowOfEvent (MEvent* event, int32& row, MEditContext*& context);
	/** The first selected event and those after it in its context join the
	 * selection (unless its row's view takes the command). */
	int32 selectEqualVertical (GAction* action, bool checkOnly);
	/** "Delete Later": the movable events of the row under "Where" that
	 * start at or after its time, one step "Delete". */
	int32 deleteFromPosition (GAction* action, bool checkOnly);
	/** "Split" of the clicked "Objects" at "Point" (snapped unless "No
	 * Snap" or shuffling): the members of their virtual groups too, the
	 * locked tracks' passed over, "Equal Parts" into pieces as long as the
	 * first; one step "Split". 0 when nothing splits. */
	int32 splitEvents (GAction* action) override;
	/** 2 while "Time Stretch" of "Size Objects" is held (sizing stretches
	 * the events' content, no bounds of theirs apply), else 0. */
	int32 isSizeMode () override;
	/** "Size" of a drag's end (never offered in menus): the grabbed event's
	 * track must be there and unlocked (-1 otherwise); then relative or
	 * common sizing of it and the events sizing with it as one step "Size
	 * Events" (MTimeView::sizeEvents). 0 without the drag's rectangles. */
	int32 sizeEvents (GAction* action) override;
	/** Selected events whose data others share get data of their own, one
	 * step "Convert to Real Copies"; 0 when none shares. */
	int32 convertToRealCopies (GAction* action, bool checkOnly);
	/** Whether the action's "ColorSet" is the project's event colours. */
	bool isEventColorSet (GAction* action) const;
	/** "ColorIndex" on the selected events, else on the selected tracks;
	 * one step "Colorize Events". */
	int32 colorizeSelection (GAction* action, bool checkOnly);
	/** "Duplicate" of a range: one copy right after it. */
	int32 duplicateRange (GAction* action, bool checkOnly);
	/** "Left"/"Right" of a range while snapping to events: the range's
	 * start to the nearest event edge of its first row, the length kept; no
	 * undo step. 0 without a range or a row. */
	int32 nudgeRangeToEventEdge (GAction* action, bool checkOnly);
	/** The range's columns over the whole height; false without a range. */
	bool getRangeRect (URect& out);

private:
	/** The row walk with any callable visitor (walkRows and the commands of
	 * ptrackviewlistcommands.cpp, where it is defined). */
	template <class Visit> void walkRowsWith (int32 filters, Visit&& visit, int32 row);
	int32 routeCommand (FMessage* message, GAction* action, bool checkOnly);
	int32 routeEditCommand (FMessage* message, GAction* action, bool checkOnly);
	/** What the list's operations leave: the rows of the band (a range's
	 * selected rows, else all; asking goes only to selected rows and to
	 * none for an empty event selection), the list's edit-unit commands,
	 * the headers of the shown rows, the time view base. timeViewAsked:
	 * the time view declined the command already. */
	int32 routeToRowsAndHeaders (FMessage* message, GAction* action, bool checkOnly, bool timeViewAsked);
	/** The selected events' transfer repeated count times (the selection
	 * emptied, the last copy's end scrolled into view); false without one. */
	bool repeatSelectedEvents (int32 count, int32 copyMode, int32 flags, int32 placeMode);
	/** The event selection emptied with the list's notifications. */
	void clearEventSelection ();
	/** The project cursor in seconds. */
	double cursorSeconds ();
	/** After a change of the event selection over every row. */
	void eventSelectionChangedEverywhere ();
	/** The event selection becomes the events, bracketed and redrawn. */
	void replaceEventSelection (GSelection* chosen, const std::vector<MEvent*>& events);
	/** The tracks the time action reaches, with their contexts. */
	bool collectTimeActionTracks (std::vector<MEvent*>& out);
	/** The edit context of the track, made once and kept while the track
	 * stands in the list (tracks that left are let go on the next walk). */
	MEditContext* trackContext (MEvent* track) const;
	bool showsEventsOf (MEvent* track) const;

	IPtr<PTrackList> list;
	MEditContext* context = nullptr;
	IPtr<class PTrackSelectionSynchronizer> synchronizer;
	IPtr<class PSelectionChangeMessenger> messenger;
	mutable std::unordered_map<MEvent*, IPtr<MEditContext>> trackContexts;
	mutable std::vector<MEditContext*> shownContexts; ///< of the last countViewContexts
	/** Each entry's track, height and shown context, as the last count
	 * found them; a count finding them otherwise raises the revision. */
	struct RowKey
	{
		MEvent* track;
		int32 height;
		MEditContext* shown;
		bool operator== (const RowKey&) const = default;
	};
	mutable std::vector<RowKey> rowKeys, countedKeys;
	/** Each track's row index and top as the last count found them. */
	struct CountedRow
	{
		int32 index;
		int32 top;
	};
	mutable std::unordered_map<MEvent*, CountedRow> countedRows;
	mutable uint64 layoutRevision = 1;
	IPtr<MRoot> watchedRoot;
	IPtr<UScale> watchedScale; ///< the list's rows, heard while attached
	/** The transport whose punches the list hears while attached. */
	IGlobalTransport* recordTransport = nullptr;
	void hearRecording (bool hear);
	/** The event selection emptied when recording starts; a range stays. */
	void clearEventSelectionOnRecord ();
	/** The transport's cycle locators, heard while a project is active
	 * (from "Project Activate" to "Project Deactivate"), and the cycle's
	 * pixels as last computed (right one past the last pixel). */
	class TTimeValue* cycleLeftValue = nullptr; ///< one reference
	class TTimeValue* cycleRightValue = nullptr; ///< one reference
	int32 cycleLeftX = 0;
	int32 cycleRightX = 0;
	bool cycleWanted = true; ///< no "Project Deactivate" since the last activation
	void holdCycleValues (bool hold);
	/** The cycle's pixels from the locators; false when unchanged. */
	bool updateCycleSpan ();
	bool refuseInsert = false;
	int32 lineWeight = 0;
};

/** The canonical type word of a type word (any case) or a track class name
 * (exact): "audio", "midi", "instrument", "video", "marker", "folder",
 * "group", "effect", "ruler", "transpose", "chord", "tempo", "signature",
 * "automation", "playorder"; the device words unchanged; null otherwise. */
const char8* trackTypeName (const char8* text);
/** The type word or class name of a track, for trackTypeName. */
const char8* getTrackTypeWord (MEvent* track);

/** The room for new tracks of one user operation: made on the stack, asked
 * once per track to be made (checkRoom, then addPending when it passes),
 * the refused kinds reported in one alert at the end (reportLimits). The
 * maxima are the running edition's feature table ("kMaxMarkerTracks",
 * "kMaxGroupChannels", "kMaxFxChannels", ...); the audio room is the audio
 * device's remaining channels. One meaning throughout: a missing key or a
 * negative maximum is no limit, 0 allows none, a positive maximum that
 * many (the project's own marker track always counts as one). Main thread. */
class PTrackCountLimits
{
public:
	explicit PTrackCountLimits (MRoot* root);
	virtual ~PTrackCountLimits ();

	void addPending (const char8* typeText, int32 count);
	void addPendingTrack (MEvent* track);
	/** False when no limit applies to the kind. */
	bool getRemaining (const char8* typeText, int32& remaining) const;
	/** False when count more do not fit: the kind is remembered for
	 * reportLimits. */
	bool checkRoom (const char8* typeText, int32 count);
	bool checkRoomForTrack (MEvent* track);
	/** The translated limit message of a canonical word. */
	static void appendLimitText (const char8* word, String& text);
	/** One alert with a line per refused kind, in the order of refusal;
	 * nothing when none was refused. */
	void reportLimits ();
	/** The message of one kind (the general one for null), always. */
	void reportLimit (const char8* typeText);
	/** The program's alert (reporter ()); the result is ignored. */
	virtual void showLimitMessage (const char16* text);
	/** The tracks of the project beyond the maximum of their kind, in tree
	 * order; true when there is any. */
	bool collectSupernumerousTracks (std::vector<MEvent*>& out) const;
	const std::vector<std::string>& getLimitedWords () const { return limited; }

	/** How a limit message reaches the user (runAlert by default); tests
	 * replace it and put it back. */
	static std::function<void (const char16* text)>& reporter ();
	/** The maximum of a feature key: false when the key is missing. Reads
	 * maximumReader (): the current application's feature table by default;
	 * tests replace it and put it back. */
	static bool readMaximum (const char8* key, int32& value);
	static std::function<bool (const char8* key, int32& value)>& maximumReader ();
	/** The running application's feature value, truncated. */
	static bool readApplicationMaximum (const char8* key, int32& value);

private:
	int32& pendingOf (const char8* word);
	MRoot* root = nullptr;
	int32 pending[7] = {};
	std::vector<std::string> limited;
};

/** The tracks of the root in tree order, folders included. */
void collectRootTracks (MRoot* root, std::vector<MEvent*>& out);
/** The tracks of a track list and of its folders, in tree order. */
void collectTracksBelow (class MDataNode* list, std::vector<MEvent*>& out);

/** The track lists of the project window of a root (borrowed): the window's
 * controller registers its collection while it lives, so that the project
 * overview, the editor access and the track creator find the window's lists
 * from the root. */
PTrackListCollection* getRootTrackLists (MRoot* root);
/** Null removes the root's entry. */
void setRootTrackLists (MRoot* root, PTrackListCollection* lists);

/** "Enlarge Selected Track": the selected track's row grows. Process-wide. */
bool& enlargeSelectedTrack ();
/** "Enable Solo on Selected Track" (off by default; the preference of that
 * title in Editing > Project & Mixer keeps it, settings "Edit" / "Enable
 * Solo on Select Track"). Process-wide. */
std::atomic<bool>& soloFollowsSelection ();
