// PProjectAccessor: the project as an import or export filter reads and
// builds it through IProjectAccessor3: setup (rate, bit depth, frame rate,
// start, length, name), the media of the pool, tracks, tempo and signature,
// and data accessors over the events and audio segments of tracks. Edits are
// executed at once, outside the undo history.
//
// One run (an import or an export) has one accessor, the process-wide
// current one. Every object it hands to the filter is entered in its handle
// table, with a reference, and every handle the filter passes back is looked
// up there first: a pointer the run did not hand out answers 1 (or 2 where
// the interface says invalid argument), never reaching memory. When the run
// ends (finish), the data accessors still alive are detached and the table
// emptied; the accessor itself stays as a shell that answers 1 until the
// process ends, so a filter that calls it late reaches no freed memory.
//
// Main thread only.
#pragma once

#include "app/exchange/projectfilterapi.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MEditContext;
class MEvent;
class MRoot;
class PArrangement;
class PDataAccessor;
class PExportParameters;
class PImportParameters;
class PMediaDescriptor;
class PPool;
class TTime;
class TTimeDomain;
class UProgressHook;

class PProjectAccessor : public Exchange::IProjectAccessor3
{
public:
	/** Exactly one of the parameter sets is given. Becomes the current
	 * accessor when there is none. */
	PProjectAccessor (PArrangement* document, PExportParameters* exportParameters, PImportParameters* importParameters);
	virtual ~PProjectAccessor ();
	PProjectAccessor (const PProjectAccessor&) = delete;
	PProjectAccessor& operator= (const PProjectAccessor&) = delete;

	/** The accessor of the run in progress, or null. */
	static PProjectAccessor* current ();
	/** Ends the run: the data accessors still alive are detached, the
	 * handles let go, the tracks' mixer channels renumbered (unless
	 * abandoned) and the accessor stops being current. Later calls answer 1. */
	void finish ();
	/** Ends the accessor's run and keeps its shell until the process ends. */
	static void retire (std::unique_ptr<PProjectAccessor> accessor);
	/** Forgets the document (the run leaves the project alone) and closes an
	 * open progress dialog. */
	void abandon ();

	// ---- handles ----
	/** The handle of the object, entered with a reference; null for null. */
	void* hand (CmObject* object);
	/** The object behind a handle this run handed out, else null. */
	CmObject* resolve (void* handle) const;
	template <class T>
	T* resolveAs (void* handle) const
	{
		return FCast<T> (resolve (handle));
	}
	void enterDataAccessor (PDataAccessor* accessor);
	void leaveDataAccessor (PDataAccessor* accessor);

	MRoot* getRoot () const;
	PPool* getPool () const;
	PExportParameters* getExportParameters () const { return exportParameters; }
	PImportParameters* getImportParameters () const { return importParameters; }
	bool isFinished () const { return finished; }
	/** The project's pull factor (1 without setup). */
	double getPullFactor () const;

