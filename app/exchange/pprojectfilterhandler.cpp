/*
 * Runs import and export filters, which are components of the class category "Project Filter".
 * When a module class of that category is registered or restored, a temporary instance is asked
 * for its record, and the filter is listed and given menu commands. An export or import then
 * creates a fresh instance by name, reads its record, settles the file and options through
 * dialogs, and hands the filter a PProjectAccessor on the document. FilterHandlerRun owns what
 * such a run holds, so an early return still releases it in order. Calls into a filter go through
 * guardedFilterCall, and anything but kResultOk counts as failure unless a step says otherwise.
 * The current handler and the dialog replacements are file-wide state.
 */
#include "app/exchange/pprojectfilterhandler.h"

#include "app/exchange/filtercall.h"
#include "app/exchange/pdataaccessor.h"
#include "app/exchange/poptionscontrollers.h"
#include "app/exchange/pprojectaccessor.h"
#include "plugins/hosting/ppluginmanagerview.h"
#include "app/exchange/projectfilterapi.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "audioformats/files/wavefile.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fmodulemanager.h"
#include "components/imodulefactory.h"
#include "framework/commands/gcommandmanager.h"
#include "components/interfacecontainer.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ufileselector.h"
#include "ui/skins/uiwizard.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Claimed by the first handler constructed and cleared by that handler's destructor; a handler
// built while this is set leaves it alone.
PProjectFilterHandler* filterHandlerInstance = nullptr;
// Replacements for the built-in dialogs. An entry that is set is called in place of the real
// dialog; an empty one leaves the built-in behaviour.
PProjectFilterHandler::Dialogs filterHandlerDialogs;

constexpr const char8* kFilterCategory = "Project Filter";
constexpr const char8* kFilterHandlerExportGroup = "PExportOptionsController";

/** The category of a class record, terminated within its field. */
bool filterHandlerIsFilterClass (const ModuleClassInfoW& info)
{
	// One zeroed byte more than the field, so strcmp finds a terminator even when the category
	// fills the record's field completely.
	char8 category[sizeof (info.category) + 1] = {};
	std::memcpy (category, info.category, sizeof (info.category));
	return std::strcmp (category, kFilterCategory) == 0;
}

/** The class name as 8-bit text (the record holds it in 16 bits). */
String filterHandlerClassName (const ModuleClassInfoW& info)
{
	// Zeroed, so the copy stays terminated as long as the record's field holds at most 64
	// characters.
	char16 name[65] = {};
	std::memcpy (name, info.name, sizeof (info.name));
	String text (name);
	text.toMultiByte ();
	return text;
}

/** The filter's file type: its texts cut inside their fields, whatever the
 * filter wrote there. */
IPtr<FFileType> filterHandlerFileType (Exchange::ProjectFilterInfo& info)
{
	info.fileType.extension[sizeof (info.fileType.extension) - 1] = 0;
	info.fileType.description[sizeof (info.fileType.description) - 1] = 0;
	auto type = adoptPtr (new FFileType);
	info.fileType.toFileType (*type);
	return type;
}


/** The filter's interface of a component (a reference), or null. */
template <class T>
T* filterHandlerQuery (FUnknown* object)
{
	// On success the caller owns the reference and gives it back with filterHandlerRelease. A null
	// object yields null, so the result of a failed creation can be passed in unchecked.
	T* face = nullptr;
	if (!object)
		return nullptr;
	if (guardedFilterCall ([&] { return object->queryInterface (T::iid.toTUID (), reinterpret_cast<void**> (&face)); }) !=
	    kResultOk)
		return nullptr;
	return face;
}

// Takes the pointer by reference and nulls it, so a second release of the same variable does
// nothing. The lambda returns kResultOk only because release gives no result for the guarded call
// to pass on.
template <class T>
void filterHandlerRelease (T*& face)
{
	if (face)
		guardedFilterCall ([&] { face->release (); return kResultOk; });
	face = nullptr;
}

// The callers adopt the returned path, so a replacement dialog has to hand over a reference of its
// own. Null means that nothing was chosen.
FNPath* filterHandlerChooseFile (bool save, const char16* title, const FFileType& type, FNPath* start)
{
	if (filterHandlerDialogs.chooseFile)
		return filterHandlerDialogs.chooseFile (save, title, type, start);
	if (save)
		return UFileSelector::saveFile (title, nullptr, type);
	return UFileSelector::openFile (title, type, start);
}

