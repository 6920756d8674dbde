// The storage context: three process-wide words that tell every store and
// load of the model what to leave out and on whose behalf it runs.
#pragma once

#include "core/ftypes.h"

class FUnknown;

/** All three words are 0 at start. Main thread only (stores and loads of the
 * model run there); no lock.
 *
 * While a duplicate is made (mode bit kDuplicating) data nodes write the
 * identities of their tempo and signature tracks instead of the tracks. Those
 * identities are never taken back as pointers: a writer remembers every
 * track it wrote (with a reference) and a reader accepts only identities it
 * finds among them, so bytes from anywhere else cannot become a pointer. The
 * remembered tracks are let go when the scope that set the mode ends. */
struct MStorageContext
{
	enum ExcludeBits : uint32
	{
		kExcludeTrackHeight = 0x2,   ///< tracks neither store nor load their height
		kExcludeRootStorage = 0x8,   ///< no working directory or pool; track lists store nothing
		kExcludeListEvents = 0x10,   ///< list nodes store no "Events" list
		kExcludeEventIDs = 0x40,     ///< the root stores no event IDs
		kExcludeEventFields = 0x80,  ///< events store and load only their node
		kExcludeDeviceState = 0x100, ///< track records store no device attributes
	};
	enum ModeBits : uint32
	{
		kDuplicating = 0x2,      ///< a duplicate is written and read back at once in this process
		kFullTemplate = 0x4,     ///< a full track template is being applied
		kPartialTemplate = 0x8,  ///< a partial track template is being applied
		kDocumentStore = 0x10,   ///< set by the project document while it stores
		kDocumentStore2 = 0x20,
	};

	uint32 excludeMask = 0;
	uint32 level = 0;
	uint32 mode = 0;

	/** The process-wide record. */
	static MStorageContext& current ();

	/** The identity written for a track in duplicating mode; the track is
	 * remembered (a reference held) until forgetTracks. */
	static uint64 rememberTrack (FUnknown* track);
	/** The remembered track of that identity, or null (no reference added). */
	static FUnknown* findTrack (uint64 identity);
	/** Releases every remembered track. */
	static void forgetTracks ();
};

/** Sets the whole record for its lifetime and puts the previous one back at
 * its end; remembered tracks are let go then. */
class MStorageContextScope
{
public:
	MStorageContextScope (uint32 excludeMask, uint32 level, uint32 mode);
	~MStorageContextScope ();
	MStorageContextScope (const MStorageContextScope&) = delete;
	MStorageContextScope& operator= (const MStorageContextScope&) = delete;

private:
	MStorageContext saved;
};
