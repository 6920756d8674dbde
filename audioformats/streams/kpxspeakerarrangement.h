// The stored speaker-arrangement record of older mixer settings: up to 32
// speakers, each given by name and position (azimuth and elevation in
// degrees, radius), and the rule that says which standard speaker a
// position stands for. Azimuths: 0 right, 90 front centre, 180 left, 270
// (or -90) rear centre; real positions are kept in (-90, 270], 1000 or more
// marks a speaker without a position. The default positions come from the
// speakers of ASpeakerArrangement (ASpeakerProperty::getAzimuth).
//
// Stored form (binary object archive): a speaker is name, short name (texts),
// azimuth, elevation, radius (float32); the arrangement is name (text),
// reserved (float32), count (int32), then count speakers, of which the first
// 32 are kept.
//
// Threads: main thread (plain records, no notification).
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

/** The speaker bits of a position's type (classifySpeaker, the channel mask). */
namespace SpeakerPositionBit {
enum : uint32
{
	kLeft = 0x1,
	kRight = 0x2,
	kCenter = 0x4,
	kLfe = 0x8,
	kLeftSurround = 0x10,
	kRightSurround = 0x20,
	kLeftOfCenter = 0x40,
	kRightOfCenter = 0x80,
	kCenterSurround = 0x100,
	kSideLeft = 0x200,
	kSideRight = 0x400,
};
}

float degreesToRadians (float degrees);
float radiansToDegrees (float radians);

//------------------------------------------------------------------------
class KPXSpeakerProperties : public CmObject
{
public:
	DECLARE_CMCLASS (KPXSpeakerProperties, CmObject)

	KPXSpeakerProperties () = default;
	KPXSpeakerProperties (const KPXSpeakerProperties& other) = default;
	KPXSpeakerProperties& operator= (const KPXSpeakerProperties& other) = default;

	/** With inRadians the value is converted and stored as it comes;
	 * degrees below 1000 are brought into (-90, 270]. */
	void setAzimuth (bool inRadians, float value);
	float getAzimuth (bool inRadians) const;
	/** Stored in degrees without normalizing. */
	void setElevation (bool inRadians, float value);
	float getElevation (bool inRadians) const;

	String name;
	String shortName;
	float azimuth = 90.0f;
	float elevation = 0.0f;
	float radius = 1.0f;
	int32 index = -1; ///< position in the arrangement; not stored

	bool isEqual (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
};

//------------------------------------------------------------------------
class KPXSpeakerArrangement : public CmObject
{
public:
	DECLARE_CMCLASS (KPXSpeakerArrangement, CmObject)

	static constexpr int32 kMaxSpeakers = 32;

	/** Count 2: speaker 0 "Left" and 1 "Right" at their stereo positions;
	 * the others at their defaults. Every speaker knows its index. */
	KPXSpeakerArrangement ();
	/** Every field; the azimuths of the first count speakers normalized. */
	KPXSpeakerArrangement (const KPXSpeakerArrangement& other);
	~KPXSpeakerArrangement () override;
	KPXSpeakerArrangement& operator= (const KPXSpeakerArrangement&) = delete;

	int32 countSpeakers () const { return count; }
	/** 0 to 32. */
	void setCount (int32 value);
	/** Null when the index is negative or not below the count. */
	KPXSpeakerProperties* getSpeaker (int32 index) const;

	/** The speaker type of a position (one bit, or 0 for none); the types in
	 * taken are those given to earlier speakers. The elevation does not
	 * enter. */
	static uint32 classifySpeaker (uint32 taken, float azimuth, float elevation);
	/** classifySpeaker with the speaker's position. */
	static uint32 speakerTypeOf (const KPXSpeakerProperties& speaker, uint32 taken);
	/** The mask of the first count speakers' types, each bit handed out
	 * once; with order (count entries), order[r] is the index of the
	 * speaker of rank r (the r-th lowest bit). */
	uint32 computeChannelMask (int32* order = nullptr) const;

	String name;
	float reserved = 0.0f;

	bool isEqual (const CmObject* other) const override;
	/** A stored count above 32 keeps 32 speakers; the others are read and
	 * dropped; a negative count reads none. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

private:
	int32 count = 2;
	KPXSpeakerProperties* speakers[kMaxSpeakers];
};
