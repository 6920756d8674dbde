// PProjectFilterHandler: the one registry of the project import and export
// filters (components of category "Project Filter" from plug-in modules).
// It hears every module class the component registry scans or restores,
// keeps the names and file types of the import and export filters, and runs
// one import or export on request: the filter component is made, files,
// folders and options are asked for, a PProjectAccessor over the project is
// handed to the filter, and everything the run made is cleaned up after.
//
// Every call into a filter is guarded: an exception a filter throws counts
// as its failure, and the accessors it was given stop answering once the
// call returned (PProjectAccessor::finish).
//
// Main thread.
#pragma once

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "core/iptr.h"

#include <vector>

class FFileType;
class FNPath;
class FUnknown;
class PArrangement;

namespace Exchange {
class IProjectFilterOptions;
}

class PProjectFilterHandler : public IPluginInitHook
{
public:
	/** What the runs ask the user; the defaults run the options dialogs and
	 * the file dialogs of the user interface. Tests script them. */
	struct Dialogs
	{
		/** True when the user confirmed; the dialog writes the settings group
		 * "PExportOptionsController". */
		bool (*runExportOptions) (PArrangement* document, FUnknown* view, const char8* skin, int32 flags) = nullptr;
		bool (*runImportOptions) (Exchange::IProjectFilterOptions* options, FUnknown* view, const char8* skin,
		                          bool projectSelector, bool trackMatrix, bool preselectAll,
		                          bool& importAllMedia) = nullptr;
		/** A chosen file (the caller's reference) or null. */
		FNPath* (*chooseFile) (bool save, const char16* title, const FFileType& type, FNPath* start) = nullptr;
		/** "Create new Project ?": true for "Yes". */
		bool (*askNewProject) () = nullptr;
		/** Null: the desktop's file browser shows the exported file, or the
		 * user is told where it went (FNFileSystem::revealOrTellWhere). */
		void (*revealFile) (FNPath& file) = nullptr;
	};
	/** Installs dialogs (null members keep the defaults); answers the previous ones.
	 * The program leaves it unset: its defaults are the program's own dialogs. */
	static Dialogs setDialogs (const Dialogs& dialogs);

	/** Builds the empty lists and joins the component registry's init hooks. */
	PProjectFilterHandler ();
	~PProjectFilterHandler () override;
	PProjectFilterHandler (const PProjectFilterHandler&) = delete;
	PProjectFilterHandler& operator= (const PProjectFilterHandler&) = delete;

	/** The handler of the application, or null. */
	static PProjectFilterHandler* instance ();

	// ---- IPluginInitHook ----
	void classRestored (FModule* module, const ModuleClassInfoW& info, int32 index, FDefaults* group) override;
	void classRegistered (FModule* module, const ModuleClassInfoW& info, int32 index, FDefaults* group) override;

	const std::vector<String>& getImportFilters () const { return importNames; }
	const std::vector<IPtr<FFileType>>& getImportFileTypes () const { return importTypes; }
	const std::vector<String>& getExportFilters () const { return exportNames; }
	const std::vector<IPtr<FFileType>>& getExportFileTypes () const { return exportTypes; }
	void clearLists ();
	/** The index of the first import filter whose file type the path has, or -1. */
	int32 findImportFilterFor (const FNPath& path) const;

	/** Runs the export filter of that name on the document; true on success. */
	bool exportProject (const char8* name, PArrangement* document);
	/** Runs the import filter of that name; both paths may be null. */
	bool importProject (const char8* name, FNPath* source, FNPath* projectFolder);

	bool isLiveMode () const { return liveMode; }
	void setLiveMode (bool state) { liveMode = state; }

	/** The folder of the export's media, removed after the run when it ends
	 * up empty only when the run made it ("_Media" or a destination that did
	 * not exist): a folder the user chose is never deleted. */
	static bool removeFolderIfEmpty (FNPath& folder);

private:
	void registerClass (FModule* module, const ModuleClassInfoW& info);

	std::vector<String> importNames;
	std::vector<IPtr<FFileType>> importTypes;
	std::vector<String> exportNames;
	std::vector<IPtr<FFileType>> exportTypes;
	std::vector<IPtr<PArrangement>> openedDocuments;
	bool liveMode = false;
};