	// ---- FUnknown ----
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	// ---- IProjectAccessor ----
	tresult setSampleRate (float rate) override;
	tresult getSampleRate (float* rate) override;
	tresult setRecordBitDepth (int32 depth) override;
	tresult getRecordBitDepth (int32* depth) override;
	tresult setFrameRate (int32 fps, bool drop) override;
	tresult getFrameRate (int32* fps, bool* drop) override;
	tresult setTimeDisplayFormat (int32 kind, double rate) override;
	tresult setProjectStart (const Exchange::AccessorTime* time) override;
	tresult getProjectStart (Exchange::AccessorTime* time) override;
	tresult setProjectLength (const Exchange::AccessorTime* time, bool growOnly) override;
	tresult getProjectLength (Exchange::AccessorTime* time) override;
	tresult getProjectName (char16* name) override;
	tresult setProjectName (const char16* name) override;
	tresult countMedia (int32 kind, int32* count) override;
	tresult addMediumFromFile (int32 kind, const char16* path, void** medium) override;
	tresult getMedium (int32 kind, int32 index, void** medium) override;
	tresult findMedium (const char16* path, void** medium) override;
	tresult addMedium (void* medium) override;
	tresult removeMedium (void* medium) override;
	tresult getMediumKind (void* medium, int32* kind) override;
	tresult getMediumPath (void* medium, char16* path) override;
	tresult setMediumPath (void* medium, const char16* path) override;
	tresult getMediumName (void* medium, char16* name) override;
	tresult getMediumChannelCount (void* medium, int32* count) override;
	tresult getMediumSampleRate (void* medium, float* rate) override;
	tresult getMediumSampleSize (void* medium, int32* size) override;
	tresult getAudioFolder (char16* path) override;
	tresult markMediumCreated (void* medium) override;
	tresult isMediumOnline (void* medium) override;
	tresult deleteMedium (void* medium) override;
	tresult getMediumStateFlag (void* medium, uint8* flag) override;
	tresult reserved34 () override { return kResultFalse; }
	tresult reserved35 () override { return kResultFalse; }
	tresult reserved36 () override { return kResultFalse; }
	tresult reserved37 () override { return kResultFalse; }
	tresult reserved38 () override { return kResultFalse; }
	tresult reserved39 () override { return kResultFalse; }
	tresult getMediumEventCount (void* medium, int32* count) override;
	tresult getMediumFrameCount (void* medium, int32* count) override;
	tresult setMediumOriginTime (void* medium, const Exchange::AccessorTime* time) override;
	tresult getMediumOriginTime (void* medium, Exchange::AccessorTime* time) override;
	tresult setMediumID (void* medium, const char8* id) override;
	tresult getMediumID (void* medium, char8* id) override;
	tresult createEventAccessor (void* track, int32 mode, Exchange::IDataAccessor** accessor) override;
	tresult createSegmentAccessor (void* track, int32 mode, Exchange::IDataAccessor** accessor) override;
	tresult createTrack (int32 kind, void** track) override;
	tresult insertTrack (void* track) override;
	tresult removeTrack (void* track) override;
	tresult getTrackKind (void* track, int32* kind) override;
	tresult getTrack (int32 index, int32 kind, void** track) override;
	tresult countTracks (int32 kind, int32* count) override;
	tresult setTrackProtected (void* track, bool state) override;
	tresult setTrackName (void* track, const char16* name) override;
	tresult getEventName (void* event, char16* name) override;
	tresult setTrackTimeFormat (void* track, int32 kind, double rate) override;
	tresult getTrackTimeFormat (void* track, int32* kind, double* rate) override;
	tresult setTrackChannelFormat (void* track, int32 format) override;
	tresult queryTrackChannel (void* track, int32* value) override;
	tresult addTempoEvent (int32 ticksPerQuarter, double position, float bpm) override;
	tresult removeTempoEvent (int32 index, int32 ticksPerQuarter) override;
	tresult getTempoEvent (int32 index, int32 ticksPerQuarter, double* position, float* bpm) override;
	tresult addSignatureEvent (int32 ticksPerQuarter, int32 numerator, int32 denominator, double position) override;
	tresult removeSignatureEvent (int32 index, int32 ticksPerQuarter) override;
	tresult getSignatureEvent (int32 index, int32 ticksPerQuarter, double* position, int32* numerator,
	                           int32* denominator) override;
	// ---- IProjectAccessor2 ----
	tresult getTrackFlags (void* track, int32* flags) override;
	tresult setTrackLocked (void* track, bool state) override;
	tresult reserved69 () override { return kResultFalse; }
	// ---- IProjectAccessor3 ----
	tresult setFrameRateValue (bool drop, float fps) override;
	tresult getFrameRateValue (float* fps, bool* drop) override;

	/** The accessor mode of a filter's access code: 2 writes (the model lock
	 * held exclusively while the list lives), every other code reads
	 * without a lock. */
	static uint32 listMode (int32 access);
	/** The frame-rate code of fps and drop (24, 25, 29, 30, 60), or -1. */
	static int32 frameRateCodeOf (int32 fps, bool drop);
	/** Splits a rate into one of the base rates and a pull factor; false
	 * when none comes within 1 Hz. */
	static bool splitSampleRate (double rate, double& base, double& pull);
	/** Every track the root lists, recursively, in project order. */
	static void collectAllTracks (MRoot* root, std::vector<MEvent*>& out);
	/** Track kind of the event (0 to 4), or -1. */
	static int32 trackKindOf (MEvent* track);
	/** The track is excluded from exports ('ExSn' bit 0). */
	static bool isExcluded (MEvent* track);
	static constexpr uint32 kExcludeKey = 0x6E537845;

private:
	bool importingIntoExisting () const;
	bool exporting () const { return exportParameters != nullptr; }
	bool live () const { return !finished; }
	MEditContext* getRootContext ();
	void collectTracksOfKind (int32 kind, std::vector<MEvent*>& out) const;
	void fillRecord (const TTime& time, Exchange::AccessorTime* record);
	bool applySetup ();
	PMediaDescriptor* mediumOf (void* handle) const;
	bool mayDeleteFile (PMediaDescriptor* medium) const;
	bool consolidateSegments (PDataAccessor& accessor, PExportParameters& parameters, bool keepUnconsolidated);
	/** Separate fades: fade pieces merged back into their events' segments. */
	static void mergeFadeSegments (std::vector<IPtr<class PAudioSegment>>& list, MEditContext& context, double from,
	                               double to);

	PExportParameters* exportParameters;
	PImportParameters* importParameters;
	MEditContext* rootContext = nullptr; ///< counted
	PArrangement* document;              ///< counted while the run lasts
	bool finished = false;
	std::vector<PDataAccessor*> dataAccessors;
	std::unordered_map<void*, IPtr<CmObject>> handles;
	/** Media the filter marked created: their mark does not let it delete them. */
	std::unordered_set<PMediaDescriptor*> markedByFilter;
};
