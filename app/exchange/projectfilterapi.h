// The boundary between the program and its project import and export
// filters: the records a filter fills or reads, the filter's own interfaces
// and the two accessors the program offers it (the project accessor and the
// data accessors of track events and audio segments).
//
// Filters are modules built apart from the program, so every record keeps
// its byte layout (checked below) and every interface its slot order. This
// header needs nothing but the object model's root interface and the file-type
// record, so a filter module can include it without linking the program's
// libraries (the record's constructor is inline-free: modules fill it by hand).
//
// Handles: media, tracks, events, segments, clips and audio files reach the
// filter as opaque pointers. The program checks every handle it is given
// against the objects it handed out during the run, so a handle from
// elsewhere (or a stale one) is refused with a result code, never followed.
//
// Results: 0 success, 1 false or failure, 2 invalid argument, 3 not
// implemented, -1 no such interface. Texts are zero-terminated 16-bit texts;
// out-text buffers hold kTextUnits units (8-bit IDs kIdBytes bytes).
#pragma once

#include "core/funknown.h"
#include "storage/pfiletyperecord.h"

#include <cstddef>

class IPath2;

namespace Exchange {

constexpr int32 kTextUnits = 1024;
constexpr int32 kIdBytes = 1024;

/** A time exchanged with a filter. kind: 0 seconds, 1 frames, 2 drop-frame
 * frames, 3 samples, 4 musical ticks at rate ticks per quarter note; a
 * getter given a negative kind reports the time in its own kind. */
struct AccessorTime
{
	double value;
	double rate;
	int32 kind;
	int32 padding;
};

/** What a filter tells about itself (zero-filled by the program before it asks). */
struct ProjectFilterInfo
{
	enum Flags : int32
	{
		kImports = 0x1,
		kExports = 0x2,
		kExportWritesNoFile = 0x8,
		kImportReadsNoFile = 0x10,
		kImportOptionsView = 0x20,
		kExportOptionsView = 0x40,
		kSelectiveImport = 0x80,
		kProjectSelector = 0x100,
		kImportIntoActiveProject = 0x200,
		kTrackKindsGiven = 0x400,
		kAudioTracks = 0x800,
		kMidiTracks = 0x1000,
		kAutomationTracks = 0x2000,
		kVideoTracks = 0x4000,
		kMarkerTracks = 0x8000,
		kPreselectAllTracks = 0x10000,
	};
	int32 flags;
	::PFileTypeSpec fileType;
};

static_assert (sizeof (AccessorTime) == 24 && offsetof (AccessorTime, rate) == 8 && offsetof (AccessorTime, kind) == 16);
static_assert (sizeof (ProjectFilterInfo) == 80 && offsetof (ProjectFilterInfo, fileType) == 4);

/** The events of one container (a track or a part), or the playback
 * segments of an audio track, and their properties. */
class IDataAccessor : public FUnknown
{
public:
	virtual tresult getNext (void** object) = 0;
	virtual tresult reset () = 0;
	virtual tresult countEvents (int32* count) = 0;
	virtual tresult getTrack (void** track) = 0;
	virtual tresult createEvent (int32 kind, void** event) = 0;
	virtual tresult getEventKind (void* object, int32* kind) = 0;
	virtual tresult openChildren (void* event, int32 access, IDataAccessor** accessor) = 0;
	virtual tresult insertEvent (void* event) = 0;
	virtual tresult removeEvent (void* event) = 0;
	virtual tresult setName (void* event, const char16* name) = 0;
	virtual tresult getName (void* object, char16* name) = 0;
	virtual tresult setStart (void* event, const AccessorTime* time) = 0;
	virtual tresult getStart (void* object, AccessorTime* time) = 0;
	virtual tresult setLength (void* event, const AccessorTime* time) = 0;
	virtual tresult getLength (void* object, AccessorTime* time) = 0;
	virtual tresult setEnd (void* event, const AccessorTime* time) = 0;
	virtual tresult getEnd (void* object, AccessorTime* time) = 0;
	virtual tresult setOffset (void* event, const AccessorTime* time) = 0;
	virtual tresult getOffset (void* object, AccessorTime* time) = 0;
	virtual tresult setMuted (void* event, bool muted) = 0;
	virtual tresult isMuted (void* object, bool* muted) = 0;
	virtual tresult setPriority (void* event, int32 priority) = 0;
	virtual tresult getPriority (void* object, int32* priority) = 0;
	virtual tresult setLane (void* event, int32 lane) = 0;
	virtual tresult getLane (void* object, int32* lane) = 0;
	virtual tresult hasFadeIn (void* object, bool* result) = 0;
	virtual tresult getFadeInLength (void* object, AccessorTime* time) = 0;
	virtual tresult setFadeInLength (void* event, const AccessorTime* time) = 0;
	virtual tresult setFadeInCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) = 0;
	virtual tresult getFadeInCurve (void* object, int32* shape, int32* count, double* xs, double* ys) = 0;
	virtual tresult getFadeInValue (void* object, double* value, double position) = 0;
	virtual tresult hasFadeOut (void* object, bool* result) = 0;
	virtual tresult setFadeOutLength (void* event, const AccessorTime* time) = 0;
	virtual tresult getFadeOutLength (void* object, AccessorTime* time) = 0;
	virtual tresult setFadeOutCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) = 0;
	virtual tresult getFadeOutCurve (void* object, int32* shape, int32* count, double* xs, double* ys) = 0;
	virtual tresult getFadeOutValue (void* object, double* value, double position) = 0;
	virtual tresult createCrossfade (void* first, void* second) = 0;
	virtual tresult getNextCrossfadePartner (void* object, void** partner) = 0;
	virtual tresult getPreviousCrossfadePartner (void* object, void** partner) = 0;
	/** part: 0 fade-in, 1 fade-out, 2 crossfade. */
	virtual tresult writeAudioFile (void* object, int32 part, const char16* folder, char16* path, void** file) = 0;
	virtual tresult setVolume (void* event, float gain) = 0;
	virtual tresult getVolume (void* object, float* gain) = 0;
	virtual tresult setSnapPoint (void* event, const AccessorTime* time) = 0;
	virtual tresult getSnapPoint (void* object, AccessorTime* time) = 0;
	virtual tresult setClip (void* event, void* clip) = 0;
	virtual tresult getAudio (void* object, void** audio) = 0;
	/** Slots this program gives no behaviour: each answers 1. */
	virtual tresult unsupported50 () = 0;
	virtual tresult unsupported51 () = 0;
	virtual tresult unsupported52 () = 0;
	virtual tresult unsupported53 () = 0;
	virtual tresult unsupported54 () = 0;
	virtual tresult unsupported55 () = 0;
	virtual tresult unsupported56 () = 0;
	virtual tresult unsupported57 () = 0;

	static constexpr FUID iid{0x17CAD0DE, 0x2CF246BE, 0x9C316F7C, 0x541A882D};

