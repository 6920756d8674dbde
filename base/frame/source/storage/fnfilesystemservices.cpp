// The native file system's faces for modules (IFileSystem3, IFileIterator),
// its file dialogs through the dialog seam, and the volume messages.
#include "storage/filedialog.h"
#include "storage/filesystemservices.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/hostservices.h"
#include "core/nativetext.h"
#include "core/queryface.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "objects/cmtime.h"
#include "storage/archiveobjects.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include <cstring>
#include <vector>

namespace {

// While this is null, the dialog functions end as if the user had cancelled.
FileDialogRunner dialogRunner = nullptr; // main thread
// Changes only when a dialog ends with a choice; a cancelled dialog keeps the earlier index, and
// the folder dialog does not touch it.
int32 lastTypeIndex = 0;

FNPath& selectorFolderObject ()
{
	// Never deleted, so it stays usable while other static objects are destroyed at exit. It is
	// one object for all file types and is loaded anew for the type of each dialog.
	static FNPath* folder = new FNPath (FPath::kFolder); // lives for the process
	return *folder;
}

// The object behind an interface argument, when it is of the class (with bases).
template <class T> T* argumentOf (FUnknown* unknown)
{
	// Gives null for an object of another class, which the face methods below answer with
	// kInvalidArgument.
	return FCast<T> (asCmObject (unknown));
}

// The remembered-folder key of the file type at the index.
bool folderKey (const CmContainer* fileTypes, int32 index, String& key)
{
	auto* type = fileTypes ? FCast<FFileType> (fileTypes->at (index)) : nullptr;
	return type && fileDialogFolderKey (*type, key);
}

// Runs one dialog of the file dialogs that remember their folder per file type.
int32 runRemembering (FileDialogRequest& request, FNPath* startFolder, CmContainer& chosen)
{
	// There are three cases. With a start folder from the caller, that object is used and
	// afterwards set to the folder of the choice. Without one, but with a key for the default file
	// type, the shared selector folder is loaded and later stored under that key. With neither,
	// the dialog gets no start folder and nothing is remembered.
	String key;
	bool keyed = false;
	FNPath* folderObject = startFolder;
	if (!startFolder && folderKey (request.fileTypes, request.defaultTypeIndex, key))
	{
		keyed = true;
		folderObject = &selectorFolderObject ();
		// When nothing was stored for the key yet, the request goes without a start folder, but
		// folderObject stays set, so the choice is still remembered afterwards.
		if (folderObject->loadDefaultPath (key.text8 ()))
			request.startFolder = folderObject;
	}
	else
		request.startFolder = startFolder;
	if (!dialogRunner)
		return 0;
	// Starts as the default, so a runner that leaves it alone reports the default. The folder key
	// was made from the default type and stays the same even if the user switches to another type
	// in the dialog.
	int32 typeIndex = request.defaultTypeIndex;
	int32 count = dialogRunner (request, chosen, typeIndex);
	// A positive count with an empty container also counts as cancelled, so at (0) below has an
	// entry to look at.
	if (count <= 0 || chosen.size () == 0)
		return 0;
	lastTypeIndex = typeIndex;
	if (folderObject)
	{
		if (auto* first = FCast<FNPath> (chosen.at (0)))
		{
			*folderObject = *first;
			// The assignment brought the file's path and kind along, so both have to change:
			// /music/take.wav becomes /music and then gets the folder kind. The chosen entry
			// itself is not altered.
			folderObject->ascend ();
			folderObject->setKind (FPath::kFolder);
			if (keyed)
				folderObject->storeDefaultPath (key.text8 ());
		}
	}
	return count;
}

// The first path of a dialog that chooses one, with its reference for the caller.
FNPath* runForOne (FileDialogRequest& request, FNPath* startFolder)
{
	// The array owns its entries and releases them when this function returns. The reference added
	// below keeps the first path alive for the caller, who has to release it.
	CmArray chosen;
	chosen.ownership = CmContainer::kOwns;
	if (runRemembering (request, startFolder, chosen) <= 0)
		return nullptr;
	auto* first = FCast<FNPath> (chosen.at (0));
	if (first)
		first->addRef ();
	return first;
}

// A container holding one file type, for the single-type dialogs.
struct OneType
{
	CmArray types;
	explicit OneType (const FFileType& type)
	{
		types.ownership = CmContainer::kOwns;
		// The container deletes what it owns, so it gets a copy and the caller's type stays
		// untouched.
		types.add (type.clone ());
	}
};

// The creator returns the object as its IFileIterator face. The cast is needed because FUnknown
// can also be reached through FObject, so a plain conversion would be ambiguous.
MetaClass iteratorRecord (nullptr, [] () -> FUnknown* { return static_cast<IFileIterator*> (new IFileIteratorImpl); },
                          IFileIterator::iid, nullptr, 0);

} // namespace

