// Backing up a project to a folder: the open project with its media files,
// their peak files and the files the mixer's plug-ins use is copied into an
// empty folder, with a project file there that refers to the copies. The
// options dialog (PSaveToFolderDialog) decides whether the open project
// stays the original or becomes the copy, and whether clips with an edit
// history are rendered into plain files ("freeze") or unused media left out.
//
// The project window's "Back up Project" command calls backUpProject; the
// folder choice, the options dialog, the progress, the free-space query and
// the final saves are reached through BackupServices, so tests script them.
// The project files are written by the application's safe writer.
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controllers/udialogcontroller.h"

#include <cstdint>
#include <functional>
#include <vector>

class FNPath;
class PArrangement;
class UProgressHook;

/** The options of one back-up: values "keepCurrentProject", "minimize",
 * "freeze", "removeUnused", "dontBackupVideo" (switches) and "name" (text),
 * remembered in the settings group of the template's name. While "minimize"
 * or "freeze" is on, "keepCurrentProject" is off and disabled; its last
 * value comes back when both are off. */
class PSaveToFolderDialog : public UDialogController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PSaveToFolderDialog, UDialogController)

	static constexpr const char8* kTemplateName = "Back up Project Options";

	enum Tag : int32
	{
		kKeepCurrentProject = 100,
		kMinimize,
		kFreeze,
		kRemoveUnused,
		kDontBackupVideo,
		kName,
	};

	/** The switches from the settings group (defaults: keep on, video off
	 * on, the others off); the name preset (may be null). */
	explicit PSaveToFolderDialog (const char16* name);
	/** An accepted dialog stores its switches ("keepCurrentProject" as the
	 * user chose it while it is forced off); a cancelled one stores nothing. */
	~PSaveToFolderDialog () override;

	/** The close values of the template's controls (tag 1 accepts unless
	 * the name is empty, -1 cancels) and the coupling of the switches. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** A close value: 1 accepts (false while the name is empty), -1
	 * cancels; the running dialog closes. */
	bool close (int32 tag);
	bool isAccepted () const { return accepted; }

	struct Options
	{
		bool keepCurrentProject = true; ///< only while neither minimize nor freeze
		bool minimize = false;
		bool freeze = false;
		bool removeUnused = false;
		bool dontBackupVideo = true;
		String name;
	};
	Options getOptions ();

private:
	void coupleKeepSwitch ();
	void storeOptions ();

	bool rememberedKeep = true; ///< the user's choice while the switch is forced off
	bool accepted = false;
	bool coupling = false;
};

/** What a back-up asks of the program; each has a default. */
struct BackupServices
{
	/** The target folder (the caller releases it), null when none was
	 * chosen. Default: the pool's project-folder chooser. */
	std::function<FNPath* (FNPath* start)> chooseFolder;
	/** Runs the options dialog; true when accepted. Default: the skin
	 * template, run modally. */
	std::function<bool (PSaveToFolderDialog& dialog)> runOptions;
	/** Free bytes of the folder's volume; false when unknown. */
	std::function<bool (const FNPath& folder, uint64_t& freeBytes)> freeSpace;
	/** Saves the document to the path; true when written. Default: the
	 * application's saveDocument. */
	std::function<bool (PArrangement& document, FNPath& path)> save;
	/** The progress of the copies (the caller's; null: a progress window
	 * when there is a user interface). Its cancel flag stops at the next file. */
	UProgressHook* progress = nullptr;
	/** Adds the files the mixer's plug-ins use to the list (null: none). */
	std::function<void (std::vector<IPtr<FNPath>>& files)> collectPluginFiles;
};

/** The bytes kept free on the target beyond what the back-up needs. */
constexpr uint64_t kBackupSpareBytes = 524288;

/** The name as a file name: "/", "\", "*" and "?" become "_", at most 1024
 * characters; it never names another folder. */
String makeBackupFileName (const String& name);

/** Backs the document's project up into a folder the user chooses; true
 * when a back-up was made. A failed or cancelled copy deletes what was
 * copied and leaves the project as it was; so does a failed save of the
 * new project file. */
bool backUpProject (PArrangement& document, const BackupServices& services = {});
