/*
 * Finds template files below a few base folders, lists them in a modal panel, and turns the chosen
 * one into a new project or writes a project out as a template. The folder lookup feeds the
 * collected paths, these become the rows of the matrix, and the panel hands a copy of the selected
 * path to newProjectFromTemplate. Panel, folder choice, reading, naming and writing go through
 * Services functions, filled with defaults where the caller left them empty; the replace question
 * goes through ProjectDialogs instead. Folders and files are looked up on disk at each call, with
 * no cache in between.
 */
#include "app/project/projecttemplates.h"

#include "app/application/psequencerapplication.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "framework/documents/gapplication.h"
#include "pool/ppool.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/udrawport.h"
#include "values/ustringvalue.h"

#include <algorithm>

// The matrix has two FUnknown bases: the factory hands out the FObject face.
MetaClass PTemplateList::metaClass (
    "PTemplateList", [] () -> FUnknown* { return static_cast<FObject*> (new PTemplateList); }, nullptr,
    &UMatrixView::metaClass, 1);
DEFINE_FCLASS (PTemplateListDef, &UMatrixDef::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (POpenTemplatePanel, &UModalDialog::metaClass, 1);

namespace {


// Collecting, the default lookup and saving share this one type, so a file written here is also
// one that collecting accepts.
const FFileType& templatesDocumentType ()
{
	PSequencerApplication* application = PSequencerApplication::current ();
	return application ? application->getDocumentFileType () : ProjectFile::documentType ();
}

// A null button text is passed on as null instead of being translated. The caller gets the
// dialog's answer unchanged.
int32 templatesAsk (const String& text, int32 kind, const char8* b1, const char8* b2)
{
	return ProjectDialogs::current ().ask (text.text16 (), kind, b1 ? getTranslatedLiteral (b1) : nullptr,
	                                       b2 ? getTranslatedLiteral (b2) : nullptr, nullptr);
}

// The base folders: the program folder, the user settings folder and the
// maker's support folder (of the UI controller, else the platform's).
struct TemplateBases
{
	IPtr<FNPath> program, settings, support;
	TemplateBases ()
	{
		if (UController* controller = UController::instance ())
		{
			program = adoptPtr (new FNPath (controller->getApplicationPath ()));
			settings = adoptPtr (new FNPath (controller->getSettingsFolder ()));
			support = adoptPtr (new FNPath (controller->getSupportFolder ()));
		}
		else
		{
			// support is not set on this path and stays null, which leaves its folder out of the
			// search.
			program = adoptPtr (FNPath::getWellKnownFolder (FNPath::kContentsFolder));
			settings = adoptPtr (FNPath::getWellKnownFolder (FNPath::kApplicationPreferences));
		}
		// A path with neither a name nor a folder part counts as no folder. As null it makes
		// templatesSubfolder return null too, so no subfolder is built on an empty base.
		for (IPtr<FNPath>* base : {&program, &settings, &support})
			if (*base && (*base)->getName ().isEmpty () && (*base)->getFolder ().isEmpty ())
				*base = nullptr;
	}
	// Also true when there is no settings folder, so callers skip the settings entries in both
	// cases with one test.
	bool settingsIsProgram () const { return !settings || (program && settings->isEqual (program.get ())); }
};

// Builds the path without checking that it exists; a null base gives null.
IPtr<FNPath> templatesSubfolder (const IPtr<FNPath>& base, const char8* name, bool matchCase)
{
	if (!base)
		return {};
	auto folder = adoptPtr (new FNPath (ConstString (name), *base, FPath::kFolder));
	// Takes over the spelling found on disk, so a folder stored as "Templates" is reached through
	// the name "templates" even where the file system tells the two apart.
	if (matchCase)
		FNFileSystem::instance ().matchNameCase (*folder);
	return folder;
}

// The template folders in search order, existing or not.
std::vector<IPtr<FNPath>> templatesAllFolders ()
{
	using namespace ProjectTemplates;
	TemplateBases bases;
	std::vector<IPtr<FNPath>> folders;
	folders.push_back (templatesSubfolder (bases.program, kProjectTemplatesFolder, false));
	folders.push_back (templatesSubfolder (bases.program, kTemplatesFolder, true));
	// If settings and program are the same folder, its entries would be searched twice and each
	// template in them listed twice.
	if (!bases.settingsIsProgram ())
		folders.push_back (templatesSubfolder (bases.settings, kProjectTemplatesFolder, false));
	folders.push_back (templatesSubfolder (bases.support, kProjectTemplatesFolder, false));
	if (!bases.settingsIsProgram ())
		folders.push_back (templatesSubfolder (bases.settings, kTemplatesFolder, true));
	// Missing bases have left null entries; getTemplateFolders dereferences what it gets, so they
	// must go here.
	folders.erase (std::remove (folders.begin (), folders.end (), nullptr), folders.end ());
	return folders;
}

String templatesFolderText (const FNPath& path)
{
	String text (path.getFolder ());
	text.toWideString ();
	return text;
}

} // namespace

std::vector<IPtr<FNPath>> ProjectTemplates::getTemplateFolders ()
{
	std::vector<IPtr<FNPath>> existing;
	for (IPtr<FNPath>& folder : templatesAllFolders ())
		if (FNFileSystem::instance ().folderExists (*folder))
			existing.push_back (folder);
	return existing;
}

std::vector<IPtr<FNPath>> ProjectTemplates::collectTemplates ()
{
	FNFileSystem& files = FNFileSystem::instance ();
	const FFileType& type = templatesDocumentType ();
	std::vector<IPtr<FNPath>> found;
	for (const IPtr<FNPath>& folder : getTemplateFolders ())
	{
		FFileIterator* iterator = files.newIterator (*folder, 0);
		// A folder that cannot be listed is passed over and the others still contribute.
		if (!iterator)
			continue;
		while (FPath* item = iterator->next ())
		{
			auto* entry = FCast<FNPath> (item);
			if (!entry)
				continue;
			// Link resolution changes the path in place, so it works on a copy, which also stays
			// valid after the iterator is released.
			auto candidate = adoptPtr (new FNPath (*entry));
			// Links are followed to their targets.
			if (FNFileSystem::isSymbolicLink (*candidate))
				FNFileSystem::resolveLink (*candidate);
			// Checked after links are resolved, so it is the target that must be an existing file
			// of the document type. A link to a folder drops out here.
			if (candidate->isFolder () || !files.fileExists (*candidate) || !candidate->getFileType ().matches (type))
				continue;
			found.push_back (candidate);
		}
		iterator->release ();
	}
	// The result is ordered by folder text, not by search order. Since links were replaced by
	// their targets, a linked template sorts under its target's folder. Entries that compare equal
	// keep the order in which they were found.
	std::stable_sort (found.begin (), found.end (), [] (const IPtr<FNPath>& a, const IPtr<FNPath>& b) {
		const int32 byFolder = templatesFolderText (*a).compare (templatesFolderText (*b), -1, 1);
		if (byFolder != 0)
			return byFolder < 0;
		String nameA (a->getName ()), nameB (b->getName ());
		nameA.toWideString (), nameB.toWideString ();
		return nameA.compare (nameB, -1, 1) < 0;
	});
	return found;
}

// Consults just two of the folders that collectTemplates searches: a "default" in the support
// folder, for example, is listed but not returned here.
FNPath* getDefaultTemplatePath ()
{
	using namespace ProjectTemplates;
	TemplateBases bases;
	std::vector<IPtr<FNPath>> folders;
	if (!bases.settingsIsProgram ())
		folders.push_back (templatesSubfolder (bases.settings, kProjectTemplatesFolder, false));
	folders.push_back (templatesSubfolder (bases.program, kTemplatesFolder, true));
	for (const IPtr<FNPath>& folder : folders)
	{
		// Unlike in templatesAllFolders, null entries are still in this list.
		if (!folder)
			continue;
		auto path = adoptPtr (new FNPath (ConstString ("default"), *folder, FPath::kFile));
		// The extension follows from the file type, so the type has to be set first.
		path->setFileType (templatesDocumentType ());
		path->setExtension (false);
		if (FNFileSystem::instance ().fileExists (*path))
			return path.detach ();
	}
	return nullptr;
}

//------------------------------------------------------------------------
// PTemplateList
//------------------------------------------------------------------------
PTemplateList::PTemplateList (const URect& frame, int32 style)
: UMatrixView (frame, uint64 (style) | kSelect | kExclusive | kSelectAlways | kExtLastCol, new PTemplateListDef, nullptr,
               0, 0)
{
	if (dynamic_cast<GApplication*> (UApplication::getCurrent ()))
		templates = ProjectTemplates::collectTemplates ();
	setRowHeight (kRowHeight);
	// Rows are counted from the vector, so it must be filled before this. Two templates give three
	// rows; none still gives row 0, which the selection below needs.
	setRowCount (countRows ());
	select (0);
}

// The copy shares the path objects of the source and does not search the folders again. It starts
// at row 0, whatever row the source has selected.
PTemplateList::PTemplateList (const PTemplateList& other) : UMatrixView (other), templates (other.templates)
{
	select (0);
}

PTemplateList::~PTemplateList () = default;

// A row outside the list gives an empty text, because getTemplate returns null for it.
String PTemplateList::getRowText (int32 row) const
{
	String text;
	if (row == 0)
		text.assign (getTranslatedLiteral ("Empty"));
	else if (FNPath* path = getTemplate (row))
		path->getNameWithoutExtension (text, false);
	text.toWideString ();
	return text;
}

FNPath* PTemplateList::getTemplate (int32 row) const
{
	// With two templates, rows 1 and 2 map to indexes 0 and 1, while row 0, row 3 and the -1 of an
	// empty selection give null.
	return row >= 1 && row <= int32 (templates.size ()) ? templates[size_t (row - 1)].get () : nullptr;
}

//------------------------------------------------------------------------
// PTemplateListDef
//------------------------------------------------------------------------
PTemplateListDef::~PTemplateListDef () = default;

void PTemplateListDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	// Row texts come from the list, so a definition without a view, or in another kind of matrix,
	// has nothing to draw.
	auto* list = dynamic_cast<PTemplateList*> (getView ());
	if (!list)
		return;
	const String text = list->getRowText (row);
	port.drawString (text.text16 (), URect (cell.left + 3, cell.top, cell.right, cell.bottom), 0, 0);
}

