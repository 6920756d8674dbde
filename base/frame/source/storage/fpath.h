// FPath: the system's path value (a folder part, a last name, an element kind,
// flags and a file type), and the path interfaces IPath / IPath2 through which
// modules read and change paths without knowing the class.
//
// FPath itself never touches a file system: everything here is text work.
// The native path FNPath (storage/fnpath.h) adds what needs the platform.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "storage/ffiletype.h"

/** A file type as it crosses the path interface: a plain 76-byte record. */
struct FileTypeInfo
{
	uint32 typeCode;           ///< four-character code, first character in the top byte
	char8 shortExtension[8];   ///< 8-bit, at most 7 bytes, NUL-terminated
	char8 description[64];    ///< 8-bit, at most 63 bytes, NUL-terminated
};
static_assert (sizeof (FileTypeInfo) == 76, "FileTypeInfo crosses module boundaries");

/** Root of the path interfaces; asking a path for it gives its IPath2 face. */
class IPath : public FUnknown
{
public:
	static constexpr FUID iid {0x0AF38EA1, 0x40F24B14, 0x965BF97C, 0xA4FF94D1};

protected:
	~IPath () = default;
};

/** The path operations for modules. Texts are NUL-terminated 16-bit buffers;
 * every operation answers kResultOk unless it says otherwise. Text copies
 * into the caller's buffers write at most kPathBufferSize units (terminator
 * included): callers size their buffers to that. */
class IPath2 : public IPath
{
public:
	/** The buffer size (in 16-bit units, terminator included) that callers give. */
	static constexpr int32 kPathBufferSize = 1024;

	virtual tresult getFullPathText (char16* buffer) = 0;
	/** Kinds 1, 2 and 3 are kept, every other value becomes 0; on a native
	 * path a negative kind lets the file system classify the element. */
	virtual tresult setPathText (const char16* text, int32 kind) = 0;
	virtual tresult setNameText (const char16* text) = 0;
	virtual tresult getNameText (char16* buffer) = 0;
	virtual tresult getFolderText (char16* buffer) = 0;
	/** 0 file, 1 folder, 2 link, 3 package; out untouched when none applies. */
	virtual tresult getElementKind (int32* out) = 0;
	virtual tresult descendText (const char16* name, int32 kind) = 0;
	virtual tresult ascendPath () = 0;
	/** The completed file type as a record. */
	virtual tresult getFileTypeInfo (FileTypeInfo* info) = 0;
	virtual tresult setFileTypeInfo (const FileTypeInfo* info) = 0;
	virtual tresult makeUniqueNameNow () = 0;
	/** A new copy, which the caller releases (null on failure). */
	virtual tresult clonePath (IPath2** out) = 0;
	virtual tresult setExtensionNow (bool replace) = 0;
	/** kResultOk and the extension when there is one of at most 31
	 * characters; kResultFalse (nothing written) otherwise. */
	virtual tresult getExtensionText (char16* buffer) = 0;
	virtual tresult getNameWithoutExtensionText (char16* buffer) = 0;

	static constexpr FUID iid {0xABB7F02D, 0xFB4C40CC, 0x818F7450, 0x366BE173};

protected:
	~IPath2 () = default;
};

/** A path: folder part + last name. The folder is empty (a relative bare
 * name) or ends with "/"; the name never holds a separator; the root is folder
 * "/" with an empty name. Compared case-sensitively with "/" ordering before
 * every other character. A value with a reference count; one thread at a
 * time. */
class FPath : public CmObject, public IPath2
{
public:
	DECLARE_CMCLASS (FPath, CmObject)

	/** Element kinds. kUnknownKind only while a file system classifies. */
	enum ElementKind : int16
	{
		kUnknownKind = -1,
		kFile = 0,
		kFolder = 1,
		kLink = 2,
		kPackage = 3,
	};
	/** Flag bits. */
	enum : int16
	{
		kInvisible = 0x0001,
	};

	FPath () = default;
	/** Through setPath. */
	FPath (const ConstString& text, int16 kind);
	/** Name and folder stored unchanged. */
	FPath (const ConstString& name, const ConstString& folder, int16 kind);
	FPath (const FPath& other);
	/** Inside a parent: the parent's folder, plus its name and "/" when the
	 * parent is a folder. */
	FPath (const ConstString& name, const FPath& parent, int16 kind);
	/** From any path implementation: its kind, full text and file type. */
	explicit FPath (IPath2* other);
	/** Copies name, folder, kind, the whole file type and the flags. */
	FPath& operator= (const FPath& other);

