// Folder tracks in the track list: the data row (the folder's summary of
// its children's events, a band per child track), the header with its
// "Show Data on Folder Tracks" menu and the factory the list finds under
// "MFolderTrack". Main thread.
#pragma once

#include "editors/timeedit/meditorconstructor.h"
#include "editors/timeviews/meventimage.h"
#include "editors/tracklist/ptrackviewfactory.h"

class MContext;
class MFolderDataTrack;
class MFolderTrack;

/** The image of a folder's data blocks (MFolderDataEvent): each block's
 * member events as bars, one band per child track of the folder (the
 * block's height less 6, shared by the children; at least 3 pixels each),
 * in the events' colours (a colour that is the folder's own drawn scaled
 * so the bar stands out). A block without members, or a folder without
 * children, draws nothing. While the row draws a drag image (option
 * 0x8000) the bars follow the block from where it first stood. */
class MFolderDataImage : public MEventImage
{
public:
	DECLARE_ABSTRACT_CMCLASS (MFolderDataImage, MEventImage)
	using MEventImage::MEventImage;

	/** The block's start at its first drawing (global seconds, 'Strt'). */
	static constexpr uint32 kFirstStartKey = 0x74727453; // "Strt"

	void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect, const URect& updateRect,
	           const URect& visibleRect, uint32 extraFlags = 0) override;
	/** Gestures on a recording folder are swallowed; a locked folder's
	 * blocks take the base's; the curve tool does nothing here. */
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	/** The split tool's click splits the members that hold the time
	 * strictly inside (with equal parts, at every step of the click's
	 * distance from the block's start), members on locked tracks left
	 * whole, as one step "Split". */
	bool splitAt (MEvent* event, MContext* context, const UPoint& where, bool equalParts, bool withSelection,
	              bool withOverlapping) override;
	/** Over the size zone with the select tool: its plain mode. */
	bool updateCursor (const UPoint& where) override;
};

/** The row of a folder: the folder's data track (MFolderDataTrack, made
 * for the row on first drawing and held by it) laid out in blocks, drawn
 * through the row's MFolderDataImage while the folder's data are shown
 * (the mode of MFolderTrack::getFolderDataMode). The blocks are built
 * again whenever the model changed since the last drawing. */
class PFolderTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFolderTrackView, PTrackView)
	PFolderTrackView (MEvent* track, PTrackViewList* area);
	~PFolderTrackView () override;

	/** Also, for a folder whose edit-group mark is set (while edit groups
	 * are on), the edit-group shading over the whole row. */
	void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) override;
	/** Stripes every 8 pixels in the skin colour "folderEditGroupShader". */
	static void drawEditGroupShader (UDrawPort& port, const URect& row, const URect& update);
	static constexpr int32 kEditGroupStride = 8;

	/** The folder's data track (made on first use; null outside a project). */
	MFolderDataTrack* getDataTrack ();
	/** The blocks' context (the data track in the folder's context). */
	MContext* getDataContext () const { return dataContext.get (); }

	/** Band i of n in a row from top to top + height: its top and bottom. */
	static void bandOf (int32 top, int32 height, int32 index, int32 count, int32& bandTop, int32& bandBottom);
	/** What the blocks are built from: the child tracks' events, their
	 * places and mute states. */
	static uint64 childEventsSignature (MFolderTrack* folder);

private:
	IPtr<MFolderDataTrack> dataTrack;
	IPtr<MContext> dataContext;
	uint64 builtAt = 0;   ///< the model revision last looked at
	uint64 builtFrom = 0; ///< the children's signature the blocks were built from
};

/** Opens no editor of its own: a folder block's edit contexts are its
 * members' (a context per member event). */
class MFolderEditorConstructor : public MEditorConstructor
{
public:
	DECLARE_ABSTRACT_CMCLASS (MFolderEditorConstructor, MEditorConstructor)

	/** Folder data blocks. */
	bool canEdit (CmObject* object) override;
	/** For every block among the objects, an edit context per member event
	 * (the member's context and the event) into out; true when the
	 * accepted list holds anything. */
	bool collectEditContexts (const CmContainer& objects, const CmContainer& accepted, CmContainer& out);
	bool openEditors (const CmContainer&, CmContainer&) override { return false; }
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

	/** The components of "MFolderTrack" (the start-up hook's): its row
	 * factory and its controller (a PTrackController with "editGroup"). */
	static bool registerComponent ();

protected:
	PTrackView* makeRowView (PTrackViewList* area) override { return new PFolderTrackView (getTrack (), area); }
};