bool fileDialogFolderKey (const FFileType& type, String& key)
{
	// Cleared first, so that a type with neither code nor extension returns false and leaves no
	// key from an earlier call behind.
	key.assign ("");
	if (uint32 code = type.getTypeCode ())
	{
		// Four bytes of the code and one that stays zero as the end of the text. They are taken in
		// memory order: on a little-endian machine 0x41424344 gives "DCBA", and 0x00424344 gives
		// "DCB".
		char8 bytes[5] = {};
		std::memcpy (bytes, &code, 4);
		// A code with a zero byte ends early, as its text would.
		key.assign (bytes);
	}
	else if (!type.getShortExtension ().isEmpty ())
	{
		key.assign (type.getShortExtension ());
		// The key is handed on through text8 when folders are loaded and stored, so it is brought
		// into multi-byte form here.
		key.toMultiByte (0);
	}
	return !key.isEmpty ();
}

void setFileDialogRunner (FileDialogRunner runner)
{
	dialogRunner = runner;
}

FileDialogRunner getFileDialogRunner ()
{
	return dialogRunner;
}

int32 FNFileSystem::getLastFileTypeIndex ()
{
	return lastTypeIndex;
}

FNPath& FNFileSystem::getSelectorFolder ()
{
	return selectorFolderObject ();
}

// The returned path carries a reference that the caller must release; null means that nothing was
// chosen.
FNPath* runFileSelector (const char16* title, const CmContainer* fileTypes, int32 defaultIndex, FNPath* startFolder,
                         void* extraView, void* data)
{
	FileDialogRequest request (FileDialogRequest::kOpenOne, title, fileTypes, defaultIndex, extraView, data);
	return runForOne (request, startFolder);
}

// The paths go straight into the caller's container, whose own ownership setting applies, and the
// return value is the runner's count.
int32 FNFileSystem::selectFiles (const char16* title, CmContainer& result, const CmContainer* fileTypes,
                                 int32 defaultIndex, FNPath* startFolder, void* previewView, void* data)
{
	FileDialogRequest request (FileDialogRequest::kOpenSeveral, title, fileTypes, defaultIndex, previewView, data);
	return runRemembering (request, startFolder, result);
}

FNPath* FNFileSystem::selectSaveFile (const char16* title, const CmContainer* fileTypes, int32 defaultIndex,
                                      FNPath* startFolder, void* extraView, const char16* initialName)
{
	FileDialogRequest request (FileDialogRequest::kSave, title, fileTypes, defaultIndex, extraView, nullptr,
	                           initialName);
	return runForOne (request, startFolder);
}

FNPath* FNFileSystem::selectOpenFileOfType (const char16* title, const FFileType& type, FNPath* startFolder)
{
	// Holds the single file type that the request points to, so it has to live until the dialog
	// has returned. With one entry, the default index is 0.
	OneType one (type);
	return runFileSelector (title, &one.types, 0, startFolder, nullptr, nullptr);
}

FNPath* FNFileSystem::selectSaveFileOfType (const char16* title, const FFileType& type, FNPath* startFolder,
                                            const char16* initialName)
{
	OneType one (type);
	return selectSaveFile (title, &one.types, 0, startFolder, nullptr, initialName);
}

FNPath* FNFileSystem::selectFolder (const char16* title, FNPath* startFolder)
{
	// Without a start folder the file system's own defaultPath is used and, after a choice,
	// overwritten. Folder dialogs therefore remember their place apart from the file dialogs and
	// do not use the keys of file types.
	FNPath* folderObject = startFolder ? startFolder : &defaultPath;
	FileDialogRequest request (FileDialogRequest::kChooseFolder, title);
	request.startFolder = folderObject;
	if (!dialogRunner)
		return nullptr;
	CmArray chosen;
	chosen.ownership = CmContainer::kOwns;
	int32 typeIndex = 0;
	if (dialogRunner (request, chosen, typeIndex) <= 0)
		return nullptr;
	auto* folder = FCast<FNPath> (chosen.at (0));
	// A result that is not an existing folder counts as no choice, and the remembered folder keeps
	// its old value.
	if (!folder || !folderExists (*folder))
		return nullptr;
	*folderObject = *folder;
	// The array releases its entry on return; this reference is the caller's.
	folder->addRef ();
	return folder;
}