	// FUnknown (one count for the object and its IPath2 face)
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// CmObject
	/** Another FPath (or subclass) that compares 0. */
	bool isEqual (const CmObject* other) const override;
	/** -1 when other is no FPath; else the path order. */
	int32 compare (const CmObject* other) const override;
	/** h = (h * 64 + c) mod size over the folder, then the name. */
	uint32 hash (uint32 size) const override;
	/** A plain path has no stored form: both answer false. */
	bool load (FArchive& archive) override { return false; }
	bool store (FArchive& archive) override { return false; }

	// ---- path operations ----
	virtual void setName (const ConstString& text);
	virtual const FString& getName () const { return name; }
	/** The extension by the extension rule with the type check; false when none. */
	virtual bool getExtension (String& out) const;
	/** The name cut before the dot of its extension (the whole name when
	 * none); true. */
	virtual bool getNameWithoutExtension (String& out, bool checkType) const;
	/** Renames to a name that is free on disk: nothing here, false. */
	virtual bool makeUnique () { return false; }
	/** Copies all six fields of the type. */
	virtual void setFileType (const FFileType& type);
	/** Appends the type's extension: nothing here. */
	virtual void setExtension (bool replace) {}
	/** Short and long extension become the name's extension (lower case), or
	 * "???" without one. */
	virtual void updateFileTypeFromName (bool detect);
	virtual bool isFile () const { return elementKind == kFile; }
	virtual bool isFolder () const { return elementKind == kFolder || elementKind == kPackage; }
	virtual bool isLink () const { return elementKind == kLink; }
	virtual bool isPackage () const { return elementKind == kPackage; }
	virtual bool isVisible () const { return (flags & kInvisible) == 0; }
	/** Moves the name into the folder and takes the new name and kind. */
	virtual void descend (const ConstString& newName, int16 kind);
	/** The last folder component becomes the name; false at the top. */
	virtual bool ascend ();
	virtual bool isRoot () const;
	/** Folder empty or beginning with "/". */
	virtual bool isAbsolute () const;
	/** True when this path lies below the folder path. */
	virtual bool isInside (const FPath& folderPath) const;
	virtual const FString& getFolder () const { return folder; }
	/** Replaces the folder, appending "/" to a non-empty text without it. */
	virtual void setFolder (const ConstString& text);
	/** When the folder text starts with from exactly (both 16-bit, as
	 * folders are kept), that start becomes to (which ends as from does);
	 * true then. The name and type stay. */
	bool rebaseFolder (const ConstString& from, const ConstString& to);
	/** Folder + name; true. */
	virtual bool getFullPath (String& out) const;
	/** Splits a full path text; true. */
	virtual bool setPath (const ConstString& text, int16 kind);
	virtual bool isCaseSensitive () const { return true; }
	/** Exactly "/". */
	virtual bool isRootText (const ConstString& text) const;

	// ---- IPath2 ----
	tresult getFullPathText (char16* buffer) override;
	tresult setPathText (const char16* text, int32 kind) override;
	tresult setNameText (const char16* text) override;
	tresult getNameText (char16* buffer) override;
	tresult getFolderText (char16* buffer) override;
	tresult getElementKind (int32* out) override;
	tresult descendText (const char16* text, int32 kind) override;
	tresult ascendPath () override;
	tresult getFileTypeInfo (FileTypeInfo* info) override;
	tresult setFileTypeInfo (const FileTypeInfo* info) override;
	tresult makeUniqueNameNow () override;
	tresult clonePath (IPath2** out) override;
	tresult setExtensionNow (bool replace) override;
	tresult getExtensionText (char16* buffer) override;
	tresult getNameWithoutExtensionText (char16* buffer) override;

	// ---- plain accessors ----
	/** The file type, completed on first use: a folder gets the description
	 * "Directory", a file with an empty type is typed from its name (and
	 * content). */
	const FFileType& getFileType ();
	/** The file type as stored, without completing it. */
	const FFileType& getStoredFileType () const { return fileType; }
	int16 getKind () const { return elementKind; }
	void setKind (int16 kind) { elementKind = kind; }
	int16 getFlags () const { return flags; }
	void setFlags (int16 value) { flags = value; }
	/** The full path as a new 16-bit string. */
	String fullPath () const;

	/** The extension rule on a name: the start of the extension (after the
	 * dot) or -1. With a non-empty type, only the type's extensions count. */
	static int32 findExtension (const ConstString& name, const FFileType* type);
	/** Maps an interface kind: 1, 2 and 3 stay, every other value is 0. */
	static int16 interfaceKind (int32 kind);

protected:
	/** Copies at most kPathBufferSize - 1 units and a terminator. */
	static void copyOut (const ConstString& text, char16* buffer);
	/** Makes a 16-bit text of any width. */
	static void setWide (FString& field, const ConstString& text);

	FString name;
	FFileType fileType;
	int16 flags = 0;
	int16 elementKind = kFile;
	FString folder;
};
