// The options dialogs of a project import or export ("ImportOptionsDialog",
// "ExportOptionsDialog"): their named values, remembered in the settings
// groups "PImportOptionsController" and "PExportOptionsController", the
// skin conditions, and the track matrices: for an import the tracks the
// source offers (ticked for import, handed to the filter when the matrix
// goes), for an export the project's tracks of the kinds the filter handles
// (ticked unless their 'ExSn' bit 0 excludes them).
//
// Main thread; the dialogs run modally inside the import or export.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controllers/udialogcontroller.h"
#include "ui/controls/umatrixview.h"

#include <vector>

class MEvent;
class PArrangement;
class UColumnList;
class UPluginController;

namespace Exchange {
class IProjectFilterOptions;
}

/** One track the import source offers. */
struct PImportTracksRecord
{
	int32 kind = 0;
	int32 index = 0;
	String name;
	bool selected = false;
};

class PImportTracksMatrixDef : public UMatrixDef
{
	DECLARE_ABSTRACT_CMCLASS (PImportTracksMatrixDef, UMatrixDef)
public:
	PImportTracksMatrixDef (Exchange::IProjectFilterOptions* options, bool preselectAll);
	/** Hands every row's selection to the filter (setTrackImported). */
	~PImportTracksMatrixDef () override;

	/** Audio, video, MIDI and marker tracks of the source, in that order. */
	void rebuildRows (bool preselect);
	void selectAllRows ();
	/** Column 0 toggles the row and redraws; 1. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	bool getRowText (int32 row, String& text) override;
	/** Column 0 the tick box, 1 the kind ("Audio", "MIDI", "Video",
	 * "Marker"), 2 the name, in the scheme's font 11. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	const std::vector<PImportTracksRecord>& getRows () const { return rows; }
	/** The translated name of a track kind; empty for automation. */
	static String kindName (int32 kind);

private:
	Exchange::IProjectFilterOptions* options; ///< borrowed
	std::vector<PImportTracksRecord> rows;
};

class PExportTracksMatrixDef : public UMatrixDef
{
	DECLARE_ABSTRACT_CMCLASS (PExportTracksMatrixDef, UMatrixDef)
public:
	PExportTracksMatrixDef (PArrangement* document, int32 filterFlags);

	/** Column 0 toggles the track's 'ExSn' bit 0 and redraws; 1. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	bool getRowText (int32 row, String& text) override;
	/** Column 0 the tick box (ticked unless excluded), 1 the track's name. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	const std::vector<IPtr<MEvent>>& getTracks () const { return tracks; }

	/** The kinds a filter handles (Part of its flags): bit 10 set names them
	 * in bits 11 to 15, else only audio tracks. */
	static bool handlesKind (int32 filterFlags, int32 kind);
	/** Sets or clears a track's 'ExSn' bit 0 (clearing removes the attribute). */
	static void setExcluded (MEvent& track, bool excluded);

private:
	std::vector<IPtr<MEvent>> tracks;
};

class PImportOptionsController : public UDialogController
{
	DECLARE_ABSTRACT_CMCLASS (PImportOptionsController, UDialogController)
public:
	enum Tags : int32 { kSelectAll = 1001, kImportAllMedia = 1003, kProjects = 1009 };

	/** pluginView: the filter's options view object (null: none), wrapped
	 * in a plug-in controller that the filter's template "Plugin Import
	 * Options" is built with. */
	PImportOptionsController (Exchange::IProjectFilterOptions* options, bool showProjectSelector, bool showTrackMatrix,
	                          bool preselectAll, FUnknown* pluginView = nullptr);
	/** Writes "importAllMedia". */
	~PImportOptionsController () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "projectSelector", "trackMatrix", "hostImportOptions", "mayContainMedia". */
	bool testCondition (const char8* name) override;
	/** "TrackMatrix": the matrix view of the source's tracks ("Import",
	 * "Type", "Track Name"); "PluginOptionsSubView": the filter's template
	 * "Plugin Import Options" (none without a view object or template);
	 * null for other names. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "selectTitle" takes the source's title (IProjectFilterOptions2,
	 * cut inside its buffer); other views pass unchanged. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	PImportTracksMatrixDef* getTrackMatrix () const { return trackMatrix.get (); }
	/** The matrix goes: the filter hears the ticked tracks now. */
	void releaseTrackMatrix () { trackMatrix = nullptr; }

private:
	Exchange::IProjectFilterOptions* options; ///< borrowed
	bool showProjectSelector, showTrackMatrix, preselectAll;
	IPtr<PImportTracksMatrixDef> trackMatrix;
	IPtr<UPluginController> pluginController;
};

class PExportOptionsController : public UDialogController
{
	DECLARE_ABSTRACT_CMCLASS (PExportOptionsController, UDialogController)
public:
	enum Tags : int32
	{
		kSelectAll = 1001,
		kExportRange = 1002,
		kDestination = 1004,
		kCopyMedia = 1006,
		kConsolidate = 1007,
		kHandleLength = 1008,
	};

	/** The project's track selection becomes the export exclusion first.
	 * pluginView: the filter's options view object (null: none), wrapped in
	 * a plug-in controller that the filter's template "Plugin Export
	 * Options" is built with. */
	PExportOptionsController (PArrangement* document, int32 filterFlags, FUnknown* pluginView = nullptr);
	/** Writes "exportRange" and, when the filter exports media, the media
	 * settings. */
	~PExportOptionsController () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "exportsMedia": the filter handles audio or video tracks. */
	bool testCondition (const char8* name) override;
	/** "TrackMatrix" ("Export", "Track Name"), "PathSelectorSubView" (the
	 * media destination on "destinationEdit") and "PluginOptionsSubView"
	 * (the filter's template "Plugin Export Options", none without a view
	 * object or template); null for other names. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** Every handled track: included when all or when it is selected. */
	void applyTrackSelection (bool all);
	PExportTracksMatrixDef* getTrackMatrix () const { return trackMatrix.get (); }

private:
	PArrangement* document; ///< borrowed
	int32 filterFlags;
	IPtr<PExportTracksMatrixDef> trackMatrix;
	IPtr<UPluginController> pluginController;
};
