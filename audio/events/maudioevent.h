// The audio event: a stretch of one audio clip placed on a track or in an
// audio part, with its volume, fades, volume curve and crossfade partners.
#pragma once

#include "model/data/icrossfadeevent.h"
#include "model/data/mevent.h"
#include "core/fstring.h"

class IAudioEvent;
class MAudioEventFace;
class MContext;
class MFade;
class MFadeIn;
class MFadeOut;
class MInterpolator;
class PAudioClip;

/** Times (start, length, offset, snap point, fade lengths) are in the
 * event's domain: its clip's (samples at the project rate, or musical),
 * seconds without a clip.
 *
 * Ownership: one counted reference on the clip (and a user registration on
 * it), the fades owned, the next crossfade partner ('CFNt') counted and
 * stored, the previous one ('CFPv') a plain pointer that is never stored and
 * is rebuilt from the partner's 'CFNt' on every load.
 *
 * Binary form (class version 4): MEvent's body (with 'AEFl' carrying the
 * audio flags while it is written), or in a duplicate made in this process
 * the flags, times, the clip's in-process identity and the attribute list;
 * then int32 priority, the fade-in and fade-out objects, float64 snap point,
 * the description, int32 0, float32 volume, int32 lane.
 *
 * Main thread, under the model's write accessors for changes. */
class MAudioEvent : public MEvent, public ICrossfadeEvent
{
	DECLARE_CMCLASS (MAudioEvent, MEvent)
public:
	/** Keys of the integer-keyed attributes (four characters, lowest byte first). */
	enum Keys : uint32
	{
		kNextPartnerKey = 0x744E4643,     ///< 'CFNt' counted next crossfade partner
		kPreviousPartnerKey = 0x76504643, ///< 'CFPv' plain pointer, never stored
		kAnchorKey = 0x50414E53,          ///< 'SNAP' anchor offset from the start
		kVolumeCurveKey = 0x76436C56,     ///< 'VlCv' owned volume curve
		kStretchKey = 0x46727453,         ///< 'StrF' stretch factor (absent: 1)
		kPitchKey = 0x46746950,           ///< 'PitF' pitch factor (absent: 1)
		kFlagsKey = 0x6C464541,           ///< 'AEFl' audio flags while stored
	};
	enum AudioEventFlags : uint16
	{
		kEndUnlimited = 0x1,   ///< sizing may reach past the clip's end
		kAsymmetricFade = 0x2, ///< the crossfade into the next partner is not symmetric
	};

	MAudioEvent () = default;
	/** With the clip; in samples, the snap point is the clip's sync point. */
	explicit MAudioEvent (PAudioClip* clip);
	/** Everything but the next partner; fades copied, the clip shared. */
	MAudioEvent (const MAudioEvent& other);
	~MAudioEvent () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	bool store (FArchive& archive) override;
	/** Lengths below 1 become 1, negative offsets 0 (file form); older
	 * versions: the crossfade object becomes fades and partners, priorities
	 * gain (lane + 1) * 65536, and times in seconds are converted when the
	 * clip gets its owner. False when the archive failed. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Clip Rate Changed" ("Factor") and "AdjustTimeDomain". */
	int32 handleMessage (FMessage* message) override;

	/** Null for a copy without content; a copy for every other kind. */
	MEvent* createCopy (int32 kind) override;
	void setStart (double value) final { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) final { length = value; }
	double getLength () const override { return length; }
	void setOffset (double value) final { offset = value; }
	double getOffset () const override { return offset; }
	void takeLoadedTimes (double start, double length, double offset, bool withoutNode) final;
	double getSnapPosition () const override { return getSnapPoint (); }
	void setSnapPosition (double position) override { setSnapPoint (position); }
	int32 getPriority () const override { return priority; }
	void setPriority (int32 value) override { priority = value; }
	int32 getOrderMode () const override { return kOrderByPriority; }
	/** Not while being recorded; not when muted and muted events count as deleted. */
	bool isAudible () const override;
	bool isMediaEvent () const override { return true; }
	bool isPartOrAudioEvent () const override { return true; }
	/** "audio" besides MEvent's kinds. */
	bool isKind (const char8* kind) const override;
	/** The description, " (", the clip's name and ")"; the clip's name alone
	 * without a description. The text lives until the next call. */
	const char16* getNodeName () const override;
	/** The clip becomes the event's content. */
	bool setChildNode (MDataNode* node) final;
	MDataNode* getChildNode () const override;
	bool isCrossfadePartner (MEvent* event) override;
	int16 getTranspose () const override;
	int16 getRootKey () const override;
	/** Drops a next partner that left the project, then MEvent's. */
	void attachToRoot (MRootLink* root) override;