//------------------------------------------------------------------------
// POpenTemplatePanel
//------------------------------------------------------------------------
POpenTemplatePanel::POpenTemplatePanel ()
    : UModalDialog (URect (50, 200, 350, 500), 0, getTranslatedLiteral ("New Project"))
{
	auto label = adoptPtr (new UStringValue (getTranslatedLiteral ("Templates:")));
	addView (new UTextDisplay (URect (8, 8, 292, 26), 0, label.get (), nullptr));
	list = new PTemplateList (URect (8, 30, 292, 250), 0);
	addView (list);
	buildStandardLayout (1, -1, nullptr);
}

void POpenTemplatePanel::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender->isTypeOf ("UValue", true))
	{
		auto* value = static_cast<UValue*> (sender);
		// A press counts while the value is above 0; a message with the value at 0 goes on to the
		// base class.
		if ((value->getTag () == 1 || value->getTag () == -1) && value->getValue () > 0)
		{
			press (value->getTag ());
			return;
		}
	}
	UModalDialog::updateFrom (sender, message);
}

void POpenTemplatePanel::press (int32 tag)
{
	if (tag == 1)
		cancelled = false;
	// Closing hands back the reference an open window holds on itself.
	if ((tag == 1 || tag == -1) && isOpen ())
		doClose ();
}