/** The length of a filter's skin text, read no further than 4 MiB (a text
 * without its terminator is cut there). */
int32 filterSkinLength (const char8* skin)
{
	return skin ? int32 (strnlen (skin, size_t (1) << 22)) : 0;
}

/** The export options dialog, run modally; true when confirmed. Its
 * controller writes the settings when it goes. */
bool filterHandlerRunExportOptions (PArrangement* document, FUnknown* view, const char8* skin, int32 flags)
{
	// The filter's own templates are part of the skin while its dialog runs.
	UISkinPart filterSkin (UIWizard::current (), skin, filterSkinLength (skin));
	// Tested after the skin part is in place, so a replacement dialog runs with the filter's
	// templates available too.
	if (filterHandlerDialogs.runExportOptions)
		return filterHandlerDialogs.runExportOptions (document, view, skin, flags);
	auto controller = adoptPtr (new PExportOptionsController (document, flags, view));
	controller->run (0x830F1, getTranslatedLiteral ("Export Options"), nullptr);
	// Has to be read before the controller is let go on the next line. The settings are written at
	// that point, which is why exportProject reads them from the defaults only after this function
	// has returned.
	const bool confirmed = controller->wasConfirmed ();
	controller = nullptr; // writes the settings, lets the filter's view object go
	return confirmed;
}

// With matrix set, the dialog runs with other flags and without a template name; otherwise
// "PImportOptionsNonSelective" is named. importAll is written whether or not the dialog was
// confirmed, so the caller looks at the return value first.
bool filterHandlerRunImportOptions (Exchange::IProjectFilterOptions* options, FUnknown* view, const char8* skin,
                                    bool selector, bool matrix, bool preselect, bool& importAll)
{
	UISkinPart filterSkin (UIWizard::current (), skin, filterSkinLength (skin));
	if (filterHandlerDialogs.runImportOptions)
		return filterHandlerDialogs.runImportOptions (options, view, skin, selector, matrix, preselect, importAll);
	auto controller = adoptPtr (new PImportOptionsController (options, selector, matrix, preselect, view));
	controller->run (matrix ? 0x830F1 : 0x820F1, getTranslatedLiteral ("Import Options"),
	                 matrix ? nullptr : "PImportOptionsNonSelective");
	importAll = controller->getIntValue (PImportOptionsController::kImportAllMedia) != 0;
	controller->releaseTrackMatrix ();
	return controller->wasConfirmed ();
}

// Only the verb is translated; the second part is appended as given. "Export" with a type
// described as "Song" gives "Export Song" where the verb has no other translation.
String filterHandlerTitle (const char8* verb, const ConstString& what)
{
	String title (getTranslatedLiteral (verb));
	title.append (u" ");
	title.append (what);
	return title;
}

bool filterHandlerFolderExists (FNPath& folder)
{
	return FNFileSystem::instance ().folderExists (folder);
}

// Falls back to "" when there is no 8-bit text, because a filesystem path must not be constructed
// from a null pointer.
std::filesystem::path filterHandlerNativePath (const FPath& path)
{
	String text;
	path.getFullPath (text);
	text.toMultiByte (65001);
	return std::filesystem::path (text.text8 () ? text.text8 () : "");
}

/** One run of a filter: the component, its interfaces and what the run
 * made, let go in order when the run ends (the accessor first, then the
 * parameters it borrows, then the filter, terminated when it was
 * initialised). */
struct FilterHandlerRun
{
	FUnknown* component = nullptr;
	Exchange::IProjectFilter* filter = nullptr;
	Exchange::IProjectFilterOptions* options = nullptr;
	Exchange::ProjectFilterInfo info{};
	// Set only by a successful initialize; the destructor calls terminate on that condition alone.
	bool initialized = false;
	std::unique_ptr<PExportParameters> exportParameters;
	std::unique_ptr<PImportParameters> importParameters;
	std::unique_ptr<PProjectAccessor> accessor;

