// Object filters and the file selector.
//
// UObjectFilter decides whether one object a search found qualifies, names
// itself for a choice menu and may build an options panel. UFileNameFilter
// accepts paths whose last name matches a wildcard made from its name text
// ("*name*", "*" when empty; links refused), with a case option and a
// search folder chosen through "Search Folder" and remembered under
// "Finder Base Path" in "Default Paths". UFileTypeFilter accepts paths of
// its file types. The finders (ufinder.h) hold filters and show the panel
// of the chosen one; the name filter compiles its pattern when the finder
// disables its panel for a search.
//
// UFileSelector describes one run of the platform's file dialog (open one
// file, open several, save, choose a folder) through the file system's
// dialog seam (storage/filedialog.h; headless: a scripted queue): title,
// offered types, the type selected at start, a start path (a file path
// proposes its name), an accessory view that hears the dialog's events as
// "FileSelector" messages, the window activated afterwards and options.
// Without a start path, open dialogs start in and remember the folder last
// chosen for the default type (fileDialogFolderKey) in "Default Paths".
// The modal-loop flag is set while the dialog runs.
//
// Main thread only; a filter's accept also runs on a finder thread, which
// only reads what setViewEnabled compiled before the search started.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "objects/cmregularexpression.h"
#include "storage/filedialog.h"

class CmArray;
class CmContainer;
class CmLinkedList;
class FFileType;
class FNPath;
class ULabel;
class UStringValue;
class UTextSwitch;
class UValue;
class UView;
class UWindow;

class UObjectFilter : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UObjectFilter, CmObject)

	UObjectFilter () = default;
	UObjectFilter (const UObjectFilter& other) = default;

	/** Whether the object qualifies. Main thread or the finder thread. */
	virtual bool accept (CmObject* object) = 0;
	/** The translated name of the filter. */
	virtual String getTitle () = 0;
	/** The options panel (the caller's reference), or null. */
	virtual UView* createView () = 0;
	/** Enables or disables the panel's controls; nothing here. */
	virtual void setViewEnabled (UView* view, bool enabled) {}
};

class UFileNameFilter : public UObjectFilter
{
public:
	DECLARE_CMCLASS (UFileNameFilter, UObjectFilter)

	static constexpr int32 kSearchFolderTag = 1001;
	static constexpr const char8* kBasePathKey = "Finder Base Path";

	explicit UFileNameFilter (const char16* name = nullptr);
	/** Shares the name and case values and the search folder; no panel. */
	UFileNameFilter (const UFileNameFilter& other);
	~UFileNameFilter () override;

	String getName () const;
	/** Changes and notifies only when the text differs. */
	void setName (const char16* text);
	bool isCaseSensitive () const;
	void setCaseSensitive (bool state);
	/** The folder searched (borrowed), null for all volumes. */
	FNPath* getSearchFolder () const { return searchFolder; }
	UStringValue* getNameValue () const { return name; }
	UValue* getCaseValue () const { return caseSensitive; }
	const CmRegularExpression& getPattern () const { return pattern; }
	UTextSwitch* getSearchFolderButton () const { return searchFolderButton; }
	ULabel* getSearchFolderLabel () const { return searchFolderLabel; }

	/** An FNPath that is no link and whose name matches the pattern. */
	bool accept (CmObject* object) override;
	/** "Find File". */
	String getTitle () override;
	/** Name field, "Case Sensitive" check box, "Search Folder" button and its
	 * label; the remembered base path becomes the search folder when it still
	 * names a folder. */
	UView* createView () override;
	/** Enables the values and the button; disabling compiles the pattern. */
	void setViewEnabled (UView* view, bool enabled) override;
	/** The "Search Folder" button (tag 1001) runs the folder dialog. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UStringValue* name;
	UValue* caseSensitive;
	// The panel's button and label, counted so that a filter outliving its
	// panel never reaches a freed view; a new panel replaces them.
	UTextSwitch* searchFolderButton = nullptr;
	ULabel* searchFolderLabel = nullptr;
	CmRegularExpression pattern;
	FNPath* searchFolder = nullptr;

	void showSearchFolder ();
	void forgetPanel ();
};

class UFileTypeFilter : public UObjectFilter
{
public:
	DECLARE_CMCLASS (UFileTypeFilter, UObjectFilter)

	UFileTypeFilter ();
	explicit UFileTypeFilter (const FFileType& type);
	/** Copies every FFileType of the container. */
	explicit UFileTypeFilter (const CmContainer& types);
	UFileTypeFilter (const UFileTypeFilter& other);
	~UFileTypeFilter () override;

