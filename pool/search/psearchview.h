// The "Find Media" view: finds audio clips among the media of the project's
// pool or among audio files on disk with the media filter composed in its
// filter rows (PMediaFilterView), lists them sortably (PFileFinderDef over
// the search's results), auditions the selected clip (the player of the file
// preview, settings group "Media Search View") and imports the selected
// results into the pool. The search itself is PMediaSearch (its disk search
// runs on the search thread); the view follows its changes. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/controls/umatrixview.h"
#include "ui/views/ubaseview.h"

#include <vector>

class FNPath;
class UBitmap;
class ULabel;
class PAudioPreviewController;
class PMediaFilterView;
class PMediaSearch;
class PPool;
class UMenuValue;
class UScheme;
class UTextButton;
class UValue;

/** Draws the search's results: name, length, rate, bits, channels, date,
 * bytes, folder. */
class PFileFinderDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFileFinderDef, UMatrixDef)

	explicit PFileFinderDef (PMediaSearch& search) : search (search) {}
	PFileFinderDef* clone () const override { return nullptr; }

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** A double click on a result row imports the selected results through
	 * the enclosing search view. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** A press on a row (after the list chose its rows) that becomes a drag
	 * drags the selected results (true); a click or a key edits nothing. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	/** Widens the name and folder columns to the result's texts in the
	 * list's font (columns never shrink). */
	void fitColumns (CmObject* result);
	/** The text of a result's column (0 to 7); false for a result that is no
	 * clip. */
	static bool cellText (CmObject* result, int32 column, String& text);
	/** The icon of a result's name cell: a pool clip's own, else none. */
	static UBitmap* nameIconOf (CmObject* result);
	/** "%d %s" in Bytes up to 1024, else "%.2f %s" in KB, MB, GB or TB. */
	static void formatByteSize (int64 bytes, String& text);

private:
	PMediaSearch& search;
};

class PSearchView : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PSearchView, UBaseView)

	/** Location menu tags. */
	enum Tags : int32
	{
		kLocalDrivesTag = 100,  ///< "Local Drives": every hard disk
		kFirstVolumeTag = 1000, ///< + the index of a mounted volume
		kFirstPathTag = 2000,   ///< + the index of a recent search path
		kSelectPathTag = 3000,  ///< "Select Search Path...": asks for a folder
		kSearchPoolTag = 3001
	};
	/** The kinds of volume the location menu lists (hard disks, removable
	 * drives, compact discs, network drives). */
	static constexpr int32 kListedVolumeKinds = 62;

	/** The view over the pool (borrowed); the location and the filter rows
	 * as the settings group "PMediaSearch" stored them. */
	PSearchView (const URect& rect, PPool* pool);
	/** Stops a running search first; writes the settings. */
	~PSearchView () override;
	PSearchView* clone () const override { return nullptr; }

	/** Adds a folder to search (at most four, oldest dropped) and chooses it. */
	void addSearchPath (const FNPath& folder);
	/** The menu entries: "Search Pool", "Local Drives" (the hard disks'
	 * names in parentheses), each volume, the recent folders, "Select Search
	 * Path...". The chosen entry stays checked. */
	void buildLocationMenu ();
	/** The location value changed (the tag of the entry). "Select Search
	 * Path..." asks for a folder: one already listed is chosen, another is
	 * added; cancelled, the folder chosen before stays, else the pool.
	 * Leaving the pool or coming back to it empties the results. */
	void locationChanged ();
	/** The rows' filters search the chosen location; nothing while a
	 * search runs. */
	void startSearch ();
	/** The end of a search: the rows editable again. */
	void finishSearch ();
	/** The selected results into the pool (a clip of another pool or none
	 * as its copy), then selected in the pool window; searching the pool,
	 * only selected there ("Select"). The number imported or selected. */
	int32 importSelected ();
	/** The selected results in row order (a clip of no pool as its copy
	 * when copyForeign); at most one with firstOnly. */
	void collectSelected (std::vector<IPtr<CmObject>>& out, bool copyForeign, bool firstOnly = false) const;
	/** A drag of the selected results from the list (a clip of no pool as
	 * its copy); false when none is selected. */
	bool dragSelected ();

	/** "StartSearch" (from a name filter's Return); "Interpret" and
	 * "CanInterpret" of the Media insertions put the chosen results into
	 * the project (PPool::insertIntoProject). */
	int32 handleMessage (FMessage* message) override;
	/** The search's results and end, the list's selection, the buttons. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Deactivated: the audition stops. */
	bool activate (bool state) override;
	/** The filter view resized by its rows: the column is arranged again. */
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	/** A new size: the column and the list are arranged again. */
	void clientSizeChanged (const URect& oldClient) override;
	/** Lays the view out: a column from (margin, margin) of the filter view,
	 * the block of location menu and buttons and the player, each as high
	 * as it is, a margin apart; right of it the result list fills the view
	 * to a margin from its edges. */
	void arrange ();
	UView* getControlBlock () const { return controlBlock; }
	UView* getPlayerView () const { return playerView; }

	/** Leaving the window: the audition ends, a running search is stopped
	 * and joined and ends, and no message queued for it stays. */
	bool detached (UView* oldParent) override;

	PMediaSearch& getSearch () const { return *search; }
	PMediaFilterView* getFilterView () const { return filterView; }
	UMatrixView* getResultList () const { return resultList; }
	PAudioPreviewController* getPlayer () const { return player.get (); }
	UMenuValue* getLocation () const { return location.get (); }
	bool isPoolMode () const { return poolMode; }
	/** The listed volumes' roots, in menu order. */
	const std::vector<IPtr<FNPath>>& getVolumes () const { return volumes; }
	/** The folder the next disk search walks (null: every hard disk, or the
	 * pool). */
	const FNPath* getSelectedPath () const { return selectedPath; }
	/** The status line over the list ("No Files Found...", "Search Audio
	 * Files..."); empty when none is shown. */
	String getStatusText () const;
	UTextButton* getSearchButton () const { return searchButton; }
	UTextButton* getImportButton () const { return importButton; }

private:
	/** The scheme's sizes the layout uses (fallbacks where it has none). */
	struct Metrics
	{
		int32 margin, buttonHeight, buttonWidth, dataHeight;
		static Metrics of (UScheme* scheme);
		/** The column: two buttons, their margins and room for the animation. */
		int32 columnWidth () const { return 2 * buttonWidth + 2 * margin + 70; }
	};
	URect statusFrame () const;

	PPool* pool;
	IPtr<PMediaSearch> search;
	IPtr<PAudioPreviewController> player;
	IPtr<UMenuValue> location;
	IPtr<UValue> searchValue;
	IPtr<UValue> importValue;
	void setStatusText (const char16* text);

	std::vector<IPtr<FNPath>> searchPaths; ///< oldest first, at most four
	std::vector<IPtr<FNPath>> volumes;     ///< listed when the view is built
	PMediaFilterView* filterView = nullptr; ///< in the tree
	UMatrixView* resultList = nullptr;      ///< in the tree
	UTextButton* searchButton = nullptr;    ///< in the tree
	UTextButton* importButton = nullptr;    ///< in the tree
	UView* locationMenu = nullptr;          ///< in the tree (in the block)
	UView* controlBlock = nullptr;          ///< in the tree
	UView* playerView = nullptr;            ///< in the tree, or none
	bool arranging = false;
	ULabel* status = nullptr;         ///< in the tree while shown
	bool poolMode = true;
	const FNPath* selectedPath = nullptr;   ///< one of volumes or searchPaths, or none
	bool volumeSelected = false;            ///< selectedPath is a volume's root
};
