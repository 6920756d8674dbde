// Plug-in preset files ("KPX3 Preset", ".kpxpreset"): one plug-in's state as
// tagged chunks after a 48-byte header, with a chunk list at the end.
//
//   header  "KPX3", int32 version (1), 32 hex digits of the class ID,
//           int64 offset of the chunk list (0 until the list is written)
//   chunks  from offset 48, back to back, no header of their own
//   list    "List", int32 count, per entry: 4-byte ID, int64 offset, int64 size
//
// All integers are little-endian. Chunks: "Comp" component state, "Cont"
// controller state, "Prog" int32 program-list or unit ID then the program's
// or unit's data, "Info" XML meta information. At most 128 entries, each ID
// once.
//
// Preset files come from outside: readEntryList refuses a file whose list
// lies, i.e. an entry that starts inside the header, has a negative size,
// reaches past the chunk list or repeats an ID; a file cut before its list
// fails on the list's seek. A list cut short keeps the entries before the
// cut.
//
// ReadOnlyBStream hands one chunk to a plug-in as a stream of its own.
//
// Threads: one thread at a time (the main thread); no locks. The window
// stream's count is atomic because a plug-in may keep it.
#pragma once

#include "core/fuid.h"
#include "storage/ibstream.h"

#include <atomic>
#include <string>
#include <vector>

namespace Kpx {
class IComponent;
class IEditController;
class IUnitInfo;
class IUnitData;
class IProgramDataAccess;
} // namespace Kpx

/** A window [start, start + size) of a source stream, read-only. */
class ReadOnlyBStream : public IBStream
{
public:
	ReadOnlyBStream (IBStream* source, int64 start, int64 size);
	virtual ~ReadOnlyBStream ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	/** At most the rest of the window; 5 without a source. */
	tresult read (void* buffer, int32 count, int32* bytesRead) override;
	/** Never writes: 3. */
	tresult write (const void* buffer, int32 count, int32* bytesWritten) override;
	/** Clamped to 0..size; an unknown mode keeps the position. */
	tresult seek (int64 position, int32 mode, int64* result) override;
	tresult tell (int64* position) override;

private:
	IBStream* source;
	int64 start;
	int64 size;
	int64 position = 0;
	std::atomic<int32> refCount {1};
};

class PresetFile
{
public:
	enum ChunkType : int32
	{
		kHeader,
		kComponentState,
		kControllerState,
		kProgramData,
		kMetaInfo,
		kChunkList,
		kNumChunkTypes
	};
	enum : int32
	{
		kMaxEntries = 128,
		kHeaderSize = 48,
		kListOffsetPos = 40,
		kFormatVersion = 1,
	};

	struct Entry
	{
		char id[4];
		int64 offset;
		int64 size;
	};

	/** The chunk ID of a type ("KPX3", "Comp", ...). */
	static const char* getChunkId (int32 type);

	explicit PresetFile (IBStream* stream);
	~PresetFile ();
	PresetFile (const PresetFile&) = delete;
	PresetFile& operator= (const PresetFile&) = delete;

	IBStream* getStream () const { return stream; }
	const FUID& getClassId () const { return classId; }
	void setClassId (const FUID& id) { classId = id; }
	int32 getEntryCount () const { return entryCount; }
	const Entry& at (int32 index) const { return entries[index]; }
	const Entry* findEntry (int32 type) const;
	/** The stream's size (seek to its end, then back); -1 when it cannot seek. */
	int64 streamSize () const;

	// ---- reading ----
	bool readEntryList ();
	bool applyComponentChunk (Kpx::IComponent* component);
	bool applyComponentChunkToController (Kpx::IEditController* controller);
	bool applyControllerChunk (Kpx::IEditController* controller);
	/** The unit-information form: the chunk's ID must be listId. */
	bool applyProgramChunk (Kpx::IUnitInfo* unitInfo, int32 listId, int32 programIndex);
	/** expectedUnitId null: any unit. */
	bool applyProgramChunk (Kpx::IUnitData* unitData, const int32* expectedUnitId);
	/** expectedListId null: any list. */
	bool applyProgramChunk (Kpx::IProgramDataAccess* programData, const int32* expectedListId, int32 programIndex);
	/** Without a buffer size becomes the chunk's size (true when above 0);
	 * with one, size bytes are read. */
	bool readMetaInfoChunk (char* buffer, int32& size);

	// ---- writing ----
	bool writeFileHeader ();
	bool writeEntryList ();
	bool writeComponentChunk (Kpx::IComponent* component);
	bool writeControllerChunk (Kpx::IEditController* controller);
	bool writeProgramChunk (Kpx::IUnitData* unitData, int32 unitId);
	bool writeProgramChunk (Kpx::IProgramDataAccess* programData, int32 listId, int32 programIndex);
	/** Copies the source stream (from its position to its end). */
	bool writeProgramChunk (IBStream* source, int32 listId);
	/** Places the stream where an "Info" chunk goes: over the old one when it
	 * is the last entry (which is dropped), else after the last chunk. */
	bool seekForMetaInfo ();
	/** length -1: up to the terminator. Write the list afterwards. */
	bool writeMetaInfoChunk (const char* text, int32 length = -1, bool overwrite = false);

	// ---- whole files ----
	static bool loadFromStream (IBStream* stream, const FUID& classId, Kpx::IComponent* component,
	                            Kpx::IEditController* controller);
	static bool saveToStream (IBStream* stream, const FUID& classId, Kpx::IComponent* component,
	                          Kpx::IEditController* controller, const char* xml = nullptr, int32 length = -1);

private:
	bool readBytes (void* data, int32 count);
	bool writeBytes (const void* data, int32 count);
	bool readInt32 (int32& value);
	bool readInt64 (int64& value);
	bool writeInt32 (int32 value);
	bool writeInt64 (int64 value);
	bool seekTo (int64 position);
	int64 tellPosition ();
	bool containsId (const char* id) const;
	/** Refused when the ID is taken or the table is full. */
	bool beginChunk (int32 type, Entry& entry);
	bool endChunk (Entry& entry);
	/** The header when nothing was written yet, so a program chunk starts at
	 * 48; later chunks follow the last one. */
	bool prepareProgramChunk ();
	const Entry* prepareApply (int32 type) const;

	IBStream* stream;
	FUID classId;
	Entry entries[kMaxEntries] {};
	int32 entryCount = 0;
};

/** One attribute of a preset's meta information. */
struct PresetMetaAttribute
{
	enum Type : int32
	{
		kInt,
		kFloat,
		kString
	};
	enum Flags : int32
	{
		kHidden = 1,
		kWriteProtected = 2,
		kNotStored = 4, ///< shown with the file, never written ("FileName")
	};
	std::string id;
	Type type = kString;
	int64 intValue = 0;
	double floatValue = 0;
	std::string text; ///< UTF-8
	int32 flags = 0;
};

/** The "Info" document: BOM, declaration, "MetaInfo" with one empty
 * "Attribute" per stored attribute (CR LF lines, TAB indents). */
std::string writePresetMetaInfo (const std::vector<PresetMetaAttribute>& attributes);
/** Reads an "Info" document; false for malformed XML or another root. */
bool readPresetMetaInfo (const char* data, size_t size, std::vector<PresetMetaAttribute>& attributes);