FNPath* POpenTemplatePanel::getSelectedTemplate () const
{
	FNPath* path = list ? list->getTemplate (list->getSelectedRow ()) : nullptr;
	// A copy, so that the choice outlives the panel and its list.
	return path ? new FNPath (*path) : nullptr;
}

//------------------------------------------------------------------------
// New projects and saving templates
//------------------------------------------------------------------------
namespace {

// Fills a copy and leaves the caller's struct alone. Each function is tested by itself, so a
// caller can replace one and keep the defaults of the others.
ProjectTemplates::Services templatesWithDefaults (const ProjectTemplates::Services& given)
{
	ProjectTemplates::Services services = given;
	if (!services.runPanel)
		services.runPanel = [] (POpenTemplatePanel& panel) {
			panel.runModal ();
			return !panel.wasCancelled ();
		};
	if (!services.chooseFolder)
		services.chooseFolder = [] (FNPath* start) { return PPool::chooseProjectFolder (start); };
	if (!services.readTemplate)
		services.readTemplate = [] (FNPath* path, FNPath* folder) -> PArrangement* {
			PSequencerApplication* application = PSequencerApplication::current ();
			return application ? application->readProject (path, false, folder) : nullptr;
		};
	if (!services.newProject)
		services.newProject = [] (FNPath* folder) -> PArrangement* { return new PArrangement (folder); };
	if (!services.askName)
		services.askName = [] (String& name) {
			auto values = adoptPtr (new UValueContainer);
			// Tag 1 given here is the tag getText reads the entered name back from.
			values->addStringValue (nullptr, 1, "Name");
			if (!runTemplateDialog ("Save as Template", static_cast<IController*> (values.get ()), 0,
			                        getTranslatedLiteral ("Save as Template")))
				return false;
			values->getText (1, name);
			return true;
		};
	if (!services.save)
		services.save = [] (PArrangement& document, FNPath& path) {
			PSequencerApplication* application = PSequencerApplication::current ();
			return application && application->saveDocument (&document, &path);
		};
	return services;
}

} // namespace

