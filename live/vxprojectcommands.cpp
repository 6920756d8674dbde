#include "live/vxprojectcommands.h"

#include "live/paddtrackcontroller.h"

#include "live/pveloraliveapplication.h"
#include "live/vxaudioporthandler.h"

#include "audio/clips/pmediadescriptor.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "editors/tracklist/ptracklist.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecorder.h"
#include "framework/commands/gcommandeditcontroller.h"
#include "framework/commands/gcommandmanager.h"
#include "model/commands/mcommand.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucommondialog.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace VXProjectCommands {

namespace {

/** The path with links and "." / ".." resolved as far as it exists. */
std::filesystem::path projectCommandsResolved (const FPath& path)
{
	const FNPath* native = FCast<FNPath> (&path);
	char8 buffer[FNPath::kNativePathSize];
	if (!native || !native->getNativePath (buffer))
		return {};
	std::error_code error;
	std::filesystem::path resolved = std::filesystem::weakly_canonical (std::filesystem::path (buffer), error);
	return error ? std::filesystem::path () : resolved;
}

/** Whether file lies (at any depth) inside folder, both resolved. */
bool projectCommandsInside (const std::filesystem::path& file, const std::filesystem::path& folder)
{
	if (file.empty () || folder.empty ())
		return false;
	auto f = file.begin ();
	for (auto d = folder.begin (); d != folder.end (); ++d, ++f)
	{
		if (d->empty ())
			continue; // the trailing separator of a folder
		if (f == file.end () || *f != *d)
			return false;
	}
	return f != file.end ();
}

void projectCommandsPopup (const char16* text)
{
	if (UController* controller = UController::instance ())
		UController::postPopupMessage (controller, text, 1400);
}

} // namespace

bool isRecordingBusy (MRoot* root)
{
	TGTransport* transport = TGTransport::current ();
	if (transport && transport->isRecording ())
		return true;
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && deck->isRecording ())
		return true;
	if (KPXRecorder* recorder = KPXRecorder::instance ();
	    recorder && (recorder->isAnyChannelRecording () || recorder->countPendingStops () > 0 ||
	                 recorder->getPendingDropCount () > 0))
		return true;
	// Takes still being placed into the project.
	if (root)
		if (MMacroCommand* macro = root->getRecordMacro (false))
		{
			root->releaseRecordMacro (macro);
			return true;
		}
	return false;
}

int32 addAudioTracks (MRoot& root)
{
	VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
	if (!ports)
		return 0;
	// The skin's add-track dialog for audio tracks (count, base name; the
	// live edition's tracks are mono, one per input), else the plain number
	// question; both with the command's bounds and titled as its menu item
	// ("Add Audio Tracks...").
	int32 count = 0;
	int32 arrangement = 0;
	String name;
	if (hasAddTrackDialog ("Audio"))
	{
		if (!runAddTrackDialog ("Audio", arrangement, &count, nullptr, &name, kMaxAddedTracks,
		                        getTranslatedLiteral ("Add Audio Tracks")))
			return 0;
		arrangement = 0;
	}
	else
		count = UCommonDialog::askNumber (getTranslatedLiteral ("Add Audio Tracks"),
		                                  getTranslatedLiteral ("Number of audio tracks"), 1, 1, kMaxAddedTracks);
	if (count <= 0)
		return 0;
	auto macro = adoptPtr (new MMacroCommand);
	MTrackList* tracks = root.getTrackList ();
	std::unordered_set<MEvent*> before;
	for (int32 i = 0; tracks && i < tracks->countChildren (); i++)
		before.insert (tracks->childAt (i));
	const int32 made = ports->createTracks (root, count, -1, macro.get (), nullptr, arrangement, name.text16 ());
	if (macro->countCommands () == 0 || !macro->submit (getTranslatedLiteral ("Add Audio Tracks"), &root))
		return 0;
	// The new tracks become the selection, and the track list scrolls to
	// them once their rows are made (a step later).
	std::vector<MEvent*> added;
	for (int32 i = 0; tracks && i < tracks->countChildren (); i++)
		if (MEvent* track = tracks->childAt (i); track && !before.count (track))
			added.push_back (track);
	if (PTrackListCollection* lists = getRootTrackLists (&root); lists && !added.empty ())
		lists->selectAndRevealNewTracks (added);
	return made;
}