bool FNFileSystem::postVolumeMessage (const char8* name, const FPath& root)
{
	// Just these two names are accepted, compared with upper and lower case as written; for any
	// other name nothing is posted.
	if (!name || (std::strcmp (name, "VolMount") != 0 && std::strcmp (name, "VolUnmount") != 0))
		return false;
	// Without a messenger the loop is skipped and the result is still true: it tells that the name
	// is valid, not that anyone was told.
	FMessenger* messenger = FMessenger::instance ();
	for (int32 i = 0; messenger && i < countVolumeListeners (); i++)
	{
		// Each listener gets a message of its own with its own copy of the root, so the root
		// passed in need not outlive this call.
		auto* message = new FMessage (name);
		message->setObject ("kRootPath", root.clone (), true);
		messenger->post (getVolumeListener (i), message);
	}
	return true;
}

//------------------------------------------------------------------------------------------------

tresult NativeFileSystemFace::queryInterface (const TUID _iid, void** obj)
{
	// Every file-system ID gets this face; other IDs are the file system's.
	if (FUnknown::iid.equals (_iid) || IFileSystem::iid.equals (_iid) || IFileSystem2::iid.equals (_iid) ||
	    IFileSystem3::iid.equals (_iid))
	{
		*obj = static_cast<IFileSystem3*> (this);
		return kResultOk;
	}
	return FNFileSystem::instance ().queryInterface (_iid, obj);
}

namespace {

// A stream on a new (create) or existing file for a module.
tresult streamFor (FUnknown* path, int32 flags, IBStream** out, bool create)
{
	auto* native = argumentOf<FNPath> (path);
	// With a bad argument *out is not written. Once the arguments are accepted it is set in any
	// case, to null when the file could not be opened.
	if (!native || !out)
		return kInvalidArgument;
	FNFileSystem& files = FNFileSystem::instance ();
	// Only the lowest four bits of the flags are passed on: 0x12 arrives as 2.
	FStream* stream = create ? files.createStream (*native, flags & 0xF, nullptr)
	                         : files.openStream (*native, flags & 0xF, nullptr);
	*out = stream;
	return stream ? kResultOk : kResultFalse;
}

} // namespace

tresult NativeFileSystemFace::createStream (FUnknown* path, int32 flags, IBStream** out)
{
	return streamFor (path, flags, out, true);
}

tresult NativeFileSystemFace::openStream (FUnknown* path, int32 flags, IBStream** out)
{
	return streamFor (path, flags, out, false);
}

tresult NativeFileSystemFace::closeStream (FUnknown* stream)
{
	auto* fileStream = argumentOf<FStream> (stream);
	if (!fileStream)
		return kInvalidArgument;
	FNFileSystem::instance ().closeStream (fileStream);
	return kResultOk;
}