	// A null name, a missing registry or an unknown class does not fail here. It leaves filter
	// null, which readInfo then reports as false, so callers need only that one check.
	explicit FilterHandlerRun (const char8* name)
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		component = registry && name ? registry->createInstance (nullptr, kFilterCategory, name) : nullptr;
		filter = filterHandlerQuery<Exchange::IProjectFilter> (component);
	}
	~FilterHandlerRun ()
	{
		finishAccessor ();
		exportParameters.reset ();
		importParameters.reset ();
		filterHandlerRelease (options);
		// filter cannot be null here, since initialized is set only by a successful call on it.
		// Terminating comes before the filter and component references are dropped, as the object
		// may go with the last of them.
		if (initialized)
			guardedFilterCall ([&] { return filter->terminate (); });
		filterHandlerRelease (filter);
		if (component)
			component->release ();
	}
	FilterHandlerRun (const FilterHandlerRun&) = delete;
	FilterHandlerRun& operator= (const FilterHandlerRun&) = delete;

	/** The filter's record; false when it has none. */
	bool readInfo ()
	{
		return filter && guardedFilterCall ([&] { return filter->getFilterInfo (&info); }) == kResultOk;
	}
	bool initialize ()
	{
		// Uses filter without a null test, so it may be called only after readInfo has returned
		// true.
		initialized = guardedFilterCall ([&] { return filter->initialize (&InterfaceContainer::instance ()); }) ==
		              kResultOk;
		return initialized;
	}
	void finishAccessor ()
	{
		// Called after a successful import, after any export, and again by the destructor. The
		// test covers runs that ended before an accessor was made.
		if (accessor)
			PProjectAccessor::retire (std::move (accessor));
	}
};

} // namespace

// ---- life ----

PProjectFilterHandler::Dialogs PProjectFilterHandler::setDialogs (const Dialogs& dialogs)
{
	// Replaces the whole set, not single entries, and returns the former one so the caller can
	// restore it later.
	Dialogs previous = filterHandlerDialogs;
	filterHandlerDialogs = dialogs;
	return previous;
}

PProjectFilterHandler::PProjectFilterHandler ()
{
	// Paired with removeInitHook in the destructor, so the registry is not left with a pointer to
	// a destroyed handler.
	FComponentRegistry::addInitHook (this);
	if (!filterHandlerInstance)
		filterHandlerInstance = this;
	// The plug-in information window lists the filters while a handler exists.
	setProjectFilterHandlerQuery ([] { return filterHandlerInstance != nullptr; });
}

PProjectFilterHandler::~PProjectFilterHandler ()
{
	FComponentRegistry::removeInitHook (this);
	// The query installed by the constructor reads this pointer at the time it is asked, so it
	// answers false from here on.
	if (filterHandlerInstance == this)
		filterHandlerInstance = nullptr;
}

PProjectFilterHandler* PProjectFilterHandler::instance ()
{
	return filterHandlerInstance;
}

// Names and types are parallel lists: entry i of importNames belongs to entry i of importTypes,
// and likewise for export. They have to be cleared together to keep the indices in step.
void PProjectFilterHandler::clearLists ()
{
	importNames.clear ();
	importTypes.clear ();
	exportNames.clear ();
	exportTypes.clear ();
}

// Returns an index into importTypes, and so into importNames, or -1 when the path has no extension
// or no listed type matches. Where several filters match, the one registered first wins.
int32 PProjectFilterHandler::findImportFilterFor (const FNPath& path) const
{
	FFileType type;
	String extension;
	if (!path.getExtension (extension))
		return -1;
	for (size_t i = 0; i < importTypes.size (); i++)
	{
		const FFileType& candidate = *importTypes[i];
		FFileType probe (nullptr, nullptr, extension.text16 (), extension.text16 ());
		if (probe.matches (candidate))
			return int32 (i);
	}
	return -1;
}

// ---- registration ----

void PProjectFilterHandler::classRestored (FModule* module, const ModuleClassInfoW& info, int32, FDefaults*)
{
	// Restored classes take the same path as newly registered ones, so the filter is instantiated
	// and asked for its record in both cases.
	registerClass (module, info);
}

void PProjectFilterHandler::classRegistered (FModule* module, const ModuleClassInfoW& info, int32, FDefaults*)
{
	registerClass (module, info);
}