	// ---- edits (global times through the context) ----
	/** With a clip: the left part keeps the fade-in (shortened to it) and
	 * loses the fade-out, the right part the other way round; a part that
	 * would lie wholly inside a crossfade with a partner is dropped. True
	 * when a part was made. */
	bool split (MContext& context, MEvent*& first, MEvent*& second, double time) override;
	/** False with a clip where the time cuts through a fade (split shortens
	 * or drops it, so the parts sound otherwise than the whole). */
	bool splitKeepsContent (MContext& context, double time) override;
	/** Glue: two events of one clip whose clip origins line up, touching
	 * (within 0.001 s), with no fade between them and the same volume, become
	 * one new event; an audio part glues itself. Null otherwise. */
	MEvent* mergeWith (MContext& context, MEvent* other) override;
	/** Snaps a global time to the zero crossing nearest to it in the clip;
	 * false without a clip. */
	bool adjustPosition (MContext& context, double& position) override;
	/** The clip's extent bounds the start and the end, whichever edge is
	 * edited (kEndUnlimited lifts the end); crossfade partners bound both
	 * sides. */
	bool getEditLimits (MContext& context, bool startEdit, double& minStart, double& maxStart, double& minEnd,
	                    double& maxEnd) override;
	/** 0 .. the clip's duration minus the event's length. */
	bool getOffsetLimits (MContext& context, double& min, double& max) override;
	/** The clip's frames (none without a clip or with kEndUnlimited). */
	bool getLocalContentLength (double& length) const override;
	/** A fade-out that would begin before the new start is shortened; the
	 * fade-in keeps its global end. */
	void trimStartBy (MContext& context, double amount) override;
	/** A fade-in that would end past the new end is shortened; the fade-out
	 * keeps its global start. */
	void trimEndBy (MContext& context, double amount) override;
	/** The clip's frame count as global seconds at the project rate; 0
	 * without a clip. */
	double getClipDuration (MContext& context);
	/** A change of the domain it counts in (its clip's: an event moved into
	 * a list of another domain, or a clip changing its own): as MEvent (the
	 * size kept in global time, the clip given the domain once through the
	 * visited list), then, unless the clip already counts in the new
	 * domain, the fade lengths and the snap point, measured in global time,
	 * re-expressed in the new one (fade-in from the start, fade-out back
	 * from the end, the snap point from the clip's origin) as commands for
	 * the context's node (only those above 0). */
	bool collectDomainChange (MContext& context, MMacroCommand& macro, const TTimeDomain& domain,
	                          CmContainer& visited) override;

	// ---- ICrossfadeEvent ----
	bool hasNextCrossfadePartner () override { return getNextCrossfadePartner () != nullptr; }
	bool hasPreviousCrossfadePartner () override { return getPreviousCrossfadePartner () != nullptr; }
	double getCrossfadeLengthAtEnd (IProjectContext* context) override;
	double getCrossfadeLengthAtStart (IProjectContext* context) override;

	// ---- clip ----
	/** The same clip succeeds at once; another rate scales the times (a
	 * "Clip Rate Changed" message); the event moves its user registration. */
	bool setClip (PAudioClip* clip);
	PAudioClip* getClip () const { return clip; }
	/** The clip's name (no description). */
	const char16* getClipName () const;
	bool isTransposeLocked () const;
	/** The clip's tempo when above 0. */
	bool getClipTempo (double& tempo) const;

