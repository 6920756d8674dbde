// Project templates: ordinary project files of the document type kept in the
// template folders. A new project starts from one as an untitled project in
// a folder the user chooses (nothing of the template's file identity kept);
// the default template ("default" with the document extension) opens as it
// is; a project saves as a template into the user's "Project Templates".
//
// Template folders, searched in this order: the program folder's "Project
// Templates" and "templates" (the latter's name matched without regard to
// case on disk), the settings folder's "Project Templates" (when it is not
// the program folder), the maker's support folder's "Project Templates",
// the settings folder's "templates". Missing folders are skipped.
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controls/umatrixview.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"

#include <functional>
#include <vector>

class FNPath;
class PArrangement;
class POpenTemplatePanel;

namespace ProjectTemplates {

constexpr const char8* kProjectTemplatesFolder = "Project Templates";
constexpr const char8* kTemplatesFolder = "templates";
/** The settings key of the folder last chosen for a new project. */
constexpr const char8* kProjectDirKey = "Project Dir";

/** The template folders that exist, in search order. */
std::vector<IPtr<FNPath>> getTemplateFolders ();
/** The templates of all folders (files of the document type directly in
 * them, links followed), sorted by folder, then by name, both without
 * regard to case. */
std::vector<IPtr<FNPath>> collectTemplates ();

/** What making and saving templates asks of the program; each has a default. */
struct Services
{
	/** Runs the template panel; false when cancelled. */
	std::function<bool (POpenTemplatePanel& panel)> runPanel;
	/** The project folder (the caller releases it), or null. */
	std::function<FNPath* (FNPath* start)> chooseFolder;
	/** Reads the template into a new untitled project in the folder. */
	std::function<PArrangement* (FNPath* path, FNPath* folder)> readTemplate;
	/** Makes an empty project in the folder. */
	std::function<PArrangement* (FNPath* folder)> newProject;
	/** Asks for the template's name ("Save as Template", field "Name");
	 * false when cancelled. */
	std::function<bool (String& name)> askName;
	/** Writes the document to the path; true when written. */
	std::function<bool (PArrangement& document, FNPath& path)> save;
};

/** The New Project command as far as templates go: the panel, then the
 * project folder (starting at, and remembered under, "Project Dir"), then
 * the project from the chosen template or an empty one. Null when the
 * panel or the folder choice was cancelled or the template not read. */
PArrangement* newProjectFromTemplate (const Services& services = {});

/** The Save as Template command: 1 when written, -1 when the name was
 * cancelled or empty, the folder could not be made, a replacement was
 * refused or the write failed. The document keeps its own path (unless the
 * writer's questions ended in a new file). */
int32 saveAsTemplate (PArrangement& document, const Services& services = {});

} // namespace ProjectTemplates

/** The default template's path (a new one for the caller), or null: the
 * settings folder's "Project Templates" first (unless it is the program
 * folder), then the program folder's "templates". */
FNPath* getDefaultTemplatePath ();

/** The list of templates: row 0 "Empty" (no template), then one row per
 * template shown by its name without extension. A one-column matrix that
 * keeps one row selected; its cells are drawn by a PTemplateListDef. */
class PTemplateList : public UMatrixView
{
public:
	DECLARE_CMCLASS (PTemplateList, UMatrixView)

	static constexpr int32 kRowHeight = 18;

	/** Collects the templates while the running application is a
	 * GApplication; otherwise only "Empty". Row 0 is selected. */
	explicit PTemplateList (const URect& frame = URect (), int32 style = 0);
	/** The same templates (the matrix copies its definition). */
	PTemplateList (const PTemplateList& other);
	~PTemplateList () override;

	int32 countRows () const { return int32 (templates.size ()) + 1; }
	/** The row's text: the translated "Empty", else the template's name. */
	String getRowText (int32 row) const;
	/** The row's template (borrowed), null for "Empty" or outside. */
	FNPath* getTemplate (int32 row) const;
	/** The selected row, -1 when none is. */
	int32 getSelectedRow () const { return getFirstSelectedRow (); }

private:
	std::vector<IPtr<FNPath>> templates;
};

/** Draws a template list's rows: the row's text, 3 pixels in. */
class PTemplateListDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (PTemplateListDef, UMatrixDef)

	PTemplateListDef () = default;
	PTemplateListDef (const PTemplateListDef& other) = default;
	~PTemplateListDef () override;

	/** Nothing outside a PTemplateList. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
};

/** "New Project": the list of templates with "OK" (tag 1, the default
 * button) and "Cancel" (tag -1), 300 by 300 at 50, 200. Cancelled until
 * "OK" is pressed. */
class POpenTemplatePanel : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (POpenTemplatePanel, UModalDialog)

	POpenTemplatePanel ();

	/** Tag 1 clears the cancelled mark and closes; tag -1 closes. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Presses the button of the tag (1 or -1). */
	void press (int32 tag);
	bool wasCancelled () const { return cancelled; }
	/** A copy of the selected template's path, or null for "Empty". */
	FNPath* getSelectedTemplate () const;
	PTemplateList* getList () const { return list; }

private:
	PTemplateList* list = nullptr; ///< a subview
	bool cancelled = true;
};
