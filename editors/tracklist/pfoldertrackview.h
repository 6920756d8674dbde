// Folder tracks in the track list: the data row (the folder's summary of
// its children's events, a band per child track), the header with its
// "Show Data on Folder Tracks" menu and the factory the list finds under
// "MFolderTrack". Main thread.
#pragma once

#include "editors/tracklist/ptrackviewfactory.h"

/** The row of a folder: while the folder's data are shown (the mode of
 * MFolderTrack::getFolderDataMode), every child track's events as bars in
 * the child's band (the row's height less 6, shared by the children; at
 * least 3 pixels each) in the events' colours. The children's events are
 * read as they are at each drawing; a folder without children draws no
 * bands. */
class PFolderTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFolderTrackView, PTrackView)
	using PTrackView::PTrackView;

	/** Also, for a folder whose edit-group mark is set (while edit groups
	 * are on), the edit-group shading over the whole row. */
	void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) override;
	/** Stripes every 8 pixels in the skin colour "folderEditGroupShader". */
	static void drawEditGroupShader (UDrawPort& port, const URect& row, const URect& update);
	static constexpr int32 kEditGroupStride = 8;

	/** Band i of n in a row from top to top + height: its top and bottom. */
	static void bandOf (int32 top, int32 height, int32 index, int32 count, int32& bandTop, int32& bandBottom);
};

/** A folder's header: the track header's menu and, after a separator, the
 * submenu "Show Data on Folder Tracks" ("Always Show Data", "Never Show
 * Data", "Hide Data When Expanded", tags 300 to 302, the current mode
 * checked), which sets the mode of every folder. */
class PFolderTrackControls : public PTrackControls
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFolderTrackControls, PTrackControls)
	using PTrackControls::PTrackControls;

	static constexpr int32 kFirstModeTag = 300;
	int32 handleMessage (FMessage* message) override;
};

/** The factory of folder tracks: the data row and the header
 * "FolderTrackControls" of the skin. */
class FolderTrackEditUnitFactory : public PTrackViewFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (FolderTrackEditUnitFactory, PTrackViewFactory)
	using PTrackViewFactory::PTrackViewFactory;

	/** Folders have no in-place editor. */
	bool acceptsEditState (int32 editState) override { return editState == 0; }
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;

	/** The component of "MFolderTrack" (the start-up hook's). */
	static bool registerComponent ();

protected:
	PTrackView* makeRowView (PTrackViewList* area) override { return new PFolderTrackView (getTrack (), area); }
};