tresult NativeFileSystemFace::remove (FUnknown* path)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native)
		return kInvalidArgument;
	FNFileSystem& files = FNFileSystem::instance ();
	// The folder check and the deletion of a folder work on a copy, so the caller's path object is
	// not changed by them. A path that is no existing folder goes to deleteFile, whose failure
	// then covers a missing path too.
	FNPath probe (*native);
	bool removed = files.folderExists (probe) ? files.deleteFolder (probe, true) : files.deleteFile (*native);
	return removed ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::exists (FUnknown* path, bool* out)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native)
		return kInvalidArgument;
	FNPath probe (*native);
	bool found = FNFileSystem::instance ().fileExists (*native) || FNFileSystem::instance ().folderExists (probe);
	// The out pointer may be null, because the return code carries the same answer.
	if (out)
		*out = found;
	return found ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::rename (FUnknown* path, const char16* newName)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native || !newName)
		return kInvalidArgument;
	return FNFileSystem::instance ().renameElement (*native, newName) ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::move (FUnknown* path, FUnknown* destination, bool updatePath)
{
	auto* native = argumentOf<FNPath> (path);
	auto* target = argumentOf<FNPath> (destination);
	if (!native || !target)
		return kInvalidArgument;
	return FNFileSystem::instance ().moveElement (*native, *target, updatePath) ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::makeLegalName (char16* text)
{
	if (!text)
		return kInvalidArgument;
	String name (text);
	// The length before the change is all that is known about the size of the caller's buffer,
	// since the text is replaced in place.
	int32 room = name.length ();
	FNFileSystem::instance ().makeLegalName (name, 0, true);
	// The legal name is never longer; the copy keeps to the caller's text anyway.
	name.copyTo16 (text, 0, room);
	return kResultOk;
}

tresult NativeFileSystemFace::createPath (const char16* text, IPath2** out)
{
	if (!text || !out)
		return kInvalidArgument;
	String given (text);
	String native;
	// Text that is not a file URL is taken as a native path just as it was given.
	if (!fileUrlPath (given, native))
		native = given;
	// The path gets the file kind even if the text names a folder, and nothing on disk is looked
	// at. The new object goes to the caller.
	auto* path = new FNPath (native.text16 (), FPath::kFile);
	*out = path;
	return kResultOk;
}

tresult NativeFileSystemFace::selectFile (bool save, const char16* title, FileTypeInfo* fileType, IPath2** out)
{
	if (!out)
		return kInvalidArgument;
	// Without a FileTypeInfo the type stays as constructed and is still passed as the one entry of
	// the dialog.
	FFileType type;
	if (fileType)
		type.fromFileTypeInfo (*fileType);
	FNFileSystem& files = FNFileSystem::instance ();
	// No start folder is passed, so the folder remembered for the type is used if the type yields
	// a key. The reference that comes with the path goes on to the caller.
	FNPath* chosen = save ? files.selectSaveFileOfType (title, type) : files.selectOpenFileOfType (title, type);
	*out = chosen;
	return chosen ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::folderExists (FUnknown* path)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native)
		return kInvalidArgument;
	return FNFileSystem::instance ().folderExists (*native) ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::createFolder (FUnknown* path)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native)
		return kInvalidArgument;
	return FNFileSystem::instance ().createFolder (*native) ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::getVolumeFormat (FUnknown* path, int32* out)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native || !out)
		return kInvalidArgument;
	// On Linux the statfs magic stands for file-system ID and signature together.
	*out = (int32)FNFileSystem::getVolumeFormat (*native);
	return kResultOk;
}

tresult NativeFileSystemFace::selectFolder (const char16* title, FUnknown* start, IPath2** out)
{
	if (!out)
		return kInvalidArgument;
	auto* startFolder = start ? argumentOf<FNPath> (start) : nullptr;
	// An object that is not a native path is an error and is not treated like a missing start; a
	// null start falls back to the default folder.
	if (start && !startFolder)
		return kInvalidArgument;
	FNPath* chosen = FNFileSystem::instance ().selectFolder (title, startFolder);
	*out = chosen;
	return chosen ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::getDate (FUnknown* path, int32 which, FUnknown* date)
{
	auto* native = argumentOf<FNPath> (path);
	auto* time = argumentOf<CmTime> (date);
	// 0 asks for the creation date and 1 for the modification date. The caller's date object is
	// written only if both could be read.
	if (!native || !time || (which != 0 && which != 1))
		return kInvalidArgument;
	CmTime modified, created;
	if (!FNFileSystem::instance ().getDates (*native, modified, created))
		return kResultFalse;
	*time = which == 1 ? modified : created;
	return kResultOk;
}

tresult NativeFileSystemFace::selectFiles (const char16* title, FileTypeInfo* fileTypes, int32 count,
                                           int32 defaultIndex, FUnknown* start, int32 flags, IList** out)
{
	auto* startFolder = start ? argumentOf<FNPath> (start) : nullptr;
	// A null list of types is accepted when count is 0; the dialog then gets an empty container.
	if (!out || (start && !startFolder) || count < 0 || (count > 0 && !fileTypes))
		return kInvalidArgument;
	*out = nullptr;
	CmArray types;
	types.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < count; i++)
	{
		auto* type = new FFileType;
		type->fromFileTypeInfo (fileTypes[i]);
		types.add (type);
	}
	FNFileSystem& files = FNFileSystem::instance ();
	CmArray chosen;
	chosen.ownership = CmContainer::kOwns;
	// Bit 4 is tested before bit 2, so flags of 6 open the save dialog. With neither bit set,
	// several files can be chosen.
	if (flags & 4)
	{
		// The returned path comes with a reference, which the owning array takes over and releases
		// at the end.
		if (FNPath* path = files.selectSaveFile (title, &types, defaultIndex, startFolder, nullptr, nullptr))
			chosen.add (path);
	}
	else if (flags & 2)
	{
		if (FNPath* path = runFileSelector (title, &types, defaultIndex, startFolder, nullptr, nullptr))
			chosen.add (path);
	}
	else
		files.selectFiles (title, chosen, &types, defaultIndex, startFolder, nullptr, nullptr);
	if (chosen.size () == 0)
		return kResultFalse;
	auto* list = static_cast<IList*> (ClassFactory::instance ()->createInstance (IList::iid));
	if (!list)
		return kOutOfMemory;
	// The cast is unchecked, so the dialog runner must put nothing but FNPath objects into the
	// container it fills.
	for (int32 i = 0; i < chosen.size (); i++)
		list->add (static_cast<IPath2*> (static_cast<FNPath*> (chosen.at (i))));
	*out = list;
	return kResultOk;
}

