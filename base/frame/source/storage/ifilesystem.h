// The file-system faces for modules: IFileSystem3 (the native file system,
// also answered for the older IDs IFileSystem and IFileSystem2) and
// IFileIterator. Objects cross as FUnknowns: paths must be native paths
// ("FNPath"; any "FPath" for the iterator), streams "FStream", dates
// "CmTime"; anything else gives kInvalidArgument. Operations keep their
// declared order: modules call them through the table.
#pragma once

#include "core/funknown.h"

class IBStream;
class IList;
class IPath2;
struct FileTypeInfo;

class IFileSystem : public FUnknown
{
public:
	static constexpr FUID iid{0xD42DB561, 0xB599449C, 0xB01C8D1C, 0x0BD679D8};

protected:
	~IFileSystem () = default;
};

class IFileSystem2 : public IFileSystem
{
public:
	static constexpr FUID iid{0x3A494FD7, 0x9DF24690, 0xBC74E831, 0x275E357D};

protected:
	~IFileSystem2 () = default;
};

/** Result codes besides the common ones. */
enum : int32
{
	kNoIterator = 4, ///< the file system gave no iterator
	kNoFolder = 5,   ///< the iterator has no folder yet
};

class IFileSystem3 : public IFileSystem2
{
public:
	/** A new (or emptied) file; flags & 0xF are the stream flags. */
	virtual tresult createStream (FUnknown* path, int32 flags, IBStream** out) = 0;
	virtual tresult openStream (FUnknown* path, int32 flags, IBStream** out) = 0;
	/** Closes a stream of createStream or openStream and releases it. */
	virtual tresult closeStream (FUnknown* stream) = 0;
	/** A folder with everything in it, or a file. */
	virtual tresult remove (FUnknown* path) = 0;
	/** kResultOk when a file or folder exists there; out (may be null) says so too. */
	virtual tresult exists (FUnknown* path, bool* out) = 0;
	virtual tresult rename (FUnknown* path, const char16* newName) = 0;
	virtual tresult move (FUnknown* path, FUnknown* destination, bool updatePath) = 0;
	/** Makes the name in the caller's buffer legal, in place (never longer). */
	virtual tresult makeLegalName (char16* text) = 0;
	/** A new native path (kind file) of the text, or of the decoded path of a
	 * "file:" URL. */
	virtual tresult createPath (const char16* text, IPath2** out) = 0;
	/** The save or the open dialog for one file of the type; kResultFalse when
	 * nothing was chosen. */
	virtual tresult selectFile (bool save, const char16* title, FileTypeInfo* fileType, IPath2** out) = 0;
	virtual tresult folderExists (FUnknown* path) = 0;
	virtual tresult createFolder (FUnknown* path) = 0;
	/** The volume's file-system number (0 when unknown). */
	virtual tresult getVolumeFormat (FUnknown* path, int32* out) = 0;
	virtual tresult selectFolder (const char16* title, FUnknown* start, IPath2** out) = 0;
	/** which 1: content modification date, 0: creation date, into a CmTime. */
	virtual tresult getDate (FUnknown* path, int32 which, FUnknown* date) = 0;
	/** flags 4: the save dialog, 2: open one file, else open several; out: a
	 * new list of the chosen paths. */
	virtual tresult selectFiles (const char16* title, FileTypeInfo* fileTypes, int32 count, int32 defaultIndex,
	                             FUnknown* start, int32 flags, IList** out) = 0;
	/** kResultFalse when nothing exists there; else flags bit 0 hidden, bit 1
	 * read-only. */
	virtual tresult getAttributes (FUnknown* path, int32* flags) = 0;
	/** The file type's MIME type, or type identifier, as a new CmString;
	 * kResultFalse when it is empty. */
	virtual tresult getMimeType (FUnknown* path, FUnknown** out) = 0;
	virtual tresult getTypeIdentifier (FUnknown* path, FUnknown** out) = 0;

	static constexpr FUID iid{0x4C6109D0, 0x23884B2D, 0x994C2303, 0xA915EA15};

protected:
	~IFileSystem3 () = default;
};

/** Walks the entries of one folder. */
class IFileIterator : public FUnknown
{
public:
	/** The folder to walk (a previous walk ends); kNoIterator when the file
	 * system gives none. */
	virtual tresult setFolder (FUnknown* path, bool resolveAliases) = 0;
	/** The next entry, borrowed until the next call; null at the end. */
	virtual IPath2* next () = 0;
	/** Back to the first entry; kNoFolder without a folder. */
	virtual tresult reset () = 0;

	static constexpr FUID iid{0x0E02C7B9, 0xED1D4612, 0xAEFCDB68, 0x382D04ED};

protected:
	~IFileIterator () = default;
};