// Works on a short-lived instance: create, initialise, read the record, then terminate and
// release. Nothing is listed if any step up to the record fails. A filter with both the import and
// the export flag is entered in both pairs of lists and gets two commands.
void PProjectFilterHandler::registerClass (FModule* module, const ModuleClassInfoW& info)
{
	if (!module || !filterHandlerIsFilterClass (info))
		return;
	IModuleFactory* factory = module->getFactory (true);
	if (!factory)
		return;
	Exchange::IProjectFilter* filter = nullptr;
	if (guardedFilterCall ([&] {
		    return factory->createInstance (info.cid, Exchange::IProjectFilter::iid.toTUID (),
		                                    reinterpret_cast<void**> (&filter));
	    }) != kResultOk ||
	    !filter)
		return;
	if (guardedFilterCall ([&] { return filter->initialize (&InterfaceContainer::instance ()); }) != kResultOk)
	{
		// A filter whose initialize failed is released without terminate, the same rule
		// FilterHandlerRun keeps with its initialized flag.
		filterHandlerRelease (filter);
		return;
	}
	Exchange::ProjectFilterInfo filterInfo{};
	// The record is read after initialize here, while exportProject and importProject read it
	// before. A filter therefore has to answer getFilterInfo in either state.
	if (guardedFilterCall ([&] { return filter->getFilterInfo (&filterInfo); }) == kResultOk)
	{
		IPtr<FFileType> type = filterHandlerFileType (filterInfo);
		String name = filterHandlerClassName (info);
		// Each listed filter is a command of the "File" menu's "Import" or
		// "Export" submenu, titled "<name>...".
		String title (name);
		// Only the title is widened, for the 16-bit dots and the menu text. name stays 8-bit, as
		// it serves as the command name and is kept in the lists.
		title.toWideString ();
		title.append (u"...");
		if (filterInfo.flags & Exchange::ProjectFilterInfo::kImports)
		{
			importNames.push_back (name);
			importTypes.push_back (adoptPtr (new FFileType (*type)));
			GCommandManager::instance ().addCommand ("Import", name.text8 (), title.text16 ());
		}
		if (filterInfo.flags & Exchange::ProjectFilterInfo::kExports)
		{
			exportNames.push_back (name);
			exportTypes.push_back (adoptPtr (new FFileType (*type)));
			GCommandManager::instance ().addCommand ("Export", name.text8 (), title.text16 ());
		}
	}
	// Reached also when the record could not be read, since initialize has succeeded by now and
	// needs its counterpart.
	guardedFilterCall ([&] { return filter->terminate (); });
	filterHandlerRelease (filter);
}

// ---- export ----

bool PProjectFilterHandler::removeFolderIfEmpty (FNPath& folder)
{
	// The error_code overloads report problems without throwing. True is returned only when the
	// folder itself was removed; empty subfolders may be gone even when the result is false.
	std::error_code error;
	const std::filesystem::path root = filterHandlerNativePath (folder);
	if (!std::filesystem::is_directory (root, error))
		return false;
	// Empty subfolders go first (deepest first); files keep the folder.
	std::vector<std::filesystem::path> folders;
	// Paths are gathered first because deleting while the iterator walks the tree could upset it.
	// Links to folders are left out, so they stay and keep their parent from being empty.
	for (auto it = std::filesystem::recursive_directory_iterator (root, error);
	     !error && it != std::filesystem::recursive_directory_iterator (); it.increment (error))
		if (it->is_directory (error) && !it->is_symlink (error))
			folders.push_back (it->path ());
	// The walk lists a parent before its children, so going backwards meets children first. With
	// "a" and "a/b" listed, "a/b" is removed first, and "a" is then already empty when its turn
	// comes.
	for (auto it = folders.rbegin (); it != folders.rend (); ++it)
		if (std::filesystem::is_empty (*it, error))
			std::filesystem::remove (*it, error);
	if (!std::filesystem::is_empty (root, error) || error)
		return false;
	return std::filesystem::remove (root, error);
}

