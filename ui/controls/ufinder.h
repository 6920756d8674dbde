// Finders: searches the user drives from a small panel.
//
// UFinder walks candidates (nextCandidate), lets the chosen UObjectFilter
// accept or refuse each and keeps the accepted ones as its results, in the
// order found; UFileFinder walks the files and folders below the name
// filter's search folder (or all volumes) and keeps copies of the paths.
// UFinderView is the panel: one options panel per filter in a frame, a
// filter menu when there are several, Start and Stop, the result matrix
// (drawn by the finder's UFinderDef) and an optional status line.
// UFinderDialog shows a finder view modally with Accept and Close;
// UFinderWindow shows one in a document window that remembers its size and
// place per finder class. runFinderDialog and createFinderWindow build them.
//
// Threads: a search runs on the main thread (which handles events between
// candidates) or, with the threaded flag, on the view's UFinderThread
// ("Finder"), the only worker. That thread calls nextCandidate, the filter's
// accept and addResult; results are guarded by the finder's lock and the
// stop request is atomic; everything that touches views goes back to the
// main thread as posted messages ("MsgUpdateList", "MsgSetSearchLocation",
// "MsgFindFinished") or as the deferred change of postChange. The filter's
// criteria are compiled on the main thread before the thread starts. A view
// (and so its dialog or window) that goes while a search runs stops the
// search and joins the thread first, so the thread never outlives it.
#pragma once

#include "core/flock.h"
#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/controls/umatrixview.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/udialog.h"
#include "ui/views/umodaldialog.h"

#include <atomic>
#include <vector>

class CmContainer;
class CmLinkedList;
class FNFileSearch;
class FNPath;
class UColumnList;
class UControl;
class UFinderThread;
class UFinderView;
class UFrame;
class ULabel;
class UObjectFilter;
class UOptionMenu;
class UStringListValue;

class UFinder : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFinder, CmObject)

	enum Flags : int32
	{
		kStopRequested = 0x1,
		kThreaded = 0x2,
	};
	/** The change message postChange sends when the results changed. */
	static constexpr int32 kResultsChanged = 1;

	UFinder ();
	/** Copies the filters (own copies), not the results or the view. */
	UFinder (const UFinder& other);
	~UFinder () override;

	/** Takes over the caller's reference. */
	void addFilter (UObjectFilter* filter);
	int32 countFilters () const;
	UObjectFilter* getFilter (int32 index) const;

	/** One search: clears the results, walks every candidate until none is
	 * left or a stop was requested, shows "%d file(s) found". Main thread,
	 * or the finder thread with the threaded flag. */
	void search (UObjectFilter* filter);
	/** Any thread. */
	void requestStop () { stopRequested.store (true); }
	bool isStopRequested () const { return stopRequested.load (); }
	bool isThreaded () const { return threaded; }
	/** Main thread, not while a search runs. */
	void setThreaded (bool state) { threaded = state; }

	/** The number of results and one of them (borrowed, null outside the
	 * range). Any thread (under the results lock). */
	int32 countResults () const;
	CmObject* getResult (int32 index) const;
	/** The results lock: the drawing pass and whoever reads a result held
	 * over a call take it; the finder thread takes it to append. */
	FLock& getResultsLock () const { return resultsLock; }

	/** Adds every result whose matrix row is selected; true when any was. */
	bool collectSelectedResults (CmContainer& container) const;
	/** The first result whose row is selected (borrowed), or null. */
	CmObject* getFirstSelectedResult () const;
	/** The status line's text (nothing without a view or status line). Main
	 * thread; with the threaded flag also the finder thread (posted). */
	void setStatus (const char16* text);

	UFinderView* getView () const { return view; }
	/** Set by the view (not counted). */
	void setView (UFinderView* newView) { view = newView; }

	virtual void beginSearch (UObjectFilter* filter) {}
	virtual void endSearch () {}
	/** The next candidate (borrowed, valid until the next call), or null. */
	virtual CmObject* nextCandidate () = 0;
	virtual void clearResults ();
	/** False for null; otherwise the object joins the results (a reference
	 * is added). Main thread or the finder thread. */
	virtual bool addResult (CmObject* object);
	/** The definition of the result matrix (the caller's reference). */
	virtual UMatrixDef* createMatrixDef ();
	/** The result columns (the caller's reference), or null. */
	virtual UColumnList* createColumns () { return nullptr; }
	/** The text of a result's row, empty for none. */
	virtual String getItemText (CmObject* object) { return String (); }

	/** "MsgSetSearchLocation": the status label shows "Loc". */
	int32 handleMessage (FMessage* message) override;