protected:
	~IDataAccessor () = default;
};

class IDataAccessor2 : public IDataAccessor
{
public:
	/** Slots this program gives no behaviour: each answers 3. */
	virtual tresult unsupported58 () = 0;
	virtual tresult unsupported59 () = 0;

	static constexpr FUID iid{0x896A3034, 0x7CC142AF, 0xAB06FB3B, 0xAE57B921};

protected:
	~IDataAccessor2 () = default;
};

class IDataAccessor3 : public IDataAccessor2
{
public:
	virtual tresult hasVolumeCurve (void* object, bool* result) = 0;
	/** Points (xs[i] x the clip's frame count, ys[i]). */
	virtual tresult setVolumeCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) = 0;
	/** Every point as stored (x in clip frames); the arrays hold every point. */
	virtual tresult getVolumeCurve (void* object, int32* shape, int32* count, double* xs, double* ys) = 0;
	virtual tresult getVolumeValue (void* object, double* value, double position) = 0;

	static constexpr FUID iid{0x71EE0754, 0x0B2E498E, 0x8BF0E8E6, 0xD068243E};

protected:
	~IDataAccessor3 () = default;
};

/** The whole project: setup, media, tracks, tempo and signature. Track
 * kinds: 0 audio, 1 MIDI, 2 automation, 3 video, 4 marker. Medium kinds: 1
 * audio clip, 2 video clip, any other every medium. */
