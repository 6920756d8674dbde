// The pool finder: a finder (UFinder, ui/controls/ufinder.h) over the pool's
// audio clips and their regions with its one filter PAudioClipFilter (name,
// size, bit size and channel criteria, each switched on by its check box,
// remembered in the settings group "PAudioClipFilter"). A region whose name
// matches becomes a result of its own (a PRegionClip). UMediaFinderDef draws
// the results: name (a region's with its clip's), info, path.
//
// The search runs on the finder thread of the finder view, but it never walks
// the pool nor reads a clip: when the view starts a search the filter, on the
// main thread, has the finder copy what the criteria read (names, sizes,
// formats, region names) into a snapshot (takeSnapshot), together with the
// filter's settings; the thread walks only those copies, so a rename or a
// recording that changes the pool meanwhile cannot reach it.
#pragma once

#include "core/fthread.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ufinder.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CmRegularExpression;
class FPath;
class MRegionMarker;
class PAudioClip;
class PMediaDescriptor;
class PMediaFinder;
class PPool;
class UBitmap;
class UValueContainer;

/** What the criteria read of one clip and its regions, copied on the main
 * thread; the objects are held only to be handed out as results. */
struct PClipFacts
{
	struct Region
	{
		IPtr<MRegionMarker> marker;
		std::u16string name;
	};
	IPtr<PAudioClip> clip;
	std::u16string name;
	int64 frames = 0;
	float rate = 0.f;
	int32 bits = 0;
	int32 channels = 0;
	std::shared_ptr<FPath> file; ///< the first content file (null: none)
	std::vector<Region> regions;

	/** Main thread. */
	explicit PClipFacts (PAudioClip* clip);
};

/** One candidate of a search: the facts of a clip, as an object the
 * finder framework can hand around. */
class PClipCandidate : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (PClipCandidate, CmObject)
public:
	explicit PClipCandidate (PAudioClip* clip) : facts (clip) {}
	PClipFacts facts;
};

class PAudioClipFilter : public UObjectFilter
{
	DECLARE_ABSTRACT_CMCLASS (PAudioClipFilter, UObjectFilter)
public:
	/** Tags of the options panel's controls. */
	enum Tags : int32
	{
		kNameBoxTag = 1000,
		kSizeBoxTag = 1001,
		kBitSizeBoxTag = 1002,
		kChannelsBoxTag = 1003,
		kSizeModeTag = 1004,
		kSelectInPoolTag = 1005
	};
	enum Criteria : int32 { kName = 1, kSize = 2, kBitSize = 4, kChannels = 8 };
	enum Units : int32 { kSeconds, kMinutes, kFrames, kBytes };
	enum Mode : int32 { kLessThan, kMoreThan, kBetween };

	/** Reads the settings group (criteria and every value); finder
	 * borrowed (its results take the regions found). */
	explicit PAudioClipFilter (PMediaFinder* finder = nullptr);
	/** Writes the settings group. */
	~PAudioClipFilter () override;
	PAudioClipFilter (const PAudioClipFilter&) = delete;
	PAudioClipFilter& operator= (const PAudioClipFilter&) = delete;

	/** false: a search starts (criteria from the values' enabled states,
	 * values disabled, name expression, reference bit size and the values
	 * the search reads copied); true: it ended (values enabled by the
	 * criteria). Main thread. */
	void setActive (bool enabled);
	/** Whether the clip matches; its matching named regions become results
	 * of the finder at once. The finder thread (reads only the facts and
	 * what setActive copied). */
	bool matches (const PClipFacts& facts, PMediaFinder& finder) const;
	/** Switches a criterion's values on or off (its check box). */
	void setCriterion (int32 criterion, bool on);