bool PProjectFilterHandler::exportProject (const char8* name, PArrangement* document)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!name || !root)
		return false;
	FilterHandlerRun run (name);
	if (!run.readInfo ())
		return false;
	Exchange::ProjectFilterInfo& info = run.info;
	// Bits 11 to 15 count only when the filter sets kTrackKindsGiven. Otherwise they are cleared
	// before the flags reach the options dialog, so leftovers there have no effect.
	if (!(info.flags & Exchange::ProjectFilterInfo::kTrackKindsGiven))
		info.flags &= ~0xF800;
	IPtr<FFileType> fileType = filterHandlerFileType (info);
	if (!run.initialize ())
		return false;
	// May be null: the filter then exports without a view of its own, and the format section
	// further down is skipped.
	run.options = filterHandlerQuery<Exchange::IProjectFilterOptions> (run.component);
	Exchange::IProjectFilterOptions* options = run.options;
	run.exportParameters = std::make_unique<PExportParameters> ();
	PExportParameters* parameters = run.exportParameters.get ();
	IPtr<FNPath> target;
	bool folderMade = false;

	bool exportRange = false;
	// Live mode asks nothing. The target is placed beside the project file and named after the
	// root node, or "Project" if the node has no name. A project without a path cannot be exported
	// this way.
	if (liveMode)
	{
		FString projectPath;
		if (root->getProjectPath (projectPath))
		{
			auto file = adoptPtr (new FNPath (projectPath.text16 (), FPath::kFile));
			file->ascend ();
			target = adoptPtr (new FNPath (root->getNodeName () ? root->getNodeName () : u"Project", *file, FPath::kFile));
		}
		else
			return false;
		// Type and extension are set before makeUnique, so that it works on the complete file
		// name.
		target->setFileType (*fileType);
		target->setExtension (true);
		target->makeUnique ();
		if ((info.flags & Exchange::ProjectFilterInfo::kExportOptionsView) && options)
		{
			FUnknown* view = nullptr;
			const char8* skin = nullptr;
			// The view is requested and given back at once without being shown; the result is
			// ignored, so a failure does not stop a live export.
			guardedFilterCall ([&] { return options->getExportOptionsView (&view, &skin); });
			filterHandlerRelease (view);
		}
	}
	else if (!(info.flags & Exchange::ProjectFilterInfo::kExportWritesNoFile))
	{
		FUnknown* view = nullptr;
		const char8* skin = nullptr;
		// A filter that reports success must supply both view and skin, or the export ends here.
		// If the call itself fails, both stay null and the dialog runs without a part from the
		// filter.
		if ((info.flags & Exchange::ProjectFilterInfo::kExportOptionsView) && options)
			if (guardedFilterCall ([&] { return options->getExportOptionsView (&view, &skin); }) == kResultOk &&
			    (!view || !skin))
			{
				filterHandlerRelease (view);
				return false;
			}
		const bool confirmed = filterHandlerRunExportOptions (document, view, skin, info.flags);
		filterHandlerRelease (view);
		if (!confirmed)
			return false;
		// Holds what the dialog's controller wrote when it was let go, so this read has to follow
		// the dialog.
		FDefaults* group = FDefaultPool::instance ().findGroup (kFilterHandlerExportGroup, 0, true);
		const int64 range = group ? group->getIntValue ("exportRange") : 0;
		const int64 copyMedia = group ? group->getIntValue ("copyMedia") : 0;
		const int64 consolidate = group ? group->getIntValue ("consolidateEvents") : 0;
		const int64 handle = group ? group->getIntValue ("handleLength") : 0;
		const char16* destination = group ? group->getStringValue ("destinationEdit") : nullptr;
		const bool hasDestination = destination && destination[0];
		// Copying wins over consolidating when both are set. With neither, a destination selects
		// referencing, and without a destination mediaMode keeps its initial value.
		if (copyMedia)
			parameters->mediaMode = PExportParameters::kCopyMedia;
		else if (consolidate)
		{
			parameters->mediaMode = PExportParameters::kConsolidate;
			// The stored length is limited to 0 to 10000 and divided by 1000: 250 becomes 0.25,
			// and 20000 becomes 10.
			parameters->handleLength = double (std::clamp<int64> (handle, 0, 10000)) / 1000.;
		}
		else if (hasDestination)
			parameters->mediaMode = PExportParameters::kReferenceMedia;
		if (hasDestination)
		{
			parameters->mediaFolder = adoptPtr (new FNPath (destination, FPath::kFolder));
			if (!filterHandlerFolderExists (*parameters->mediaFolder))
			{
				// Remembered so that a cancelled file choice, or an export that puts nothing into
				// the folder, can remove it again. A folder that already existed is left alone.
				folderMade = FNFileSystem::instance ().createFolder (*parameters->mediaFolder);
				if (!folderMade)
				{
					runAlert (getTranslatedLiteral ("Destination Path in invalid for copying or consolidation"));
					return false;
				}
			}
		}
		// Chosen after the destination folder has been created, which is why the cancel branch
		// below has to undo that folder.
		target = adoptPtr (filterHandlerChooseFile (true, filterHandlerTitle ("Export", fileType->getDescription ()).text16 (),
		                                            *fileType, parameters->mediaFolder.get ()));
		if (!target)
		{
			if (folderMade)
				removeFolderIfEmpty (*parameters->mediaFolder);
			return false;
		}
		exportRange = range != 0;
	}
	if (exportRange)
	{
		// Without a transport the range flag is still set, and the start and end keep their
		// initial values.
		parameters->rangeOnly = true;
		if (TGTransport* transport = TGTransport::current ())
		{
			parameters->rangeStart = transport->getLeftLocator ().getValue ();
			parameters->rangeEnd = transport->getRightLocator ().getValue ();
		}
	}

	PArrangeSetup* setup = document->getArrangeSetup ();
	// 44100 and 16 bits stand in when the document has no setup. Both values also feed the target
	// format below, so they must be set before it.
	parameters->projectSampleRate = setup ? setup->sampleRate : 44100.f;
	parameters->projectBitDepth = setup ? setup->sampleSize : 16;
	if (options)
	{
		int32 format = 0;
		// The result packs several choices into bit fields. For example, 0x124 has bit 0 clear,
		// 0x4 in the depth field for 24 bits, 0x20 in the rate field for 48000, and 0x100 for the
		// file type. If the call fails, no target value is touched.
		if (guardedFilterCall ([&] { return options->getExportFormat (&format); }) == kResultOk)
		{
			parameters->targetSampleRate = parameters->projectSampleRate;
			parameters->targetBitDepth = 16;
			if (format & 0x1)
			{
				// The filter consolidates by itself, so the chosen mode is replaced: consolidating
				// becomes kConsolidateStreams, and any other mode becomes kNoMedia.
				parameters->filterConsolidates = true;
				parameters->mediaMode = parameters->mediaMode == PExportParameters::kConsolidate
				                            ? PExportParameters::kConsolidateStreams
				                            : PExportParameters::kNoMedia;
			}
			switch (format & 0xE)
			{
				case 0x2: parameters->targetBitDepth = parameters->projectBitDepth; break;
				case 0x4: parameters->targetBitDepth = 24; break;
				case 0x6: parameters->targetBitDepth = 32; break;
				case 0x8: parameters->targetBitDepth = 33; break;
				default: parameters->targetBitDepth = 16; break;
			}
			// A zero or unlisted rate code keeps the project's rate assigned above, whereas an
			// unlisted depth code falls back to 16 bits.
			switch (format & 0xF0)
			{
				case 0x10: parameters->targetSampleRate = 44100; break;
				case 0x20: parameters->targetSampleRate = 48000; break;
				case 0x30: parameters->targetSampleRate = 88200; break;
				case 0x40: parameters->targetSampleRate = 96000; break;
				case 0x50: parameters->targetSampleRate = 192000; break;
				default: break;
			}
			if ((format & 0x700) == 0x100)
				parameters->setTargetFileType (getAudioFileTypeForFormat (1));
		}
	}
	// No destination was given, so media goes beside the target: "Song.abc" leads to a folder
	// "Song_Media" in the same directory.
	if (target && !parameters->mediaFolder)
	{
		String plain;
		target->getNameWithoutExtension (plain, false);
		plain.append (u"_Media");
		auto folder = adoptPtr (new FNPath (*target));
		folder->ascend ();
		parameters->mediaFolder = adoptPtr (new FNPath (plain, *folder, FPath::kFolder));
		// Nothing is created here; the flag notes that the folder did not exist before the run. If
		// it appears during the export and ends up empty, it is removed, and if it never appears,
		// removeFolderIfEmpty simply returns false.
		folderMade = !filterHandlerFolderExists (*parameters->mediaFolder);
	}
	else if (parameters->mediaFolder && !folderMade)
		folderMade = false;

	run.accessor = std::make_unique<PProjectAccessor> (document, parameters, nullptr);
	PProjectAccessor* accessor = run.accessor.get ();
	// target is null for a filter that writes no file, outside live mode.
	tresult result = guardedFilterCall ([&] { return run.filter->exportProject (target.get (), accessor); });
	// Retired now, not at the end of the function, so the accessor is finished before the media
	// folder is checked and a failed target is deleted.
	run.finishAccessor ();

	// Only a folder the run made goes when nothing was put into it.
	if (parameters->mediaFolder && folderMade)
		removeFolderIfEmpty (*parameters->mediaFolder);
	if (result != kResultOk)
	{
		// Without a target there is no file to name or delete, so the failure shows only in the
		// return value.
		if (target)
		{
			String text = filterHandlerTitle ("Could not export", target->getName ());
			runAlert (text.text16 ());
			FNFileSystem::instance ().deleteFile (*target);
		}
		return false;
	}
	if (target)
	{
		if (filterHandlerDialogs.revealFile)
			filterHandlerDialogs.revealFile (*target);
		else
			FNFileSystem::instance ().revealOrTellWhere (
			    *target, getTranslatedLiteral ("Project exported to %s (no file browser could show it)"));
	}
	return true;
}