tresult NativeFileSystemFace::getAttributes (FUnknown* path, int32* flags)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native || !flags)
		return kInvalidArgument;
	bool found = false;
	// A missing file ends here with kResultFalse, and the caller's flags are left as they were.
	if (exists (path, &found) != kResultOk)
		return kResultFalse;
	// Bit 1 stands for hidden and bit 2 for not writable, so a hidden file that cannot be written
	// gives 3.
	FNFileSystem& files = FNFileSystem::instance ();
	*flags = (files.isHidden (native) ? 1 : 0) | (files.isWritable (*native) ? 0 : 2);
	return kResultOk;
}

tresult NativeFileSystemFace::getMimeType (FUnknown* path, FUnknown** out)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native || !out)
		return kInvalidArgument;
	// An empty type text becomes a null object and kResultFalse, so the caller never gets an empty
	// string. Otherwise a new string object is handed over for the caller to release.
	const FString& text = native->getFileType ().getMimeType ();
	*out = text.isEmpty () ? nullptr : static_cast<FObject*> (new CmString (text));
	return *out ? kResultOk : kResultFalse;
}

tresult NativeFileSystemFace::getTypeIdentifier (FUnknown* path, FUnknown** out)
{
	auto* native = argumentOf<FNPath> (path);
	if (!native || !out)
		return kInvalidArgument;
	// An empty identifier is answered like an empty MIME type above, with null and kResultFalse.
	const FString& text = native->getFileType ().getTypeIdentifier ();
	*out = text.isEmpty () ? nullptr : static_cast<FObject*> (new CmString (text));
	return *out ? kResultOk : kResultFalse;
}

bool NativeFileSystemFace::fileUrlPath (const String& text, String& out)
{
	String url (text);
	// 65001 is the code page number of UTF-8. The conversion changes the string in place, hence
	// the copy. On either failure out is not written.
	if (!url.toMultiByte (65001))
		return false;
	std::string native;
	if (!nativePathOfFileUrl (url.text8 (), native))
		return false;
	nativeBytesToText (native.c_str (), out);
	return true;
}

//------------------------------------------------------------------------------------------------

IFileIteratorImpl::~IFileIteratorImpl ()
{
	// The iterator from setFolder belongs to this object and is released with it.
	if (iterator)
		iterator->release ();
}

tresult IFileIteratorImpl::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IFileIterator> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult IFileIteratorImpl::setFolder (FUnknown* path, bool resolveAliases)
{
	// Any FPath is accepted here, not just a native one. A wrong argument leaves the iterator of
	// the earlier folder in use.
	auto* folder = argumentOf<FPath> (path);
	if (!folder)
		return kInvalidArgument;
	// The old iterator is released before the member is overwritten. The member takes the new
	// result even when it is null, so no released pointer stays behind.
	if (iterator)
		iterator->release ();
	iterator = FNFileSystem::instance ().newIterator (*folder, resolveAliases ? 1 : 0);
	return iterator ? kResultOk : (tresult)kNoIterator;
}

IPath2* IFileIteratorImpl::next ()
{
	// Before setFolder this looks like a folder without entries, whereas reset reports the missing
	// folder with its own code. No reference is added to the entry here.
	FPath* entry = iterator ? iterator->next () : nullptr;
	return entry;
}

tresult IFileIteratorImpl::reset ()
{
	if (!iterator)
		return kNoFolder;
	iterator->reset ();
	return kResultOk;
}