	// UObjectFilter
	/** A candidate of the pool finder that matches. The finder thread. */
	bool accept (CmObject* object) override;
	/** "Audio" (translated). */
	String getTitle () override;
	/** The options panel: the four criteria lines with their check boxes
	 * (tags 1000 to 1003), the size mode (1004) and, while the pool window is
	 * open, "Select in Pool" (1005). */
	UView* createView () override;
	/** Before a search (false): the check boxes disabled and the finder's
	 * snapshot taken with the search state (setActive); after it (true):
	 * the snapshot let go, check boxes and values enabled again. Main thread. */
	void setViewEnabled (UView* view, bool enabled) override;
	/** "Interpret"/"CanInterpret" of the Media insertions: the selected
	 * results go into the project; -1 without an action. */
	int32 handleMessage (FMessage* message) override;
	int32 getCriteria () const { return criteria; }
	UValueContainer& getValues () const { return *values; }
	/** The start-up hook's defaults when the group holds no values. */
	static void writeDefaultSettings ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	void applyEnabling ();
	/** The check box value of a criterion (tag 1000 to 1003). */
	UValue* boxValue (int32 tag) const;

	PMediaFinder* finder;
	UValueContainer* values;
	UValueContainer* boxes; ///< the check boxes' values and the button's
	int32 criteria = kName;
	int32 referenceBits = 0;
	// The values as the search began (copied by setActive (false)).
	int32 sizeUnits = kSeconds;
	int32 sizeMode = kLessThan;
	int64 sizeLow = 0;
	int64 sizeHigh = 0;
	int32 wantedChannels = 0;
	CmRegularExpression* expression = nullptr; ///< counted
};

class PMediaFinder : public UFinder
{
	DECLARE_ABSTRACT_CMCLASS (PMediaFinder, UFinder)
public:
	/** Threaded: the finder view searches on its finder thread. */
	explicit PMediaFinder (PPool* pool);
	~PMediaFinder () override;

	PAudioClipFilter& getFilter () const { return *filter; }
	PPool* getPool () const { return pool; }
	/** Main thread: the filter's search state and the snapshot of the pool. */
	void takeSnapshot ();
	/** Main thread, after the search: the snapshot let go, the filter's
	 * values enabled again. */
	void releaseSnapshot ();

	// UFinder: the finder thread during a search
	/** The walk starts at the snapshot's first clip. */
	void beginSearch (UObjectFilter* filter) override;
	void endSearch () override;
	/** The next clip's candidate (borrowed), or null at the end. */
	CmObject* nextCandidate () override;
	/** A candidate joins as its clip; other objects (regions) as they are. */
	bool addResult (CmObject* object) override;
	/** A new UMediaFinderDef. */
	UMatrixDef* createMatrixDef () override;
	/** "Name" 150, "Info" 150, "Path" 300 (flags 3). */
	UColumnList* createColumns () override;

private:
	PPool* pool;
	IPtr<PAudioClipFilter> filter;
	std::vector<IPtr<PClipCandidate>> snapshot;
	size_t cursor = 0;
};

/** Draws the pool finder's results. */
class UMediaFinderDef : public UFinderDef
{
public:
	DECLARE_CMCLASS (UMediaFinderDef, UFinderDef)

	explicit UMediaFinderDef (UFinder* finder = nullptr) : UFinderDef (finder) {}
	UMediaFinderDef (const UMediaFinderDef& other) = default;

	/** Column 0 the icon and name ("region (clip)" for a region), 1 the
	 * info text, 2 the file's full path; a result that is no medium draws
	 * nothing. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** The text of a column for a result; false when it is no medium. */
	static bool cellText (CmObject* result, int32 column, String& text);
	/** Draws a name cell's icon at the text's left edge, centred in a
	 * taller cell, and moves the text's start past it by its width plus 3;
	 * nothing for none. */
	static void drawNameIcon (UDrawPort& port, const URect& cell, URect& text, UBitmap* icon);
};

/** Runs a pool finder's search on its own thread ("Finder") and posts
 * "MsgFindFinished" to the receiver when it ended. */
class PMediaFinderThread : public FThread
{
public:
	PMediaFinderThread (PMediaFinder& finder, FUnknown* receiver);
	int32 run () override;
	void stop () { finder.requestStop (); }

private:
	PMediaFinder& finder;
	FUnknown* receiver;
};