protected:
	/** Takes over the caller's reference; under the results lock. */
	void appendResult (CmObject* object);
	/** The results changed: the view is told (posted with the threaded
	 * flag, else at once with one event step), then postChange. */
	void resultsChanged ();

private:
	mutable FLock resultsLock;
	std::vector<CmObject*> results; ///< owned references, in the order found
	CmLinkedList* filters;          ///< owning
	std::atomic<bool> stopRequested {false};
	bool threaded = false;
	UFinderView* view = nullptr;
};

class UFileFinder : public UFinder
{
public:
	DECLARE_CMCLASS (UFileFinder, UFinder)

	/** Adds the filter when given (its reference is taken over). */
	explicit UFileFinder (UObjectFilter* filter = nullptr);
	/** Adds a new UFileNameFilter with the name. */
	explicit UFileFinder (const char16* name);
	UFileFinder (const UFileFinder& other);
	~UFileFinder () override;

	/** Below the name filter's search folder (none: all volumes of kinds
	 * 126); any other filter: the hard disks (kind 2). */
	void beginSearch (UObjectFilter* filter) override;
	void endSearch () override;
	/** The walker's next path; a folder is shown in the status line. */
	CmObject* nextCandidate () override;
	/** Keeps a copy of the object. */
	bool addResult (CmObject* object) override;
	UMatrixDef* createMatrixDef () override;
	/** "Name" 150, "Path" 300, "Size" 100 (ids 0, 1, 2). */
	UColumnList* createColumns () override;
	String getItemText (CmObject* object) override;

private:
	FNFileSearch* walker = nullptr;
};

class UFinderDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UFinderDef, UMatrixDef)

	/** The finder is borrowed (its view's matrix holds this definition). */
	explicit UFinderDef (UFinder* finder = nullptr) : finder (finder) {}
	UFinderDef (const UFinderDef& other) = default;

	UFinder* getFinder () const { return finder; }

	/** The drawing pass holds the results lock from beginDraw to endDraw. */
	void beginDraw () override;
	void nextRow () override;
	void endDraw () override;
	/** The item text, left-aligned, 3 pixels in. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A drag from column 0 (matrix style 0x2000000) drags the result; a
	 * click never opens a cell editor. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;

protected:
	UFinder* finder;
	bool drawing = false;
	int32 drawRow = 0;

	/** The object of a row: during a drawing pass the pass's current one. */
	CmObject* objectAt (int32 row) const;
};

class UFileFinderDef : public UFinderDef
{
public:
	DECLARE_CMCLASS (UFileFinderDef, UFinderDef)

	explicit UFileFinderDef (UFinder* finder = nullptr) : UFinderDef (finder) {}
	UFileFinderDef (const UFileFinderDef& other) = default;

	/** Column 0 the name, 1 the folder, 2 the size right-aligned. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
};

class UFinderView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFinderView, UView)

	enum Options : int32
	{
		kStartAtOnce = 0x1,
		kSearchOnThread = 0x2,
		kDragResults = 0x4,
		kCloseStyle = 0x8,
		kStatusLine = 0x10,
		kMultipleSelection = 0x20,
	};
	enum Tags : int32
	{
		kStartTag = 2000,
		kStopTag = 2001,
		kFilterMenuTag = 2002,
	};

	/** Keeps the finder (counted) and becomes its view. */
	UFinderView (const URect& rect, UFinder* finder, int32 options);
	/** Stops and joins a running search first; releases the finder and the
	 * panels not shown. */
	~UFinderView () override;

