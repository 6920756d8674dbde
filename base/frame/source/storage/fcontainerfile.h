// FContainerFile: the container of named roots behind project and pool files.
// Each root is one object graph stored as a binary object archive under a
// root name and the class name of its top object:
//
//   "RIFF" formSize formType                 (formSize = file length - 12)
//   per root: "ROOT" size  int32 n, name bytes, int32 m, class-name bytes
//             "ARCH" size  one object archive (shared objects on)
//
// Every int32, the four-character codes included, goes through the stream's
// byte order, which the owner of the format sets (big-endian for project and
// pool files) before the container is made. No pad bytes; chunks with other
// ids are skipped when reading. Positions are 32-bit: at most 2 GiB.
#pragma once

#include "core/fstring.h"
#include "storage/rifffile.h"

#include <vector>

class CmObject;
class FStream;
class IArchiveErrorHook;

/** One save or one load of a container; usually on the stack. Borrows the
 * stream and the root objects (it never releases them). One thread at a
 * time; not for the audio thread. */
class FContainerFile : public RiffFile
{
public:
	static constexpr int32 kRootChunk = fourCC ("ROOT");
	static constexpr int32 kArchiveChunk = fourCC ("ARCH");
	/** The form type of project and pool files. */
	static constexpr int32 kProjectForm = fourCC ("VLRA");
	/** The longest container: positions and sizes are signed 32-bit. */
	static constexpr int64 kMaxLength = 0x7FFFFFFF;

	/** One root of the table. */
	struct RootInfo
	{
		String name;               ///< 8-bit
		String className;          ///< 8-bit
		CmObject* object = nullptr; ///< borrowed: the object to write, or the loaded one
		int32 rootPosition = 0;    ///< offset of the ROOT chunk header (read only)
		int32 archivePosition = 0; ///< offset of the ARCH chunk header (read only)
		int32 archiveLength = 0;   ///< ARCH chunk length with its header (read only)
	};

	explicit FContainerFile (FStream* stream);
	~FContainerFile ();

	FContainerFile (const FContainerFile&) = delete;
	FContainerFile& operator= (const FContainerFile&) = delete;

	/** Appends a root to write (the object stays the caller's); true. */
	bool addRoot (const char* name, CmObject* object);
	/** Writes the whole container from position 0; false at the first
	 * failure, also of the stream writing out its buffer (the form size then
	 * stays 0). */
	bool write (int32 formType);
	/** Reads the header and the table of roots; false for a wrong tag or
	 * form type, a short header, an ARCH chunk before the first ROOT or a
	 * malformed chunk. */
	bool read (int32 formType);
	/** read () with the form type the file carries. */
	bool readOwnForm ();

	/** Index of the first root of exactly that name (case-sensitive), or -1. */
	int32 findRoot (const char* name) const;
	int32 countRoots () const { return (int32)roots.size (); }
	/** Null outside 0 to countRoots () - 1. */
	const RootInfo* getRoot (int32 index) const;
	/** The root's texts as 16-bit text; null outside the range. */
	const char16* getRootName (int32 index);
	const char16* getRootClassName (int32 index);

	/** The root object, read on first request; the same pointer (no added
	 * reference) on later requests. The caller owns the one reference it
	 * came with. Null when missing or unreadable; the hook hears the
	 * archive's error codes. */
	CmObject* loadRoot (const char* name, IArchiveErrorHook* hook = nullptr);

	// ---- editing in place ----
	/** Appends a root of a new name at the end of an existing container; a
	 * root that cannot be stored leaves the file as it was. */
	bool appendRoot (const char* name, CmObject* object);
	/** Removes a root and closes the gap. Only a file stream can be cut:
	 * any other stream is refused before anything changes, and so is a root
	 * whose ARCH chunk does not directly follow its ROOT chunk. */
	bool removeRoot (const char* name);
	/** Replaces the root of that name (or appends it). The new root is
	 * stored before the old one is removed: when it cannot be stored, the
	 * old one stays. */
	bool replaceRoot (const char* name, CmObject* object);

	/** Forgets every root (no object is released). */
	void clear ();

private:
	// Writes a root behind the last chunk and patches the form size; a root
	// that fails is cut off again (when the stream can be cut).
	bool appendAtEnd (const char* name, CmObject* object);
	bool writeRoot (const RootInfo& root);
	// Writes out what the stream buffers; false when the stream failed. The
	// form size is patched only over bytes that reached the file.
	bool writtenOut ();
	bool writeText (const String& text);
	bool readText (String& text, int64 formEnd);
	bool canBeCut () const;

	std::vector<RootInfo> roots;
	String scratch; // the 16-bit text handed out by getRootName / getRootClassName
};

/** One-operation helpers on a temporary container over the stream; false or
 * null for a null stream. */
bool replaceRootInStream (FStream* stream, const char* name, CmObject* object);
bool appendRootToStream (FStream* stream, const char* name, CmObject* object);
bool removeRootFromStream (FStream* stream, const char* name);
/** The root object with the reference the caller owns, or null. */
CmObject* loadRootFromStream (FStream* stream, const char* name);