class IProjectAccessor : public FUnknown
{
public:
	virtual tresult setSampleRate (float rate) = 0;
	virtual tresult getSampleRate (float* rate) = 0;
	virtual tresult setRecordBitDepth (int32 depth) = 0;
	virtual tresult getRecordBitDepth (int32* depth) = 0;
	virtual tresult setFrameRate (int32 fps, bool drop) = 0;
	virtual tresult getFrameRate (int32* fps, bool* drop) = 0;
	virtual tresult setTimeDisplayFormat (int32 kind, double rate) = 0;
	virtual tresult setProjectStart (const AccessorTime* time) = 0;
	virtual tresult getProjectStart (AccessorTime* time) = 0;
	virtual tresult setProjectLength (const AccessorTime* time, bool growOnly) = 0;
	virtual tresult getProjectLength (AccessorTime* time) = 0;
	virtual tresult getProjectName (char16* name) = 0;
	virtual tresult setProjectName (const char16* name) = 0;
	virtual tresult countMedia (int32 kind, int32* count) = 0;
	virtual tresult addMediumFromFile (int32 kind, const char16* path, void** medium) = 0;
	virtual tresult getMedium (int32 kind, int32 index, void** medium) = 0;
	virtual tresult findMedium (const char16* path, void** medium) = 0;
	virtual tresult addMedium (void* medium) = 0;
	virtual tresult removeMedium (void* medium) = 0;
	virtual tresult getMediumKind (void* medium, int32* kind) = 0;
	virtual tresult getMediumPath (void* medium, char16* path) = 0;
	virtual tresult setMediumPath (void* medium, const char16* path) = 0;
	virtual tresult getMediumName (void* medium, char16* name) = 0;
	virtual tresult getMediumChannelCount (void* medium, int32* count) = 0;
	virtual tresult getMediumSampleRate (void* medium, float* rate) = 0;
	virtual tresult getMediumSampleSize (void* medium, int32* size) = 0;
	virtual tresult getAudioFolder (char16* path) = 0;
	virtual tresult markMediumCreated (void* medium) = 0;
	virtual tresult isMediumOnline (void* medium) = 0;
	virtual tresult deleteMedium (void* medium) = 0;
	virtual tresult getMediumStateFlag (void* medium, uint8* flag) = 0;
	virtual tresult reserved34 () = 0;
	virtual tresult reserved35 () = 0;
	virtual tresult reserved36 () = 0;
	virtual tresult reserved37 () = 0;
	virtual tresult reserved38 () = 0;
	virtual tresult reserved39 () = 0;
	virtual tresult getMediumEventCount (void* medium, int32* count) = 0;
	/** Frame counts beyond the int32 range answer 1, never a cut count. */
	virtual tresult getMediumFrameCount (void* medium, int32* count) = 0;
	virtual tresult setMediumOriginTime (void* medium, const AccessorTime* time) = 0;
	virtual tresult getMediumOriginTime (void* medium, AccessorTime* time) = 0;
	virtual tresult setMediumID (void* medium, const char8* id) = 0;
	virtual tresult getMediumID (void* medium, char8* id) = 0;
	/** mode 0 events unlocked, 2 for writing, others for reading. */
	virtual tresult createEventAccessor (void* track, int32 mode, IDataAccessor** accessor) = 0;
	virtual tresult createSegmentAccessor (void* track, int32 mode, IDataAccessor** accessor) = 0;
	virtual tresult createTrack (int32 kind, void** track) = 0;
	virtual tresult insertTrack (void* track) = 0;
	virtual tresult removeTrack (void* track) = 0;
	virtual tresult getTrackKind (void* track, int32* kind) = 0;
	virtual tresult getTrack (int32 index, int32 kind, void** track) = 0;
	virtual tresult countTracks (int32 kind, int32* count) = 0;
	virtual tresult setTrackProtected (void* track, bool state) = 0;
	virtual tresult setTrackName (void* track, const char16* name) = 0;
	virtual tresult getEventName (void* event, char16* name) = 0;
	virtual tresult setTrackTimeFormat (void* track, int32 kind, double rate) = 0;
	virtual tresult getTrackTimeFormat (void* track, int32* kind, double* rate) = 0;
	virtual tresult setTrackChannelFormat (void* track, int32 format) = 0;
	virtual tresult queryTrackChannel (void* track, int32* value) = 0;
	virtual tresult addTempoEvent (int32 ticksPerQuarter, double position, float bpm) = 0;
	virtual tresult removeTempoEvent (int32 index, int32 ticksPerQuarter) = 0;
	virtual tresult getTempoEvent (int32 index, int32 ticksPerQuarter, double* position, float* bpm) = 0;
	virtual tresult addSignatureEvent (int32 ticksPerQuarter, int32 numerator, int32 denominator, double position) = 0;
	virtual tresult removeSignatureEvent (int32 index, int32 ticksPerQuarter) = 0;
	virtual tresult getSignatureEvent (int32 index, int32 ticksPerQuarter, double* position, int32* numerator,
	                                   int32* denominator) = 0;

