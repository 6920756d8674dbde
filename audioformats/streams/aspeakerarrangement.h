// Speaker arrangements: the channel layout of every multichannel stream, file,
// bus and channel. An arrangement is an ordered list of speakers; index i is
// channel i. Not for the audio thread (changes allocate and notify).
#pragma once

#include "objects/cmobject.h"

class CmArray;
class String;

namespace SpeakerType {
enum : int32
{
	kMono = 0,
	kLeft = 1,
	kRight = 2,
	kCenter = 3,
	kLfe = 4,
	kLeftSurround = 5,
	kRightSurround = 6,
	kLeftOfCenter = 7,
	kRightOfCenter = 8,
	kCenterSurround = 9,
	kSideLeft = 10,
	kSideRight = 11,
	kTopMiddle = 12,
	kTopFrontLeft = 13,
	kTopFrontCenter = 14,
	kTopFrontRight = 15,
	kTopRearLeft = 16,
	kTopRearCenter = 17,
	kTopRearRight = 18,
	kLfe2 = 19,
	kBFormatW = 20,
	kBFormatX = 21,
	kBFormatY = 22,
	kBFormatZ = 23,
	kTopSideLeft = 24,
	kTopSideRight = 25,
	kLeftOfCenterSurround = 26,
	kRightOfCenterSurround = 27,
	kUndefined = 2147483647,
};
}

/** The key every speaker comparison uses: |type|, with 0 (mono) counted as 1. */
int32 speakerKey (int32 type);
/** The (translated) long name of a named or the undefined type; else null. */
const char16* speakerLongName (int32 type);
/** Types 0..28 and 30..32: the translated name, or in short form the short
 * text ("L R C"); null for any other type. */
const char16* speakerArrangementName (int32 type, bool shortForm);

/** One speaker: its type (see SpeakerType; negative = generic speaker n). */
class ASpeakerProperty : public CmObject
{
public:
	DECLARE_CMCLASS (ASpeakerProperty, CmObject)

	explicit ASpeakerProperty (int32 type = SpeakerType::kMono) : type (type) {}

	int32 getType () const { return type; }
	void setType (int32 t) { type = t; }

	/** "Speaker %d" for generic speakers, the long name, or "???". */
	void getName (String& name) const;
	/** "S%d" for generic speakers, the short (variant 1: alternative) name, or "???". */
	void getShortName (String& name, int32 variant = 0) const;
	const char8* getKey () const;
	bool setTypeByKey (const char8* key);
	uint64 getSpeakerBit () const;
	bool isFront () const;
	bool isRear () const;
	bool isSide () const;
	int32 getNextType () const;
	/** Degrees (0 right, 90 front, 180 left); 3600 for a speaker without a
	 * direction. */
	int32 getAzimuth (int32 arrangementType) const;
	int32 getElevation () const;

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

private:
	int32 type;
};

/** An ordered, owning list of speakers. Every change ends with
 * notifyChanged (1) unless its comment says otherwise. */
class ASpeakerArrangement : public CmObject
{
public:
	DECLARE_CMCLASS (ASpeakerArrangement, CmObject)

	enum Type : int32
	{
		kNone = -1,
		kMonoType = 0,
		kStereo = 1,
		k50 = 14,
		k51 = 15,
		k60Cine = 16,
		k60Music = 17,
		kBFormat = 32,
		kLastType = 32,
	};

	explicit ASpeakerArrangement (int32 type = kNone);
	ASpeakerArrangement (const ASpeakerArrangement& other);
	ASpeakerArrangement& operator= (const ASpeakerArrangement&) = delete;
	~ASpeakerArrangement () override;

	int32 countSpeakers () const;
	ASpeakerProperty* getSpeaker (int32 index) const;
	int32 getSpeakerType (int32 index) const;
	int32 indexOfSpeaker (int32 type) const;
	bool hasSpeaker (int32 type) const { return indexOfSpeaker (type) >= 0; }
	int32 getType () const;
	const char16* getTypeName () const { return speakerArrangementName (getType (), false); }
	bool equals (const ASpeakerArrangement& other) const;
	bool differs (const ASpeakerArrangement& other) const { return !equals (other); }
	uint64 getSpeakerMask (int32* count = nullptr) const;
	uint32 getChannelMask () const;
	int32 getNextType () const;

	void setType (int32 type);
	void setGenericChannels (int32 count);
	void setSpeakerMask (uint64 mask);
	void setChannelMask (uint32 mask);
	void addSpeaker (int32 type);
	void appendSpeaker (int32 type);
	void insertSpeaker (int32 index, int32 type);
	/** Removes the first speaker with the key; signals no change. */
	void removeSpeaker (int32 type);
	void removeSpeakerAt (int32 index);
	void moveSpeaker (int32 type, int32 newIndex);
	void removeAll ();
	void sort ();
	void assign (const ASpeakerArrangement& other);
	bool makeSpeakersUnique ();

	void unite (const ASpeakerArrangement& other, ASpeakerArrangement& result) const;
	void intersect (const ASpeakerArrangement& other, ASpeakerArrangement& result) const;
	void subtract (const ASpeakerArrangement& other, ASpeakerArrangement& result) const;

	/** int32 count, then each type as int32. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** One "Type" list entry per speaker. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	CmArray* speakers;

	void clearSilently ();
	void addSilently (int32 type);
	/** addSpeaker without telling the change (the setters of a whole
	 * arrangement tell it once, when it is made). */
	void insertSilently (int32 type);
	void applySurroundLimits ();
	bool hasAbs (int32 absType) const;
};