	UFinder* getFinder () const { return finder; }
	UMatrixView* getMatrix () const { return matrix; }
	UControl* getStartButton () const { return startButton; }
	UControl* getStopButton () const { return stopButton; }
	ULabel* getStatusLabel () const { return statusLabel; }
	UOptionMenu* getFilterMenu () const { return filterMenu; }
	UFrame* getPanelFrame () const { return panelFrame; }
	int32 getOptions () const { return options; }
	/** Whether a search thread runs (set before it starts, cleared when its
	 * end was handled). */
	bool isThreadRunning () const { return threadRunning; }
	/** Whether a search runs (Start is disabled meanwhile). */
	bool isSearching () const;
	/** The filter the menu chooses (the first without a menu), or null. */
	UObjectFilter* getChosenFilter () const;
	int32 getChosenIndex () const;
	/** The options panel of a filter (borrowed), or null. */
	UView* getPanel (int32 filterIndex) const;

	/** Disables Start, enables Stop, disables the chosen panel (which
	 * compiles its criteria); false without a filter. */
	bool startSearch ();
	/** UFinder::search with the chosen filter. Main or finder thread. */
	void runSearch ();
	void finishSearch ();
	/** Stops a running search; a thread is joined. */
	void stopAndWait ();

	/** Start (2000), Stop (2001), filter menu (2002). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "MsgStart", "MsgUpdateList", "MsgFindFinished". */
	int32 handleMessage (FMessage* message) override;

private:
	UFinder* finder;
	UMatrixView* matrix = nullptr;
	UControl* startButton = nullptr;
	UControl* stopButton = nullptr;
	ULabel* statusLabel = nullptr;
	std::vector<UView*> panels;       ///< per filter (null for none); those not shown are owned here
	std::vector<int32> panelFilters;  ///< the filter index of each panel
	UOptionMenu* filterMenu = nullptr;
	UStringListValue* menuValue = nullptr;
	UFrame* panelFrame = nullptr;
	UView* shownPanel = nullptr;
	UFinderThread* thread = nullptr;
	UObjectFilter* runningFilter = nullptr;
	int32 options;
	bool threadRunning = false;

	void showPanel (UView* panel);
	void joinThread ();
	static void pressValue (UControl* control);
};

class UFinderDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFinderDialog, UModalDialog)

	enum Tags : int32
	{
		kAcceptTag = 1000,
		kCloseTag = 1001,
	};

	UFinderDialog (UFinder* finder, int32 options, const char16* title);
	~UFinderDialog () override;

	UFinderView* getFinderView () const { return finderView; }
	UControl* getAcceptButton () const { return acceptButton; }
	UControl* getCloseButton () const { return closeButton; }
	/** The first selected result when Accept closed the dialog (the
	 * finder's results keep it), else null. */
	CmObject* getAcceptedResult () const { return acceptedResult; }

	/** The finder's changes enable Accept; Accept (1000 or 1) and Close (1001
	 * or -1) stop a running search first. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "MsgAccept" and "MsgCancel" press the buttons again. */
	int32 handleMessage (FMessage* message) override;
	/** Refused while a search runs. */
	bool canClose () override;

private:
	UFinder* finder;
	UFinderView* finderView = nullptr;
	UControl* closeButton = nullptr;
	UControl* acceptButton = nullptr;
	CmObject* acceptedResult = nullptr;

	/** Stops a running search; false when a main-thread search must unwind
	 * first (the message is posted to press again). */
	bool stopSearch (const char8* again);
};

class UFinderWindow : public UDocWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFinderWindow, UDocWindow)

	static constexpr uint32 kFinderWindowStyle = 0x800F9;

	UFinderWindow (UFinder* finder, int32 options, const char16* title);

	UFinderView* getFinderView () const { return finderView; }
	/** The defaults group of the finder's class. */
	const String& getGroupName () const { return groupName; }

	/** "Interpret" and "CanInterpret" go to the chosen filter first. */
	int32 handleMessage (FMessage* message) override;
	/** Return and Enter press Start when it is enabled. */
	bool onKeyDown (const UKeyCode& key) override;
	/** Stops the search, stores "Size" and "Location", then closes. */
	void doClose () override;

private:
	UFinderView* finderView = nullptr;
	String groupName;
};

/** Runs a finder dialog modally; the first selected result (the finder's
 * results keep it) or null. */
CmObject* runFinderDialog (UFinder* finder, const char16* title, int32 options);
/** A finder window (the caller's reference), null when the finder has no
 * filter. */
UFinderWindow* createFinderWindow (UFinder* finder, const char16* title, int32 options);