	static constexpr FUID iid{0x3A38AF32, 0x92814B6C, 0xB1F2D9CC, 0x40130CF0};

protected:
	~IProjectAccessor () = default;
};

class IProjectAccessor2 : public IProjectAccessor
{
public:
	/** 0x1 protected, 0x2 selected, 0x4 muted, 0x8 event flag 0x1000, 0x10 locked. */
	virtual tresult getTrackFlags (void* track, int32* flags) = 0;
	virtual tresult setTrackLocked (void* track, bool state) = 0;
	virtual tresult reserved69 () = 0;

	static constexpr FUID iid{0xF7A7D648, 0xA71340B3, 0x8B594346, 0xF91D3774};

protected:
	~IProjectAccessor2 () = default;
};

class IProjectAccessor3 : public IProjectAccessor2
{
public:
	virtual tresult setFrameRateValue (bool drop, float fps) = 0;
	virtual tresult getFrameRateValue (float* fps, bool* drop) = 0;

	static constexpr FUID iid{0xA362C438, 0x15994BB6, 0xBEB8933F, 0x3C4D947E};

protected:
	~IProjectAccessor3 () = default;
};

/** The filter component (category "Project Filter"). */
class IProjectFilter : public FUnknown
{
public:
	/** context: the program's interface container; 0 = ready. */
	virtual tresult initialize (FUnknown* context) = 0;
	virtual tresult terminate () = 0;
	virtual tresult getFilterInfo (ProjectFilterInfo* info) = 0;
	/** file: null when the filter writes no file. 0 = success. */
	virtual tresult exportProject (IPath2* file, IProjectAccessor3* accessor) = 0;
	virtual tresult importProject (IPath2* file, IProjectAccessor3* accessor) = 0;

	static constexpr FUID iid{0xC9D825D8, 0xD5E24E8F, 0xAF1CB7F4, 0x1067EDA9};

protected:
	~IProjectFilter () = default;
};

/** The filter's options, queried from the same component. Slots 3 to 7 are
 * never called. */
class IProjectFilterOptions : public FUnknown
{
public:
	virtual tresult unused3 () = 0;
	virtual tresult unused4 () = 0;
	virtual tresult unused5 () = 0;
	virtual tresult unused6 () = 0;
	virtual tresult unused7 () = 0;
	/** view: a component object for the options view (a reference for the
	 * caller); skin: 8-bit skin text defining "Plugin Export Options". */
	virtual tresult getExportOptionsView (FUnknown** view, const char8** skin) = 0;
	virtual tresult getImportOptionsView (FUnknown** view, const char8** skin) = 0;
	/** 0 or 3 = ready. */
	virtual tresult prepareImport (IPath2* file, IProjectAccessor3* accessor) = 0;
	virtual tresult countTracks (int32 kind, int32* count) = 0;
	/** name: 8-bit text of kTextUnits bytes. */
	virtual tresult getTrackName (int32 kind, int32 index, char8* name) = 0;
	virtual tresult setTrackImported (int32 kind, int32 index, bool selected) = 0;
	virtual tresult setImportAllMedia () = 0;
	/** Bit 0x1 the filter consolidates itself; 0xE bit depth; 0xF0 sample rate; 0x700 file type. */
	virtual tresult getExportFormat (int32* format) = 0;

	static constexpr FUID iid{0xAD1AB71E, 0xE7C940FD, 0xA72CC10A, 0xEFFBFD62};

protected:
	~IProjectFilterOptions () = default;
};

class IProjectFilterOptions2 : public IProjectFilterOptions
{
public:
	/** Texts: 8-bit, buffers of 2048 bytes. */
	virtual tresult getTitle (char8* title) = 0;
	virtual tresult countProjects (int32* count) = 0;
	virtual tresult getProjectName (int32 index, char8* name) = 0;
	virtual tresult selectProject (int32 index) = 0;

	static constexpr FUID iid{0x46366E33, 0x330A42F4, 0xBFE4C0C8, 0x1C02DC1E};

protected:
	~IProjectFilterOptions2 () = default;
};

} // namespace Exchange