	int32 countTypes () const;
	/** An FNPath whose file type matches one of the types. */
	bool accept (CmObject* object) override;
	/** "Find File". */
	String getTitle () override;
	UView* createView () override { return nullptr; }

private:
	CmLinkedList* types; ///< owning
};

class UFileSelector : public CmObject, public IFileSelectorCallback
{
public:
	DECLARE_CMCLASS (UFileSelector, CmObject)

	enum Mode : int32
	{
		kOpenFile = 0,
		kOpenFiles = 1,
		kSaveFile = 2,
		kSelectFolder = 3,
	};
	enum Options : uint32
	{
		kHideExtension = 0x1,
		kPackagesAsFolders = 0x2,
		kResolveAliases = 0x4,
		kNoNewFolder = 0x10,
	};

	/** Borrows the container's FFileType elements. */
	UFileSelector (int32 mode, const char16* title, const CmContainer* fileTypes, int32 defaultType,
	               FNPath* initialPath);
	UFileSelector (int32 mode, const char16* title, FNPath* initialPath);
	/** Owns a copy of the type. */
	UFileSelector (int32 mode, const char16* title, const FFileType& type, FNPath* initialPath);
	/** Shares the types, paths and views; an owning copy copies the types. */
	UFileSelector (const UFileSelector& other);
	~UFileSelector () override;

	int32 getMode () const { return mode; }
	const String& getTitle () const { return title; }
	int32 getFileTypeCount () const;
	/** Null outside 0..count-1. */
	FFileType* getFileType (int32 index) const;
	int32 getDefaultFileType () const { return defaultFileType; }
	/** The type the last run's dialog ended on (the user may pick another
	 * filter): the default type before a run and when the dialog tells none. */
	int32 getChosenFileType () const { return chosenFileType; }
	/** False (no change) for index >= count; -1 is accepted and means no
	 * default type (no remembered folder). */
	bool setDefaultFileType (int32 index);
	/** The start path (borrowed, the caller keeps it alive during run). */
	FNPath* getInitialPath () const { return initialPath; }
	void setInitialPath (FNPath* path) { initialPath = path; }
	void setAccessoryView (UView* view) { accessoryView = view; }
	UView* getAccessoryView () const { return accessoryView; }
	void setParentWindow (UWindow* window) { parentWindow = window; }
	void setCallback (IFileSelectorCallback* receiver) { callback = receiver; }
	uint32 getOptions () const { return options; }
	void setOptions (uint32 bits) { options = bits; }
	/** The name a save dialog proposes (else the start path's name). */
	void setProposedName (const char16* name) { proposedName.assign (name ? name : u""); }

	/** Shows the dialog modally; the number of chosen paths (0 cancelled). */
	int32 run ();
	int32 countResults () const;
	/** The chosen path (the selector keeps it), null outside 0..count-1. */
	FNPath* getResultPath (int32 index) const;
	/** The remembered-folder key of the default type ("" without one). */
	String getTypeKey () const;

	// IFileSelectorCallback: "FileSelector" messages to the accessory view.
	void selectedPathChanged (FNPath* path) override;
	void selectedFolderChanged (FNPath* folder) override;
	void fileTypeChanged (const FFileType& type) override;
	void dialogClosed (bool ok) override;

	/** The path object runs without a start path load remembered folders into. */
	static FNPath& sharedStartPath ();

	/** The program's one-type dialogs: a save dialog proposing the name, an
	 * open dialog; each starts in the folder (a file path: its folder; null:
	 * the type's remembered one). The chosen path with a reference for the
	 * caller, or null. */
	static FNPath* saveFile (const char16* title, const char16* proposedName, const FFileType& type,
	                         FNPath* folder = nullptr);
	static FNPath* openFile (const char16* title, const FFileType& type, FNPath* folder);

private:
	int32 mode;
	String title;
	CmArray* fileTypes;
	int32 defaultFileType = 0;
	int32 chosenFileType = 0;
	FNPath* initialPath;
	UView* accessoryView = nullptr;
	UWindow* parentWindow = nullptr;
	IFileSelectorCallback* callback = nullptr;
	uint32 options = kResolveAliases;
	CmArray* results; ///< owning
	String proposedName;

	void tellAccessory (const char8* type, const char8* dataName, CmObject* data);
};
