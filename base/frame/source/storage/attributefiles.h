// Settings documents and binary archive files kept in the application's
// folder inside the user's Preferences folder (with the program's Contents
// folder as a read-only fallback for files the program ships).
//
// A save never leaves a half-written file: the document is written into
// memory, checked, then written to a temporary file beside the target, synced
// and renamed over the target in one step. Settings files are created with
// owner-only permissions. A failed or cancelled save leaves the previous file
// as it was, and reports false.
//
// All operations run on the calling thread and take no lock; two saves of
// one name at once are not guarded against. Not for the audio thread.
#pragma once

#include "core/fstring.h"

class CmObject;
class FAttributes;
class FFileType;
class FMemoryStream;
class FStream;

/** The native path of a well-known folder (FNPath kind) without a trailing
 * "/"; false when the folder is unknown. */
bool wellKnownFolderPath (int32 pathKind, String& folder);

/** Attribute files: "Korvathen XML File", type code "TEXT", extension "xml". */
const FFileType& attributeFileType ();
/** Binary archive files: "Korvathen BIN File", type code "DATA", extension "bin". */
const FFileType& archiveFileType ();

/** Reads the attribute file of the bare name (the Preferences folder's, else
 * the Contents folder's) and calls the object's loadAttributes with its set.
 * False when no file opens, the document cannot be read, its root element
 * has another name or loadAttributes fails (the object is then not called
 * for an unreadable document). */
bool loadAttributesFile (const char16* bareName, const char8* rootName, CmObject* object);
/** As loadAttributesFile on a stream from its position. */
bool loadAttributesFromStream (FStream* stream, const char8* rootName, CmObject* object);
/** Reads the attribute file straight into the set (appending). */
bool loadAttributeSetFile (const char16* bareName, const char8* rootName, FAttributes& set);
/** Writes the object's attributes as the attribute file of the bare name.
 * askOverwrite: when the file exists the user is asked first. */
bool saveAttributesFile (const char16* bareName, const char8* rootName, CmObject* object, bool askOverwrite);
bool saveAttributeSetFile (const char16* bareName, const char8* rootName, FAttributes& set, bool askOverwrite);
/** Deletes the attribute file of the bare name in the Preferences folder. */
bool removeAttributesFile (const char16* bareName);

/** A save in progress: the target and the document written so far. */
struct SafeSave
{
	SafeSave () = default;
	~SafeSave ();
	SafeSave (const SafeSave&) = delete;
	SafeSave& operator= (const SafeSave&) = delete;

	String path;       ///< the target's native path
	String backupPath; ///< the "_old" backup of earlier versions, removed after a save
	FMemoryStream* stream = nullptr;
};

/** Starts a save of the attribute file of the bare name: the caller writes the
 * document into the stream answered and calls finishSafeSave. Null when the
 * folder cannot be had, or when askOverwrite is set, the file exists and the
 * user does not choose "Replace"; nothing is changed then. */
FStream* openForSafeSave (const char16* bareName, bool askOverwrite, SafeSave& save);
/** success: replaces the target with the document in one step (the target is
 * never missing or partial) and removes a stale "_old" backup. Answers true
 * only when the document is in place; on failure the previous file is
 * untouched. */
bool finishSafeSave (bool success, SafeSave& save);

// ---- binary archive files (the object's binary form, one file per name) ----

bool archiveFileExists (const char16* name);
bool removeArchiveFile (const char16* name);
/** Renames the file of the old name to the new name. */
bool renameArchiveFile (const char16* oldName, const char16* newName);
/** The object's load from the file (the Preferences folder's, else the
 * Contents folder's) through a binary object archive; false when no file
 * opens or load fails. */
bool loadObjectFromFile (const char16* name, CmObject* object);
/** The object's store into the file through a binary object archive. When
 * store or a write fails the previous file is kept and false answered. */
bool saveObjectToFile (const char16* name, CmObject* object);