	// ---- snap point and anchor ----
	/** Relative to the start: 0 before the offset, the length past the end. */
	double getSnapPoint () const;
	void setSnapPoint (double value) { snapPoint = value + offset; }
	/** The raw snap point in the clip, or clamped into the played stretch. */
	double getClipSnapPoint (bool clamp) const;
	void setClipSnapPoint (double value) { snapPoint = value; }
	void dropSnapPointOutside ();
	double getAnchorOffset () const;
	void setAnchorOffset (double value);
	/** Moves the start keeping the anchor's place in time. */
	void setStartKeepAnchor (double time);

	// ---- fades ----
	MInterpolator* getFadeInCurve () const;
	MInterpolator* getFadeOutCurve () const;
	/** Replace the fade (taken over), releasing the old one. */
	void setFadeIn (MFadeIn* fade);
	void setFadeOut (MFadeOut* fade);
	MFadeIn* getFadeIn () const { return fadeIn; }
	MFadeOut* getFadeOut () const { return fadeOut; }
	double getFadeInLength () const;
	double getFadeOutLength () const;
	/** Creates the fade (without a curve) when missing. */
	void setFadeInLength (double value);
	void setFadeOutLength (double value);
	double getFadeInSplice () const;
	void setFadeInSplice (double value);
	double getFadeOutSplice () const;
	void setFadeOutSplice (double value);
	double getFadeOutStart () const;

	// ---- values ----
	float getVolume () const { return volume; }
	void setVolume (float value) { volume = value; }
	int32 getLane () const { return lane; }
	void setLane (int32 value) { lane = value; }
	int32 getLaneIndex () const override { return lane; }
	void setLaneIndex (int32 value) override { lane = value; }
	/** The vertical value of an audio event is its lane. */
	int32 getVertical () const override { return lane; }
	void setVertical (int32 value) override { lane = value; }
	uint16 getAudioEventFlags () const { return audioEventFlags; }
	void setAudioEventFlags (uint16 value) { audioEventFlags = value; }
	bool isFlag2Clear () const { return (audioEventFlags & kAsymmetricFade) == 0; }
	void setFlag2Clear (bool clear);
	/** Null when empty. */
	const char16* getDescriptionText () const;
	void setDescriptionText (const char16* text);
	MInterpolator* getVolumeCurve () const;
	/** Taken over; null removes it. */
	void setVolumeCurve (MInterpolator* curve);
	double getStretchFactor () const;
	/** Exactly 1 removes the entry. */
	void setStretchFactor (double factor);
	double getPitchFactor () const;
	void setPitchFactor (double factor);

	// ---- crossfade partners ----
	MAudioEvent* getNextCrossfadePartner () const;
	MAudioEvent* getPreviousCrossfadePartner () const;
	/** The old next partner loses its back link; null removes the link. */
	void linkCrossfadePartner (MAudioEvent* next);
	/** This event's global end minus the next partner's global start; 0
	 * without a partner. */
	double getCrossfadeLength (MContext& context);

	/** The IAudioEvent face (made on first use; no reference added). */
	IAudioEvent* getFace ();

	/** The setting "Treat Muted Audio Events like Deleted" (main thread);
	 * the preference the start-up hook "MAudioTrack" files sets it. */
	static void setMutedLikeDeleted (bool state);
	static bool isMutedLikeDeleted ();

private:
	void scaleTimes (double factor);
	void setPreviousPartner (MAudioEvent* previous);
	/** After a load: the next partner points back here. */
	void relinkPartner ();
	bool storeDuplicate (FArchive& archive);
	bool loadDuplicate (FArchive& archive);

	float volume = 1.f;
	PAudioClip* clip = nullptr;
	double start = 0;
	double length = 0;
	double offset = 0;
	double snapPoint = 0;
	int32 priority = -1;
	int32 lane = 0;
	uint16 audioEventFlags = 0;
	MFadeIn* fadeIn = nullptr;
	MFadeOut* fadeOut = nullptr;
	String description;
	MAudioEventFace* face = nullptr; ///< owned; counts through the event
	void deleteFace ();
};
