// Track lists: the rows of a project editor. A track list (PTrackList) shows
// the tracks of a root, one entry per track in tree order; the editor window
// keeps its lists in a collection (PTrackListCollection) that the root points
// to while the window lives. Each list has a control column
// (PTrackControlList), an event area (PTrackViewList) and a vertical scroll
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
#include "ui/views/uview.h"

#include <functional>
#include <vector>

class CmContainer;
class FAttributes;
class MEditContext;
class MEvent;
class MRoot;
class PTimeScale;
class UValue;

/** One row: a track (one reference) and its height in pixels. */
class PTrackListEntry : public CmObject
{
public:
	DECLARE_CMCLASS (PTrackListEntry, CmObject)

	PTrackListEntry () = default;
	explicit PTrackListEntry (MEvent* track);
	PTrackListEntry (const PTrackListEntry& other) = default;

	MEvent* getTrack () const { return track.get (); }
	bool isSelected () const;
	void setSelected (bool on);
	int32 getHeight () const { return height; }
	void setHeight (int32 value) { height = value; }

private:
	IPtr<MEvent> track;
	int32 height = 40;
};

/** The tracks of a root (borrowed) shown by one list. ID -1 is the default
 * (only) list; a divided list has an upper list (a positive ID) and a lower
 * one (ID 0), each showing the tracks whose track-list tag names it. */
class PTrackList : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackList, CmObject)

	enum Flags : int32
	{
		kSecondary = 0x8,
	};
	static constexpr int32 kDefaultRowHeight = 40;

	PTrackList (MRoot* root, int32 id);
	~PTrackList () override;

	MRoot* getRoot () const { return root; }
	int32 getId () const { return id; }
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	/** The entries made again from the root's tracks, keeping the heights
	 * of tracks already shown. */
	void update ();
	int32 countEntries () const { return (int32)entries.size (); }
	PTrackListEntry* getEntry (int32 index) const;
	PTrackListEntry* findEntry (MEvent* track) const;
	int32 indexOf (MEvent* track) const;
	/** The first selected entry, or null. */
	PTrackListEntry* getFirstSelected () const;
	void deselectAll ();
	/** False when the list does not show the track. */
	bool selectTrack (MEvent* track, bool select);
	/** The sum of the row heights. */
	int32 getRowHeightSum () const;
	int32 getDefaultHeight () const { return defaultHeight; }
	void setDefaultHeight (int32 value) { defaultHeight = value; }

	/** The vertical scroll position in pixels (owned). */
	UValue* getScrollValue () const { return scrollValue; }
	/** The track-height zoom (owned). */
	UValue* getHeightZoom () const { return heightZoom; }
	/** The list's event view (borrowed), or null. */
	UView* getView () const { return view; }
	void setView (UView* value) { view = value; }
	/** The scroll value becomes the top of the first selected entry. */
	void revealSelection ();

	/** "Zoom", "SetTrackEditMode" and "Edit Inplace" are taken (1); the
	 * rest are not handled. */
	int32 handleMessage (FMessage* message) override;

private:
	bool shows (MEvent* track) const;

	MRoot* root = nullptr;
	int32 id = -1;
	int32 flags = 0;
	int32 defaultHeight = kDefaultRowHeight;
	std::vector<PTrackListEntry*> entries;
	UValue* scrollValue = nullptr;
	UValue* heightZoom = nullptr;
	UView* view = nullptr;
};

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

private:
	std::vector<PTrackList*> lists;
	PTrackList* currentList = nullptr;
	IPtr<CmObject> transient;
};

/** The control column of a list (one reference: views may outlive the
 * controller that made the list). */
class PTrackControlList : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackControlList, UView)
	PTrackControlList (const URect& rect, PTrackList* list) : UView (rect, u"TrackControlList"), list (sharePtr (list)) {}
	PTrackList* getTrackList () const { return list.get (); }
	bool adjustsHeight () const { return adjustHeight; }
	void setAdjustHeight (bool on) { adjustHeight = on; }

private:
	IPtr<PTrackList> list;
	bool adjustHeight = false;
};

/** The track-height memory buttons of a list (one reference). */
class PTrackControlMemory : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTrackControlMemory, UView)
	PTrackControlMemory (const URect& rect, PTrackList* list) : UView (rect, u"TrackControlMemory"), list (sharePtr (list)) {}
	PTrackList* getTrackList () const { return list.get (); }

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
class PTrackViewList : public MTimeView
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

	//--- MTimeView
	/** One context per shown track, in list order. */
	int32 countViewContexts () const override;
	MEditContext* getViewContextAt (int32 index) const override;
	/** The row of the context's track. */
	bool getViewContextRect (int32 index, URect& out) const override;
	/** The event's span in its track's row (a pixel in from the row's top
	 * and bottom); false without a scale or for a track the list does not
	 * show. */
	bool getEventRect (MEvent* event, MContext* context, URect& out) override;
	/** The root's changes redraw the events (as the base); attaching watches
	 * the root of the project's context. */
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	/** Tracks added to or removed from the root renew the list's rows. */
	void updateFrom (CmObject* sender, int32 message) override;

	PTrackList* getTrackList () const { return list.get (); }
	MEditContext* getEditContext () const { return context; }
	bool refusesTrackInsertion () const { return refuseInsert; }
	void setRefuseTrackInsertion (bool on) { refuseInsert = on; }
	int32 getLineWeight () const { return lineWeight; }
	void setLineWeight (int32 value) { lineWeight = value; }
	/** The top and height of the row showing the track; false when not shown. */
	bool getTrackRow (MEvent* track, int32& top, int32& height) const;

	/** Appends every selected event on the list's tracks (of the class, with
	 * bases, when given) once. */
	void collectSelectedObjects (CmContainer& out, const char8* className = nullptr) const;
	/** "Edit"/"Insert" with "Transfer" is taken (1): the matrix is kept as the
	 * last insertion (tests read it). */
	int32 handleMessage (FMessage* message) override;
	CmObject* getLastInsertion () const { return lastInsertion.get (); }

private:
	/** The edit context of the track, made once and kept while the track
	 * stands in the list (tracks that left are let go on the next walk). */
	MEditContext* trackContext (MEvent* track) const;
	bool showsEventsOf (MEvent* track) const;

	IPtr<PTrackList> list;
	MEditContext* context = nullptr;
	mutable std::vector<std::pair<MEvent*, IPtr<MEditContext>>> trackContexts;
	mutable std::vector<MEditContext*> shownContexts; ///< of the last countViewContexts
	IPtr<MRoot> watchedRoot;
	bool refuseInsert = false;
	int32 lineWeight = 0;
	IPtr<CmObject> lastInsertion;
};

/** Per-class track limits of a root. Unlimited unless a limit is set for a
 * class (process-wide: an edition's table, or tests). */
class PTrackCountLimits
{
public:
	explicit PTrackCountLimits (MRoot* root) : root (root) {}

	/** Whether that many more tracks of the class fit (or it has no limit). */
	bool checkRoom (const char8* className, int32 count) const;
	/** The limit warning for the class as an alert. */
	void reportLimit (const char8* className) const;
	/** The tracks of the root beyond their class's limit, in tree order. */
	void collectExceeding (std::vector<MEvent*>& out) const;

	/** How the warning reaches the user (runAlert by default); tests
	 * replace it and put it back. */
	static std::function<void (const char16* text)>& reporter ();
	/** Negative removes the limit. */
	static void setLimit (const char8* className, int32 limit);
	static int32 getLimit (const char8* className);
	static void clearLimits ();

private:
	int32 countOfClass (const char8* className) const;
	MRoot* root = nullptr;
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
