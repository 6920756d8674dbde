// Seam to the platform's file dialog (the user interface's file selector).
// The file system's dialog helpers build a request and hand it to the runner
// the user interface installs; without one every dialog answers as if the
// user had cancelled. Main thread.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class FNPath;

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
};

/** Runs the dialog: adds each chosen path (a new FNPath; the container
 * takes over its reference) and sets the index of the file type the user
 * chose. Answers the number of chosen paths, 0 when cancelled. */
using FileDialogRunner = int32 (*) (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex);

/** Installs the runner (null: none). */
void setFileDialogRunner (FileDialogRunner runner);
FileDialogRunner getFileDialogRunner ();
