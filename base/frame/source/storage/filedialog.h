// Seam to the platform's file dialog (the user interface's file selector).
// The file system's dialog helpers build a request and hand it to the runner
// the user interface installs; without one every dialog answers as if the
// user had cancelled. Main thread.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class FFileType;
class FNPath;
class String;

/** The key under which the dialogs remember, in "Default Paths", the folder
 * last chosen for a file type: the four characters of the type code in the
 * order they lie in memory (the code "AIFF" gives "FFIA"), or the short
 * extension when the code is 0. False (key emptied) when both are empty.
 * Every file dialog that remembers folders takes its key from here. */
bool fileDialogFolderKey (const FFileType& type, String& key);

/** Receiver of a running file dialog's events (not reference counted): the
 * first selected path (null when nothing is selected), the folder shown,
 * the type chosen, and the closing (true when confirmed). Main thread. */
class IFileSelectorCallback
{
public:
	virtual void selectedPathChanged (FNPath* path) = 0;
	virtual void selectedFolderChanged (FNPath* folder) = 0;
	virtual void fileTypeChanged (const FFileType& type) = 0;
	virtual void dialogClosed (bool ok) = 0;

protected:
	~IFileSelectorCallback () = default;
};

struct FileDialogRequest
{
	FileDialogRequest (int32 mode, const char16* title, const CmContainer* fileTypes = nullptr,
	                   int32 defaultTypeIndex = 0, void* accessoryView = nullptr, void* data = nullptr,
	                   const char16* initialName = nullptr)
	    : mode (mode), title (title), fileTypes (fileTypes), defaultTypeIndex (defaultTypeIndex),
	      accessoryView (accessoryView), data (data), initialName (initialName)
	{
	}

	enum Mode : int32
	{
		kOpenOne = 0,
		kOpenSeveral = 1,
		kSave = 2,
		kChooseFolder = 3,
	};
	int32 mode = kOpenOne;
	const char16* title = nullptr;
	const CmContainer* fileTypes = nullptr; ///< FFileType elements, or null
	int32 defaultTypeIndex = 0;
	const FNPath* startFolder = nullptr;    ///< null: the dialog's own choice
	void* accessoryView = nullptr;          ///< an extra or preview view of the user interface
	void* data = nullptr;
	const char16* initialName = nullptr;    ///< the save dialog's proposed name
	/** 0x1 hide the extension, 0x2 packages as folders, 0x4 resolve aliases
	 * (open dialogs), 0x10 no "new folder" button. */
	uint32 options = 0x4;
	IFileSelectorCallback* events = nullptr; ///< hears selection and folder changes, or null
};

/** Runs the dialog: adds each chosen path (a new FNPath; the container
 * takes over its reference) and sets the index of the file type the user
 * chose. Answers the number of chosen paths, 0 when cancelled. */
using FileDialogRunner = int32 (*) (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex);

/** Installs the runner (null: none). */
void setFileDialogRunner (FileDialogRunner runner);
FileDialogRunner getFileDialogRunner ();