// ---- import ----

bool PProjectFilterHandler::importProject (const char8* name, FNPath* sourceGiven, FNPath* projectFolder)
{
	// The arguments are shared, not adopted, so the caller keeps its own references. A given
	// folder means a new project there without file or folder questions, a source without a folder
	// is refused, and neither means asking the user.
	IPtr<FNPath> source = sharePtr (sourceGiven);
	IPtr<FNPath> folder = sharePtr (projectFolder);
	if (!name)
		return false;
	FilterHandlerRun run (name);
	if (!run.readInfo ())
		return false;
	Exchange::ProjectFilterInfo& info = run.info;
	IPtr<FFileType> fileType = filterHandlerFileType (info);
	IPtr<PArrangement> document;

	MProject* project = MProject::instance ();
	MRoot* activeRoot = project ? project->getRoot () : nullptr;
	bool newProject = true;
	if (folder)
		newProject = true;
	else if (source)
		return false;
	else
	{
		if (!(info.flags & Exchange::ProjectFilterInfo::kImportReadsNoFile))
		{
			String filterName (name);
			auto start = adoptPtr (new FNPath (FPath::kFolder));
			// The last folder is remembered under the filter's name. It is stored as soon as a
			// file has been chosen, so it is kept even if the import fails later.
			const bool remembered = start->loadDefaultPath (name);
			source = adoptPtr (filterHandlerChooseFile (false, filterHandlerTitle ("Import", filterName).text16 (),
			                                            *fileType, remembered ? start.get () : nullptr));
			if (!source)
				return false;
			auto where = adoptPtr (new FNPath (*source));
			where->ascend ();
			where->storeDefaultPath (name);
		}
		auto* activeDocument = activeRoot ? dynamic_cast<PArrangement*> (activeRoot->getDocument ()) : nullptr;
		// Such a filter needs an open document and skips the question about a new project. For
		// other filters, an open document leads to the question, and without one a new project is
		// made unasked.
		if (info.flags & Exchange::ProjectFilterInfo::kImportIntoActiveProject)
		{
			if (!activeDocument)
			{
				runAlert (getTranslatedLiteral ("No active project for import!\nPlease create and set up a new project."));
				return false;
			}
			newProject = false;
			document = sharePtr (activeDocument);
		}
		else if (activeDocument)
		{
			const bool yes = filterHandlerDialogs.askNewProject
			                     ? filterHandlerDialogs.askNewProject ()
			                     : runAlert (getTranslatedLiteral ("Create new Project ?"), getTranslatedLiteral ("Yes"),
			                                 getTranslatedLiteral ("No")) == 1;
			if (!yes)
			{
				// Answering no does not cancel; it imports into the open document instead.
				newProject = false;
				document = sharePtr (activeDocument);
			}
		}
		if (newProject)
		{
			IPtr<FNPath> start;
			if (source)
			{
				start = adoptPtr (new FNPath (*source));
				start->ascend ();
			}
			folder = adoptPtr (PPool::chooseProjectFolder (start.get ()));
			if (!folder)
				return false;
		}
	}
	if (newProject)
	{
		// Works on the shared object, so a folder passed in by the caller is changed as well.
		folder->setKind (FPath::kFolder);
		document = adoptPtr (new PArrangement (folder.get ()));
		if (!document->isValid ())
			return false;
		if (source)
		{
			String title;
			source->getNameWithoutExtension (title, false);
			title.toWideString ();
			document->setTitle (title.text16 ());
		}
		if (PArrangeSetup* setup = document->getArrangeSetup ())
		{
			// A new project takes the transport's current sample rate; without a transport the
			// setup keeps its own.
			if (TGTransport* transport = TGTransport::current ())
				setup->sampleRate = float (transport->getSampleRate ());
			setup->pullFactor = 1.0;
		}
		if (project)
			project->setActiveRoot (document->getRoot ());
	}
	if (!document || !document->getRoot ())
		return false;

	// Left until the file and folder questions are settled, so cancelling one of them ends the run
	// with the filter uninitialised and no terminate due.
	if (!run.initialize ())
		return false;
	run.importParameters = std::make_unique<PImportParameters> ();
	PImportParameters* parameters = run.importParameters.get ();
	parameters->intoExistingProject = !newProject;
	if (PArrangeSetup* setup = document->getArrangeSetup ())
		parameters->frameRateCode = setup->frameType;
	// The import counterpart of the call in exportProject: the export parameters are null and the
	// import parameters given. The accessor borrows them, so the run keeps them alive until it is
	// retired.
	run.accessor = std::make_unique<PProjectAccessor> (document.get (), nullptr, parameters);
	PProjectAccessor* accessor = run.accessor.get ();

	run.options = filterHandlerQuery<Exchange::IProjectFilterOptions> (run.component);
	Exchange::IProjectFilterOptions* options = run.options;
	if ((info.flags & (Exchange::ProjectFilterInfo::kSelectiveImport | Exchange::ProjectFilterInfo::kImportOptionsView)) &&
	    options)
	{
		const tresult prepared =
		    guardedFilterCall ([&] { return options->prepareImport (source.get (), accessor); });
		// kNotImplemented is accepted, so preparing is optional for a filter. On other failures
		// the accessor is abandoned before returning, as on the later error paths, and the run's
		// destructor then retires it.
		if (prepared != kResultOk && prepared != kNotImplemented)
		{
			accessor->abandon ();
			return false;
		}
		FUnknown* view = nullptr;
		const char8* skin = nullptr;
		// Only a missing view is refused after a successful call; unlike for export, a missing
		// skin is accepted.
		if (info.flags & Exchange::ProjectFilterInfo::kImportOptionsView)
			if (guardedFilterCall ([&] { return options->getImportOptionsView (&view, &skin); }) == kResultOk && !view)
			{
				accessor->abandon ();
				return false;
			}
		bool importAll = false;
		const bool confirmed = filterHandlerRunImportOptions (
		    options, view, skin, (info.flags & Exchange::ProjectFilterInfo::kProjectSelector) != 0,
		    (info.flags & Exchange::ProjectFilterInfo::kSelectiveImport) != 0,
		    (info.flags & Exchange::ProjectFilterInfo::kPreselectAllTracks) != 0, importAll);
		filterHandlerRelease (view);
		if (!confirmed)
		{
			accessor->abandon ();
			return false;
		}
		// Has to reach the filter before importProject below, and only after the dialog was
		// confirmed.
		if (importAll)
			guardedFilterCall ([&] { return options->setImportAllMedia (); });
	}

	const tresult result = guardedFilterCall ([&] { return run.filter->importProject (source.get (), accessor); });
	// The root is tested again because the filter has worked on the document since the earlier
	// check, and the pool below is reached through it.
	if (result != kResultOk || !document->getRoot ())
	{
		accessor->abandon ();
		return false;
	}
	run.finishAccessor ();
	// A new document gets its window only after a successful import, once the accessor is retired.
	if (newProject)
		document->createWindow (0);
	if (auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ()))
	{
		if (source)
		{
			auto where = adoptPtr (new FNPath (*source));
			where->ascend ();
			// Added before collectMissingFiles runs, so that media lying beside the imported file
			// is within the search folders by then.
			pool->addSearchFolder (*where);
		}
		if (pool->collectMissingFiles (nullptr))
			pool->checkFiles (false, true);
	}
	document->notifyChanged ();
	if (newProject)
		openedDocuments.push_back (document);
	return true;
}