PArrangement* ProjectTemplates::newProjectFromTemplate (const Services& given)
{
	const Services services = templatesWithDefaults (given);
	// Declared outside the block so that the choice survives it; the panel itself is released
	// before the folder is asked for.
	IPtr<FNPath> chosen;
	{
		auto panel = adoptPtr (new POpenTemplatePanel);
		// Both the function's result and the panel's mark must agree: a runPanel that returns true
		// without press (1) still counts as cancelled.
		if (!services.runPanel (*panel) || panel->wasCancelled ())
			return nullptr;
		chosen = adoptPtr (panel->getSelectedTemplate ());
	}
	auto start = adoptPtr (new FNPath (FPath::kFolder));
	const bool remembered = start->loadDefaultPath (kProjectDirKey);
	if (remembered)
		start->setKind (FPath::kFolder);
	IPtr<FNPath> folder = adoptPtr (services.chooseFolder (remembered ? start.get () : nullptr));
	if (!folder)
		return nullptr;
	folder->setKind (FPath::kFolder);
	// Stored before the template is read, so the folder is remembered even if reading fails. A
	// cancelled choice has returned above and leaves the earlier folder in place.
	folder->storeDefaultPath (kProjectDirKey);
	// chosen is null when the "Empty" row was selected, and that alone decides for an empty
	// project.
	return chosen ? services.readTemplate (chosen.get (), folder.get ()) : services.newProject (folder.get ());
}

int32 ProjectTemplates::saveAsTemplate (PArrangement& document, const Services& given)
{
	const Services services = templatesWithDefaults (given);
	String name;
	if (!services.askName (name))
		return -1;
	name.toWideString ();
	FNFileSystem& files = FNFileSystem::instance ();
	// A typed "Two/Tracks" comes out of this and the next step as "Two_Tracks".
	files.makeLegalName (name, u'_', true);
	// A legal name is one name: no separator can take the file elsewhere.
	name.replaceText (u"/", u"_");
	// Tested on the cleaned name, since that is the one used for the file. "." and ".." stand for
	// folders and are refused like an empty name.
	if (name.isEmpty () || name.compare (ConstString (u".")) == 0 || name.compare (ConstString (u"..")) == 0)
		return -1;
	TemplateBases bases;
	// This is one of the folders collectTemplates searches, so a saved template appears the next
	// time a list is built.
	IPtr<FNPath> folder = templatesSubfolder (bases.settings, kProjectTemplatesFolder, false);
	if (!folder || (!files.folderExists (*folder) && !files.createFolder (*folder)))
		return -1;
	auto target = adoptPtr (new FNPath (name, *folder, FPath::kFile));
	target->setFileType (templatesDocumentType ());
	target->setExtension (false);
	if (files.fileExists (*target))
	{
		String full;
		target->getFullPath (full);
		full.toWideString ();
		String question (getTranslatedLiteral ("Do you want to replace "));
		question.toWideString ();
		question.append (full);
		question.append (u"?");
		// Just answer 1, the "Replace" button, goes on; 0 or 2 leaves the existing file as it was.
		if (templatesAsk (question, 1, "Replace", "Cancel") != 1)
			return -1;
	}
	PSaveContext& context = PSaveContext::current ();
	// The context is shared, so the earlier value is put back rather than false: a save nested in
	// another template save leaves the outer mark set.
	const bool wasSaving = context.templateSaving;
	context.templateSaving = true;
	const bool written = services.save (document, *target);
	context.templateSaving = wasSaving;
	return written ? 1 : -1;
}
