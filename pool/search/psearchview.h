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
class PAudioPreviewController;
class PMediaFilterView;
class PMediaSearch;
class PPool;
class UMenuValue;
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
	/** Widens the name and folder columns to the result's texts in the
	 * list's font (columns never shrink). */
	void fitColumns (CmObject* result);
	/** The text of a result's column (0 to 7); false for a result that is no
	 * clip. */
	static bool cellText (CmObject* result, int32 column, String& text);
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
		kSelectPathTag = 3000, ///< "Select Search Path...": asks for a folder
		kSearchPoolTag = 3001,
		kLocalDrivesTag = 3002,
		kFirstPathTag = 3100
	};

	/** The view over the pool (borrowed); the location and the filter rows
	 * as the settings group "PMediaSearch" stored them. */
	PSearchView (const URect& rect, PPool* pool);
	/** Stops a running search first; writes the settings. */
	~PSearchView () override;
	PSearchView* clone () const override { return nullptr; }

	/** Adds a folder to search (at most four, oldest dropped) and chooses it. */
	void addSearchPath (const FNPath& folder);
	/** The menu entries: "Search Pool", "Local Drives", the folders,
	 * "Select Search Path...". */
	void buildLocationMenu ();
	/** The location value changed (index of the entry). "Select Search
	 * Path..." asks for a folder: one already listed is chosen, another is
	 * added; cancelled, the folder chosen before stays, else the pool. */
	void locationChanged ();
	/** The rows' filters search the chosen location; nothing while a
	 * search runs. */
	void startSearch ();
	/** The end of a search: the rows editable again. */
	void finishSearch ();
	/** The selected results into the pool (a clip of another pool or none
	 * as its copy); the number imported. */
	int32 importSelected ();

	/** "StartSearch" (from a name filter's Return). */
	int32 handleMessage (FMessage* message) override;
	/** The search's results and end, the list's selection, the buttons. */
	void updateFrom (CmObject* sender, int32 message) override;

	PMediaSearch& getSearch () const { return *search; }
	PMediaFilterView* getFilterView () const { return filterView; }
	UMatrixView* getResultList () const { return resultList; }
	PAudioPreviewController* getPlayer () const { return player.get (); }
	UMenuValue* getLocation () const { return location.get (); }
	bool isPoolMode () const { return poolMode; }

private:
	PPool* pool;
	IPtr<PMediaSearch> search;
	IPtr<PAudioPreviewController> player;
	IPtr<UMenuValue> location;
	IPtr<UValue> searchValue;
	IPtr<UValue> importValue;
	std::vector<IPtr<FNPath>> searchPaths; ///< oldest first, at most four
	PMediaFilterView* filterView = nullptr; ///< in the tree
	UMatrixView* resultList = nullptr;      ///< in the tree
	UTextButton* searchButton = nullptr;    ///< in the tree
	UTextButton* importButton = nullptr;    ///< in the tree
	bool poolMode = true;
	const FNPath* selectedPath = nullptr;   ///< one of searchPaths, or none
};
