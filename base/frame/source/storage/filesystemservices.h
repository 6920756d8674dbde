// The native file system as modules see it: the IFileSystem3 face and the
// folder iterator IFileIteratorImpl (storage/ifilesystem.h), and the
// one-file dialog helper runFileSelector.
#pragma once

#include "core/fobject.h"
#include "storage/ifilesystem.h"

class CmContainer;
class FFileIterator;
class FNPath;
class String;

/** The IFileSystem3 face of the native file system: every operation maps to
 * the native one on the caller's thread (dialogs on the main thread). Lives
 * with the file system; its reference count does nothing. */
class NativeFileSystemFace : public IFileSystem3
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	tresult createStream (FUnknown* path, int32 flags, IBStream** out) override;
	tresult openStream (FUnknown* path, int32 flags, IBStream** out) override;
	tresult closeStream (FUnknown* stream) override;
	tresult remove (FUnknown* path) override;
	tresult exists (FUnknown* path, bool* out) override;
	tresult rename (FUnknown* path, const char16* newName) override;
	tresult move (FUnknown* path, FUnknown* destination, bool updatePath) override;
	tresult makeLegalName (char16* text) override;
	tresult createPath (const char16* text, IPath2** out) override;
	tresult selectFile (bool save, const char16* title, FileTypeInfo* fileType, IPath2** out) override;
	tresult folderExists (FUnknown* path) override;
	tresult createFolder (FUnknown* path) override;
	tresult getVolumeFormat (FUnknown* path, int32* out) override;
	tresult selectFolder (const char16* title, FUnknown* start, IPath2** out) override;
	tresult getDate (FUnknown* path, int32 which, FUnknown* date) override;
	tresult selectFiles (const char16* title, FileTypeInfo* fileTypes, int32 count, int32 defaultIndex,
	                     FUnknown* start, int32 flags, IList** out) override;
	tresult getAttributes (FUnknown* path, int32* flags) override;
	tresult getMimeType (FUnknown* path, FUnknown** out) override;
	tresult getTypeIdentifier (FUnknown* path, FUnknown** out) override;

	/** The decoded path of a "file:" URL of this machine (see
	 * nativePathOfFileUrl, core/nativetext.h); false for any other text. */
	static bool fileUrlPath (const String& text, String& out);
};

/** A folder iterator for modules: wraps one native iterator. */
class IFileIteratorImpl : public FObject, public IFileIterator
{
public:
	DECLARE_FCLASS (IFileIteratorImpl, FObject)

	IFileIteratorImpl () = default;
	IFileIteratorImpl (const IFileIteratorImpl&) = delete;
	IFileIteratorImpl& operator= (const IFileIteratorImpl&) = delete;
	~IFileIteratorImpl () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult setFolder (FUnknown* path, bool resolveAliases) override;
	IPath2* next () override;
	tresult reset () override;

private:
	FFileIterator* iterator = nullptr;
};

/** The open dialog for one file (see the file system's dialog helpers): the
 * chosen path with a reference for the caller, or null when cancelled. */
FNPath* runFileSelector (const char16* title, const CmContainer* fileTypes, int32 defaultIndex, FNPath* startFolder,
                         void* extraView, void* data);