void collectUnusedMedia (PPool& pool, std::vector<PMediaDescriptor*>& trash, std::vector<PMediaDescriptor*>& remove)
{
	IPtr<FNPath> audioFolder = IPtr<FNPath>::adopt (pool.getAudioFolder ());
	const std::filesystem::path folder = audioFolder ? projectCommandsResolved (*audioFolder) : std::filesystem::path ();
	std::vector<PMediaDescriptor*> media;
	pool.collectMedia (media);
	for (PMediaDescriptor* medium : media)
	{
		// An event in the undo history (or a clipboard) stays the clip's
		// user while it lives, though it counts no instance.
		if (medium->isTypeOf ("PPackageMedium") || medium->countInstances () > 0 || medium->getUsers ().count () > 0)
			continue;
		FPath* path = medium->getContentPath (0);
		const bool inside = path && projectCommandsInside (projectCommandsResolved (*path), folder);
		(inside ? trash : remove).push_back (medium);
	}
}

bool askToTrashUnusedFiles (int32 count)
{
	String question;
	question.formatWide (getTranslatedLiteral ("%d audio files are not used by the project. Move the unused files of "
	                                           "the project's audio folder to the trash?"),
	                     count);
	// Cancel is the default (Return, Enter): unused takes go to the trash
	// only on the explicit answer, never on a key struck in passing.
	return runAlert (question.text16 (), 1, getTranslatedLiteral ("Cancel"), getTranslatedLiteral ("Move to Trash")) == 2;
}

int32 deleteUnusedAudioFiles (MRoot& root)
{
	auto* pool = FCast<PPool> (root.getPoolObject ());
	if (!pool || isRecordingBusy (&root))
		return -1;
	std::vector<PMediaDescriptor*> trash, remove;
	collectUnusedMedia (*pool, trash, remove);
	if (trash.empty () && remove.empty ())
	{
		projectCommandsPopup (getTranslatedLiteral ("All audio files are used"));
		return 0;
	}
	if (!askToTrashUnusedFiles (int32 (trash.size () + remove.size ())))
		return -1;
	PVeloraLiveApplication* application = PVeloraLiveApplication::current ();
	int32 trashed = -1;
	if (!trash.empty ())
	{
		const bool toTrash = PPool::getMoveDeletedFilesToTrash ();
		PPool::setMoveDeletedFilesToTrash (true);
		const int32 before = pool->countAllMedia ();
		const bool done = pool->deleteMedia (trash, PPool::kDeleteFiles | PPool::kReportFailures);
		PPool::setMoveDeletedFilesToTrash (toTrash);
		trashed = before - pool->countAllMedia ();
		if (done)
		{
			String text;
			text.formatWide (getTranslatedLiteral ("%d files trashed"), int32 (trash.size ()));
			projectCommandsPopup (text.text16 ());
		}
		if (trashed > 0 && application)
			application->requestSave ();
	}
	if (!remove.empty () && pool->deleteMedia (remove, 0) && application)
		application->requestSave ();
	return std::max (trashed, 0);
}

bool openRecordFolder ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	FNPath* folder = deck ? deck->getRecordFolder () : nullptr;
	return folder && FNFileSystem::instance ().revealOrTellWhere (
	                     *folder, getTranslatedLiteral ("The record folder is %s (no file browser could show it)"));
}

UWindow* frontToolWindow (const char8* controllerClass)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* open = desktop ? desktop->findWindowByControllerClass (controllerClass) : nullptr;
	if (!open)
		return nullptr;
	if (open->isVisible ())
	{
		desktop->bringToFront (open);
		return open;
	}
	// Closed, the panel was only hidden (its close box, an editor's "ok"):
	// it goes for good.
	open->doClose ();
	return nullptr;
}

UWindow* openKeyCommands ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return nullptr;
	if (UWindow* open = frontToolWindow ("GCommandEditController"))
		return takeKeys (open);
	auto controller = adoptPtr (new GCommandEditController (GCommandManager::instance ()));
	IPtr<UBaseView> view = adoptPtr (UIWizard::current ().createTemplateView ("KeyCommandList", controller.get ()));
	if (!view)
		return nullptr;
	// A floating window of the main window, typed and chosen in.
	return takeKeys (view->setWindowType (UBaseView::kPanel, true, true, desktop->getMainWindow ()));
}

UWindow* takeKeys (UWindow* window)
{
	// Opened, then given the keyboard: the panel was shown without it.
	if (window)
	{
		window->setWindowFlag (UWindow::kTakesKeys, true);
		window->activateWindow ();
	}
	return window;
}

} // namespace VXProjectCommands
