// The headless file dialog: the file system's dialog runner answering from
// a scripted queue and recording every request. Main thread.
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "storage/filedialog.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <deque>

namespace
{

// One scripted reply. A negative typeIndex leaves the request's default type chosen, and an empty
// paths list makes the dialog answer 0.
struct HeadlessFileDialogAnswer
{
	std::vector<std::u16string> paths;
	int32 typeIndex = -1;
};

struct HeadlessFileDialogState
{
	std::deque<HeadlessFileDialogAnswer> queue;
	std::vector<HeadlessServices::RecordedFileDialog> dialogs;
};

HeadlessFileDialogState& headlessFileDialogState ()
{
	// Built on first use and shared by the runner, the reset and the script functions below.
	static HeadlessFileDialogState theState;
	return theState;
}

int32 runHeadlessFileDialog (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex)
{
	HeadlessFileDialogState& dialogState = headlessFileDialogState ();
	HeadlessServices::RecordedFileDialog record;
	record.mode = request.mode;
	record.title = request.title ? request.title : u"";
	if (request.startFolder)
	{
		String text;
		if (request.startFolder->getFullPath (text))
			record.startFolder = text.text16 ();
	}
	record.initialName = request.initialName ? request.initialName : u"";
	record.typeCount = request.fileTypes ? request.fileTypes->size () : 0;
	record.defaultType = request.defaultTypeIndex;
	record.options = request.options;
	record.accessoryView = request.accessoryView != nullptr;
	// Recorded before the queue is looked at, so a request that finds no scripted answer still
	// shows up in getFileDialogs.
	dialogState.dialogs.push_back (record);

	chosenTypeIndex = request.defaultTypeIndex;
	// Without a scripted answer the dialog returns 0, chosen stays untouched and the type index is
	// the request's default.
	if (dialogState.queue.empty ())
		return 0;
	HeadlessFileDialogAnswer answer = std::move (dialogState.queue.front ());
	// The answer leaves the queue before selectedPathChanged is called, so a listener that opens
	// another dialog there gets the next answer and not this one again.
	dialogState.queue.pop_front ();
	if (answer.typeIndex >= 0)
		chosenTypeIndex = answer.typeIndex;
	int32 added = 0;
	for (const std::u16string& text : answer.paths)
	{
		auto* path = new FNPath (text.c_str (), FPath::kFile);
		FNFileSystem::instance ().folderExists (*path); // a folder becomes a folder path
		if (request.events)
			request.events->selectedPathChanged (path);
		chosen.add (path);
		added++;
	}
	return added;
}

} // namespace

namespace HeadlessPlatform {

void installFileDialog ()
{
	// A runner that is already set stays in place, which also makes a second call harmless.
	if (!getFileDialogRunner ())
		setFileDialogRunner (&runHeadlessFileDialog);
}

void resetFileDialogs ()
{
	// Drops unused answers and recorded requests together, so neither carries over into the next
	// test.
	headlessFileDialogState () = HeadlessFileDialogState ();
}

} // namespace HeadlessPlatform

namespace HeadlessServices {

void queueFileDialogAnswer (std::vector<std::u16string> paths, int32 typeIndex)
{
	headlessFileDialogState ().queue.push_back ({std::move (paths), typeIndex});
}

const std::vector<RecordedFileDialog>& getFileDialogs ()
{
	// This is the live list, not a copy: later dialogs append to it, which can invalidate
	// references to its elements, and a reset empties it.
	return headlessFileDialogState ().dialogs;
}

int32 countQueuedFileDialogAnswers ()
{
	return (int32)headlessFileDialogState ().queue.size ();
}

} // namespace HeadlessServices
