// FNPath: the path of the host's own file system. Its text is UTF-8 with "/"
// separators, kept in the normalisation form it came in (the host's file
// systems do not normalise names); it compares
// ignoring case, asks the native file system about roots and what lies on
// disk, builds paths inside the well-known folders, renames itself to a free
// name, converts between absolute and relative forms and persists itself.
#pragma once

#include "storage/fpath.h"

class FAttributes;

/** A native path. A value with a reference count; one thread at a time. The
 * operations that ask the file system may run on any thread that may use the
 * native file system. */
class FNPath : public FPath
{
public:
	DECLARE_CMCLASS (FNPath, FPath)

	/** Well-known folders selected when a path is built inside one. */
	enum PathKind : int32
	{
		kApplicationPreferences = 1, ///< the application's folder inside the user's Preferences folder
		kTemporaryItems = 2,         ///< the temporary-items folder
		kContentsFolder = 3,         ///< the folder of the program's own files
		kSpareFolder = 4,            ///< a fourth record that stays empty: the root
	};
	/** The size of the UTF-8 buffers that getNativePath fills. */
	static constexpr int32 kNativePathSize = 1024;
	/** Version of the binary form written now. */
	static constexpr int32 kPathFormat = 2;

	explicit FNPath (int16 kind = kFile);
	FNPath (const FNPath& other);
	/** Inside a parent: the parent's folder, its name and "/" (always). */
	FNPath (const ConstString& name, const FPath& parent, int16 kind);
	/** From a native 16-bit path text. */
	FNPath (const char16* text, int16 kind);
	/** Inside a well-known folder (PathKind), optionally in a subfolder of
	 * it, creating what is missing when asked. See setWellKnownFolder. */
	FNPath (const ConstString& name, int32 pathKind, int16 kind, const char16* subfolder, bool create);
	/** The relative path of target as seen from the folder base
	 * (makeRelativeTo). */
	FNPath (const FPath& base, const FPath& target);
	/** From any path implementation. */
	explicit FNPath (IPath2* other);
	FNPath& operator= (const FNPath& other);

	// CmObject
	/** The same object, or another FNPath that compares 0. */
	bool isEqual (const CmObject* other) const override;
	/** -1 when other is no FNPath; else the folders, then the names, each
	 * compared ignoring case. */
	int32 compare (const CmObject* other) const override;
	/** Agrees with isEqual: the hash of the case-folded folder and name, so
	 * paths that differ only in letter case land in the same bucket. */
	uint32 hash (uint32 size) const override;
	/** The same hash of the case-folded name alone: paths whose names
	 * compare equal ignoring case, in any folder, share a bucket. */
	uint32 nameHash (uint32 size) const;
	/** Binary form: name, file type, int32 format (2), int16 kind, folder. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** Attribute form: "Name", "Path" (the folder), "Type" (kind), "FileType"
	 * (a nested set, files only) and "PathType" (2). Older sets without
	 * "PathType" have "\\" separators. Both answer true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// FPath
	/** Takes the text as a native path (setNativePath); the kind stays the
	 * one given except for roots. */
	bool setPath (const ConstString& text, int16 kind) override;
	/** A negative kind lets the native file system classify the element (0
	 * when it cannot). */
	tresult setPathText (const char16* text, int32 kind) override;
	bool isAbsolute () const override;
	bool isRootText (const ConstString& text) const override;
	bool isCaseSensitive () const override { return false; }
	/** Appends "." and the type's short extension, unless the name already
	 * carries an extension of the type; with replace, any extension is cut
	 * first. Keeps the name within 1023 characters. */
	void setExtension (bool replace) override;
	/** Renames to a name under which nothing exists yet: "name-01.ext",
	 * "name-02.ext", ... (continuing an existing "-NN"); true. */
	bool makeUnique () override;
	/** Types the path from its registered extension, then its content (when
	 * detect), else from the bare extension; a name starting with "." marks
	 * the path invisible. */
	void updateFileTypeFromName (bool detect) override;

	// ---- native operations ----
	/** Makes the name legal (trimmed, cut to 1024, "/", "*", "?" replaced)
	 * and the folder part ("*" and "?" replaced); true. */
	virtual bool makeLegalName (char16 replacement);
	/** The size a directory scan saw (low 32 bits); 0 when unknown. */
	virtual int32 getCachedSize () const { return cachedSize < 0 ? 0 : cachedSize; }
	/** The full path as NUL-terminated UTF-8 in a buffer of kNativePathSize
	 * bytes; an empty text (and false) when it needs 1024 bytes or more or
	 * does not convert. */
	virtual bool getNativePath (char8* buffer) const;
	/** Takes a UTF-8 path text: "\" made "/", a drive letter upper-cased, a
	 * leading "./" and one trailing "/" dropped, then split. No Unicode
	 * normalisation: the host keeps names as they were made. Bytes
	 * that are no UTF-8 are kept (as U+DC80..U+DCFF) and getNativePath gives
	 * them back unchanged. */
	virtual void setNativePath (const char8* utf8);

	void setCachedSize (int32 size) { cachedSize = size; }
	/** Name, kind, file type and folder of another path (not flags or size). */
	void assign (const FPath& other);

	/** Builds the path name inside a well-known folder: the folder must exist
	 * or be created (with create). With a subfolder, it is appended (and
	 * created with create). False when the kind is unknown or a folder is
	 * missing; the path is built all the same. */
	bool setWellKnownFolder (const ConstString& name, int32 pathKind, int16 kind, const char16* subfolder, bool create);

	/** This path becomes target relative to the folder base ("../b/c.txt").
	 * False (nothing changed) when base is no folder or target is relative. */
	bool makeRelativeTo (const FPath& base, const FPath& target);
	/** makeRelativeTo (base, *this). */
	bool makeRelative (const FPath& base);
	/** A new absolute path for this relative one seen from the folder base;
	 * null when this path is absolute. The caller releases it. */
	FNPath* resolveRelative (const FPath& base) const;
	/** Replaces this path by resolveRelative (base); false when there was
	 * nothing to resolve. */
	bool makeAbsolute (const FPath& base);

	/** Remembers this path's full text under the key in the settings group
	 * "Default Paths" (components/fdefaults.cpp); nothing for an empty key. */
	void storeDefaultPath (const char8* key) const;
	/** Takes the name and folder remembered under the key, keeping this
	 * path's kind and flags and clearing its file type; false when nothing is
	 * remembered. */
	bool loadDefaultPath (const char8* key);

	/** The folder of a well-known kind as a folder path, or null (kind 4: the
	 * root). The caller releases it. */
	static FNPath* getWellKnownFolder (int32 pathKind);
	/** The name of the application's folder inside the Preferences folder
	 * ("Velora Dozu" until set). Set during start-up on the main thread. */
	static void setApplicationFolderName (const char16* name);

	/** For a path of unknown kind (-1): the kind from what lies on disk (0
	 * file, 1 folder, 2 symbolic link). False when the element cannot be
	 * examined or is of another type; true at once for a known kind. */
	bool classifyElement ();

protected:
	int32 cachedSize = -1;
};
